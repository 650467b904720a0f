#pragma once

#include <QHash>
#include <QString>
#include <functional>

class QWidget;

namespace kavuro {

// How a screen is shown: inside the main window (one child at a time, taking
// part in the toolbar commands) or as a separate window above it.
enum class ScreenKind
{
    Child,
    Window
};

struct ScreenEntry
{
    ScreenKind kind = ScreenKind::Child;
    // Creates the screen; mainWindow is the window it belongs to.
    std::function<QWidget*(QWidget* mainWindow)> create;
};

// The screens the main window opens, keyed by the navigation item keys
// (FORMA, DEBITO, ALTAUSERS, …). Each screen's own code adds itself here.
class ScreenRegistry
{
public:
    static ScreenRegistry& instance();

    void add(const QString& key, ScreenKind kind, std::function<QWidget*(QWidget* mainWindow)> create);
    void remove(const QString& key);
    // nullptr when no screen is registered under the key.
    const ScreenEntry* find(const QString& key) const;

private:
    QHash<QString, ScreenEntry> m_entries;
};

} // namespace kavuro
