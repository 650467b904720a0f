#pragma once

class QWidget;

namespace kavuro {

// Puts a shown window's frame (title bar included) at the screen's top-left corner.
void placeFrameAtTopLeft(QWidget* window);

// Keeps a window's frame at the top-left corner each time it is shown.
// Placing the window itself there puts a window manager's title bar off the
// screen: once shown, its frame is placed there instead.
void keepFrameAtTopLeft(QWidget* window);

} // namespace kavuro
