/*
 * Checks a log-in name and password against the operator rows, and builds the session's user from
 * the first row whose stored hash verifies.
 */
#include "CurrentUser.h"

#include "OperatorRepository.h"
#include "PasswordHash.h"

namespace kavuro {

std::optional<CurrentUserInfo> authenticateUser(const QSqlDatabase& main, const QString& name,
                                                const QString& password)
{
    // Several operators may share a name. Rows whose hash fails are skipped, and the first match
    // wins.
    for (const OperatorRow& row : OperatorRepository(main).findByName(name)) {
        if (!password::verify(row.Password, password))
            continue;
        CurrentUserInfo user;
        user.UserId = int(*row.ID);
        user.FirstName = row.FirstName;
        user.LastName = row.LastName;
        user.Role = row.Type;
        user.OperatorNum = row.OperatorNum;
        user.Branch = row.RetailerNum;
        user.TillNumber = row.POSNum;
        // Keeps the name as typed. Both log-in times stay unset here.
        user.LoginName = name;
        return user;
    }
    return std::nullopt;
}

} // namespace kavuro
