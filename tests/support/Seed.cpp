/*
 * Writes test rows straight into the main and configuration databases, through plain SQL or the
 * program's repositories. Values pass through the SqlDialect, so the same call works on SQLite and
 * PostgreSQL. Clear-text secrets are hashed with password::hash before storing. Tests read back
 * through balancesOf, transRow and transCount.
 */
#include "Seed.h"

#include "CardRepository.h"

#include "BranchRepository.h"
#include "OperatorRepository.h"
#include "PasswordHash.h"
#include "Sql.h"
#include "TillRepository.h"

#include <QSqlRecord>

namespace kavuro::test {

namespace {

// A null QVariant of type QString is the form QtSql binds as a string-typed NULL.
QVariant nullIfEmpty(const QString& text)
{
    return text.isEmpty() ? QVariant(QMetaType::fromType<QString>()) : QVariant(text);
}

// A given day is stored as its midnight in the dialect's date-time form; an absent day is stored
// as NULL.
QVariant storedDay(const SqlDialect& dialect, const std::optional<QDate>& day)
{
    return day ? dialect.dateTimeValue(day->startOfDay()) : QVariant(QMetaType::fromType<QString>());
}

} // namespace

void addCard(const QSqlDatabase& db, const SqlDialect& dialect, const CardSeed& card)
{
    // CustomerNum stores the NIP hashed at Nip strength, or NULL when empty. Amounts go through
    // moneyValue and Boletin through boolValue, while Active and the Exp columns are bound as the
    // QVariant given, so a null QVariant stores NULL.
    QVariantMap values{{QStringLiteral("CardSerial"), card.serial},
                       {QStringLiteral("CustomerNum"),
                        card.nip.isEmpty() ? nullIfEmpty(card.nip)
                                           : QVariant(password::hash(card.nip, password::Strength::Nip))},
                       {QStringLiteral("FirstName"), nullIfEmpty(card.firstName)},
                       {QStringLiteral("LastName"), nullIfEmpty(card.lastName)},
                       {QStringLiteral("Email"), nullIfEmpty(card.email)},
                       {QStringLiteral("LoyaltyPoint"), dialect.moneyValue(card.points)},
                       {QStringLiteral("AvailableAmount"), dialect.moneyValue(card.wallet)},
                       {QStringLiteral("SumAmount"), dialect.moneyValue(card.purchases)},
                       {QStringLiteral("Active"), card.active},
                       {QStringLiteral("Boletin"), dialect.boolValue(card.boletin)},
                       {QStringLiteral("ExpMode"), card.expMode},
                       {QStringLiteral("ExpValue"), card.expValue},
                       {QStringLiteral("ExpDate"), storedDay(dialect, card.expDate)},
                       {QStringLiteral("IssueDate"), storedDay(dialect, card.issueDate)}};
    // Without an id the ID column is left out, and the database assigns the key.
    if (card.id)
        values.insert(QStringLiteral("ID"), *card.id);
    if (card.promotions) {
        values.insert(QStringLiteral("PromoConsent"), 1);
        // Each card gets a fresh token from CardRepository.
        values.insert(QStringLiteral("UnsubscribeToken"), CardRepository::newUnsubscribeToken());
    }
    // The columns and placeholders both come from the same key list, so they line up: the key
    // "Email" becomes column Email bound to :Email. Afterwards, a positive point balance also
    // writes a lot, and the table is looked up case-insensitively because engines report table
    // names in different case.
    const QStringList columns = values.keys();
    QStringList names;
    for (const QString& column : columns)
        names << u':' + column;
    runSql(db,
           QStringLiteral("INSERT INTO Card (%1) VALUES (%2)")
               .arg(columns.join(QStringLiteral(", ")), names.join(QStringLiteral(", "))),
           values);
    // The points a card holds are a lot, undated, as the upgrade leaves them
    // (a database of a version before lots has none).
    if (card.points > Money() && db.tables().contains(QStringLiteral("PointLot"), Qt::CaseInsensitive))
        runSql(db,
               QStringLiteral("INSERT INTO PointLot (CardSerial, Point, PointLeft) VALUES (:serial, :points, "
                              ":points)"),
               {{QStringLiteral("serial"), card.serial},
                {QStringLiteral("points"), dialect.moneyValue(card.points)}});
}

void setCompany(const QSqlDatabase& db, const SqlDialect& dialect, const RulesSeed& rules)
{
    // Only row 1 is updated, so that row must already exist; otherwise nothing changes. Phone1 is
    // set to NULL. pointAddPer goes through moneyValue and printTicket through boolValue, while
    // posRequire and includeNip are bound as plain ints.
    runSql(db,
           QStringLiteral("UPDATE Company SET CompanyName = :name, Address = :address, Postal = :postal, "
                          "Phone1 = NULL, TaxNumber = :tax, PointAddPer = :per, PosRequire = :pos, "
                          "IncludeNip = :nip, PrintTicket = :print WHERE ID = 1"),
           {{QStringLiteral("name"), QStringLiteral("Abarrotes Doña Lupe")},
            {QStringLiteral("address"), QStringLiteral("Av. Juárez 12")},
            {QStringLiteral("postal"), QStringLiteral("44100")},
            {QStringLiteral("tax"), QStringLiteral("ADL010101AB1")},
            {QStringLiteral("per"), dialect.moneyValue(rules.pointAddPer)},
            {QStringLiteral("pos"), rules.posRequire},
            {QStringLiteral("nip"), rules.includeNip},
            {QStringLiteral("print"), dialect.boolValue(rules.printTicket)}});
}

CurrentUserInfo cashier()
{
    // Built without touching the database; Role keeps its default, and cashierAs sets it.
    CurrentUserInfo user;
    user.UserId = 1;
    user.FirstName = QStringLiteral("Administrador");
    user.LastName = QStringLiteral("General");
    user.Branch = QStringLiteral("Centro");
    user.LoginName = QStringLiteral("admin");
    return user;
}

CurrentUserInfo cashierAs(const QString& role)
{
    CurrentUserInfo user = cashier();
    user.Role = role;
    return user;
}

CurrentUserInfo addUser(const QSqlDatabase& db, const QString& role, const QString& first,
                        const QString& last, const QString& branch)
{
    OperatorRow row;
    // The login name is the first four letters of the first name in lower case, so "Gerardo"
    // becomes "gera"; two first names that start with the same four letters get the same
    // OperatorNum.
    row.OperatorNum = first.left(4).toLower();
    row.Type = role;
    row.FirstName = first;
    row.LastName = last;
    row.RetailerNum = branch;
    CurrentUserInfo user;
    // The key returned by insert is narrowed to int.
    user.UserId = int(OperatorRepository(db).insert(row));
    user.FirstName = first;
    user.LastName = last;
    user.Role = role;
    user.Branch = branch;
    user.LoginName = row.OperatorNum;
    return user;
}

OfficeStaff addOfficeStaff(const QSqlDatabase& db)
{
    return {addUser(db, QStringLiteral("Cashier"), QStringLiteral("Ana"), QStringLiteral("López"),
                    QStringLiteral("Norte")),
            addUser(db, QStringLiteral("Manager"), QStringLiteral("Gerardo"), QStringLiteral("Ruiz"),
                    QStringLiteral("Centro"))};
}

void addLoginUser(const QSqlDatabase& db, const QString& name, const QString& password, const QString& role)
{
    // Skips the repository: only name, type and the password hashed at default strength are set,
    // and the other columns take their defaults.
    runSql(db, QStringLiteral("INSERT INTO Operator (OperatorNum, Password, Type) VALUES (:n, :p, :r)"),
           {{QStringLiteral("n"), name},
            {QStringLiteral("p"), password::hash(password)},
            {QStringLiteral("r"), role}});
}

void setAdminPassword(const QSqlDatabase& db, const QString& password)
{
    // setAdministratorPassword returning false means the password was already set, and the test
    // aborts.
    if (!OperatorRepository(db).setAdministratorPassword(password::hash(password)))
        qFatal("the administrator's password was already set");
}

void addBranch(const QSqlDatabase& db, const QString& name)
{
    BranchRow row;
    row.RetailerNum = name;
    // Only RetailerNum is filled in.
    BranchRepository(db).insert(row);
}

qint64 addTill(const QSqlDatabase& config, const QString& code, const QString& receiptPrinter,
               const QString& reportPrinter, const QDate& start)
{
    TillRow row;
    row.CajaNombre = code;
    row.ImpresoraPos = receiptPrinter;
    row.ImpresoraFacturas = reportPrinter;
    row.FechaInicio = start;
    return TillRepository(config).insert(row);
}

qint64 addTrans(const QSqlDatabase& db, const SqlDialect& dialect, const TransSeed& row)
{
    // An absent amount becomes a string-typed NULL, and a present one becomes the dialect's money
    // value.
    const auto money = [&](const std::optional<Money>& value) {
        return value ? dialect.moneyValue(*value) : QVariant(QMetaType::fromType<QString>());
    };
    QVariantMap values{
        {QStringLiteral("branch"), row.branch},        {QStringLiteral("serial"), row.serial},
        {QStringLiteral("point"), money(row.point)},   {QStringLiteral("sum"), money(row.sum)},
        {QStringLiteral("amount"), money(row.amount)}, {QStringLiteral("receipt"), row.receipt},
        {QStringLiteral("cashier"), row.cashier},      {QStringLiteral("cashierId"), row.cashierId}};
    // Without `when`, sDate is left out so the table's default applies. With it, %1 becomes
    // "sDate, " and %2 becomes ":when, ", which prepends the column and its placeholder.
    QString dateColumn, dateValue;
    if (row.when) {
        values.insert(QStringLiteral("when"), dialect.dateTimeValue(*row.when));
        dateColumn = QStringLiteral("sDate, ");
        dateValue = QStringLiteral(":when, ");
    }
    // The TransID comes back through the RETURNING clause.
    return insertReturningKey(
        db,
        QStringLiteral("INSERT INTO TransTab (%1RetailerNum, CardSerial, CustomerNum, Point, SumAmount, "
                       "Amount, PosReceiptNum, AuthorizationNum, Cashier, CashierID) VALUES (%2:branch, "
                       ":serial, 'CustomerNum', :point, :sum, :amount, :receipt, '', :cashier, :cashierId) "
                       "RETURNING TransID")
            .arg(dateColumn, dateValue),
        values);
}

CardBalances balancesOf(const QSqlDatabase& db, const QString& serial)
{
    QSqlQuery query = runSql(db,
                             QStringLiteral("SELECT LoyaltyPoint, AvailableAmount, SumAmount FROM Card "
                                            "WHERE CardSerial = :serial"),
                             {{QStringLiteral("serial"), serial}});
    // A missing card returns default balances, which compare equal to a card whose three amounts
    // are default Money.
    if (!query.next())
        return {};
    // Columns 0 to 2 match the struct's order of points, wallet and purchases.
    return {Money::fromVariant(query.value(0)), Money::fromVariant(query.value(1)),
            Money::fromVariant(query.value(2))};
}

QVariantMap transRow(const QSqlDatabase& db, qint64 transId)
{
    QSqlQuery query = runSql(db, QStringLiteral("SELECT * FROM TransTab WHERE TransID = :id"),
                             {{QStringLiteral("id"), transId}});
    QVariantMap row;
    if (!query.next())
        return row;
    const QSqlRecord record = query.record();
    for (int i = 0; i < record.count(); ++i)
        row.insert(record.fieldName(i).toLower(), query.value(i));
    return row;
}

qint64 transCount(const QSqlDatabase& db)
{
    // COUNT(*) comes back as a QVariant, converted to qint64.
    return scalar(db, QStringLiteral("SELECT COUNT(*) FROM TransTab")).toLongLong();
}

} // namespace kavuro::test
