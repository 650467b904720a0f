/*
 * Builds a till on a test fixture and reads cards through its lookup as of kTillTestDay.
 */
#include "TillTestData.h"

namespace kavuro::test {

// The comma operator writes company row 1 before CompanyRules::read, so the rules match the seed.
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
