#pragma once

#include <QString>

namespace kavuro {

// Per-user settings (QSettings, application "Kavuro", group "MAIN").
namespace settings {
QString value(const QString& key, const QString& fallback = QString());
void setValue(const QString& key, const QString& value);
QString supportContact();
} // namespace settings

} // namespace kavuro
