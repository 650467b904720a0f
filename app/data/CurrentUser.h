#pragma once

#include <QDateTime>
#include <QSqlDatabase>
#include <QString>
#include <optional>

namespace kavuro {

// The logged-in user, filled once per run by the log-in.
struct CurrentUserInfo
{
    int UserId = 0;
    QString FirstName;
    QString LastName;
    QString Role;
    QString OperatorNum;
    QString Branch;
    QString TillNumber;
    QString LoginName;
    QDateTime LoginTime;
    QDateTime LogoutTime;
};

// The user whose name is exactly `name` and whose stored hash matches
// `password`; nullopt otherwise. Users without a password never log in.
// The log-in and the approval of an over-limit operation both ask it.
std::optional<CurrentUserInfo> authenticateUser(const QSqlDatabase& main, const QString& name,
                                                const QString& password);

} // namespace kavuro
