#pragma once

namespace kavuro {

class ScreenRegistry;

// The report catalogue under "LISTAREPORTES"; the preview opens from it.
// The holder's data ("DATOSTITULAR", with the card's ID) opens in the preview.
void registerReportScreens(ScreenRegistry& registry);

} // namespace kavuro
