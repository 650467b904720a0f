/*
 * Builds a calculator-style keypad whose rows run from 7–9 at the top down to 1–3, then 0 and a
 * point, then sign and clear. Each button emits Key with its value: digits send an int, and the
 * other keys send the strings ".", "Sign" and "Clear".
 */
#include "xcKeypad.h"

#include "KeyButton.h"
#include "KeyboardsAbout.h"

#include <QGridLayout>

xcKeypad::xcKeypad(QWidget* parent) : QWidget(parent)
{
    setAutoFillBackground(true);
    QPalette face = palette();
    face.setColor(QPalette::Window, QColor::fromRgb(KeyboardFaceColour));
    setPalette(face);

    auto* grid = new QGridLayout(this);
    grid->setSpacing(3);
    grid->setContentsMargins(4, 4, 4, 4);

    const int digitRows[][3] = {{7, 8, 9}, {4, 5, 6}, {1, 2, 3}};
    for (int row = 0; row < 3; ++row)
        for (int column = 0; column < 3; ++column)
            addKey(QString::number(digitRows[row][column]), digitRows[row][column], row, column);
    addKey(QStringLiteral("0"), 0, 3, 0, 2);
    addKey(QStringLiteral("."), QStringLiteral("."), 3, 2);
    addKey(QStringLiteral("+ / -"), QStringLiteral("Sign"), 4, 0, 2);
    addKey(QStringLiteral("C"), QStringLiteral("Clear"), 4, 2);
}

void xcKeypad::addKey(const QString& caption, const QVariant& value, int row, int column, int columnSpan)
{
    // The int type of the value picks the Digit look, so numeric keys must be passed as int and
    // not as text.
    const bool isDigit = value.typeId() == QMetaType::Int;
    auto* key = new KeyButton(caption, isDigit ? KeyButton::Kind::Digit : KeyButton::Kind::Grey, this);
    // The object name comes from the caption, so the sign key is named "key_+ / -".
    key->setObjectName(QStringLiteral("key_") + caption);
    static_cast<QGridLayout*>(layout())->addWidget(key, row, column, 1, columnSpan);
    connect(key, &KeyButton::clicked, this, [this, value] { emit Key(value); });
}

void xcKeypad::About()
{
    showKeyboardsAbout(this);
}
