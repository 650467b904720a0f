#pragma once

class QLayout;
class QWidget;

namespace kavuro::helpPanel {

// Puts the title bar "Ayuda Puntos de Lealtad" above a help panel's
// contents and centres the panel on the screen.
void build(QWidget* panel, QLayout* contents);

} // namespace kavuro::helpPanel
