#include "SetupScreens.h"

#include "Database.h"
#include "ScreenRegistry.h"
#include "Session.h"
#include "ShellHooks.h"
#include "frmConecta.h"
#include "frmImpresoras.h"

#include <QApplication>
#include <QPointer>

namespace kavuro {

namespace {

void showConnectionWindow(Database& database)
{
    // One connection window at a time.
    static QPointer<QWidget> open;
    if (!open)
        open = createConnectionScreen(database, QApplication::activeWindow());
    open->show();
    open->raise();
    open->activateWindow();
}

} // namespace

void registerSetupScreens(Database& database)
{
    ShellHooks& hooks = ShellHooks::instance();
    hooks.showTillsScreen = [&database](std::function<void()> onSaved, std::function<void()> onClosedUnsaved) {
        auto saved = std::make_shared<bool>(false);
        frmImpresoras* screen = openTillsScreen(database.ConfigConnection(), Session::current().TillCode, true,
                                                [saved, onSaved = std::move(onSaved)] {
                                                    *saved = true;
                                                    if (onSaved)
                                                        onSaved();
                                                });
        QObject::connect(screen, &QObject::destroyed, [saved, onClosedUnsaved = std::move(onClosedUnsaved)] {
            if (!*saved && onClosedUnsaved)
                onClosedUnsaved();
        });
    };
    hooks.showConnectionScreen = [&database] { showConnectionWindow(database); };
    ScreenRegistry::instance().add(
        QStringLiteral("IMPRESORAS"), ScreenKind::Window, [&database](QWidget* mainWindow) -> QWidget* {
            return new frmImpresoras(database.ConfigConnection(), Session::current().TillCode, mainWindow);
        });
}

} // namespace kavuro
