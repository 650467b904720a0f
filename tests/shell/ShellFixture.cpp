#include "ShellFixture.h"

#include "Seed.h"
#include "TillCode.h"

#include <QStandardPaths>

namespace kavuro::test {

ShellFixture::ShellFixture(bool withTillRow)
{
    QStandardPaths::setTestModeEnabled(true);
    setNow(QDateTime(QDate(2026, 12, 5), QTime(9, 7, 59)));
    if (!ready())
        return;
    setTill(computeTillCode());
    setAdminPassword(main(), QStringLiteral("clave"));
    if (withTillRow)
        addTill(config(), computeTillCode());
}

void ShellFixture::addUser(const QString& name, const QString& password, const QString& role)
{
    addLoginUser(main(), name, password, role);
}

void ShellFixture::becomeUser(const QString& role)
{
    CurrentUserInfo user;
    user.LoginName = QStringLiteral("usuario");
    user.Role = role;
    logIn(user);
}

} // namespace kavuro::test
