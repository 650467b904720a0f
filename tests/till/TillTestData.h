#pragma once

#include "CardLookup.h"
#include "CompanyRules.h"
#include "ReceiptBuilder.h"
#include "Seed.h"
#include "TestDatabases.h"
#include "TillService.h"

#include <QDate>
#include <QLocale>

namespace kavuro::test {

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
