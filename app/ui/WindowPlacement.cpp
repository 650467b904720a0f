#include "WindowPlacement.h"

#include <QEvent>
#include <QScreen>
#include <QTimer>
#include <QWidget>
#include <QWindow>

namespace kavuro {

namespace {

// A window manager frames a window a moment after it is shown; until then
// the frame's size is unknown and the title bar would end up above the
// screen. The window is placed at once and again when its frame is known;
// on a busy PC the frame can take seconds, so it is looked for up to 10 s.
void placeOnceFramed(QWidget* window, int triesLeft)
{
    placeFrameAtTopLeft(window);
    const QWindow* handle = window->windowHandle();
    const bool framed = handle && handle->frameMargins().top() > 0;
    if (!framed && triesLeft > 0)
        QTimer::singleShot(50, window, [window, triesLeft] { placeOnceFramed(window, triesLeft - 1); });
}

class FrameAtTopLeft : public QObject
{
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Show) {
            auto* window = static_cast<QWidget*>(watched);
            QTimer::singleShot(0, window, [window] { placeOnceFramed(window, 200); });
        }
        return QObject::eventFilter(watched, event);
    }
};

} // namespace

void placeFrameAtTopLeft(QWidget* window)
{
    QWindow* handle = window->windowHandle();
    if (!handle || !handle->screen())
        return;
    // The window itself goes below and right of its frame: asked to place
    // the frame, some window managers put the window there instead.
    const QMargins frame = handle->frameMargins();
    handle->setPosition(handle->screen()->availableGeometry().topLeft() + QPoint(frame.left(), frame.top()));
}

void keepFrameAtTopLeft(QWidget* window)
{
    window->installEventFilter(new FrameAtTopLeft(window));
    if (window->isVisible())
        placeFrameAtTopLeft(window);
}

} // namespace kavuro
