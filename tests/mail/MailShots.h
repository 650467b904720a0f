#pragma once

#include <QProcess>
#include <QTest>
#include <QWidget>

// Pictures of the mail screens for looking at, taken only when the tests run
// under a real display with KAVURO_MAIL_SHOTS naming the folder.
namespace mailshots {

inline QString folder()
{
    return qEnvironmentVariable("KAVURO_MAIL_SHOTS");
}

// The whole display, as `name`.png in the folder.
inline void takeRoot(const QString& dir, const QString& name)
{
    QProcess::execute(QStringLiteral("import"), {QStringLiteral("-window"), QStringLiteral("root"),
                                                 dir + QLatin1Char('/') + name + QStringLiteral(".png")});
}

// Brings the screen to the front and takes its picture.
inline void shoot(QWidget* screen, const QString& name)
{
    const QString dir = folder();
    if (dir.isEmpty())
        return;
    screen->show();
    screen->raise();
    screen->activateWindow();
    QTest::qWait(600);
    takeRoot(dir, name);
}

} // namespace mailshots
