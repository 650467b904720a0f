// Linked into the start-up benchmark's programs: ends the process as soon as
// the window named by KAVURO_PROBE_WINDOW (a class name) is first painted,
// so the time of the whole process is its time to the window shown.

#include <QCoreApplication>
#include <QEvent>
#include <QWidget>
#include <cstdio>
#include <unistd.h>

namespace {

class FirstPaint : public QObject
{
public:
    explicit FirstPaint(QByteArray window) : m_window(std::move(window)) {}

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Paint) {
            auto* widget = qobject_cast<QWidget*>(watched);
            if (widget && widget->window()->inherits(m_window.constData())) {
                std::fflush(nullptr);
                ::_exit(0); // the same way out for both programs: no teardown timed
            }
        }
        return false;
    }

private:
    QByteArray m_window;
};

void installProbe()
{
    const QByteArray window = qgetenv("KAVURO_PROBE_WINDOW");
    if (!window.isEmpty())
        QCoreApplication::instance()->installEventFilter(new FirstPaint(window));
}

} // namespace

Q_COREAPP_STARTUP_FUNCTION(installProbe)
