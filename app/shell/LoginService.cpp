/*
 * Gives the log-in screen thin calls that each build a fresh OperatorRepository or TillRepository.
 * Operator and user-log calls use the main connection; the till check uses the configuration
 * connection. Times reach the user log as text from OperatorRepository::logTime.
 */
#include "LoginService.h"

#include "OperatorRepository.h"
#include "TillRepository.h"

#include <QLocale>
#include <QTimeZone>

namespace kavuro {

LoginService::LoginService(const DataAccess& data) : m_main(data.main()), m_config(data.config()) {}

QStringList LoginService::userNames() const
{
    return OperatorRepository(m_main).names();
}

std::optional<CurrentUserInfo> LoginService::authenticate(const QString& name, const QString& password) const
{
    return authenticateUser(m_main, name, password);
}

bool LoginService::adminNeedsPassword() const
{
    const auto admin = OperatorRepository(m_main).findById(OperatorRepository::kAdministratorId);
    // A missing administrator row gives false, so no first-password prompt is shown for it.
    return admin && admin->Password.isEmpty();
}

bool LoginService::setAdminPassword(const QString& passwordHash) const
{
    return OperatorRepository(m_main).setAdministratorPassword(passwordHash);
}

bool LoginService::tillRowExists(const QString& tillCode) const
{
    return TillRepository(m_config).findByCode(tillCode).has_value();
}

qint64 LoginService::recordLogin(const QString& loginName, const QDateTime& loginTime) const
{
    // The log-in time is stored as text, not as a date value; the returned key is what
    // recordLogout needs later.
    return OperatorRepository(m_main).recordLogin(loginName, userLogText(loginTime));
}

bool LoginService::recordLogout(qint64 logId, const QDateTime& logoutTime) const
{
    return OperatorRepository(m_main).recordLogout(logId, userLogText(logoutTime));
}

QString LoginService::userLogText(const QDateTime& time)
{
    return OperatorRepository::logTime(time);
}

QDateTime LoginService::toMinute(const QDateTime& time)
{
    // Keeps the date, hour, minute and time zone; for example, 9:07:45.120 becomes 9:07:00.000.
    return QDateTime(time.date(), QTime(time.time().hour(), time.time().minute()), time.timeZone());
}

} // namespace kavuro
