#pragma once

namespace kavuro {

class ScreenRegistry;

// The till's screens: the points till (key PUNTOS) and the wallet till (key
// DEBITO) as separate windows, and the tills screen (key IMPRESORAS, the
// "Config. Impresoras" item and the first log-in's screen).
void registerTillScreens(ScreenRegistry& registry);

} // namespace kavuro
