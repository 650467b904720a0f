#pragma once

#include <QDateTime>
#include <functional>

namespace kavuro {

// What the shell asks of screens built elsewhere. Every hook may stay unset.
struct ShellHooks
{
    // Opens the tills screen for this PC's first log-in (its till field
    // holding Session::current().TillCode); onSaved opens the main window
    // once the PC's printers are saved. Unset: the main window opens at once.
    // onClosedUnsaved runs when the screen is closed without saving.
    std::function<void(std::function<void()> onSaved, std::function<void()> onClosedUnsaved)> showTillsScreen;

    // Opens the connection screen from the navigation item "Conexion a datos".
    // Unset: the item does nothing.
    std::function<void()> showConnectionScreen;

    // The clock of the log-in and the user log; unset: the PC's clock.
    std::function<QDateTime()> now;

    static ShellHooks& instance();
};

// The current time through the hook.
QDateTime shellNow();

} // namespace kavuro
