#pragma once

#include <QHash>
#include <QString>
#include <QVariantMap>
#include <functional>

class QWidget;

namespace kavuro {

class ScreenContext;

// How a screen is shown: inside the main window (one child at a time, taking
// part in the toolbar commands) or as a separate window above it.
enum class ScreenKind
{
    Child,
    Window
};

// A screen's arguments: what the opening screen hands over ("ID" for an edit
// form, …). Each screen documents the keys it reads.
using ScreenArgs = QVariantMap;

// Creates a screen for the context with its arguments; parent is the window
// it belongs to (the main window, or none).
using ScreenFactory =
    std::function<QWidget*(ScreenContext& context, const ScreenArgs& args, QWidget* parent)>;

// A step with no screen of its own that another library runs at its moment
// (the new shop's company basics after the first log-in password, …).
using ScreenStep = std::function<void(ScreenContext& context)>;

struct ScreenEntry
{
    ScreenKind kind = ScreenKind::Child;
    ScreenFactory create;
};

// The screens, keyed by the navigation item keys (FORMA, DEBITO, ALTAUSERS,
// …). Each subsystem library adds its own (registerTillScreens, …); main()
// builds the one registry of the run.
class ScreenRegistry
{
public:
    void add(const QString& key, ScreenKind kind, ScreenFactory create);
    void remove(const QString& key);
    // nullptr when no screen is registered under the key.
    const ScreenEntry* find(const QString& key) const;
    // The screen registered under key, or nullptr when there is none.
    QWidget* create(const QString& key, ScreenContext& context, const ScreenArgs& args = {},
                    QWidget* parent = nullptr) const;

    void addStep(const QString& key, ScreenStep step);
    // Runs the step registered under key; false when there is none.
    bool runStep(const QString& key, ScreenContext& context) const;

private:
    QHash<QString, ScreenEntry> m_entries;
    QHash<QString, ScreenStep> m_steps;
};

} // namespace kavuro
