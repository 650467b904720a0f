#pragma once

#include "DataAccess.h"
#include "Money.h"

#include <QDateTime>
#include <QList>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>
#include <optional>

namespace kavuro {

// One row of Operator: a system user. Fields carry the column names.
struct OperatorRow
{
    std::optional<qint64> ID; // empty until the row is stored
    QString OperatorNum;      // the log-in name
    QString Password;         // the stored hash (never a typed password)
    QString Type;             // the stored role: "Admin", "Manager", "Cashier", "Company"
    QString FirstName;
    QString LastName;
    QString RetailerNum; // the branch name
    QString POSNum;
    int Active = 1;
    Money MaxPoint; // whole hundredths; zero: no limit
    Money MaxValue;
};

// The four roles: the Spanish name a screen shows and the name stored in Type.
namespace roles {
// "Admin", "Gerente", "Cajero", "Compañia", in that order.
QStringList shownNames();
// The stored name for a shown one; nullopt for any other text.
std::optional<QString> storedFor(const QString& shown);
// The shown name for a stored one; empty for any other text.
QString shownFor(const QString& stored);
} // namespace roles

// Table Operator (the system users) and tblUsersLog (their log-ins).
// Every method throws AppError when the database fails.
class OperatorRepository
{
public:
    // The administrator's key: this row is never deleted nor demoted.
    static constexpr qint64 kAdministratorId = 1;

    explicit OperatorRepository(QSqlDatabase main) : m_db(std::move(main)) {}
    explicit OperatorRepository(const DataAccess& data) : m_db(data.main()) {}

    // Every user, by ID.
    QList<OperatorRow> all() const;
    std::optional<OperatorRow> findById(qint64 id) const;
    // The users whose OperatorNum is exactly `name`, by ID.
    QList<OperatorRow> findByName(const QString& name) const;
    // Every OperatorNum, by ID.
    QStringList names() const;

    // Adds the row and returns its ID.
    qint64 insert(const OperatorRow& row) const;
    // Changes the row with the same ID; an empty Password or Type keeps the
    // stored one. False when there is no such row.
    bool update(const OperatorRow& row) const;
    // Deletes the row; false when there was none.
    bool remove(qint64 id) const;

    // Sets the administrator's password hash while it has none; false when
    // one was set in the meantime (that one is kept).
    bool setAdministratorPassword(const QString& hash) const;

    // The user log: inserts the log-in row and returns its key; writes the
    // log-out text into it (false when the row is gone).
    qint64 recordLogin(const QString& loginName, const QString& entrada) const;
    bool recordLogout(qint64 logId, const QString& salida) const;
    // A time as the user log writes it ("M/d/yy H:mm").
    static QString logTime(const QDateTime& time);
    // An office action in the user log (Accion): who and when, never the data it touched.
    void recordAction(const QString& loginName, const QString& when, const QString& action) const;

private:
    QList<OperatorRow> select(const QString& where, const QVariantMap& values) const;
    static QVariantMap columnValues(const OperatorRow& row);

    QSqlDatabase m_db;
};

} // namespace kavuro
