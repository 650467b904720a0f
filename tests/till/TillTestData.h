#pragma once

#include "CardLookup.h"
#include "LoginService.h"
#include "Money.h"
#include "SqlDialect.h"

#include <QDate>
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
