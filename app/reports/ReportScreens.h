#pragma once

namespace kavuro {

class ScreenRegistry;

// The report catalogue under "LISTAREPORTES"; the preview opens from it.
void registerReportScreens(ScreenRegistry& registry);

} // namespace kavuro
