#pragma once

#include "CurrentUser.h"
#include "Money.h"
#include "SqlDialect.h"

#include <QDate>
#include <QDateTime>
#include <QLocale>
#include <QSqlDatabase>
#include <QVariant>
#include <QVariantMap>
#include <optional>

// The rows the tests seed: cards, the company, users, branches and tills, and
// the readers of card balances and till rows. Every test folder seeds through
// these, so a column's meaning is written down once.
namespace kavuro::test {

// The locale the till tests print and read amounts in.
inline const QLocale kMexico(QStringLiteral("es_MX"));

inline Money cents(qint64 hundredths)
{
    return Money::fromHundredths(hundredths);
}

// A card row as a test wants it; the NIP is given in clear and stored hashed.
// An empty text is stored as NULL; the status columns take NULL too (a
// database from before they were required).
struct CardSeed
{
    QString serial = QStringLiteral("1001");
    QString firstName = QStringLiteral("Lupita");
    QString lastName = QStringLiteral("Ramírez");
    QString nip;
    QString email;
    Money points;
    Money wallet;
    Money purchases;
    QVariant active = 0;
    bool boletin = false;
    QVariant expMode = 0;
    QVariant expValue = 1;
    std::optional<QDate> expDate;
    std::optional<QDate> issueDate = QDate(2020, 1, 2);
    std::optional<qint64> id; // the database's own when empty
    // Accepts promotional mail (with an unsubscribe token of its own).
    bool promotions = false;
};

void addCard(const QSqlDatabase& db, const SqlDialect& dialect, const CardSeed& card);

struct RulesSeed
{
    Money pointAddPer = Money::fromHundredths(500);
    int posRequire = 0;
    int includeNip = 0;
    bool printTicket = false;
};

// Company row 1 with these rules and a receipt header without a telephone.
void setCompany(const QSqlDatabase& db, const SqlDialect& dialect, const RulesSeed& rules);

// The administrator (user 1) as the log-in hands him on.
CurrentUserInfo cashier();
// cashier() with another role.
CurrentUserInfo cashierAs(const QString& role);

// A user stored as the users screen stores one, as the log-in hands it on.
CurrentUserInfo addUser(const QSqlDatabase& db, const QString& role, const QString& first,
                        const QString& last, const QString& branch);
// The office's two users: Ana López, a cashier at "Norte", and Gerardo Ruiz,
// a manager at "Centro".
struct OfficeStaff
{
    CurrentUserInfo cashier;
    CurrentUserInfo manager;
};
OfficeStaff addOfficeStaff(const QSqlDatabase& db);

// A user who logs in with `name` and `password`, nothing else filled.
void addLoginUser(const QSqlDatabase& db, const QString& name, const QString& password, const QString& role);
// The administrator's password on a database where it is still unset.
void setAdminPassword(const QSqlDatabase& db, const QString& password);

void addBranch(const QSqlDatabase& db, const QString& name);

// A till row of the configuration database; returns its CajaID.
qint64 addTill(const QSqlDatabase& config, const QString& code, const QString& receiptPrinter = {},
               const QString& reportPrinter = {}, const QDate& start = {});

// A TransTab row written straight into the table, as an older program or
// another till left it; an empty amount or date is stored as NULL (the
// date then as the table's default, now).
struct TransSeed
{
    std::optional<QDateTime> when;
    QString branch = QStringLiteral("Centro");
    QString serial = QStringLiteral("1001");
    std::optional<Money> point;
    std::optional<Money> sum;
    std::optional<Money> amount;
    QString receipt = QStringLiteral("R1");
    QString cashier = QStringLiteral("Ana López");
    int cashierId = 1;
};

// Returns the row's TransID.
qint64 addTrans(const QSqlDatabase& db, const SqlDialect& dialect, const TransSeed& row);

struct CardBalances
{
    Money points;
    Money wallet;
    Money purchases;
    friend bool operator==(const CardBalances&, const CardBalances&) = default;
};
CardBalances balancesOf(const QSqlDatabase& db, const QString& serial);

// The TransTab row with this key, by column name (lower case); empty when missing.
QVariantMap transRow(const QSqlDatabase& db, qint64 transId);
qint64 transCount(const QSqlDatabase& db);

} // namespace kavuro::test
