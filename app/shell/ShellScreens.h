#pragma once

namespace kavuro {

class ScreenRegistry;

// The shell's own screens: the "Conexion a datos" window (key CONEXION).
void registerShellScreens(ScreenRegistry& registry);

} // namespace kavuro
