/*
 * Wires the connection and tills screens into the shell: two hooks in ShellHooks and a Window
 * entry in the screen registry under IMPRESORAS. Both tills paths attach a filter that moves the
 * window's frame to the top-left of its screen each time it is shown.
 */
#include "SetupScreens.h"

#include "Database.h"
#include "ScreenRegistry.h"
#include "Session.h"
#include "ShellHooks.h"
#include "frmConecta.h"
#include "frmImpresoras.h"

#include <QApplication>
#include <QPointer>
#include <QScreen>
#include <QTimer>
#include <QWindow>

namespace kavuro {

namespace {

// The tills screen stands at the top-left corner. Placing the window itself
// there puts a window manager's title bar off the screen: once shown, its
// frame is placed there instead.
class FrameAtTopLeft : public QObject
{
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Show) {
            auto* window = static_cast<QWidget*>(watched);
            // Placement waits one event-loop turn, until the show has been handled; with the
            // window as context, the call is dropped if the window is gone.
            QTimer::singleShot(0, window, [window] { placeFrameAtTopLeft(window); });
        }
        // The base filter returns false, so the Show event still reaches the window.
        return QObject::eventFilter(watched, event);
    }
};

void keepFrameAtTopLeft(QWidget* window)
{
    // The filter is parented to the window and is deleted with it; a window that is already
    // visible gets no Show event until it is shown again, so it is placed now.
    window->installEventFilter(new FrameAtTopLeft(window));
    if (window->isVisible())
        placeFrameAtTopLeft(window);
}

void showConnectionWindow(Database& database)
{
    // One connection window at a time.
    static QPointer<QWidget> open;
    // The QPointer turns null once the window is destroyed, and only then is a new one made,
    // parented to whichever window is active at that moment.
    if (!open)
        open = createConnectionScreen(database, QApplication::activeWindow());
    open->show();
    open->raise();
    open->activateWindow();
}

} // namespace

void placeFrameAtTopLeft(QWidget* window)
{
    QWindow* handle = window->windowHandle();
    if (!handle || !handle->screen())
        return;
    handle->setFramePosition(handle->screen()->availableGeometry().topLeft());
}

void registerSetupScreens(Database& database)
{
    ShellHooks& hooks = ShellHooks::instance();
    hooks.showTillsScreen = [&database](std::function<void()> onSaved,
                                        std::function<void()> onClosedUnsaved) {
        // Shared by the save callback and the destroyed handler, both of which outlive this call;
        // a close with no save calls onClosedUnsaved.
        auto saved = std::make_shared<bool>(false);
        frmImpresoras* screen = openTillsScreen(database.ConfigConnection(), Session::current().TillCode,
                                                true, [saved, onSaved = std::move(onSaved)] {
                                                    *saved = true;
                                                    if (onSaved)
                                                        onSaved();
                                                });
        keepFrameAtTopLeft(screen);
        QObject::connect(screen, &QObject::destroyed, [saved, onClosedUnsaved = std::move(onClosedUnsaved)] {
            if (!*saved && onClosedUnsaved)
                onClosedUnsaved();
        });
    };
    hooks.showConnectionScreen = [&database] { showConnectionWindow(database); };
    ScreenRegistry::instance().add(
        QStringLiteral("IMPRESORAS"), ScreenKind::Window, [&database](QWidget* mainWindow) -> QWidget* {
            auto* screen =
                new frmImpresoras(database.ConfigConnection(), Session::current().TillCode, mainWindow);
            keepFrameAtTopLeft(screen);
            return screen;
        });
}

} // namespace kavuro
