#pragma once

namespace kavuro {

class ScreenRegistry;

// The company, user and branch screens.
void registerMasterDataScreens(ScreenRegistry& registry);

} // namespace kavuro
