#include "ScreenTestHelpers.h"

#include <QApplication>

namespace kavuro::test {

void typeInto(QLineEdit* box, const QString& text)
{
    box->clear();
    QTest::keyClicks(box, text);
}

void type(QWidget* screen, const QString& name, const QString& typed, Qt::Key then)
{
    QWidget* control = child(screen, name);
    control->setFocus();
    QTest::keyClicks(control, typed);
    if (then != Qt::Key_unknown)
        QTest::keyClick(control, then);
}

void showActive(QWidget* screen)
{
    screen->show();
    QApplication::setActiveWindow(screen);
    if (!QTest::qWaitForWindowActive(screen))
        qWarning("the screen %s did not become active", qPrintable(screen->objectName()));
}

QString text(const QObject* screen, const QString& name)
{
    if (auto* edit = screen->findChild<QLineEdit*>(name))
        return edit->text();
    return child<QLabel>(screen, name)->text();
}

void redisplay(QWidget* screen)
{
    screen->hide();
    screen->show();
}

} // namespace kavuro::test
