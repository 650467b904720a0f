#pragma once

namespace kavuro {

// Hands the points till (key PUNTOS) and the wallet till (key DEBITO) to the
// main window as separate windows.
void registerTillScreens();

} // namespace kavuro
