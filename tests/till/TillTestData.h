#pragma once

#include "CardLookup.h"
#include "CompanyRules.h"
#include "CurrentUser.h"
#include "Money.h"
#include "ReceiptBuilder.h"
#include "SqlDialect.h"
#include "TestDatabases.h"
#include "TillService.h"

#include <QDate>
#include <QLocale>
#include <QSqlDatabase>
#include <QVariantMap>
#include <optional>

namespace kavuro::test {

// A card row as a test wants it; the NIP is given in clear and stored hashed.
struct CardSeed
{
    QString serial = QStringLiteral("1001");
    QString firstName = QStringLiteral("Lupita");
    QString lastName = QStringLiteral("Ramírez");
    QString nip;
    Money points;
    Money wallet;
    Money purchases;
    int active = 0;
    bool boletin = false;
    int expMode = 0;
    std::optional<QDate> expDate;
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

CurrentUserInfo cashier();

// A user stored as the users screen stores one, as the log-in hands it on.
CurrentUserInfo addUser(const QSqlDatabase& db, const QString& role, const QString& first,
                        const QString& last, const QString& branch);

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

// The day the till tests read their cards on (expiry is judged against it).
inline const QDate kTillTestDay(2026, 12, 15);

// One till on the fixture's database, as a screen builds it when it opens:
// company row 1 set from `seed`, the card lookup, the service and the receipts.
struct Till
{
    Till(EngineFixture& fx, TillKind kind, const RulesSeed& seed,
         const QLocale& locale = QLocale(QStringLiteral("es_MX")));
    // The card as the till shows it on kTillTestDay; stops the test when it is not shown.
    CardInfo card(const QString& number = QStringLiteral("1001")) const;

    CompanyRules rules;
    CardLookup lookup;
    TillService service;
    ReceiptBuilder receipts;
};

} // namespace kavuro::test
