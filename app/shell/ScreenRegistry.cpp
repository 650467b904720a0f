/*
 * A process-wide table of screen factories by key; add replaces any entry under the same key.
 */
#include "ScreenRegistry.h"

namespace kavuro {

ScreenRegistry& ScreenRegistry::instance()
{
    static ScreenRegistry registry;
    return registry;
}

void ScreenRegistry::add(const QString& key, ScreenKind kind,
                         std::function<QWidget*(QWidget* mainWindow)> create)
{
    m_entries.insert(key, ScreenEntry{kind, std::move(create)});
}

void ScreenRegistry::remove(const QString& key)
{
    m_entries.remove(key);
}

const ScreenEntry* ScreenRegistry::find(const QString& key) const
{
    const auto it = m_entries.constFind(key);
    // The pointer goes stale after any later add or remove.
    return it == m_entries.constEnd() ? nullptr : &it.value();
}

} // namespace kavuro
