#pragma once

namespace kavuro {

class ScreenRegistry;

// The company, user and branch screens, and the new shop's company step.
void registerMasterDataScreens(ScreenRegistry& registry);

} // namespace kavuro
