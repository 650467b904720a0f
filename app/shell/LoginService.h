#pragma once

#include "CurrentUser.h"
#include "DataAccess.h"

#include <QDateTime>
#include <QSqlDatabase>
#include <QStringList>
#include <optional>

namespace kavuro {

// The log-in's data: the user list, the password check, this PC's till row
// and the user log. Every value reaches SQL as a bound parameter.
class LoginService
{
public:
    explicit LoginService(const DataAccess& data);

    // Every user name, in the order of the users' keys.
    QStringList userNames() const;

    // The user whose name is exactly `name` and whose stored hash matches
    // `password` (authenticateUser); nullopt otherwise.
    std::optional<CurrentUserInfo> authenticate(const QString& name, const QString& password) const;

    // True while the administrator (user 1) has no password yet.
    bool adminNeedsPassword() const;
    // Stores the administrator's first password hash; false when another
    // PC chose one in the meantime (that one is kept).
    bool setAdminPassword(const QString& passwordHash) const;

    // True when the configuration database holds this PC's till row.
    bool tillRowExists(const QString& tillCode) const;

    // Inserts the log-in row and returns its key.
    qint64 recordLogin(const QString& loginName, const QDateTime& loginTime) const;
    // Writes the log-out time into the row recordLogin returned; false when
    // that row is gone.
    bool recordLogout(qint64 logId, const QDateTime& logoutTime) const;

    // The user log's time text: "m/d/yy h:mm" (12/5/26 9:07).
    static QString userLogText(const QDateTime& time);
    // A time to the minute (seconds and milliseconds dropped).
    static QDateTime toMinute(const QDateTime& time);

private:
    QSqlDatabase m_main;
    QSqlDatabase m_config;
};

} // namespace kavuro
