#pragma once

#include <QString>

namespace kavuro {

// The program's names, as messages and error reports show them.
inline QString appTitle() { return QStringLiteral("Kavuro"); }
inline QString productName() { return QStringLiteral("Kavuro Lite"); }
// Source text carried by errors raised in our own code.
inline QString ownErrorSource() { return QStringLiteral("Kavuro"); }

} // namespace kavuro
