#pragma once

#include "ScreenContext.h"

#include <QLabel>
#include <QLineEdit>
#include <QList>
#include <QMap>
#include <QString>
#include <QTest>
#include <QWidget>
#include <functional>

class QDialog;

namespace kavuro::test {

// The control a screen names `name` (its object name, as the screens name
// their controls); the test stops when the screen has none.
template <typename T = QWidget> T* child(const QObject* screen, const QString& name)
{
    T* found = screen->findChild<T*>(name);
    if (!found)
        qFatal("no control %s", qPrintable(name));
    return found;
}

// The line edit named `name`.
inline QLineEdit* box(const QObject* screen, const QString& name)
{
    return child<QLineEdit>(screen, name);
}

// Replaces a box's text by typing, so the screen sees the key presses.
void typeInto(QLineEdit* box, const QString& text);

// Focuses the control named `name`, types into it and presses `then` after.
void type(QWidget* screen, const QString& name, const QString& typed, Qt::Key then = Qt::Key_unknown);

// The card reader on a till screen: the number into txtCodigo, its text
// marked first as the cashier's click marks it, and Enter.
void readCard(QWidget* screen, const QString& number = QStringLiteral("1001"));

// Shows a screen and waits until it is the active window.
void showActive(QWidget* screen);

// The text of a line edit or label named `name`.
QString text(const QObject* screen, const QString& name);

// The visible top-level window named `name`; null when there is none.
QWidget* visibleWindow(const QString& name);

// Hides and shows a screen again: displayed anew.
void redisplay(QWidget* screen);

// Answers the modal dialogs (QDialog forms, not message boxes) that open
// next: each filler gets one dialog, in the order they open.
using ModalFiller = std::function<void(QDialog* dialog)>;
void answerModals(QList<ModalFiller> fillers);
// Sets the dialog's named line edits, then presses its button `button`.
ModalFiller fillAndPress(const QMap<QString, QString>& boxes,
                         const QString& button = QStringLiteral("cmdAceptar"));


} // namespace kavuro::test
