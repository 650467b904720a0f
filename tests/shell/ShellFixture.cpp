/*
 * Prepares a shell test environment with a fixed current time, standard paths in Qt test mode, a
 * session till code computed for this machine and an administrator password set from "clave". When
 * asked, it also stores a bare till row so that machine has a till. Later helpers add operators
 * with hashed passwords and switch the session user's role.
 */
#include "ShellFixture.h"

#include "LoginService.h"
#include "PasswordHash.h"
#include "ScreenTestHelpers.h"
#include "Sql.h"
#include "TillCode.h"

#include <QStandardPaths>

namespace kavuro::test {

ShellFixture::ShellFixture(bool withTillRow) : m_now(QDate(2026, 12, 5), QTime(9, 7, 59))
{
    QStandardPaths::setTestModeEnabled(true);
    // If the databases did not open, the session and password are left unset; tests are expected
    // to check readiness themselves.
    if (!m_fx.ready())
        return;
    m_context.setSession({.user = {}, .tillCode = computeTillCode(), .companyHeader = {}});
    LoginService(DataAccess::of(m_fx.database())).setAdminPassword(password::hash(QStringLiteral("clave")));
    if (withTillRow)
        runSql(m_fx.database().ConfigConnection(),
               QStringLiteral("INSERT INTO Impresoras_Tabla (CajaNombre) VALUES (:c)"),
               {{QStringLiteral("c"), computeTillCode()}});
}

void ShellFixture::addUser(const QString& name, const QString& password, const QString& role)
{
    runSql(main(), QStringLiteral("INSERT INTO Operator (OperatorNum, Password, Type) VALUES (:n, :p, :r)"),
           {{QStringLiteral("n"), name},
            {QStringLiteral("p"), password::hash(password)},
            {QStringLiteral("r"), role}});
}

void ShellFixture::becomeUser(const QString& role)
{
    // The current user is copied and renamed before the role is applied, so other session fields
    // are kept.
    CurrentUserInfo user = m_context.session().user;
    user.LoginName = QStringLiteral("usuario");
    setSessionUser(m_context, user, role);
}

} // namespace kavuro::test
