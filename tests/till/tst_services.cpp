#include "CardLookup.h"
#include "CompanyRules.h"
#include "LotSeed.h"
#include "OperationsService.h"
#include "ReceiptBuilder.h"
#include "Sql.h"
#include "TestDatabases.h"
#include "TillService.h"
#include "TillTestData.h"

#include <QTest>

using namespace kavuro;
using namespace kavuro::test;

Q_DECLARE_METATYPE(kavuro::TillKind)
Q_DECLARE_METATYPE(kavuro::LookupResult::Outcome)
Q_DECLARE_METATYPE(kavuro::TillResult::Status)
Q_DECLARE_METATYPE(kavuro::TillField)
Q_DECLARE_METATYPE(kavuro::MessageIcon)

namespace {

const QDate kToday = kTillTestDay;

QString money(const QVariant& value)
{
    return value.isNull() ? QStringLiteral("NULL") : Money::fromVariant(value).toSqlString();
}

QString balances(const CardBalances& b)
{
    return QStringLiteral("points %1 wallet %2 purchases %3")
        .arg(b.points.toSqlString(), b.wallet.toSqlString(), b.purchases.toSqlString());
}

} // namespace

// The till's services on both engines: card lookup and its refusals, the four
// operations as single transactions, their refusals, and the receipt text.
class tst_tillservices : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase_data() { addEngineRows(); }

    void companyRulesAreRead();
    void lookupJudgesCard_data();
    void lookupJudgesCard();
    void lookupFailureShowsNoCard();
    void purchaseShowsExactPoints_data();
    void purchaseShowsExactPoints();
    void pointsOperations_data();
    void pointsOperations();
    void walletOperations_data();
    void walletOperations();
    void refusalsWriteNothing_data();
    void refusalsWriteNothing();
    void debitsAreRecheckedInsideTheTransaction();
    void replacedCardTakesNothing_data();
    void replacedCardTakesNothing();
    void typedTextsAreStoredVerbatim();
    void oneLimitOnBothEngines_data();
    void oneLimitOnBothEngines();
    void unstorableTextsAreRefused();
    void receiptLines_data();
    void receiptLines();
};

void tst_tillservices::companyRulesAreRead()
{
    KAVURO_ENGINE_FIXTURE(fx);
    setCompany(fx.main(), fx.dialect(), {cents(1250), 1, 1, true});
    const CompanyRules rules = CompanyRules::read(fx.main());
    QCOMPARE(rules.PointAddPer.toSqlString(), QStringLiteral("12.50"));
    QVERIFY(rules.receiptRequired());
    QVERIFY(rules.nipRequired());
    QVERIFY(rules.PrintTicket);
    QCOMPARE(rules.CompanyName, QStringLiteral("Abarrotes Doña Lupe"));
    QCOMPARE(rules.TaxNumber, QStringLiteral("ADL010101AB1"));
    QCOMPARE(rules.Phone1, QString());
    setCompany(fx.main(), fx.dialect(), {cents(0), 0, 0, false});
    const CompanyRules off = CompanyRules::read(fx.main());
    QVERIFY(!off.receiptRequired() && !off.nipRequired() && !off.PrintTicket);
}

void tst_tillservices::lookupJudgesCard_data()
{
    using O = LookupResult::Outcome;
    QTest::addColumn<TillKind>("kind");
    QTest::addColumn<int>("includeNip");
    QTest::addColumn<QString>("storedNip");
    QTest::addColumn<QString>("typedNip");
    QTest::addColumn<int>("active");
    QTest::addColumn<bool>("boletin");
    QTest::addColumn<int>("expMode");
    QTest::addColumn<QDate>("expDate");
    QTest::addColumn<QString>("typedNumber");
    QTest::addColumn<O>("outcome");
    QTest::addColumn<QString>("message");

    const QString notFound = QStringLiteral("Esta Tarjeta no cuenta con registros");
    const QString wrongNip = QStringLiteral("revise su numero de Nip y Vuelva a Intentar");
    const QString expired = QStringLiteral(" Por favor revise esta tarjeta ya que esta Vencida!!");
    const QString inactive = QStringLiteral(" Por favor revise esta tarjeta ya que esta Inactiva!!");
    const QString blacklisted = QStringLiteral(" Por favor revise esta tarjeta ya que esta Boletinada!!");
    const auto P = TillKind::Points;
    const auto W = TillKind::Wallet;
    const QDate none;
    // The stored card's number is "12-3".
    QTest::newRow("apostrophe read as hyphen, blanks dropped")
        << P << 0 << ""
        << "" << 0 << false << 0 << none << "  12'3 " << O::Shown << "";
    QTest::newRow("unknown number") << P << 0 << ""
                                    << "" << 0 << false << 0 << none << "999" << O::NotFound << notFound;
    QTest::newRow("apostrophe is not a wildcard")
        << P << 0 << ""
        << "" << 0 << false << 0 << none << "12'%" << O::NotFound << notFound;
    QTest::newRow("right NIP") << P << 1 << "4321"
                               << "4321" << 0 << false << 0 << none << "12-3" << O::Shown << "";
    QTest::newRow("wrong NIP") << W << 1 << "4321"
                               << "1234" << 0 << false << 0 << none << "12-3" << O::WrongNip << wrongNip;
    QTest::newRow("card without NIP takes any")
        << P << 1 << ""
        << "777" << 0 << false << 0 << none << "12-3" << O::Shown << "";
    QTest::newRow("NIPs not in use") << P << 0 << "4321"
                                     << "" << 0 << false << 0 << none << "12-3" << O::Shown << "";
    QTest::newRow("wrong NIP before expiry")
        << P << 1 << "4321"
        << "1" << 0 << false << 4 << kToday.addDays(-3) << "12-3" << O::WrongNip << wrongNip;
    QTest::newRow("manual expiry today")
        << P << 0 << ""
        << "" << 0 << false << 4 << kToday << "12-3" << O::Expired << expired;
    QTest::newRow("manual expiry tomorrow")
        << W << 0 << ""
        << "" << 0 << false << 4 << kToday.addDays(1) << "12-3" << O::Shown << "";
    QTest::newRow("manual expiry next January")
        << P << 0 << ""
        << "" << 0 << false << 4 << QDate(2027, 1, 10) << "12-3" << O::Shown << "";
    QTest::newRow("manual expiry without date") << P << 0 << ""
                                                << "" << 0 << false << 4 << none << "12-3" << O::Shown << "";
    QTest::newRow("mode 3 not judged")
        << P << 0 << ""
        << "" << 0 << false << 3 << QDate(2001, 1, 1) << "12-3" << O::Shown << "";
    QTest::newRow("mode 2 not judged")
        << W << 0 << ""
        << "" << 0 << false << 2 << QDate(2001, 1, 1) << "12-3" << O::Shown << "";
    QTest::newRow("expired before status")
        << P << 0 << ""
        << "" << 1 << true << 4 << kToday << "12-3" << O::Expired << expired;
    QTest::newRow("lost card at points till")
        << P << 0 << ""
        << "" << 1 << false << 0 << none << "12-3" << O::Inactive << inactive;
    QTest::newRow("inactive card at points till")
        << P << 0 << ""
        << "" << 4 << false << 0 << none << "12-3" << O::Inactive << inactive;
    QTest::newRow("lost card at wallet till") << W << 0 << ""
                                              << "" << 1 << false << 0 << none << "12-3" << O::Shown << "";
    QTest::newRow("blacklisted at wallet till")
        << W << 0 << ""
        << "" << 0 << true << 0 << none << "12-3" << O::Blacklisted << blacklisted;
    QTest::newRow("blacklisted at points till") << P << 0 << ""
                                                << "" << 0 << true << 0 << none << "12-3" << O::Shown << "";
}

void tst_tillservices::lookupJudgesCard()
{
    KAVURO_ENGINE_FIXTURE(fx);
    QFETCH(TillKind, kind);
    QFETCH(int, includeNip);
    QFETCH(QString, storedNip);
    QFETCH(QString, typedNip);
    QFETCH(int, active);
    QFETCH(bool, boletin);
    QFETCH(int, expMode);
    QFETCH(QDate, expDate);
    QFETCH(QString, typedNumber);
    QFETCH(LookupResult::Outcome, outcome);
    QFETCH(QString, message);

    CardSeed seed;
    seed.serial = QStringLiteral("12-3");
    seed.nip = storedNip;
    seed.active = active;
    seed.boletin = boletin;
    seed.expMode = expMode;
    if (expDate.isValid())
        seed.expDate = expDate;
    seed.points = cents(12000);
    seed.wallet = cents(5050);
    seed.purchases = cents(99999);
    addCard(fx.main(), fx.dialect(), seed);
    RulesSeed rules;
    rules.includeNip = includeNip;
    Till till(fx, kind, rules);

    const LookupResult result = till.lookup.findCard(typedNumber, typedNip, kToday);
    QCOMPARE(result.outcome, outcome);
    QCOMPARE(result.card.has_value(), outcome == LookupResult::Outcome::Shown);
    if (!result.shown()) {
        QCOMPARE(result.message.text, message);
        QCOMPARE(result.message.icon, MessageIcon::Information);
        return;
    }
    QCOMPARE(result.card->CardSerial, QStringLiteral("12-3"));
    QCOMPARE(result.card->holderName(), QStringLiteral("Lupita Ramírez"));
    QCOMPARE(result.card->LoyaltyPoint.format(kMexico), QStringLiteral("120.00"));
    QCOMPARE(result.card->AvailableAmount.format(kMexico), QStringLiteral("50.50"));
    QCOMPARE(result.card->SumAmount.format(kMexico), QStringLiteral("999.99"));
    QCOMPARE(result.card->ExpDate, expDate);
}

void tst_tillservices::lookupFailureShowsNoCard()
{
    KAVURO_ENGINE_FIXTURE(fx);
    addCard(fx.main(), fx.dialect(), {});
    Till till(fx, TillKind::Points, {});
    QVERIFY(till.lookup.findCard(QStringLiteral("1001"), {}, kToday).shown());
    // The connection drops between two reads.
    fx.main().close();
    QVERIFY_THROWS_EXCEPTION(AppError, till.lookup.findCard(QStringLiteral("1001"), {}, kToday));
}

void tst_tillservices::purchaseShowsExactPoints_data()
{
    QTest::addColumn<QString>("purchase");
    QTest::addColumn<QString>("locale");
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("points");
    QTest::newRow("200 at 5%") << "200"
                               << "es_MX" << int(PurchaseChange::Kind::Positive) << "10";
    QTest::newRow("12.34 at 5% unrounded") << "12.34"
                                           << "es_MX" << int(PurchaseChange::Kind::Positive) << "0.617";
    QTest::newRow("decimal comma") << "12,34"
                                   << "es_ES" << int(PurchaseChange::Kind::Positive) << "0,617";
    QTest::newRow("zero unlocks") << "0"
                                  << "es_MX" << int(PurchaseChange::Kind::Zero) << "";
    QTest::newRow("negative changes nothing") << "-5"
                                              << "es_MX" << int(PurchaseChange::Kind::Negative) << "";
    QTest::newRow("empty is not a number") << ""
                                           << "es_MX" << int(PurchaseChange::Kind::NotANumber) << "";
    QTest::newRow("letters") << "12x"
                             << "es_MX" << int(PurchaseChange::Kind::NotANumber) << "";
}

void tst_tillservices::purchaseShowsExactPoints()
{
    KAVURO_ENGINE_FIXTURE(fx);
    QFETCH(QString, purchase);
    QFETCH(QString, locale);
    QFETCH(int, kind);
    QFETCH(QString, points);
    Till till(fx, TillKind::Points, {}, QLocale(locale));
    const PurchaseChange change = till.service.purchaseChanged(purchase);
    QCOMPARE(int(change.kind), kind);
    QCOMPARE(change.points, points);
}

void tst_tillservices::pointsOperations_data()
{
    QTest::addColumn<bool>("redeem");
    QTest::addColumn<QString>("purchase");
    QTest::addColumn<QString>("points");
    QTest::addColumn<QString>("rowPoint");
    QTest::addColumn<QString>("rowSum");
    QTest::addColumn<QString>("cardPoints");
    QTest::addColumn<QString>("cardPurchases");
    // The card starts with 120.00 points and 1000.00 of purchases.
    QTest::newRow("award on 200 at 5%") << false << "200"
                                        << "10"
                                        << "10.00"
                                        << "200.00"
                                        << "130.00"
                                        << "1200.00";
    QTest::newRow("award of 0.617 stores 0.62") << false << "12.34"
                                                << "0.617"
                                                << "0.62"
                                                << "12.34"
                                                << "120.62"
                                                << "1012.34";
    QTest::newRow("award half a hundredth rounds away") << false << "0.10"
                                                        << "0.005"
                                                        << "0.01"
                                                        << "0.10"
                                                        << "120.01"
                                                        << "1000.10";
    QTest::newRow("redeem 50 of 120") << true << "0"
                                      << "50"
                                      << "-50.00"
                                      << "0.00"
                                      << "70.00"
                                      << "1000.00";
    QTest::newRow("redeem the whole balance") << true << "0"
                                              << "120"
                                              << "-120.00"
                                              << "0.00"
                                              << "0.00"
                                              << "1000.00";
}

void tst_tillservices::pointsOperations()
{
    KAVURO_ENGINE_FIXTURE(fx);
    QFETCH(bool, redeem);
    QFETCH(QString, purchase);
    QFETCH(QString, points);
    QFETCH(QString, rowPoint);
    QFETCH(QString, rowSum);
    QFETCH(QString, cardPoints);
    QFETCH(QString, cardPurchases);
    CardSeed seed;
    seed.points = cents(12000);
    seed.purchases = cents(100000);
    seed.wallet = cents(4000);
    addCard(fx.main(), fx.dialect(), seed);
    addCard(fx.main(), fx.dialect(), {.serial = QStringLiteral("2002"), .points = cents(500)});
    Till till(fx, TillKind::Points, {});

    const PointsInput input{till.card(), purchase, points, {}, QStringLiteral("T-1")};
    const TillResult result = redeem ? till.service.redeem(input) : till.service.award(input);
    QVERIFY2(result.isStored(), qPrintable(result.message.text));
    QCOMPARE(transCount(fx.main()), qint64(1));
    const QVariantMap row = transRow(fx.main(), result.stored.TransID);
    QCOMPARE(row.value("cardserial").toString(), QStringLiteral("1001"));
    QCOMPARE(money(row.value("point")), rowPoint);
    QCOMPARE(money(row.value("sumamount")), rowSum);
    QCOMPARE(money(row.value("amount")), QStringLiteral("NULL"));
    QCOMPARE(row.value("customernum").toString(), QStringLiteral("CustomerNum"));
    QCOMPARE(row.value("authorizationnum").toString(), QString(""));
    QCOMPARE(row.value("cashier").toString(), QStringLiteral("Administrador General"));
    QCOMPARE(row.value("cashierid").toInt(), 1);
    QCOMPARE(row.value("retailernum").toString(), QStringLiteral("Centro"));
    const CardBalances after = balancesOf(fx.main(), QStringLiteral("1001"));
    QCOMPARE(after.points.toSqlString(), cardPoints);
    QCOMPARE(after.purchases.toSqlString(), cardPurchases);
    QCOMPARE(after.wallet.toSqlString(), QStringLiteral("40.00"));
    QVERIFY(!till.card().LastVisited.isNull());
    QCOMPARE(balances(balancesOf(fx.main(), QStringLiteral("2002"))),
             QStringLiteral("points 5.00 wallet 0.00 purchases 0.00"));
}

void tst_tillservices::walletOperations_data()
{
    QTest::addColumn<bool>("pay");
    QTest::addColumn<QString>("amount");
    QTest::addColumn<QString>("rowPoint");
    QTest::addColumn<QString>("rowAmount");
    QTest::addColumn<QString>("card");
    // The card starts with 100.00 in the wallet, 7.00 points and 500.00 of purchases.
    QTest::newRow("load 100 at 5%") << false << "100"
                                    << "5.00"
                                    << "100.00"
                                    << "points 12.00 wallet 200.00 purchases 600.00";
    QTest::newRow("load 12.34 at 5%") << false << "12.34"
                                      << "0.62"
                                      << "12.34"
                                      << "points 7.62 wallet 112.34 purchases 512.34";
    QTest::newRow("load rounds half a hundredth up") << false << "0.005"
                                                     << "0.00"
                                                     << "0.01"
                                                     << "points 7.00 wallet 100.01 purchases 500.01";
    QTest::newRow("pay 30 of 100") << true << "30"
                                   << "0.00"
                                   << "-30.00"
                                   << "points 7.00 wallet 70.00 purchases 500.00";
    QTest::newRow("pay the whole balance") << true << "100.00"
                                           << "0.00"
                                           << "-100.00"
                                           << "points 7.00 wallet 0.00 purchases 500.00";
}

void tst_tillservices::walletOperations()
{
    KAVURO_ENGINE_FIXTURE(fx);
    QFETCH(bool, pay);
    QFETCH(QString, amount);
    QFETCH(QString, rowPoint);
    QFETCH(QString, rowAmount);
    QFETCH(QString, card);
    addCard(fx.main(), fx.dialect(),
            {.points = cents(700), .wallet = cents(10000), .purchases = cents(50000)});
    Till till(fx, TillKind::Wallet, {});

    const WalletInput input{till.card(), amount, {}};
    const TillResult result = pay ? till.service.pay(input) : till.service.load(input);
    QVERIFY2(result.isStored(), qPrintable(result.message.text));
    const QVariantMap row = transRow(fx.main(), result.stored.TransID);
    QCOMPARE(money(row.value("point")), rowPoint);
    QCOMPARE(money(row.value("sumamount")), rowAmount);
    QCOMPARE(money(row.value("amount")), rowAmount);
    QCOMPARE(row.value("posreceiptnum").toString(), QString(""));
    QVERIFY2(!row.value("posreceiptnum").isNull(), "an empty receipt is stored as the empty text");
    QCOMPARE(balances(balancesOf(fx.main(), QStringLiteral("1001"))), card);
}

void tst_tillservices::refusalsWriteNothing_data()
{
    using S = TillResult::Status;
    QTest::addColumn<QString>("operation");
    QTest::addColumn<int>("includeNip");
    QTest::addColumn<int>("posRequire");
    QTest::addColumn<bool>("cardShown");
    QTest::addColumn<QString>("purchase");
    QTest::addColumn<QString>("amount");
    QTest::addColumn<QString>("nip");
    QTest::addColumn<QString>("receipt");
    QTest::addColumn<S>("status");
    QTest::addColumn<QString>("message");
    QTest::addColumn<MessageIcon>("icon");
    QTest::addColumn<TillField>("focus");
    QTest::addColumn<bool>("emptyAmount");
    QTest::addColumn<bool>("zeroPurchase");

    const auto I = MessageIcon::Information;
    const auto N = MessageIcon::None;
    const auto A = TillField::Amount;
    const auto R = TillField::Receipt;
    const auto X = TillField::None;
    const QString noCard = QStringLiteral("Presente la tarjeta del cliente");
    const QString enter = QStringLiteral("Por favor ingese la cantidad");
    const QString aboveZero = QStringLiteral("La Cantidad debe ser mayor a 0");
    const QString nipNeeded = QStringLiteral(" El Campo- Nip - Es un Dato Requerido");
    const QString receiptNeeded =
        QStringLiteral(" El Campo- Concepto o No. De Recibo - Es un Dato Requerido");
    // The card has 120.00 points and 100.00 in the wallet.
    QTest::newRow("award: no purchase does nothing") << "award" << 0 << 0 << true << "0"
                                                     << "5"
                                                     << ""
                                                     << "" << S::Nothing << "" << I << X << false << false;
    QTest::newRow("award: negative purchase does nothing")
        << "award" << 0 << 0 << true << "-10"
        << "5"
        << ""
        << "" << S::Nothing << "" << I << X << false << false;
    QTest::newRow("award: no card") << "award" << 0 << 0 << false << "200"
                                    << "10"
                                    << ""
                                    << "" << S::Refused << noCard << I << X << false << false;
    // The points box is not read for an award: its points are the purchase's.
    QTest::newRow("award: points of the purchase round to 0.00")
        << "award" << 0 << 0 << true << "0.09"
        << "1000"
        << ""
        << "" << S::Refused << aboveZero << I << A << false << false;
    QTest::newRow("redeem: 0.004 rounds to 0.00")
        << "redeem" << 0 << 0 << true << "0"
        << "0.004"
        << ""
        << "" << S::Refused << aboveZero << I << A << false << false;
    QTest::newRow("award: NIP required") << "award" << 1 << 0 << true << "200"
                                         << "10"
                                         << ""
                                         << "" << S::Refused << nipNeeded << N << X << false << false;
    QTest::newRow("award: receipt required") << "award" << 1 << 1 << true << "200"
                                             << "10"
                                             << "1"
                                             << "" << S::Refused << receiptNeeded << N << X << false << false;
    QTest::newRow("redeem: purchase above 0")
        << "redeem" << 0 << 0 << true << "100"
        << "5"
        << ""
        << "" << S::Refused << QStringLiteral(" Para Redimir Puntos el Campo Compra Por: debe tener un 0")
        << I << X << false << true;
    QTest::newRow("redeem: empty purchase")
        << "redeem" << 0 << 0 << true << ""
        << "5"
        << ""
        << "" << S::Refused << QStringLiteral(" Para Redimir Puntos el Campo Compra Por: debe tener un 0")
        << I << X << false << true;
    QTest::newRow("redeem: receipt required")
        << "redeem" << 0 << 1 << true << "0"
        << "5"
        << ""
        << "" << S::Refused << receiptNeeded << N << X << false << false;
    QTest::newRow("redeem: more than the balance")
        << "redeem" << 0 << 0 << true << "0"
        << "120.01"
        << ""
        << "" << S::Refused << QStringLiteral(" No tiene suficiente Puntos para hacer esta operacion") << I
        << A << true << false;
    QTest::newRow("load: no card") << "load" << 0 << 0 << false << ""
                                   << "10"
                                   << ""
                                   << "" << S::Refused << noCard << I << X << false << false;
    QTest::newRow("load: 0.004") << "load" << 0 << 0 << true << ""
                                 << "0.004"
                                 << ""
                                 << "" << S::Refused << aboveZero << I << A << false << false;
    QTest::newRow("load: empty") << "load" << 0 << 0 << true << ""
                                 << ""
                                 << ""
                                 << "" << S::Refused << enter << I << A << false << false;
    QTest::newRow("load: receipt required") << "load" << 0 << 1 << true << ""
                                            << "10"
                                            << ""
                                            << "" << S::Refused << receiptNeeded << N << R << false << false;
    QTest::newRow("pay: receipt required") << "pay" << 0 << 1 << true << ""
                                           << "10"
                                           << ""
                                           << "" << S::Refused << receiptNeeded << N << R << false << false;
    QTest::newRow("pay: more than the balance")
        << "pay" << 0 << 0 << true << ""
        << "100.01"
        << ""
        << "" << S::Refused << QStringLiteral(" No tiene suficiente saldo para hacer esta operacion") << I
        << A << true << false;
    QTest::newRow("pay: negative typed") << "pay" << 0 << 0 << true << ""
                                         << "-5"
                                         << ""
                                         << "" << S::Refused << aboveZero << I << A << false << false;
}

void tst_tillservices::refusalsWriteNothing()
{
    KAVURO_ENGINE_FIXTURE(fx);
    QFETCH(QString, operation);
    QFETCH(int, includeNip);
    QFETCH(int, posRequire);
    QFETCH(bool, cardShown);
    QFETCH(QString, purchase);
    QFETCH(QString, amount);
    QFETCH(QString, nip);
    QFETCH(QString, receipt);
    QFETCH(TillResult::Status, status);
    QFETCH(QString, message);
    QFETCH(MessageIcon, icon);
    QFETCH(TillField, focus);
    QFETCH(bool, emptyAmount);
    QFETCH(bool, zeroPurchase);
    addCard(fx.main(), fx.dialect(), {.points = cents(12000), .wallet = cents(10000)});
    RulesSeed rules;
    rules.includeNip = includeNip;
    rules.posRequire = posRequire;
    const bool wallet = operation == QLatin1String("load") || operation == QLatin1String("pay");
    Till till(fx, wallet ? TillKind::Wallet : TillKind::Points, rules);
    std::optional<CardInfo> card;
    if (cardShown)
        card = *till.lookup.findCard(QStringLiteral("1001"), QStringLiteral("any"), kToday).card;
    const CardBalances before = balancesOf(fx.main(), QStringLiteral("1001"));

    TillResult result;
    if (operation == QLatin1String("award"))
        result = till.service.award({card, purchase, amount, nip, receipt});
    else if (operation == QLatin1String("redeem"))
        result = till.service.redeem({card, purchase, amount, nip, receipt});
    else if (operation == QLatin1String("load"))
        result = till.service.load({card, amount, receipt});
    else
        result = till.service.pay({card, amount, receipt});

    QCOMPARE(result.status, status);
    QCOMPARE(result.message.text, message);
    if (status == TillResult::Status::Refused)
        QCOMPARE(result.message.icon, icon);
    QCOMPARE(result.focus, focus);
    QCOMPARE(result.emptyAmount, emptyAmount);
    QCOMPARE(result.zeroPurchase, zeroPurchase);
    QCOMPARE(transCount(fx.main()), qint64(0));
    QCOMPARE(balances(balancesOf(fx.main(), QStringLiteral("1001"))), balances(before));
}

void tst_tillservices::debitsAreRecheckedInsideTheTransaction()
{
    KAVURO_ENGINE_FIXTURE(fx);
    addCard(fx.main(), fx.dialect(), {.points = cents(12000), .wallet = cents(10000)});
    Till points(fx, TillKind::Points, {});
    Till wallet(fx, TillKind::Wallet, {});
    // Both tills read the card before either stores anything.
    const CardInfo shownAtPoints = points.card();
    const CardInfo shownAtWallet = wallet.card();
    QVERIFY(wallet.service.pay({shownAtWallet, QStringLiteral("80"), {}}).isStored());
    QVERIFY(points.service.redeem({shownAtPoints, QStringLiteral("0"), QStringLiteral("100"), {}, {}})
                .isStored());

    const TillResult latePayment = wallet.service.pay({shownAtWallet, QStringLiteral("30"), {}});
    QCOMPARE(latePayment.message.text,
             QStringLiteral(" No tiene suficiente saldo para hacer esta operacion"));
    QVERIFY(latePayment.emptyAmount);
    const TillResult lateRedemption =
        points.service.redeem({shownAtPoints, QStringLiteral("0"), QStringLiteral("50"), {}, {}});
    QCOMPARE(lateRedemption.message.text,
             QStringLiteral(" No tiene suficiente Puntos para hacer esta operacion"));
    QCOMPARE(transCount(fx.main()), qint64(2));
    QCOMPARE(balances(balancesOf(fx.main(), QStringLiteral("1001"))),
             QStringLiteral("points 20.00 wallet 20.00 purchases 0.00"));

    // A card removed after it was shown takes no operation.
    runSql(fx.main(), QStringLiteral("DELETE FROM Card WHERE CardSerial = '1001'"));
    const TillResult onGoneCard = wallet.service.load({shownAtWallet, QStringLiteral("10"), {}});
    QCOMPARE(onGoneCard.message.text, QStringLiteral("Esta Tarjeta no cuenta con registros"));
    QCOMPARE(transCount(fx.main()), qint64(2));
}

void tst_tillservices::replacedCardTakesNothing_data()
{
    QTest::addColumn<TillKind>("kind");
    QTest::addColumn<QString>("operation");
    QTest::addColumn<QString>("refusal");
    const QString inactive = QStringLiteral(" Por favor revise esta tarjeta ya que esta Inactiva!!");
    const QString blocked = QStringLiteral(" Por favor revise esta tarjeta ya que esta Boletinada!!");
    QTest::newRow("award") << TillKind::Points << QStringLiteral("award") << inactive;
    QTest::newRow("redeem") << TillKind::Points << QStringLiteral("redeem") << inactive;
    QTest::newRow("load") << TillKind::Wallet << QStringLiteral("load") << blocked;
    QTest::newRow("pay") << TillKind::Wallet << QStringLiteral("pay") << blocked;
}

void tst_tillservices::replacedCardTakesNothing()
{
    QFETCH(TillKind, kind);
    QFETCH(QString, operation);
    QFETCH(QString, refusal);
    KAVURO_ENGINE_FIXTURE(fx);
    addCard(fx.main(), fx.dialect(), {.points = cents(12000), .wallet = cents(10000)});
    Till till(fx, kind, {});
    const CardInfo shown = till.card();
    // The card is reported lost at the office while the cashier still shows it.
    CurrentUserInfo manager = cashier();
    manager.Role = QStringLiteral("Manager");
    QVERIFY(OperationsService({fx.main(), fx.dialect()}, manager)
                .replaceCard(QStringLiteral("1001"), QStringLiteral("2002"), QStringLiteral("Perdida"))
                .stored);

    TillResult late;
    if (operation == QLatin1String("award"))
        late = till.service.award({shown, QStringLiteral("50"), {}, {}, {}});
    else if (operation == QLatin1String("redeem"))
        late = till.service.redeem({shown, QStringLiteral("0"), QStringLiteral("10"), {}, {}});
    else if (operation == QLatin1String("load"))
        late = till.service.load({shown, QStringLiteral("25"), {}});
    else
        late = till.service.pay({shown, QStringLiteral("10"), {}});
    QVERIFY(late.isRefused());
    QCOMPARE(late.message.text, refusal);
    QCOMPARE(transCount(fx.main()), qint64(2)); // the replacement's two rows
    QCOMPARE(balances(balancesOf(fx.main(), QStringLiteral("1001"))),
             QStringLiteral("points 0.00 wallet 0.00 purchases 0.00"));
    QCOMPARE(balances(balancesOf(fx.main(), QStringLiteral("2002"))),
             QStringLiteral("points 120.00 wallet 100.00 purchases 0.00"));
}

void tst_tillservices::typedTextsAreStoredVerbatim()
{
    KAVURO_ENGINE_FIXTURE(fx);
    const QString hostile = QStringLiteral("O'Brien'); DELETE FROM Card; -- 100% _x_ \"q\" \\ ñ");
    addCard(fx.main(), fx.dialect(), {.serial = QStringLiteral("AB-1"), .wallet = cents(5000)});
    setCompany(fx.main(), fx.dialect(), {});
    CurrentUserInfo user = cashier();
    user.FirstName = QStringLiteral("D'Arcy");
    user.LastName = QStringLiteral("O'Neil %");
    user.Branch = QStringLiteral("Sucursal 'Centro' _%");
    const CompanyRules rules = CompanyRules::read(fx.main());
    const CardLookup lookup(fx.main(), rules, TillKind::Wallet);
    const TillService service({fx.main(), fx.dialect()}, rules, user, kMexico);

    const LookupResult found = lookup.findCard(QStringLiteral("AB'1"), {}, kToday);
    QVERIFY(found.shown());
    const TillResult loaded = service.load({found.card, QStringLiteral("10"), hostile});
    QVERIFY2(loaded.isStored(), qPrintable(loaded.message.text));
    const TillResult paid = service.pay({found.card, QStringLiteral("5"), QStringLiteral("'")});
    QVERIFY(paid.isStored());

    const QVariantMap row = transRow(fx.main(), loaded.stored.TransID);
    QCOMPARE(row.value("posreceiptnum").toString(), hostile);
    QCOMPARE(row.value("cashier").toString(), QStringLiteral("D'Arcy O'Neil %"));
    QCOMPARE(row.value("retailernum").toString(), QStringLiteral("Sucursal 'Centro' _%"));
    QCOMPARE(row.value("cardserial").toString(), QStringLiteral("AB-1"));
    QCOMPARE(transRow(fx.main(), paid.stored.TransID).value("posreceiptnum").toString(), QStringLiteral("'"));
    QCOMPARE(balances(balancesOf(fx.main(), QStringLiteral("AB-1"))),
             QStringLiteral("points 0.50 wallet 55.00 purchases 10.00"));
}

void tst_tillservices::oneLimitOnBothEngines_data()
{
    QTest::addColumn<QString>("operation");
    QTest::addColumn<qint64>("percent"); // hundredths
    QTest::addColumn<qint64>("startPoints");
    QTest::addColumn<qint64>("startWallet");
    QTest::addColumn<QString>("purchase");
    QTest::addColumn<QString>("amount");
    QTest::addColumn<QString>("message"); // empty: stored
    QTest::addColumn<QString>("after");

    const qint64 max = Money::kMaxHundredths;
    const QString amountLimit =
        QStringLiteral("La cantidad es mayor que el máximo que se puede guardar (999999999999.99).");
    const QString balanceLimit = QStringLiteral("El saldo de la tarjeta pasaría del máximo que se puede "
                                                "guardar (999999999999.99). No se guardó nada.");
    const QString untouched = QStringLiteral("points 0.00 wallet 0.00 purchases 0.00");
    QTest::newRow("load of the largest amount at 1000 % (beyond 64 bits)")
        << "load" << qint64(100000) << qint64(0) << qint64(0) << ""
        << "999999999999.99" << amountLimit << untouched;
    QTest::newRow("load rounding up to 10^12") << "load" << qint64(500) << qint64(0) << qint64(0) << ""
                                               << "999999999999.995" << amountLimit << untouched;
    QTest::newRow("load of 13 digits") << "load" << qint64(500) << qint64(0) << qint64(0) << ""
                                       << "1000000000000" << amountLimit << untouched;
    QTest::newRow("load of the largest amount is stored")
        << "load" << qint64(500) << qint64(0) << qint64(0) << ""
        << "999999999999.99"
        << ""
        << "points 50000000000.00 wallet 999999999999.99 purchases 999999999999.99";
    QTest::newRow("load taking the wallet past the limit")
        << "load" << qint64(0) << qint64(0) << max << ""
        << "0.01" << balanceLimit << "points 0.00 wallet 999999999999.99 purchases 0.00";
    QTest::newRow("award whose points pass the limit")
        << "award" << qint64(20000) << qint64(0) << qint64(0) << "999999999999.99"
        << "" << amountLimit << untouched;
    QTest::newRow("award taking the points past the limit")
        << "award" << qint64(500) << max << qint64(0) << "100"
        << "" << balanceLimit << "points 999999999999.99 wallet 0.00 purchases 0.00";
    QTest::newRow("redemption typed past the limit")
        << "redeem" << qint64(500) << qint64(1000) << qint64(0) << "0"
        << "99999999999999" << amountLimit << "points 10.00 wallet 0.00 purchases 0.00";
}

void tst_tillservices::oneLimitOnBothEngines()
{
    KAVURO_ENGINE_FIXTURE(fx);
    QFETCH(QString, operation);
    QFETCH(qint64, percent);
    QFETCH(qint64, startPoints);
    QFETCH(qint64, startWallet);
    QFETCH(QString, purchase);
    QFETCH(QString, amount);
    QFETCH(QString, message);
    QFETCH(QString, after);
    addCard(fx.main(), fx.dialect(), {.points = cents(startPoints), .wallet = cents(startWallet)});
    RulesSeed rules;
    rules.pointAddPer = cents(percent);
    const bool wallet = operation == QLatin1String("load");
    Till till(fx, wallet ? TillKind::Wallet : TillKind::Points, rules);
    const CardInfo card = till.card();

    // Amounts this large are confirmed by the cashier first; what is judged here is what a column holds.
    TillResult result;
    if (operation == QLatin1String("award"))
        result = till.service.award({card, purchase, {}, {}, {}, {}, true});
    else if (operation == QLatin1String("redeem"))
        result = till.service.redeem({card, purchase, amount, {}, {}, {}, true});
    else
        result = till.service.load({card, amount, {}, {}, true});

    QCOMPARE(result.message.text, message);
    QCOMPARE(result.isStored(), message.isEmpty());
    QCOMPARE(transCount(fx.main()), qint64(message.isEmpty() ? 1 : 0));
    QCOMPARE(balances(balancesOf(fx.main(), QStringLiteral("1001"))), after);
    if (result.isStored())
        QCOMPARE(balances({result.stored.after.LoyaltyPoint, result.stored.after.AvailableAmount,
                           result.stored.after.SumAmount}),
                 after);
}

void tst_tillservices::unstorableTextsAreRefused()
{
    KAVURO_ENGINE_FIXTURE(fx);
    addCard(fx.main(), fx.dialect(), {.wallet = cents(5000)});
    Till till(fx, TillKind::Wallet, {});
    const QString nul = QStringLiteral("10") + QChar(0) + QStringLiteral("01");
    // A number no stored card can have is simply not found, on either engine.
    for (const QString& number : {nul, QStringLiteral("1001") + QChar(0), QString(QChar(0xD800)) + u'1'}) {
        const LookupResult found = till.lookup.findCard(number, {}, kToday);
        QCOMPARE(found.outcome, LookupResult::Outcome::NotFound);
        QCOMPARE(found.message.text, QStringLiteral("Esta Tarjeta no cuenta con registros"));
    }
    const TillResult loaded = till.service.load({till.card(), QStringLiteral("10"), nul});
    QVERIFY(loaded.isRefused());
    QCOMPARE(
        loaded.message.text,
        QStringLiteral(" El Campo- Concepto o No. De Recibo - tiene caracteres que no se pueden guardar"));
    QCOMPARE(loaded.focus, TillField::Receipt);
    QCOMPARE(transCount(fx.main()), qint64(0));
    // The data layer itself refuses the text before the driver sees it.
    try {
        runSql(fx.main(), QStringLiteral("SELECT COUNT(*) FROM Card WHERE CardSerial = :serial"),
               {{QStringLiteral("serial"), nul}});
        QFAIL("a text holding NUL was bound");
    } catch (const AppError& e) {
        QCOMPARE(e.number(), kUnstorableTextError);
        QCOMPARE(e.description(), QStringLiteral("El texto contiene caracteres que no se pueden guardar."));
    }
}

void tst_tillservices::receiptLines_data()
{
    QTest::addColumn<QString>("operation");
    QTest::addColumn<QString>("amount");
    QTest::addColumn<QString>("locale");
    QTest::addColumn<QStringList>("middle"); // lines 8 to 17
    // The card's 120.00 points in one lot with this last day (none: no lot),
    // and the line the receipt adds after the new balance.
    QTest::addColumn<QDate>("lapse");
    QTest::addColumn<QString>("expiryLine");
    const QDate lapse = QDate::currentDate().addMonths(3);
    const QString lapseLine =
        QStringLiteral("Vencen 120.00 el ") + lapse.toString(QStringLiteral("dd/MM/yyyy"));
    const QString d48(48, u'-');
    const QString d49(49, u'-');
    const QString d50(50, u'-');
    const QString d63(63, u'-');
    const QString holder = QStringLiteral("Cliente Nombre:Lupita Ramírez");
    const QString card = QStringLiteral("Tarjeta Num.:1001");
    // The card shows 120.00 points and 100.00 in the wallet.
    QTest::newRow("points award") << "award"
                                  << "10"
                                  << "es_MX"
                                  << QStringList{d48,
                                                 "Puntos de Lealtad:",
                                                 d48,
                                                 holder,
                                                 card,
                                                 d48,
                                                 "Saldo Anterior:$120.00",
                                                 "Total:$10.00",
                                                 "Nuevo Saldo:$130.00",
                                                 d49}
                                  << QDate() << QString();
    QTest::newRow("points redemption") << "redeem"
                                       << "50"
                                       << "es_MX"
                                       << QStringList{d48,
                                                      "Redimir de Puntos:",
                                                      d50,
                                                      holder,
                                                      card,
                                                      d50,
                                                      "Saldo Anterior:$120.00",
                                                      "Total:$-50.00",
                                                      "Nuevo Saldo:$70.00",
                                                      d50}
                                       << QDate() << QString();
    QTest::newRow("wallet load") << "load"
                                 << "25.5"
                                 << "es_MX"
                                 << QStringList{d63,
                                                "Recarga de saldo:",
                                                d63,
                                                holder,
                                                card,
                                                d63,
                                                "Saldo Anterior:$100.00",
                                                "Total:$25.50",
                                                "Nuevo Saldo:$125.50",
                                                d63}
                                 << QDate() << QString();
    QTest::newRow("wallet payment") << "pay"
                                    << "30"
                                    << "es_MX" << QStringList{d63,
                                                              "Pago con:",
                                                              d63,
                                                              holder,
                                                              card,
                                                              d63,
                                                              "Saldo Anterior:$100.00",
                                                              "Movimiento:$30.00",
                                                              "Nuevo Saldo:$70.00",
                                                              d63}
                                    << QDate() << QString();
    QTest::newRow("payment with decimal comma") << "pay"
                                                << "30,5"
                                                << "es_ES" << QStringList{d63,
                                                                          "Pago con:",
                                                                          d63,
                                                                          holder,
                                                                          card,
                                                                          d63,
                                                                          "Saldo Anterior:$100,00",
                                                                          "Movimiento:$30,50",
                                                                          "Nuevo Saldo:$69,50",
                                                                          d63}
                                                << QDate() << QString();
    QTest::newRow("points award, points that lapse") << "award"
                                                     << "10"
                                                     << "es_MX"
                                                     << QStringList{d48,
                                                                    "Puntos de Lealtad:",
                                                                    d48,
                                                                    holder,
                                                                    card,
                                                                    d48,
                                                                    "Saldo Anterior:$120.00",
                                                                    "Total:$10.00",
                                                                    "Nuevo Saldo:$130.00",
                                                                    d49}
                                                     << lapse << lapseLine;
    QTest::newRow("wallet load, points that lapse") << "load"
                                                    << "25.5"
                                                    << "es_MX"
                                                    << QStringList{d63,
                                                                   "Recarga de saldo:",
                                                                   d63,
                                                                   holder,
                                                                   card,
                                                                   d63,
                                                                   "Saldo Anterior:$100.00",
                                                                   "Total:$25.50",
                                                                   "Nuevo Saldo:$125.50",
                                                                   d63}
                                                    << lapse << lapseLine;
}

void tst_tillservices::receiptLines()
{
    KAVURO_ENGINE_FIXTURE(fx);
    QFETCH(QString, operation);
    QFETCH(QString, amount);
    QFETCH(QString, locale);
    QFETCH(QStringList, middle);
    QFETCH(QDate, lapse);
    QFETCH(QString, expiryLine);
    addCard(fx.main(), fx.dialect(), {.points = cents(12000), .wallet = cents(10000)});
    if (lapse.isValid())
        addLot(fx.main(), fx.dialect(), {.points = cents(12000), .expiresOn = lapse});
    const bool wallet = operation == QLatin1String("load") || operation == QLatin1String("pay");
    const QLocale here(locale);
    Till till(fx, wallet ? TillKind::Wallet : TillKind::Points, {}, here);
    const CardInfo card = till.card();

    TillResult result;
    ReceiptRequest request;
    request.wallet = wallet;
    request.isPayment = operation == QLatin1String("pay");
    request.typedAmount = amount;
    request.previousBalance = wallet ? card.AvailableAmount.format(here) : card.LoyaltyPoint.format(here);
    if (operation == QLatin1String("award"))
        result = till.service.award({card, QStringLiteral("200"), amount, {}, {}});
    else if (operation == QLatin1String("redeem"))
        result = till.service.redeem({card, QStringLiteral("0"), amount, {}, {}});
    else if (operation == QLatin1String("load"))
        result = till.service.load({card, amount, {}});
    else
        result = till.service.pay({card, amount, {}});
    QVERIFY2(result.isStored(), qPrintable(result.message.text));
    request.TransID = result.stored.TransID;

    const QString sDate = QDate::currentDate().toString(QStringLiteral("dd/MM/yyyy"));
    QStringList expected{"Abarrotes Doña Lupe",
                         "Av. Juárez 12",
                         "44100",
                         "(Tel)",
                         "RFC:ADL010101AB1",
                         "Atendido Por:Administrador General",
                         "Tarjeta Num.:1"};
    expected << middle;
    if (!expiryLine.isEmpty())
        expected.insert(16, expiryLine); // after the new balance
    expected << "Sucursal:Centro"
             << "Fecha" + sDate << "Recibo Num.:" + QString::number(result.stored.TransID)
             << "Gracias por su Visita"
             << ""
             << ""
             << "";
    const QString text = till.receipts.build(request);
    QVERIFY(text.endsWith(QStringLiteral("Gracias por su Visita\r\n\r\n\r\n\r\n")));
    QStringList lines = text.split(QStringLiteral("\r\n"));
    QCOMPARE(lines.takeLast(), QString());
    QCOMPARE(lines.size(), expected.size());
    for (int i = 0; i < expected.size(); ++i)
        QCOMPARE(lines.at(i), expected.at(i));
}

QTEST_GUILESS_MAIN(tst_tillservices)
#include "tst_services.moc"
