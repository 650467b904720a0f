/*
 * Drives screens in tests through QTest key and mouse events, so the screens' own handlers run as
 * they would for a user. Controls are found by object name through child(), which aborts the test
 * when a name is missing. answerModals works with fillAndPress: it polls on a timer for the active
 * modal QDialog and hands each one to the next filler, in order.
 */
#include "ScreenTestHelpers.h"

#include <QApplication>
#include <QDialog>
#include <QPushButton>
#include <QTimer>

namespace kavuro::test {

void typeInto(QLineEdit* box, const QString& text)
{
    // clear() is not a key press, so the screen sees only the keys of the new text, and the new
    // text replaces the old instead of being appended to it.
    box->clear();
    QTest::keyClicks(box, text);
}

void type(QWidget* screen, const QString& name, const QString& typed, Qt::Key then)
{
    QWidget* control = child(screen, name);
    control->setFocus();
    QTest::keyClicks(control, typed);
    // Key_unknown is the default and means no key is pressed after the text.
    if (then != Qt::Key_unknown)
        QTest::keyClick(control, then);
}

void readCard(QWidget* screen, const QString& number)
{
    auto* box = child<QLineEdit>(screen, QStringLiteral("txtCodigo"));
    box->setFocus();
    box->selectAll();
    QTest::keyClicks(box, number);
    QTest::keyClick(box, Qt::Key_Return);
}

void showActive(QWidget* screen)
{
    screen->show();
    QApplication::setActiveWindow(screen);
    // Failing to activate only warns, and the test goes on.
    if (!QTest::qWaitForWindowActive(screen))
        qWarning("the screen %s did not become active", qPrintable(screen->objectName()));
}

QString text(const QObject* screen, const QString& name)
{
    // A line edit is looked for first; otherwise a label of that name must exist or child()
    // aborts.
    if (auto* edit = screen->findChild<QLineEdit*>(name))
        return edit->text();
    return child<QLabel>(screen, name)->text();
}

void redisplay(QWidget* screen)
{
    screen->hide();
    screen->show();
}

void answerModals(QList<ModalFiller> fillers)
{
    if (fillers.isEmpty())
        return;
    // If no visible modal QDialog is up after 20 ms, the same list is armed again, so it keeps
    // polling until one opens.
    QTimer::singleShot(20, [fillers]() mutable {
        auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        if (!dialog || !dialog->isVisible()) {
            answerModals(fillers); // not shown yet
            return;
        }
        const ModalFiller fill = fillers.takeFirst();
        // The rest is scheduled before the fill runs, because pressing a button can open the next
        // modal, whose exec() blocks; the queued timer then runs inside that nested event loop.
        answerModals(fillers);
        fill(dialog);
    });
}

ModalFiller fillAndPress(const QMap<QString, QString>& boxes, const QString& button)
{
    return [boxes, button](QDialog* dialog) {
        for (auto b = boxes.cbegin(); b != boxes.cend(); ++b) {
            auto* box = dialog->findChild<QLineEdit*>(b.key());
            // On failure QVERIFY2 records the failure and returns from the lambda, so the button
            // is not pressed.
            QVERIFY2(box, qPrintable(b.key()));
            box->setText(b.value());
        }
        auto* pressed = dialog->findChild<QPushButton*>(button);
        QVERIFY2(pressed, qPrintable(button));
        QTest::mouseClick(pressed, Qt::LeftButton);
    };
}

QWidget* visibleWindow(const QString& name)
{
    // Returns the first visible top-level widget whose name matches.
    for (QWidget* window : QApplication::topLevelWidgets())
        if (window->isVisible() && window->objectName() == name)
            return window;
    return nullptr;
}

} // namespace kavuro::test
