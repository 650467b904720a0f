#pragma once

class QWidget;

namespace kavuro {

class Database;

// Puts a shown window's frame (title bar included) at the screen's top-left corner.
void placeFrameAtTopLeft(QWidget* window);

// Hands the connection screen and the tills screen to the shell: the first
// log-in's tills screen, the "Conexion a datos" window and the
// "Config. Impresoras" item (key IMPRESORAS). The database outlives the run.
void registerSetupScreens(Database& database);

} // namespace kavuro
