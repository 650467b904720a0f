/*
 * Handles operator sign-in against the main database: it lists operator names, checks a typed name
 * and password, sets the administrator's first password, and writes login and logout times to
 * tblUsersLog. Till rows are looked up in the separate config database. recordLogin returns the
 * LogID that a later recordLogout needs to close the same log row. Both times are stored as
 * C-locale text to the minute.
 */
#include "LoginService.h"

#include "FieldValues.h"
#include "PasswordHash.h"
#include "Product.h"
#include "Sql.h"
#include "TillRepository.h"

#include <QLocale>
#include <QTimeZone>

namespace kavuro {

LoginService::LoginService(QSqlDatabase main, QSqlDatabase config)
    : m_main(std::move(main)), m_config(std::move(config))
{
}

QStringList LoginService::userNames() const
{
    // Names come in ID order, each trimmed; duplicate names are kept.
    QSqlQuery query = runSql(m_main, QStringLiteral("SELECT OperatorNum FROM Operator ORDER BY ID"));
    QStringList names;
    while (query.next())
        names << FieldText(query.value(0));
    return names;
}

std::optional<CurrentUserInfo> LoginService::authenticate(const QString& name, const QString& password) const
{
    // The name is compared exactly as typed; the engine's own comparison
    // decides letter case, as it would for any other lookup.
    QSqlQuery query =
        runSql(m_main,
               QStringLiteral("SELECT ID, Password, FirstName, LastName, Type, OperatorNum, "
                              "RetailerNum, POSNum FROM Operator WHERE OperatorNum = :name ORDER BY ID"),
               {{QStringLiteral("name"), name}});
    // Several operators may share a name. The first in ID order whose stored hash verifies the
    // password is returned, so equal names with different passwords sign in as different users.
    while (query.next()) {
        if (!password::verify(query.value(1).toString(), password))
            continue;
        CurrentUserInfo user;
        user.UserId = query.value(0).toInt();
        user.FirstName = FieldText(query.value(2));
        user.LastName = FieldText(query.value(3));
        user.Role = FieldText(query.value(4));
        user.OperatorNum = FieldText(query.value(5));
        user.Branch = FieldText(query.value(6));
        user.TillNumber = FieldText(query.value(7));
        // Keeps the name exactly as typed, not the trimmed OperatorNum read from the row.
        user.LoginName = name;
        return user;
    }
    return std::nullopt;
}

bool LoginService::adminNeedsPassword() const
{
    QSqlQuery query = runSql(m_main, QStringLiteral("SELECT Password FROM Operator WHERE ID = 1"));
    // True only when the operator with ID 1 exists and its password is Null or blank; with no such
    // row, the result is false.
    return query.next() && FieldText(query.value(0)).isEmpty();
}

bool LoginService::setAdminPassword(const QString& passwordHash) const
{
    // Only while still unset: two PCs starting at once must not overwrite
    // each other's choice.
    QSqlQuery query = runSql(m_main,
                             QStringLiteral("UPDATE Operator SET Password = :hash "
                                            "WHERE ID = 1 AND (Password IS NULL OR Password = '')"),
                             {{QStringLiteral("hash"), passwordHash}});
    // False when another PC has already set the password or there is no row with ID 1.
    return query.numRowsAffected() == 1;
}

bool LoginService::tillRowExists(const QString& tillCode) const
{
    // The till table is read from the config database, not the main one.
    return TillRepository(m_config).findByCode(tillCode).has_value();
}

qint64 LoginService::recordLogin(const QString& loginName, const QDateTime& loginTime) const
{
    QSqlQuery query =
        runSql(m_main,
               QStringLiteral("INSERT INTO tblUsersLog (LibrarianID, LoginEntrada) "
                              "VALUES (:name, :entrada) RETURNING LogID"),
               {{QStringLiteral("name"), loginName}, {QStringLiteral("entrada"), userLogText(loginTime)}});
    // RETURNING gives the new LogID in the same statement; getting no row back is treated as an
    // error.
    if (!query.next())
        throw AppError(1, QStringLiteral("No se obtuvo la clave del registro de ingreso."), ownErrorSource());
    return query.value(0).toLongLong();
}

bool LoginService::recordLogout(qint64 logId, const QDateTime& logoutTime) const
{
    QSqlQuery query =
        runSql(m_main, QStringLiteral("UPDATE tblUsersLog SET LogoutSalida = :salida WHERE LogID = :id"),
               {{QStringLiteral("salida"), userLogText(logoutTime)}, {QStringLiteral("id"), logId}});
    // False when no log row has that LogID.
    return query.numRowsAffected() == 1;
}

QString LoginService::userLogText(const QDateTime& time)
{
    // The C locale keeps the text independent of the system language. The format has month and day
    // without leading zeros, a two-digit year, the hour without a leading zero and two-digit
    // minutes.
    return QLocale::c().toString(time, QStringLiteral("M/d/yy H:mm"));
}

QDateTime LoginService::toMinute(const QDateTime& time)
{
    // Drops seconds and milliseconds but keeps the date and zone: 14:07:59.5 becomes 14:07:00.
    return QDateTime(time.date(), QTime(time.time().hour(), time.time().minute()), time.timeZone());
}

} // namespace kavuro
