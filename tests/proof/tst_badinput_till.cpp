#include "BadInputChecks.h"
#include "CardLookup.h"
#include "CardService.h"
#include "CompanyRules.h"
#include "TestDatabases.h"
#include "TillService.h"
#include "TillTestData.h"

#include <QSet>
#include <QTest>

using namespace kavuro;
using namespace kavuro::test;

namespace {

const QDate kToday(2026, 12, 15);
const QString kCard = QStringLiteral("1001");
// Balances no amount below the limit of a money column runs out of.
const Money kPlenty = Money::fromHundredths(50'000'000'000'000);

enum class Operation
{
    Award,
    Redeem,
    Load,
    Pay
};

// The card shown at a till of this kind, as the cashier's lookup finds it.
CardInfo shown(EngineFixture& fx, const CompanyRules& rules, TillKind kind)
{
    const LookupResult found = CardLookup(fx.main(), rules, kind).findCard(kCard, QString(), kToday);
    if (!found.shown())
        qFatal("card %s not shown", qPrintable(kCard));
    return *found.card;
}

// One till operation with the amount (or receipt) typed; the result and the
// key of the row it stored.
TillResult operate(EngineFixture& fx, Operation operation, const QLocale& locale, const QString& amount,
                   const QString& receipt)
{
    const CompanyRules rules = CompanyRules::read(fx.main());
    const TillService service({fx.main(), fx.dialect()}, rules, cashier(), locale);
    const bool wallet = operation == Operation::Load || operation == Operation::Pay;
    const CardInfo card = shown(fx, rules, wallet ? TillKind::Wallet : TillKind::Points);
    if (wallet) {
        const WalletInput input{card, amount, receipt};
        return operation == Operation::Load ? service.load(input) : service.pay(input);
    }
    PointsInput input;
    input.card = card;
    input.receipt = receipt;
    if (operation == Operation::Award) {
        input.purchase = amount;
        return service.award(input);
    }
    input.purchase = QStringLiteral("0");
    input.points = amount;
    return service.redeem(input);
}

void prepare(EngineFixture& fx)
{
    setCompany(fx.main(), fx.dialect(), RulesSeed{Money::fromHundredths(10000), 0, 0, false});
    CardSeed card;
    card.serial = kCard;
    card.points = kPlenty;
    card.wallet = kPlenty;
    addCard(fx.main(), fx.dialect(), card);
}

} // namespace

Q_DECLARE_METATYPE(Operation)

// The till's boxes fed hostile input on both engines: the card number, the
// receipt box and the amounts of the four operations under both locales.
// An operation is stored with exactly what was typed (its row and its card's
// balances, nothing else) or refused with a Spanish message and no change.
class tst_badinput_till : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase_data() { addEngineRows(); }
    void cleanupTestCase() { BadInputTally::print(); }

    // A number is enrolled as the till reads it (an apostrophe as the
    // reader's hyphen, no blanks around), so the till finds what was typed
    // for the enrolment; a lookup changes nothing and a number it cannot
    // find is answered in Spanish.
    void cardNumbers()
    {
        KAVURO_ENGINE_FIXTURE(fx);
        prepare(fx);
        const CompanyRules rules = CompanyRules::read(fx.main());
        const CardLookup lookup(fx.main(), rules, TillKind::Points);
        QStringList faults;
        QSet<QString> enrolledNumbers;
        for (const BadText& input : badTexts()) {
            Card card;
            card.CardSerial = input.text;
            card.FirstName = QStringLiteral("Ana");
            card.Active = 0;
            card.ExpMode = 0;
            const QString number = CardLookup::cleanCardNumber(input.text);
            if (CardService({fx.main(), fx.dialect()}).enrol(card, QString()).saved())
                enrolledNumbers.insert(number);
            const bool reachable = enrolledNumbers.contains(number);
            const auto before = DatabaseSnapshot::take(fx.main());
            const LookupResult found = lookup.findCard(input.text, QString(), kToday);
            const auto after = DatabaseSnapshot::take(fx.main());
            const QString fault =
                judgeInput(input.name, before, after, false,
                           found.shown() ? QStringLiteral("se encontró la tarjeta") : found.message.text,
                           QStringList(), {}, {});
            if (!fault.isEmpty())
                faults << fault;
            else if (found.shown() != reachable || (found.shown() && found.card->CardSerial != number))
                faults << input.name +
                              QStringLiteral(": found %1, expected %2").arg(found.shown()).arg(reachable);
        }
        QVERIFY2(faults.isEmpty(), qPrintable(faults.join(u'\n')));
    }

    void receiptBox_data()
    {
        QTest::addColumn<Operation>("operation");
        QTest::newRow("award") << Operation::Award;
        QTest::newRow("load") << Operation::Load;
    }

    void receiptBox()
    {
        QFETCH(Operation, operation);
        KAVURO_ENGINE_FIXTURE(fx);
        prepare(fx);
        QStringList faults;
        auto after = DatabaseSnapshot::take(fx.main());
        for (const BadText& input : badTexts()) {
            const auto before = std::move(after);
            const TillResult result =
                operate(fx, operation, QLocale(QStringLiteral("es_MX")), QStringLiteral("10"), input.text);
            after = DatabaseSnapshot::take(fx.main());
            const QVariant readBack =
                storedValue(fx.main(), QStringLiteral("TransTab"), QStringLiteral("PosReceiptNum"),
                            result.stored.TransID, QStringLiteral("TransID"));
            const QString fault =
                judgeInput(input.name, before, after, result.isStored(), result.message.text,
                           {QStringLiteral("TransTab"), QStringLiteral("Card"), QStringLiteral("PointLot"), QStringLiteral("PointDraw")}, readBack, input.text);
            if (!fault.isEmpty())
                faults << fault;
        }
        QVERIFY2(faults.isEmpty(), qPrintable(faults.join(u'\n')));
    }

    void amountBoxes_data()
    {
        QTest::addColumn<Operation>("operation");
        QTest::addColumn<QLocale>("locale");
        for (const char* locale : {"es_MX", "es_ES"}) {
            QTest::addRow("award %s", locale) << Operation::Award << QLocale(QString::fromLatin1(locale));
            QTest::addRow("redeem %s", locale) << Operation::Redeem << QLocale(QString::fromLatin1(locale));
            QTest::addRow("load %s", locale) << Operation::Load << QLocale(QString::fromLatin1(locale));
            QTest::addRow("pay %s", locale) << Operation::Pay << QLocale(QString::fromLatin1(locale));
        }
    }

    // The till takes "." and "," alike and rounds to hundredths as it stores.
    void amountBoxes()
    {
        QFETCH(Operation, operation);
        QFETCH(QLocale, locale);
        KAVURO_ENGINE_FIXTURE(fx);
        prepare(fx);
        QStringList faults;
        auto after = DatabaseSnapshot::take(fx.main());
        for (const BadText& input : badAmounts()) {
            const auto before = std::move(after);
            const TillResult result = operate(fx, operation, locale, input.text, QStringLiteral("R-1"));
            after = DatabaseSnapshot::take(fx.main());
            // The purchase box empties itself of what is no purchase: the
            // service then has nothing to do and says nothing.
            if (operation == Operation::Award && result.status == TillResult::Status::Nothing) {
                BadInputTally::tried();
                if (!after.changesSince(before).isEmpty()) {
                    BadInputTally::lost();
                    faults << input.name + QStringLiteral(": nothing done, yet changed");
                }
                continue;
            }
            const QString column = operation == Operation::Award    ? QStringLiteral("SumAmount")
                                   : operation == Operation::Redeem ? QStringLiteral("Point")
                                                                    : QStringLiteral("Amount");
            const Money stored =
                Money::fromVariant(storedValue(fx.main(), QStringLiteral("TransTab"), column,
                                               result.stored.TransID, QStringLiteral("TransID")));
            const auto plain = plainHundredths(input.text, 6);
            const QVariant typed =
                plain ? QVariant(qlonglong(*plain)) : QVariant(QStringLiteral("no amount"));
            const QString fault =
                judgeInput(input.name, before, after, result.isStored(), result.message.text,
                           {QStringLiteral("TransTab"), QStringLiteral("Card"), QStringLiteral("PointLot"), QStringLiteral("PointDraw")},
                           qlonglong(qAbs(stored.hundredths())), typed);
            if (!fault.isEmpty())
                faults << fault;
        }
        QVERIFY2(faults.isEmpty(), qPrintable(faults.join(u'\n')));
    }
};

QTEST_GUILESS_MAIN(tst_badinput_till)
#include "tst_badinput_till.moc"
