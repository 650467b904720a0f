#include "CashierLimits.h"

#include "LoginService.h"
#include "Sql.h"

namespace kavuro {

namespace {

bool within(qint64 limit, Money value)
{
    if (limit <= 0)
        return true;
    const Money magnitude = value.isNegative() ? -value : value;
    return magnitude <= Money::fromHundredths(limit * 100);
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
    if (query.next()) {
        // A limit beyond what a money column holds is no limit in practice.
        constexpr qint64 kMaxUnits = Money::kMaxHundredths / 100;
        limits.maxPoints = std::clamp<qint64>(query.value(0).toLongLong(), 0, kMaxUnits);
        limits.maxValue = std::clamp<qint64>(query.value(1).toLongLong(), 0, kMaxUnits);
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
    const auto user = LoginService(db, QSqlDatabase()).authenticate(name, password);
    if (!user || !canApprove(user->Role))
        return std::nullopt;
    return Approver{user->UserId, (user->FirstName + u' ' + user->LastName).trimmed()};
}

} // namespace kavuro
