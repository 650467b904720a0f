#include "ConnectionState.h"

#include "NativeStatement.h"

#include <QFile>
#include <QLoggingCategory>
#include <QSqlDriver>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

Q_LOGGING_CATEGORY(lcConnection, "kavuro.till.turn")

namespace kavuro {

namespace {

// The driver carries its connection's state: every copy of a QSqlDatabase
// shares the driver, and a name given again gets a new one.
const char* const kStateProperty = "kavuro.connectionState";

// A till asks for its connection's state several times an operation, and a
// dynamic property is found by name: the last answer is kept per thread. It
// holds while no state has ended since (a new driver may reuse an address).
std::atomic<quint64> statesEnded{0};
struct LastState
{
    const QSqlDriver* driver = nullptr;
    ConnectionState* state = nullptr;
    quint64 ended = 0;
};
thread_local LastState lastState;

} // namespace

ConnectionState::ConnectionState(QSqlDriver* driver) : m_driver(driver)
{
    driver->setProperty(kStateProperty, QVariant::fromValue(static_cast<void*>(this)));
    // A connection removed without dropping its state takes the state with it.
    m_driverGone = QObject::connect(driver, &QObject::destroyed, [this] {
        m_driver = nullptr;
        delete this;
    });
}

ConnectionState::~ConnectionState()
{
    statesEnded.fetch_add(1, std::memory_order_release);
    statements.clear();
    closeLockFile();
    if (m_driver) {
        QObject::disconnect(m_driverGone);
        m_driver->setProperty(kStateProperty, QVariant());
    }
}

ConnectionState* ConnectionState::stateOf(const QSqlDriver* driver)
{
    if (!driver)
        return nullptr;
    const quint64 ended = statesEnded.load(std::memory_order_acquire);
    if (lastState.driver == driver && lastState.ended == ended)
        return lastState.state;
    auto* state = static_cast<ConnectionState*>(driver->property(kStateProperty).value<void*>());
    lastState = state ? LastState{driver, state, ended} : LastState{};
    return state;
}

ConnectionState& ConnectionState::of(const QSqlDatabase& db)
{
    QSqlDriver* driver = db.driver();
    if (ConnectionState* state = stateOf(driver))
        return *state;
    return *new ConnectionState(driver);
}

ConnectionState* ConnectionState::find(const QSqlDatabase& db)
{
    return stateOf(db.driver());
}

ConnectionState* ConnectionState::find(const QString& connectionName)
{
    if (!QSqlDatabase::contains(connectionName))
        return nullptr;
    return find(QSqlDatabase::database(connectionName, false));
}

void ConnectionState::drop(const QSqlDatabase& db)
{
    delete find(db);
}

void ConnectionState::dropStatements()
{
    statements.clear();
    beginPending = false;
    lost = false;
}

int ConnectionState::lockFile(const QByteArray& path)
{
    if (m_lockFd >= 0 && m_lockPath == path)
        return m_lockFd;
    closeLockFile();
    m_lockPath = path;
    // flock needs no write access, so every user of the PC can queue on one file.
    m_lockFd = ::open(path.constData(), O_RDONLY | O_CREAT | O_CLOEXEC, 0644);
    if (m_lockFd < 0)
        // Without the queue SQLite's own busy handling still keeps the data right.
        qCWarning(lcConnection) << "cannot open the till lock file" << path << strerror(errno);
    return m_lockFd;
}

void ConnectionState::closeLockFile()
{
    if (m_lockFd >= 0)
        ::close(m_lockFd);
    m_lockFd = -1;
}

} // namespace kavuro
