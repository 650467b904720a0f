#include "TillTestData.h"

#include "OperatorRepository.h"
#include "PasswordHash.h"
#include "Sql.h"

#include <QSqlRecord>

namespace kavuro::test {

void addCard(const QSqlDatabase& db, const SqlDialect& dialect, const CardSeed& card)
{
    runSql(db,
           QStringLiteral(
               "INSERT INTO Card (CardSerial, CustomerNum, FirstName, LastName, LoyaltyPoint, "
               "AvailableAmount, SumAmount, Active, Boletin, ExpMode, ExpValue, ExpDate, IssueDate) "
               "VALUES (:serial, :nip, :first, :last, :points, :wallet, :sum, :active, :boletin, :mode, 1, "
               ":exp, :issued)"),
           {{QStringLiteral("serial"), card.serial},
            {QStringLiteral("nip"), card.nip.isEmpty()
                                        ? QVariant(QMetaType::fromType<QString>())
                                        : QVariant(password::hash(card.nip, password::Strength::Nip))},
            {QStringLiteral("first"), card.firstName},
            {QStringLiteral("last"), card.lastName},
            {QStringLiteral("points"), dialect.moneyValue(card.points)},
            {QStringLiteral("wallet"), dialect.moneyValue(card.wallet)},
            {QStringLiteral("sum"), dialect.moneyValue(card.purchases)},
            {QStringLiteral("active"), card.active},
            {QStringLiteral("boletin"), dialect.boolValue(card.boletin)},
            {QStringLiteral("mode"), card.expMode},
            {QStringLiteral("exp"), card.expDate ? dialect.dateTimeValue(card.expDate->startOfDay())
                                                 : QVariant(QMetaType::fromType<QString>())},
            {QStringLiteral("issued"), dialect.dateTimeValue(QDate(2020, 1, 2).startOfDay())}});
}

void setCompany(const QSqlDatabase& db, const SqlDialect& dialect, const RulesSeed& rules)
{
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
    CurrentUserInfo user;
    user.UserId = 1;
    user.FirstName = QStringLiteral("Administrador");
    user.LastName = QStringLiteral("General");
    user.Branch = QStringLiteral("Centro");
    user.LoginName = QStringLiteral("admin");
    return user;
}

CurrentUserInfo addUser(const QSqlDatabase& db, const QString& role, const QString& first,
                        const QString& last, const QString& branch)
{
    OperatorRow row;
    row.OperatorNum = first.left(4).toLower();
    row.Type = role;
    row.FirstName = first;
    row.LastName = last;
    row.RetailerNum = branch;
    CurrentUserInfo user;
    user.UserId = int(OperatorRepository(db).insert(row));
    user.FirstName = first;
    user.LastName = last;
    user.Role = role;
    user.Branch = branch;
    user.LoginName = row.OperatorNum;
    return user;
}

CardBalances balancesOf(const QSqlDatabase& db, const QString& serial)
{
    QSqlQuery query = runSql(db,
                             QStringLiteral("SELECT LoyaltyPoint, AvailableAmount, SumAmount FROM Card "
                                            "WHERE CardSerial = :serial"),
                             {{QStringLiteral("serial"), serial}});
    if (!query.next())
        return {};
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
    return scalar(db, QStringLiteral("SELECT COUNT(*) FROM TransTab")).toLongLong();
}

Till::Till(EngineFixture& fx, TillKind kind, const RulesSeed& seed, const QLocale& locale)
    : rules((setCompany(fx.main(), fx.dialect(), seed), CompanyRules::read(fx.main()))),
      lookup(fx.main(), rules, kind), service({fx.main(), fx.dialect()}, rules, cashier(), locale),
      receipts(fx.main(), locale)
{
}

CardInfo Till::card(const QString& number) const
{
    const LookupResult found = lookup.findCard(number, QString(), kTillTestDay);
    if (!found.shown())
        qFatal("card %s not shown", qPrintable(number));
    return *found.card;
}

} // namespace kavuro::test
