#pragma once

#include "OperatorRepository.h"
#include "SaveOutcome.h"

#include <QLocale>

namespace kavuro {

// What the user screen hands over: the row (Type holds the role as shown,
// "Gerente"; Password is ignored), the typed password and the two limits as
// typed.
struct UserEntry
{
    OperatorRow row;
    QString password; // empty on an edit keeps the stored one
    QString maxPoint; // an amount as typed ("500"), stored in hundredths; empty is 0 (no limit)
    QString maxValue;
};

// Saving and deleting system users: roles stored by their stored names,
// passwords hashed, the administrator protected, column limits checked.
// Never throws: a database failure comes back as a failed outcome.
class UserService
{
public:
    enum class Mode
    {
        Add,
        Update
    };

    // The longest texts the log-in and the lists take.
    static constexpr int kOperatorNumLength = 8;
    static constexpr int kPasswordLength = 8;
    static constexpr int kFirstNameLength = 20;

    explicit UserService(const DataAccess& data, QLocale locale = QLocale())
        : m_repository(data), m_locale(locale)
    {
    }

    SaveOutcome save(const UserEntry& entry, Mode mode) const;
    // Deletes the user; the administrator is refused.
    SaveOutcome remove(qint64 id) const;

    static QString administratorNotDeleted();

private:
    std::optional<QString> refusal(const UserEntry& entry) const;

    OperatorRepository m_repository;
    QLocale m_locale;
};

} // namespace kavuro
