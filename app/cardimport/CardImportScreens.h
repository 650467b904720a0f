#pragma once

namespace kavuro {

class ScreenRegistry;

// The import screen, opened from the navigation bar.
void registerCardImportScreens(ScreenRegistry& registry);

} // namespace kavuro
