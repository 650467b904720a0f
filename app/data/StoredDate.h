#pragma once

#include <QDateTime>
#include <QVariant>

namespace kavuro {

// A date column as the engines return it: QDateTime from the server engine,
// ISO text from the file engine. Null or unreadable gives an invalid value.
QDateTime storedDateTime(const QVariant& value);

} // namespace kavuro
