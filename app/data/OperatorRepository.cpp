/*
 * Translates the four user roles between the Spanish names screens show and the names stored in
 * Operator.Type, and reads and writes Operator rows and the tblUsersLog user log. Every read of
 * full rows goes through select, which appends an optional WHERE clause and always orders by ID.
 * insert and update bind the same named values from columnValues, where empty text becomes null. A
 * log-in row is inserted first, and its returned key is what recordLogout later needs to write the
 * log-out time; recordAction adds separate rows of its own.
 */
#include "OperatorRepository.h"

#include "Errors.h"
#include "FieldValues.h"
#include "Product.h"
#include "Sql.h"

#include <QLocale>
#include <array>

namespace kavuro {

namespace roles {

namespace {
// Points at static UTF-16 literals only, so the table owns nothing and needs no setup.
struct Role
{
    const char16_t* shown;
    const char16_t* stored;
};
// This order is the order shownNames returns, and both lookups take the first match; "Admin" is
// the same in both columns, so each lookup maps it to itself.
constexpr std::array<Role, 4> kRoles{
    {{u"Admin", u"Admin"}, {u"Gerente", u"Manager"}, {u"Cajero", u"Cashier"}, {u"Compañia", u"Company"}}};
} // namespace

QStringList shownNames()
{
    QStringList names;
    for (const Role& role : kRoles)
        names << QString::fromUtf16(role.shown);
    return names;
}

// Comparison is exact and case-sensitive: "cajero" gives nullopt, while "Cajero" gives "Cashier".
std::optional<QString> storedFor(const QString& shown)
{
    for (const Role& role : kRoles) {
        if (shown == QString::fromUtf16(role.shown))
            return QString::fromUtf16(role.stored);
    }
    return std::nullopt;
}

// Stored text outside the table, such as a role written into the column by hand, gives an empty
// string rather than the raw value.
QString shownFor(const QString& stored)
{
    for (const Role& role : kRoles) {
        if (stored == QString::fromUtf16(role.stored))
            return QString::fromUtf16(role.shown);
    }
    return {};
}

} // namespace roles

// The WHERE text is appended verbatim; the clauses used here are fixed text with :named
// placeholders whose values come from `values`. The SELECT's column order fixes the indexes read
// below.
QList<OperatorRow> OperatorRepository::select(const QString& where, const QVariantMap& values) const
{
    QString sql =
        QStringLiteral("SELECT ID, OperatorNum, Password, Type, FirstName, LastName, RetailerNum, POSNum, "
                       "Active, MaxPoint, MaxValue FROM Operator");
    if (!where.isEmpty())
        sql += QStringLiteral(" WHERE ") + where;
    sql += QStringLiteral(" ORDER BY ID");
    QSqlQuery query = runSql(m_db, sql, values);
    QList<OperatorRow> rows;
    while (query.next()) {
        OperatorRow row;
        row.ID = query.value(0).toLongLong();
        row.OperatorNum = FieldText(query.value(1));
        row.Password = FieldText(query.value(2));
        row.Type = FieldText(query.value(3));
        row.FirstName = FieldText(query.value(4));
        row.LastName = FieldText(query.value(5));
        row.RetailerNum = FieldText(query.value(6));
        row.POSNum = FieldText(query.value(7));
        // Active is read through its text form; toInt gives 0 for null or non-numeric text, so
        // such a row reads as inactive.
        row.Active = FieldText(query.value(8)).toInt();
        // The limits are read as integer hundredths, the same form columnValues writes, so a
        // stored 1500 reads as 15.00.
        row.MaxPoint = Money::fromHundredths(query.value(9).toLongLong());
        row.MaxValue = Money::fromHundredths(query.value(10).toLongLong());
        rows << row;
    }
    return rows;
}

QList<OperatorRow> OperatorRepository::all() const
{
    return select(QString(), {});
}

std::optional<OperatorRow> OperatorRepository::findById(qint64 id) const
{
    const QList<OperatorRow> rows = select(QStringLiteral("ID = :id"), {{QStringLiteral("id"), id}});
    // Only the first row found is returned, even if several share the ID.
    return rows.isEmpty() ? std::nullopt : std::optional<OperatorRow>(rows.first());
}

QList<OperatorRow> OperatorRepository::findByName(const QString& name) const
{
    // Compared exactly as given; the engine's own comparison decides letter case.
    return select(QStringLiteral("OperatorNum = :name"), {{QStringLiteral("name"), name}});
}

QStringList OperatorRepository::names() const
{
    QSqlQuery query = runSql(m_db, QStringLiteral("SELECT OperatorNum FROM Operator ORDER BY ID"));
    QStringList names;
    while (query.next())
        names << FieldText(query.value(0));
    return names;
}

// An empty Type or Password binds as null, which update's COALESCE turns into "keep the stored
// value"; other empty text columns are written as null.
QVariantMap OperatorRepository::columnValues(const OperatorRow& row)
{
    return {{QStringLiteral("num"), NullIfEmpty(row.OperatorNum)},
            {QStringLiteral("type"), NullIfEmpty(row.Type)},
            {QStringLiteral("first"), NullIfEmpty(row.FirstName)},
            {QStringLiteral("last"), NullIfEmpty(row.LastName)},
            {QStringLiteral("password"), NullIfEmpty(row.Password)},
            {QStringLiteral("retailer"), NullIfEmpty(row.RetailerNum)},
            {QStringLiteral("pos"), NullIfEmpty(row.POSNum)},
            {QStringLiteral("active"), row.Active},
            {QStringLiteral("maxPoint"), qlonglong(row.MaxPoint.hundredths())},
            {QStringLiteral("maxValue"), qlonglong(row.MaxValue.hundredths())}};
}

qint64 OperatorRepository::insert(const OperatorRow& row) const
{
    // RETURNING gives the generated ID in the same statement; when no row comes back, the caller
    // gets an AppError instead of a bogus key.
    QSqlQuery query = runSql(
        m_db,
        QStringLiteral("INSERT INTO Operator (OperatorNum, Type, FirstName, LastName, Password, RetailerNum, "
                       "POSNum, Active, MaxPoint, MaxValue) VALUES (:num, :type, :first, :last, :password, "
                       ":retailer, :pos, :active, :maxPoint, :maxValue) RETURNING ID"),
        columnValues(row));
    if (!query.next())
        throw AppError(1, QStringLiteral("No se obtuvo la clave del usuario agregado."), ownErrorSource());
    return query.value(0).toLongLong();
}

bool OperatorRepository::update(const OperatorRow& row) const
{
    // A row without an ID was never stored, so nothing is sent to the database.
    if (!row.ID)
        return false;
    QVariantMap values = columnValues(row);
    values.insert(QStringLiteral("id"), *row.ID);
    QSqlQuery query = runSql(
        m_db,
        QStringLiteral("UPDATE Operator SET OperatorNum = :num, Type = COALESCE(:type, Type), "
                       "FirstName = :first, LastName = :last, Password = COALESCE(:password, Password), "
                       "RetailerNum = :retailer, POSNum = :pos, Active = :active, MaxPoint = :maxPoint, "
                       "MaxValue = :maxValue WHERE ID = :id"),
        values);
    // Zero affected rows means no row had this ID.
    return query.numRowsAffected() > 0;
}

bool OperatorRepository::remove(qint64 id) const
{
    QSqlQuery query =
        runSql(m_db, QStringLiteral("DELETE FROM Operator WHERE ID = :id"), {{QStringLiteral("id"), id}});
    return query.numRowsAffected() > 0;
}

bool OperatorRepository::setAdministratorPassword(const QString& hash) const
{
    // Only while still unset: two PCs starting at once must not overwrite
    // each other's choice.
    QSqlQuery query = runSql(m_db,
                             QStringLiteral("UPDATE Operator SET Password = :hash "
                                            "WHERE ID = :id AND (Password IS NULL OR Password = '')"),
                             {{QStringLiteral("hash"), hash}, {QStringLiteral("id"), kAdministratorId}});
    // Exactly one changed row means this call set the hash; zero means the administrator row
    // already had one or does not exist.
    return query.numRowsAffected() == 1;
}

qint64 OperatorRepository::recordLogin(const QString& loginName, const QString& entrada) const
{
    // The log-in name goes into LibrarianID, and the returned LogID is the key recordLogout
    // expects.
    QSqlQuery query = runSql(m_db,
                             QStringLiteral("INSERT INTO tblUsersLog (LibrarianID, LoginEntrada) "
                                            "VALUES (:name, :entrada) RETURNING LogID"),
                             {{QStringLiteral("name"), loginName}, {QStringLiteral("entrada"), entrada}});
    if (!query.next())
        throw AppError(1, QStringLiteral("No se obtuvo la clave del registro de ingreso."), ownErrorSource());
    return query.value(0).toLongLong();
}

bool OperatorRepository::recordLogout(qint64 logId, const QString& salida) const
{
    QSqlQuery query =
        runSql(m_db, QStringLiteral("UPDATE tblUsersLog SET LogoutSalida = :salida WHERE LogID = :id"),
               {{QStringLiteral("salida"), salida}, {QStringLiteral("id"), logId}});
    return query.numRowsAffected() == 1;
}

QString OperatorRepository::logTime(const QDateTime& time)
{
    // The C locale makes the text the same on every PC: single-digit month and day, two-digit
    // year, 24-hour time.
    return QLocale::c().toString(time, QStringLiteral("M/d/yy H:mm"));
}

void OperatorRepository::recordAction(const QString& loginName, const QString& when, const QString& action) const
{
    // Action rows put their time in LoginEntrada and do not set LogoutSalida; the new key is not
    // read back.
    runSql(m_db,
           QStringLiteral("INSERT INTO tblUsersLog (LibrarianID, LoginEntrada, Accion) VALUES (:name, :entrada, "
                          ":accion)"),
           {{QStringLiteral("name"), loginName}, {QStringLiteral("entrada"), when}, {QStringLiteral("accion"), action}});
}

} // namespace kavuro
