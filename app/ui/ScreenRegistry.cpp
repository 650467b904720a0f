/*
 * Keeps two hash tables keyed by the navigation item keys: screen entries with their kind and
 * factory, and screenless steps. add and addStep replace whatever was stored under the same key,
 * and create and runStep do nothing when the key is missing.
 */
#include "ScreenRegistry.h"

namespace kavuro {

void ScreenRegistry::add(const QString& key, ScreenKind kind, ScreenFactory create)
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
    // The returned pointer stays valid only until the table is next changed by add or remove.
    return it == m_entries.constEnd() ? nullptr : &it.value();
}

QWidget* ScreenRegistry::create(const QString& key, ScreenContext& context, const ScreenArgs& args,
                                QWidget* parent) const
{
    const ScreenEntry* entry = find(key);
    return entry ? entry->create(context, args, parent) : nullptr;
}

void ScreenRegistry::addStep(const QString& key, ScreenStep step)
{
    m_steps.insert(key, std::move(step));
}

bool ScreenRegistry::runStep(const QString& key, ScreenContext& context) const
{
    const auto it = m_steps.constFind(key);
    if (it == m_steps.constEnd())
        return false;
    it.value()(context);
    return true;
}

} // namespace kavuro
