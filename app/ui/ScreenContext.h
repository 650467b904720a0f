#pragma once

#include "CompanyRepository.h"
#include "CurrentUser.h"

#include <QDateTime>
#include <QString>
#include <functional>

namespace kavuro {

class Database;
class Dialogs;
class SqlDialect;

// What every screen gets from its constructor: the databases and their
// dialect, the dialogs, the logged-in user, this PC's till code, the run's
// company header and the clock. main() builds one for the run; tests build
// their own. It outlives every screen, which keeps a reference to it.
class ScreenContext
{
public:
    using Clock = std::function<QDateTime()>;

    // An unset clock reads the PC's clock.
    ScreenContext(Database& database, Dialogs& dialogs, Clock clock = {});
    ScreenContext(const ScreenContext&) = delete;
    ScreenContext& operator=(const ScreenContext&) = delete;

    Database& database() const { return m_database; }
    const SqlDialect& dialect() const;
    Dialogs& dialogs() const { return m_dialogs; }
    QDateTime now() const;
    void setClock(Clock clock) { m_clock = std::move(clock); }

    // Filled by the log-in.
    CurrentUserInfo CurrentUser;
    // This PC's till code, set by the log-in screen.
    QString TillCode;
    // Company row 1's name and address, read by the main window.
    CompanyHeaderInfo CompanyHeader;

private:
    Database& m_database;
    Dialogs& m_dialogs;
    Clock m_clock;
};

} // namespace kavuro
