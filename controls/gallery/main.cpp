/*
 * Shows the gallery window at 1180 by 720. With --screenshot it saves a picture of the window and
 * exits with 0 if the file was written and 1 if not.
 */
#include "GalleryWindow.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QTimer>

// kavuro-gallery [--screenshot FILE]: with --screenshot the window grabs
// itself into FILE once it has been painted, then quits.
int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    QCommandLineParser parser;
    parser.addHelpOption();
    const QCommandLineOption screenshot(QStringLiteral("screenshot"),
                                        QStringLiteral("Save a picture of the window and quit."),
                                        QStringLiteral("FILE"));
    parser.addOption(screenshot);
    parser.process(app);

    GalleryWindow window;
    window.resize(1180, 720);
    window.show();

    if (parser.isSet(screenshot)) {
        const QString file = parser.value(screenshot);
        // The half-second delay lets the window be shown and painted before it is grabbed.
        QTimer::singleShot(500, &window, [&window, file] {
            const bool saved = window.grab().save(file);
            QCoreApplication::exit(saved ? 0 : 1);
        });
    }
    return app.exec();
}
