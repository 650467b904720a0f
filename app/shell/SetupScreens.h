#pragma once

namespace kavuro {

class Database;

// Hands the connection screen and the tills screen to the shell: the first
// log-in's tills screen, the "Conexion a datos" window and the
// "Config. Impresoras" item (key IMPRESORAS). The database outlives the run.
void registerSetupScreens(Database& database);

} // namespace kavuro
