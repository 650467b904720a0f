/*
 * Checks one operation's points and wallet amount against the limits stored for its operator, and
 * vets an approver on the spot. of() reads the user's Operator row, and pointsAllowed() and
 * valueAllowed() both test against it through within(). verifyApprover() reuses the log-in check
 * and accepts only approving roles, and approvesFor() then refuses the user at the till.
 */
#include "CashierLimits.h"

#include "CurrentUser.h"
#include "Sql.h"

namespace kavuro {

namespace {

bool within(Money limit, Money value)
{
    // A zero or negative limit means no limit, so every value passes.
    if (limit <= Money())
        return true;
    // The sign is dropped: a refund of -600 against a limit of 500 is refused just as a charge of
    // 600 would be.
    const Money magnitude = value.isNegative() ? -value : value;
    return magnitude <= limit;
}

Money limitOf(const QVariant& stored)
{
    // The stored hundredths are kept within 0..kMaxHundredths, and a Null or non-numeric value
    // reads as 0, which is no limit.
    return Money::fromHundredths(std::clamp<qint64>(stored.toLongLong(), 0, Money::kMaxHundredths));
}

} // namespace

bool CashierLimits::pointsAllowed(Money points) const
{
    return within(maxPoints, points);
}

bool CashierLimits::valueAllowed(Money amount) const
{
    return within(maxValue, amount);
}

CashierLimits CashierLimits::of(const QSqlDatabase& db, int operatorId)
{
    QSqlQuery query = runSql(db, QStringLiteral("SELECT MaxPoint, MaxValue FROM Operator WHERE ID = :id"),
                             {{QStringLiteral("id"), operatorId}});
    CashierLimits limits;
    // A missing user keeps default-constructed limits, which within() treats as no limit.
    if (query.next()) {
        limits.maxPoints = limitOf(query.value(0));
        limits.maxValue = limitOf(query.value(1));
    }
    return limits;
}

bool canApprove(const QString& role)
{
    return role == QLatin1String("Admin") || role == QLatin1String("Manager");
}

std::optional<Approver> verifyApprover(const QSqlDatabase& db, const QString& name, const QString& password)
{
    // The same check as the log-in: salted hashes, no clear-text comparison.
    const auto user = authenticateUser(db, name, password);
    if (!user || !canApprove(user->Role))
        return std::nullopt;
    // trimmed() drops the blank that is left when one of the two names is empty.
    return Approver{user->UserId, (user->FirstName + u' ' + user->LastName).trimmed()};
}

bool approvesFor(const Approver& approver, int tillUserId)
{
    return approver.id != tillUserId;
}

QString ownApprovalRefused()
{
    return QStringLiteral("El usuario que está en la caja no puede autorizar su propia operación: "
                          "debe autorizarla otro Administrador o Gerente.");
}

} // namespace kavuro
