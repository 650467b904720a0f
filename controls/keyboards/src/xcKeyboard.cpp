/*
 * Builds an on-screen keyboard on a 24-column grid of half-key cells and turns each button click
 * into a Keyboard signal carrying a text: the character itself, "BS" for backspace, "CR" for Enter
 * or " " for the space bar. Letter keys go through onLetter, which picks the case from the Caps
 * Lock and Shift states. Those two states are toggled by their own keys; each change relights the
 * lamps on those keys and emits a change signal. ReadProperties and WriteProperties persist Caps
 * Lock, Shift and a NumLock flag.
 */
#include "xcKeyboard.h"

#include "KeyButton.h"
#include "KeyboardsAbout.h"

#include <QGridLayout>
#include <QSettings>

namespace {

// The grid counts in half keys so that the rows can be staggered.
constexpr int GridColumns = 24;

// Lamp colours handed to the Shift and Caps keys by updateLamps: grey when a state is off, green
// for Shift on, red for Caps Lock on.
const QColor LampOff(150, 150, 150);
const QColor ShiftLampOn(0, 200, 0);
const QColor CapsLampOn(230, 0, 0);

} // namespace

xcKeyboard::xcKeyboard(QWidget* parent) : QWidget(parent)
{
    setAutoFillBackground(true);
    QPalette face = palette();
    face.setColor(QPalette::Window, QColor::fromRgb(KeyboardFaceColour));
    setPalette(face);
    // buildKeys must run before updateLamps, because updateLamps dereferences m_capsKey and only
    // buildKeys sets it.
    buildKeys();
    updateLamps();
}

void xcKeyboard::buildKeys()
{
    // The grid is installed on this widget, and every add helper casts layout() to QGridLayout, so
    // no helper may be called before this line.
    auto* grid = new QGridLayout(this);
    grid->setSpacing(3);
    grid->setContentsMargins(4, 4, 4, 4);
    for (int column = 0; column < GridColumns; ++column) {
        grid->setColumnStretch(column, 1);
        grid->setColumnMinimumWidth(column, 12);
    }

    const QString digits = QStringLiteral("1234567890");
    for (int i = 0; i < digits.size(); ++i)
        addTextKey(digits.mid(i, 1), digits.mid(i, 1), 0, i * 2);
    // Backspace spans four half-cells, covering columns 20–23 of the top row.
    addTextKey(QStringLiteral("←"), QStringLiteral("BS"), 0, 20, 4);

    const QString rows[] = {QStringLiteral("QWERTYUIOP"), QStringLiteral("ASDFGHJKL"),
                            QStringLiteral("ZXCVBNM")};
    // Letter keys span two half-cells, so starting a row at 1 or 2 staggers it by half a key. Q
    // sits at column 1 and P at 1 + 9·2 = 19, while row 3's M sits at 2 + 6·2 = 14.
    const int firstColumn[] = {1, 1, 2};
    for (int row = 0; row < 3; ++row)
        for (int i = 0; i < rows[row].size(); ++i)
            addLetterKey(rows[row].at(i), row + 1, firstColumn[row] + i * 2);

    // Enter spans rows 1–2 and columns 21–23, to the right of P.
    KeyButton* enter = addKey(QStringLiteral("Enter"), 1, 21, 2, 3);
    enter->setObjectName(QStringLiteral("key_Enter"));
    connect(enter, &KeyButton::clicked, this, [this] { emit Keyboard(QStringLiteral("CR")); });

    addTextKey(QStringLiteral("-"), QStringLiteral("-"), 2, 19);
    addTextKey(QStringLiteral(","), QStringLiteral(","), 3, 16);
    addTextKey(QStringLiteral("."), QStringLiteral("."), 3, 18);
    addTextKey(QStringLiteral("'"), QStringLiteral("'"), 3, 20);

    const int shiftColumns[] = {0, 16};
    for (int column : shiftColumns) {
        KeyButton* shiftKey = addKey(QStringLiteral("Shift"), 4, column, 1, 4);
        // The count is taken before the append, so the two keys are named key_Shift1 and
        // key_Shift2.
        shiftKey->setObjectName(QStringLiteral("key_Shift%1").arg(m_shiftKeys.size() + 1));
        connect(shiftKey, &KeyButton::clicked, this, [this] { setShift(!m_shift); });
        m_shiftKeys.append(shiftKey);
    }
    // The space bar has no caption, and the name key_Space replaces the "key_ " that addTextKey
    // gave it.
    addTextKey(QString(), QStringLiteral(" "), 4, 4, 12)->setObjectName(QStringLiteral("key_Space"));
    m_capsKey = addKey(QStringLiteral("Caps"), 4, 20, 1, 4);
    m_capsKey->setObjectName(QStringLiteral("key_Caps"));
    connect(m_capsKey, &KeyButton::clicked, this, [this] { setCapsLock(!m_capsLock); });
}

KeyButton* xcKeyboard::addKey(const QString& caption, int row, int column, int rowSpan, int columnSpan)
{
    auto* key = new KeyButton(caption, KeyButton::Kind::Grey, this);
    static_cast<QGridLayout*>(layout())->addWidget(key, row, column, rowSpan, columnSpan);
    return key;
}

KeyButton* xcKeyboard::addTextKey(const QString& caption, const QString& keyText, int row, int column,
                                  int columnSpan)
{
    // Only a single-digit text gets the Digit look; "BS", "-" and the other texts are grey.
    const bool isDigit = keyText.size() == 1 && keyText.at(0).isDigit();
    auto* key = new KeyButton(caption, isDigit ? KeyButton::Kind::Digit : KeyButton::Kind::Grey, this);
    key->setObjectName(QStringLiteral("key_") + keyText);
    static_cast<QGridLayout*>(layout())->addWidget(key, row, column, 1, columnSpan);
    // keyText is captured by value, so each key's lambda keeps its own text after this call
    // returns.
    connect(key, &KeyButton::clicked, this, [this, keyText] { emit Keyboard(keyText); });
    return key;
}

void xcKeyboard::addLetterKey(QChar letter, int row, int column)
{
    auto* key = new KeyButton(QString(letter), KeyButton::Kind::Letter, this);
    key->setObjectName(QStringLiteral("key_") + letter);
    static_cast<QGridLayout*>(layout())->addWidget(key, row, column, 1, 2);
    connect(key, &KeyButton::clicked, this, [this, letter] { onLetter(letter); });
}

void xcKeyboard::onLetter(QChar letter)
{
    // The result is upper case when exactly one of Caps Lock and Shift is on; with both on, the
    // letter comes out lower case.
    const bool upper = m_capsLock != m_shift;
    emit Keyboard(QString(upper ? letter.toUpper() : letter.toLower()));
    // Shift applies to one letter only.
    if (m_shift)
        setShift(false);
}

void xcKeyboard::setCapsLock(bool on)
{
    // An unchanged state returns early, so the lamps are not refreshed and no change signal is
    // repeated.
    if (m_capsLock == on)
        return;
    m_capsLock = on;
    updateLamps();
    emit CapsLockChanged(m_capsLock);
}

void xcKeyboard::setShift(bool on)
{
    if (m_shift == on)
        return;
    m_shift = on;
    updateLamps();
    emit ShiftChanged(m_shift);
}

void xcKeyboard::updateLamps()
{
    for (KeyButton* shiftKey : std::as_const(m_shiftKeys))
        shiftKey->setLamp(m_shift ? ShiftLampOn : LampOff);
    m_capsKey->setLamp(m_capsLock ? CapsLampOn : LampOff);
}

void xcKeyboard::ReadProperties(const QSettings& propBag)
{
    // These go through the setters so that the lamps and change signals follow the loaded state.
    // NumLock has no key and is only kept here for saving.
    setCapsLock(propBag.value(QStringLiteral("CapsLock"), false).toBool());
    m_numLock = propBag.value(QStringLiteral("NumLock"), false).toBool();
    setShift(propBag.value(QStringLiteral("Shift"), false).toBool());
}

void xcKeyboard::WriteProperties(QSettings& propBag) const
{
    propBag.setValue(QStringLiteral("CapsLock"), m_capsLock);
    propBag.setValue(QStringLiteral("NumLock"), m_numLock);
    propBag.setValue(QStringLiteral("Shift"), m_shift);
}

void xcKeyboard::About()
{
    showKeyboardsAbout(this);
}
