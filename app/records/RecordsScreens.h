#pragma once

namespace kavuro {

class ScreenRegistry;

// The records screen (screenkeys::records(), a separate window) and the
// backup screen (screenkeys::backup(), a child of the main window).
void registerRecordsScreens(ScreenRegistry& registry);

} // namespace kavuro
