#pragma once

#include "CompanyRepository.h"
#include "CurrentUser.h"
#include "DataAccess.h"

#include <QDateTime>
#include <QString>
#include <functional>

namespace kavuro {

class Database;
class Dialogs;

// Who works at this PC in this run: set by the log-in (the company header
// when the main window reads it), read by every screen.
struct Session
{
    CurrentUserInfo user;
    QString tillCode;
    // Company row 1's name and address.
    CompanyHeaderInfo companyHeader;
};

// What every screen gets from its constructor: the databases and their
// dialect, the dialogs, the session and the clock. main() builds one for the
// run; tests build their own. It outlives every screen, which keeps a
// reference to it.
class ScreenContext
{
public:
    using Clock = std::function<QDateTime()>;

    // An unset clock reads the PC's clock.
    ScreenContext(Database& database, Dialogs& dialogs, Clock clock = {});
    ScreenContext(const ScreenContext&) = delete;
    ScreenContext& operator=(const ScreenContext&) = delete;

    Database& database() const { return m_database; }
    // What services and repositories are built from, over the current connections.
    DataAccess data() const;
    Dialogs& dialogs() const { return m_dialogs; }
    QDateTime now() const;
    void setClock(Clock clock) { m_clock = std::move(clock); }

    const Session& session() const { return m_session; }
    void setSession(Session session) { m_session = std::move(session); }

private:
    Database& m_database;
    Dialogs& m_dialogs;
    Clock m_clock;
    Session m_session;
};

} // namespace kavuro
