#pragma once

namespace kavuro {

class ScreenRegistry;

// Registers every library's screens: the registry the program runs with.
void registerAllScreens(ScreenRegistry& registry);

} // namespace kavuro
