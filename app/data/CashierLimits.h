#pragma once

#include "DataAccess.h"
#include "Money.h"

#include <QSqlDatabase>
#include <QString>
#include <optional>

namespace kavuro {

// An Admin or Manager who allowed an operation on the spot; recorded on the row.
struct Approver
{
    int id = 0;
    QString name; // "FirstName LastName"
};

// Operator.MaxPoint and Operator.MaxValue: the most points and the most
// wallet money one operation of this user may move without an approver,
// stored in hundredths as the users screen writes them ("500" is 50000).
// 0 is no limit.
struct CashierLimits
{
    Money maxPoints;
    Money maxValue;

    bool pointsAllowed(Money points) const;
    bool valueAllowed(Money amount) const;

    // The limits of user `operatorId`; none when the user is missing.
    // Throws AppError when the database fails.
    static CashierLimits of(const QSqlDatabase& db, int operatorId);
    static CashierLimits of(const DataAccess& data, int operatorId) { return of(data.main(), operatorId); }
};

// True for the roles that may approve, void and adjust.
bool canApprove(const QString& role);

// The Admin or Manager whose name and password these are; nullopt for a
// wrong password, an unknown user or any other role.
std::optional<Approver> verifyApprover(const QSqlDatabase& db, const QString& name, const QString& password);
inline std::optional<Approver> verifyApprover(const DataAccess& data, const QString& name,
                                              const QString& password)
{
    return verifyApprover(data.main(), name, password);
}

// An approval counts only from another user than the one at the till.
bool approvesFor(const Approver& approver, int tillUserId);
// What refuses an approver who is the user at the till.
QString ownApprovalRefused();

} // namespace kavuro
