#pragma once

#include <QDateTime>
#include <QVariant>
#include <optional>

namespace kavuro {

// A date column as the engines return it: QDateTime from the server engine,
// ISO text from the file engine. Null or unreadable gives an invalid value.
QDateTime storedDateTime(const QVariant& value);
// Only the plain "yyyy-MM-dd HH:mm:ss" form (local time); nothing otherwise.
std::optional<QDateTime> plainStoredDateTime(const char* text);

} // namespace kavuro
