#pragma once

#include <QIcon>

namespace kavuro {

// The program's own icon (the card of packaging/kavuro.svg), painted rather
// than read: Debian's Qt reads no SVG without an extra plugin. Set as the
// application's icon, it marks the main window and every child screen's
// title bar instead of the toolkit's logo.
QIcon programIcon();

} // namespace kavuro
