#include "WindowPlacement.h"

#include <QEvent>
#include <QScreen>
#include <QTimer>
#include <QWidget>
#include <QWindow>

namespace kavuro {

namespace {

class FrameAtTopLeft : public QObject
{
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Show) {
            auto* window = static_cast<QWidget*>(watched);
            QTimer::singleShot(0, window, [window] { placeFrameAtTopLeft(window); });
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
    handle->setFramePosition(handle->screen()->availableGeometry().topLeft());
}

void keepFrameAtTopLeft(QWidget* window)
{
    window->installEventFilter(new FrameAtTopLeft(window));
    if (window->isVisible())
        placeFrameAtTopLeft(window);
}

} // namespace kavuro
