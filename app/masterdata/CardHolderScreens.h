#pragma once

namespace kavuro {

class ScreenRegistry;

// The card holder list and the enrolment screen.
void registerCardHolderScreens(ScreenRegistry& registry);

} // namespace kavuro
