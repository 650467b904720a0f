#pragma once

#include "AppError.h" // ownErrorSource()

#include <QString>

namespace kavuro {

// The program's names, as messages and error reports show them.
inline QString appTitle() { return QStringLiteral("Kavuro"); }
inline QString productName() { return QStringLiteral("Kavuro Lite"); }

} // namespace kavuro
