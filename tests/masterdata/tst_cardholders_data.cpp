/*
 * Tests the card data layer directly, with no screen: CardRepository, CardService and CardLookup.
 * Cards are enrolled through CardService, which the tests show cleaning the number, hashing the
 * NIP and zeroing the balances. They are read back through CardRepository's finders, lists, search
 * and keyset pages, or through CardLookup as a till reads them. Several tests change rows with raw
 * SQL between reads, acting as tills or as data written by other means, and check that edits keep
 * what the form did not change. Every test builds its own fixture, so no state passes between
 * them.
 */
#include "CardLookup.h"
#include "CardRepository.h"
#include "CardService.h"
#include "PasswordHash.h"
#include "Sql.h"
#include "TestDatabases.h"
#include "TillTestData.h"

#include <QTest>
#include <QThread>
#include <atomic>

using namespace kavuro;
using namespace kavuro::test;

namespace {

// The codes may be Null in a database filled by other means; the schema
// of this system never writes them so. Lift the NOT NULL for the test.
void allowNullCodes(EngineFixture& fx)
{
    // Postgres can drop the constraints in place; SQLite cannot, so there the table is rebuilt.
    if (fx.dialect().engine() == Engine::Postgres) {
        runSql(fx.main(), QStringLiteral("ALTER TABLE Card ALTER COLUMN Active DROP NOT NULL"));
        runSql(fx.main(), QStringLiteral("ALTER TABLE Card ALTER COLUMN ExpMode DROP NOT NULL"));
        return;
    }
    // CREATE TABLE AS copies the columns without their constraints, and WHERE 0 copies no rows,
    // giving an empty Card with no NOT NULL column.
    runSql(fx.main(), QStringLiteral("CREATE TABLE CardOpen AS SELECT * FROM Card WHERE 0"));
    runSql(fx.main(), QStringLiteral("DROP TABLE Card"));
    // The views name Card again once the rename is done.
    runSql(fx.main(), QStringLiteral("PRAGMA legacy_alter_table = ON"));
    runSql(fx.main(), QStringLiteral("ALTER TABLE CardOpen RENAME TO Card"));
}

// Turns an empty data cell into no date; anything else is parsed as yyyy-MM-dd.
std::optional<QDate> dayOf(const QString& isoDate)
{
    if (isoDate.isEmpty())
        return std::nullopt;
    return QDate::fromString(isoDate, Qt::ISODate);
}

// A card with both codes 0, which the status rows below list as valid and never expiring, issued
// and last visited on 10 January 2026. Tests change only the fields they study.
Card holder(const QString& serial)
{
    Card card;
    card.CardSerial = serial;
    card.FirstName = QStringLiteral("José");
    card.LastName = QStringLiteral("Núñez");
    card.Email = QStringLiteral("jose@example.org");
    card.IssueDate = QDate(2026, 1, 10).startOfDay();
    card.LastVisited = card.IssueDate;
    card.Active = 0;
    card.ExpMode = 0;
    return card;
}

QStringList serialsOf(const QList<Card>& cards)
{
    QStringList serials;
    for (const Card& card : cards)
        serials << card.CardSerial;
    return serials;
}

} // namespace

class tst_cardholders_data : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Global data: Qt runs every test once for each engine row added here.
    void initTestCase_data() { addEngineRows(); }
    void statusSplit_data();
    void statusSplit();
    void searchNormalisesTheNumber();
    void pagesFollowTheList_data();
    void pagesFollowTheList();
    void enrolStartsAtZeroAndHashesTheNip();
    void numberAsTheTillReadsIt_data();
    void numberAsTheTillReadsIt();
    void editKeepsTheStoredNumber();
    void duplicateFromTwoConnectionsAtOnce();
    void editKeepsBalancesAndUnknownCodes();
    void badInput_data();
    void badInput();
    void deleteKeepsTransactions();
};

// Each row seeds one card and names the single list it should appear in on the given day. The name
// is none when the card's codes are Null or unknown.
void tst_cardholders_data::statusSplit_data()
{
    QTest::addColumn<QVariant>("active");
    QTest::addColumn<QVariant>("expMode");
    QTest::addColumn<int>("expValue");
    QTest::addColumn<QString>("issueDate");
    QTest::addColumn<QString>("expDate");
    QTest::addColumn<QDate>("today");
    QTest::addColumn<QString>("list");

    const QVariant null;
    const QDate june15(2026, 6, 15);
    QTest::newRow("Null Active") << null << QVariant(0) << 0 << ""
                                 << "" << june15 << "none";
    QTest::newRow("Null ExpMode") << QVariant(0) << null << 0 << ""
                                  << "" << june15 << "none";
    QTest::newRow("unknown ExpMode") << QVariant(0) << QVariant(7) << 0 << ""
                                     << "" << june15 << "none";
    QTest::newRow("never expires") << QVariant(0) << QVariant(0) << 0 << ""
                                   << "" << june15 << "valid";
    // Mode 1 with 6: on 31 May 2026 the card is still valid, and on 1 June it is expired.
    QTest::newRow("mode 1, 6, in May") << QVariant(0) << QVariant(1) << 6 << ""
                                       << "" << QDate(2026, 5, 31) << "valid";
    QTest::newRow("mode 1, 6, in June") << QVariant(0) << QVariant(1) << 6 << ""
                                        << "" << QDate(2026, 6, 1) << "expired";
    // Mode 2 counts ExpValue months from the issue date: 15 January + 6 months = 15 July. The card
    // is expired on that day and valid the day before.
    QTest::newRow("mode 2, day before") << QVariant(0) << QVariant(2) << 6 << "2026-01-15"
                                        << "" << QDate(2026, 7, 14) << "valid";
    QTest::newRow("mode 2, on the day") << QVariant(0) << QVariant(2) << 6 << "2026-01-15"
                                        << "" << QDate(2026, 7, 15) << "expired";
    // 31 January 2024 + 1 month has no 31st, so the expiry lands on the month's last day, 29
    // February in a leap year. The 28th is valid and the 29th expired.
    QTest::newRow("mode 2, 31st into February") << QVariant(0) << QVariant(2) << 1 << "2024-01-31"
                                                << "" << QDate(2024, 2, 28) << "valid";
    QTest::newRow("mode 2, month's last day") << QVariant(0) << QVariant(2) << 1 << "2024-01-31"
                                              << "" << QDate(2024, 2, 29) << "expired";
    // 1 March 2024 + 12 months = 1 March 2025, long past by 1 January 2026.
    QTest::newRow("mode 2, years later") << QVariant(0) << QVariant(2) << 12 << "2024-03-01"
                                         << "" << QDate(2026, 1, 1) << "expired";
    QTest::newRow("mode 2, no issue date") << QVariant(0) << QVariant(2) << 6 << ""
                                           << "" << june15 << "none";
    // Modes 3 and 4 take ExpDate itself, and the card is already expired on that day.
    QTest::newRow("mode 3, tomorrow") << QVariant(0) << QVariant(3) << 0 << ""
                                      << "2026-06-16" << june15 << "valid";
    QTest::newRow("mode 3, today") << QVariant(0) << QVariant(3) << 0 << ""
                                   << "2026-06-15" << june15 << "expired";
    QTest::newRow("mode 4, tomorrow") << QVariant(0) << QVariant(4) << 0 << ""
                                      << "2026-06-16" << june15 << "valid";
    QTest::newRow("mode 4, today") << QVariant(0) << QVariant(4) << 0 << ""
                                   << "2026-06-15" << june15 << "expired";
    // A date in the next year still counts as valid in December.
    QTest::newRow("mode 4, next January in December") << QVariant(0) << QVariant(4) << 0 << ""
                                                      << "2027-01-05" << QDate(2026, 12, 20) << "valid";
    QTest::newRow("mode 4, no date") << QVariant(0) << QVariant(4) << 0 << ""
                                     << "" << june15 << "none";
    // Any non-zero Active puts the card in Blocked whatever its expiry, including codes such as 9
    // that no other row uses.
    QTest::newRow("lost") << QVariant(1) << QVariant(0) << 0 << ""
                          << "" << june15 << "blocked";
    QTest::newRow("inactive and expired") << QVariant(4) << QVariant(4) << 0 << ""
                                          << "2020-01-01" << june15 << "blocked";
    QTest::newRow("other code") << QVariant(9) << QVariant(0) << 0 << ""
                                << "" << june15 << "blocked";
}

void tst_cardholders_data::statusSplit()
{
    KAVURO_ENGINE_FIXTURE(fx);
    QFETCH(QVariant, active);
    QFETCH(QVariant, expMode);
    QFETCH(int, expValue);
    QFETCH(QString, issueDate);
    QFETCH(QString, expDate);
    QFETCH(QDate, today);
    QFETCH(QString, list);

    // Relaxed before the insert so the Null rows can be written.
    allowNullCodes(fx);
    addCard(fx.main(), fx.dialect(),
            {.serial = QStringLiteral("5001"),
             .firstName = QStringLiteral("Ana"),
             .lastName = {},
             .active = active,
             .expMode = expMode,
             .expValue = expValue,
             .expDate = dayOf(expDate),
             .issueDate = dayOf(issueDate),
             .id = 1});

    const CardRepository cards(fx.main(), fx.dialect());
    QStringList found;
    // Each list is asked for the row's day, and the names of those returning the card are joined.
    // A card found in two lists would show both names and fail.
    const std::pair<CardList, QString> lists[] = {{CardList::Valid, QStringLiteral("valid")},
                                                  {CardList::Expired, QStringLiteral("expired")},
                                                  {CardList::Blocked, QStringLiteral("blocked")}};
    for (const auto& [which, name] : lists)
        if (!cards.list(which, today).isEmpty())
            found << name;
    // none compares with the empty join, meaning no list returned the card.
    QCOMPARE(found.join(u','), list == QLatin1String("none") ? QString() : list);
    // The search finds every card, whatever its codes.
    QCOMPARE(serialsOf(cards.search(QStringLiteral("5"))), QStringList{QStringLiteral("5001")});
}

void tst_cardholders_data::searchNormalisesTheNumber()
{
    KAVURO_ENGINE_FIXTURE(fx);
    const CardService service({fx.main(), fx.dialect()});
    // 12-3 is already in the stored form, while A%1 and Ab_2 hold LIKE wildcards.
    for (const QString& serial :
         {QStringLiteral("12-3"), QStringLiteral("1299"), QStringLiteral("A%1"), QStringLiteral("Ab_2")})
        QVERIFY(service.enrol(holder(serial), {}).saved());
    const CardRepository cards(fx.main(), fx.dialect());
    // The typed text is trimmed and its apostrophe read as a hyphen, giving 12-3.
    QCOMPARE(serialsOf(cards.search(QStringLiteral(" 12'3 "))), QStringList{QStringLiteral("12-3")});
    // A partial number matches as a prefix: 12 finds both 12-3 and 1299.
    QCOMPARE(serialsOf(cards.search(QStringLiteral("12"))),
             (QStringList{QStringLiteral("12-3"), QStringLiteral("1299")}));
    // Wildcards are matched literally: % finds nothing, and A% finds A%1 but not Ab_2.
    QCOMPARE(cards.search(QStringLiteral("%")).size(), 0);
    QCOMPARE(serialsOf(cards.search(QStringLiteral("A%"))), QStringList{QStringLiteral("A%1")});
    // Matching is case-sensitive, so a finds neither A card.
    QCOMPARE(cards.search(QStringLiteral("a")).size(), 0);
    // An empty search returns all four cards, while a lone NUL matches none.
    QCOMPARE(cards.search(QString()).size(), 4);
    QCOMPARE(cards.search(QString(QChar(0))).size(), 0);
}

void tst_cardholders_data::pagesFollowTheList_data()
{
    QTest::addColumn<int>("status"); // a CardList, or -1 for the search
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QStringList>("serials");
    // Valid holds every enrolled card except the two blocked ones and the expired one, in
    // enrolment order.
    QTest::newRow("valid") << int(CardList::Valid) << QString()
                           << QStringList{"101", "102", "105", "107", "108", "900"};
    QTest::newRow("expired") << int(CardList::Expired) << QString() << QStringList{"104"};
    QTest::newRow("blocked") << int(CardList::Blocked) << QString() << QStringList{"103", "106"};
    // 10' is read as 10-, a prefix no serial has.
    QTest::newRow("search") << -1 << QStringLiteral("10'") << QStringList{};
    // The leading blank is trimmed, so 10 matches 101 to 108 but not 900.
    QTest::newRow("search by prefix")
        << -1 << QStringLiteral(" 10") << QStringList{"101", "102", "103", "104", "105", "106", "107", "108"};
    QTest::newRow("search of nothing")
        << -1 << QString() << QStringList{"101", "102", "103", "104", "105", "106", "107", "108", "900"};
}

void tst_cardholders_data::pagesFollowTheList()
{
    KAVURO_ENGINE_FIXTURE(fx);
    QFETCH(int, status);
    QFETCH(QString, typed);
    QFETCH(QStringList, serials);

    const CardService service({fx.main(), fx.dialect()});
    // gone is enrolled between 104 and 105 and then deleted, so the IDs skip one after 104.
    for (const char* serial : {"101", "102", "103", "104", "gone", "105", "106", "107", "108", "900"})
        QVERIFY(service.enrol(holder(QString::fromLatin1(serial)), {}).saved());
    // A gap in the IDs, a blocked card on a page's edge and an expired one.
    runSql(fx.main(), QStringLiteral("DELETE FROM Card WHERE CardSerial = 'gone'"));
    // Active 1 blocks 103 and 106. 104 gets mode 1 with 6, which is expired by 15 June 2026 as in
    // the status rows.
    runSql(fx.main(), QStringLiteral("UPDATE Card SET Active = 1 WHERE CardSerial IN ('103', '106')"));
    runSql(fx.main(), QStringLiteral("UPDATE Card SET ExpMode = 1, ExpValue = 6 WHERE CardSerial = '104'"));

    const CardRepository cards(fx.main(), fx.dialect());
    // A negative status selects the search filter; otherwise the list filter is built for 15 June
    // 2026.
    const CardListFilter filter =
        status < 0 ? CardListFilter::search(typed) : CardListFilter::of(CardList(status), QDate(2026, 6, 15));
    QCOMPARE(serialsOf(cards.list(filter)), serials);
    // Pages of two, each after the last card read, until a short one.
    QStringList paged;
    std::optional<qint64> last;
    // Keyset paging: each call asks for up to two cards after the last ID read, and a page shorter
    // than two ends the loop. The six valid cards come as [101,102], [105,107], [108,900] and then
    // an empty page; 104 alone comes as one short page.
    for (;;) {
        const QList<Card> page = cards.listPage(filter, last, 2);
        QVERIFY(page.size() <= 2);
        paged << serialsOf(page);
        if (page.size() < 2)
            break;
        last = page.last().ID;
    }
    // The pages joined must equal the whole list, with no card lost or repeated across the gap.
    QCOMPARE(paged, serials);
    // A page size of 0 returns nothing.
    QVERIFY(cards.listPage(filter, std::nullopt, 0).isEmpty());
}

void tst_cardholders_data::enrolStartsAtZeroAndHashesTheNip()
{
    KAVURO_ENGINE_FIXTURE(fx);
    Card card = holder(QStringLiteral("7001"));
    // Balances set before enrolment, 99.00 and 5.00, are ignored; the stored card starts at zero.
    card.AvailableAmount = Money::fromHundredths(9900);
    card.LoyaltyPoint = Money::fromHundredths(500);
    card.ExpMode = 4;
    card.ExpDate = QDate(2027, 3, 31).startOfDay();
    // The NIP is passed apart from the card and stored as a hash in CustomerNum.
    const SaveOutcome outcome = CardService({fx.main(), fx.dialect()}).enrol(card, QStringLiteral("4321"));
    QCOMPARE(outcome.status, SaveOutcome::Status::Added);
    QCOMPARE(outcome.message, QStringLiteral("Los Datos del Cliente se agregaron con exito"));

    const auto stored = CardRepository(fx.main(), fx.dialect()).findById(outcome.id);
    QVERIFY(stored);
    QCOMPARE(stored->AvailableAmount, Money());
    QCOMPARE(stored->LoyaltyPoint, Money());
    QCOMPARE(stored->ExpDate.date(), QDate(2027, 3, 31));
    QVERIFY(password::isHash(stored->CustomerNum));
    QVERIFY(password::verify(stored->CustomerNum, QStringLiteral("4321")));
    // A Boletin the enrolment never writes lets the wallet till accept the card.
    setCompany(fx.main(), fx.dialect(), {.includeNip = 1});
    const CompanyRules rules = CompanyRules::read(fx.main());
    // With includeNip set, the wallet till checks the typed NIP against the hash: 4321 shows the
    // card, and 1111 gives WrongNip.
    const CardLookup wallet(fx.main(), rules, TillKind::Wallet);
    QVERIFY(wallet.findCard(QStringLiteral("7001"), QStringLiteral("4321"), QDate(2026, 6, 1)).shown());
    QCOMPARE(wallet.findCard(QStringLiteral("7001"), QStringLiteral("1111"), QDate(2026, 6, 1)).outcome,
             LookupResult::Outcome::WrongNip);
}

void tst_cardholders_data::numberAsTheTillReadsIt_data()
{
    QTest::addColumn<QString>("stored"); // a card already on file, written as it was typed; empty: none
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("outcome"); // the number stored, or the refusal
    const QString duplicate = CardService::duplicateMessage();
    // A number the till would read as 8001 or 12-3 is a duplicate, whichever side carries the
    // blanks or the apostrophe.
    QTest::newRow("same number") << "8001"
                                 << "8001" << duplicate;
    QTest::newRow("blank after it") << "8001"
                                    << "8001 " << duplicate;
    QTest::newRow("blanks and a tab around it") << "8001"
                                                << "\t 8001  " << duplicate;
    QTest::newRow("stored with a blank, typed clean") << "8001 "
                                                      << "8001" << duplicate;
    QTest::newRow("apostrophe read as hyphen") << "12-3"
                                               << "12'3" << duplicate;
    QTest::newRow("stored with an apostrophe") << "12'3"
                                               << "12-3" << duplicate;
    // A free number is stored trimmed, and 12'3 is stored as 12-3.
    QTest::newRow("other number, typed with blanks") << "8001"
                                                     << " 8002 "
                                                     << "8002";
    QTest::newRow("apostrophe, free") << ""
                                      << "12'3"
                                      << "12-3";
    // Blanks alone clean to nothing, which is refused as a missing required field.
    QTest::newRow("only blanks") << ""
                                 << "   "
                                 << "El campo Tarjeta de Usuario es un dato necesario";
}

// A number is enrolled as the till will read it, and refused when the till
// would read another card by it (whatever that card's status).
void tst_cardholders_data::numberAsTheTillReadsIt()
{
    KAVURO_ENGINE_FIXTURE(fx);
    QFETCH(QString, stored);
    QFETCH(QString, typed);
    QFETCH(QString, outcome);
    // The card on file has Active 4, so it is not valid, showing that the refusal ignores status.
    if (!stored.isEmpty())
        addCard(fx.main(), fx.dialect(),
                {.serial = stored,
                 .firstName = QStringLiteral("Ana"),
                 .lastName = {},
                 .active = 4,
                 .expValue = 0,
                 .issueDate = std::nullopt});
    // Counted first, so a refusal can be shown to add no row.
    const qint64 cards = scalar(fx.main(), QStringLiteral("SELECT COUNT(*) FROM Card")).toLongLong();
    const SaveOutcome again = CardService({fx.main(), fx.dialect()}).enrol(holder(typed), {});
    if (!again.saved()) {
        QCOMPARE(again.status, SaveOutcome::Status::Refused);
        QCOMPARE(again.message, outcome);
        QCOMPARE(scalar(fx.main(), QStringLiteral("SELECT COUNT(*) FROM Card")).toLongLong(), cards);
        return;
    }
    // For saved rows, outcome holds the serial that must be stored.
    QCOMPARE(CardRepository(fx.main(), fx.dialect()).findById(again.id)->CardSerial, outcome);
    // The till finds it by what its reader types.
    const LookupResult found =
        CardLookup(fx.main(), CompanyRules::read(fx.main()), TillKind::Wallet).findCard(typed, {});
    QVERIFY(found.shown());
    QCOMPARE(found.card->FirstName, QStringLiteral("José"));
}

void tst_cardholders_data::duplicateFromTwoConnectionsAtOnce()
{
    KAVURO_ENGINE_FIXTURE(fx);
    // In each round both threads enrol the same serial, 90 followed by the round number, from 900
    // to 9014.
    constexpr int kRounds = 15;
    std::atomic<int> ready{0};
    // Each thread appends only to its own element, and both are read only after both threads have
    // been waited for.
    QList<SaveOutcome::Status> outcomes[2];
    QStringList messages[2];
    const QString source = fx.main().connectionName();
    const SqlDialect& dialect = fx.dialect();
    auto enrolAll = [&](int pc) {
        const QString name = QStringLiteral("pc%1").arg(pc);
        {
            // Each thread needs its own connection, cloned from the fixture's under the name pc0
            // or pc1. The inner block drops the handle before removeDatabase runs.
            QSqlDatabase db = QSqlDatabase::cloneDatabase(source, name);
            if (!db.open())
                qFatal("second connection: %s", qPrintable(db.lastError().text()));
            // The busy timeout makes a SQLite writer wait up to 10 s for the lock instead of
            // failing at once.
            if (dialect.engine() == Engine::Sqlite)
                runSql(db, QStringLiteral("PRAGMA busy_timeout = 10000"));
            const CardService service({db, dialect});
            for (int round = 0; round < kRounds; ++round) {
                // A barrier: each thread counts in, then spins until the count reaches 2 × (round
                // + 1), so both enrolments of a round start together.
                ++ready;
                while (ready.load() < 2 * (round + 1))
                    QThread::yieldCurrentThread();
                const SaveOutcome outcome = service.enrol(holder(QStringLiteral("90%1").arg(round)), {});
                outcomes[pc] << outcome.status;
                // Keeps the error text when there is one, so it can be shown if the round fails.
                messages[pc] << (outcome.error ? outcome.error->description() : outcome.message);
            }
            releasePreparedQueries(name);
        }
        // Called after the scope has released every QSqlDatabase handle for this name.
        QSqlDatabase::removeDatabase(name);
    };
    QThread* first = QThread::create(enrolAll, 0);
    QThread* second = QThread::create(enrolAll, 1);
    first->start();
    second->start();
    QVERIFY(first->wait(60000));
    QVERIFY(second->wait(60000));
    delete first;
    delete second;

    for (int round = 0; round < kRounds; ++round) {
        // Each round must end with exactly one Added and one Refused, never both the same.
        const QSet<SaveOutcome::Status> both{outcomes[0].at(round), outcomes[1].at(round)};
        QVERIFY2(both ==
                     (QSet<SaveOutcome::Status>{SaveOutcome::Status::Added, SaveOutcome::Status::Refused}),
                 qPrintable(messages[0].at(round) + u'|' + messages[1].at(round)));
        // The refusal must carry the duplicate message, so the losing thread saw the winner's row
        // rather than failing some other way.
        const int refused = outcomes[0].at(round) == SaveOutcome::Status::Refused ? 0 : 1;
        QCOMPARE(messages[refused].at(round), CardService::duplicateMessage());
    }
    // One card per round.
    QCOMPARE(scalar(fx.main(), QStringLiteral("SELECT COUNT(*) FROM Card")).toInt(), kRounds);
}

void tst_cardholders_data::editKeepsBalancesAndUnknownCodes()
{
    KAVURO_ENGINE_FIXTURE(fx);
    const CardService service({fx.main(), fx.dialect()});
    const qint64 id = service.enrol(holder(QStringLiteral("6001")), QStringLiteral("2468")).id;
    // Codes unknown to the screen and a photo path are written straight to the row, not through
    // the service.
    runSql(fx.main(),
           QStringLiteral("UPDATE Card SET Active = 7, ExpMode = 2, ExpValue = 3, pic = '/fotos/a.jpg' "
                          "WHERE ID = :id"),
           {{QStringLiteral("id"), id}});
    const CardRepository cards(fx.main(), fx.dialect());
    Card loaded = *cards.findById(id);
    const QString nipHash = loaded.CustomerNum;

    // A till changes the balances after the screen read the card.
    runSql(fx.main(),
           QStringLiteral("UPDATE Card SET AvailableAmount = 125.50, LoyaltyPoint = 30.25 WHERE ID = :id"),
           {{QStringLiteral("id"), id}});

    // Only the first name really changes. The reset codes and the cleared photo mean the form
    // writes nothing for them.
    loaded.FirstName = QStringLiteral("María José");
    loaded.Active.reset(); // the screen shows "7" and writes nothing for it
    loaded.ExpMode.reset();
    loaded.pic.clear();
    // An empty NIP keeps the stored hash.
    const SaveOutcome outcome = service.change(loaded, QString());
    QCOMPARE(outcome.status, SaveOutcome::Status::Updated);
    QCOMPARE(outcome.message, QStringLiteral("Los Datos del Cliente se Actualizaron con exito"));

    const Card after = *cards.findById(id);
    QCOMPARE(after.FirstName, QStringLiteral("María José"));
    // The till's 125.50 and 30.25 survive because the edit never writes the balances.
    QCOMPARE(after.AvailableAmount, Money::fromHundredths(12550));
    QCOMPARE(after.LoyaltyPoint, Money::fromHundredths(3025));
    QCOMPARE(after.Active, std::optional<int>(7));
    QCOMPARE(after.ExpMode, std::optional<int>(2));
    QCOMPARE(after.ExpValue, std::optional<int>(3));
    QCOMPARE(after.pic, QStringLiteral("/fotos/a.jpg"));
    QCOMPARE(after.CustomerNum, nipHash);

    // A new NIP replaces the stored one.
    QVERIFY(service.change(after, QStringLiteral("1357")).saved());
    QVERIFY(password::verify(cards.findById(id)->CustomerNum, QStringLiteral("1357")));
}

// Enrol and change both store text verbatim: quotes and SQL words, 10,000 characters, control
// characters and emoji. A NUL or a lone high surrogate cannot be stored, so the save is refused.
void tst_cardholders_data::badInput_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("stored");
    QTest::newRow("quotes") << QStringLiteral("O'Brien \"el\" `x`; DROP TABLE Card;--") << true;
    QTest::newRow("10,000 characters") << QString(10000, u'ñ') << true;
    QTest::newRow("control characters") << QStringLiteral("a\tb\x01"
                                                          "c\x1f"
                                                          "d")
                                        << true;
    QTest::newRow("emoji") << QStringLiteral("Ana 😀👍🏽") << true;
    QTest::newRow("NUL") << QStringLiteral("a") + QChar(0) + QStringLiteral("b") << false;
    // 0xD83D opens a surrogate pair with nothing after it, so the string is not valid UTF-16.
    QTest::newRow("half a surrogate") << QStringLiteral("x") + QChar(0xD83D) << false;
}

void tst_cardholders_data::badInput()
{
    KAVURO_ENGINE_FIXTURE(fx);
    QFETCH(QString, text);
    QFETCH(bool, stored);
    Card card = holder(QStringLiteral("4001"));
    card.FirstName = text;
    // Both fields carry the text, and a refusal names the Nombre field.
    card.Address = text;
    const CardService service({fx.main(), fx.dialect()});
    const SaveOutcome outcome = service.enrol(card, {});
    if (!stored) {
        QCOMPARE(outcome.status, SaveOutcome::Status::Refused);
        QCOMPARE(outcome.message,
                 QStringLiteral("El campo Nombre contiene caracteres que no se pueden guardar"));
        // A refusal leaves no row at all.
        QCOMPARE(scalar(fx.main(), QStringLiteral("SELECT COUNT(*) FROM Card")).toInt(), 0);
        return;
    }
    QCOMPARE(outcome.status, SaveOutcome::Status::Added);
    QCOMPARE(scalar(fx.main(), QStringLiteral("SELECT FirstName FROM Card")).toString(), text);
    QCOMPARE(scalar(fx.main(), QStringLiteral("SELECT Address FROM Card")).toString(), text);
    // A change with the same text is stored verbatim too.
    Card loaded = *CardRepository(fx.main(), fx.dialect()).findById(outcome.id);
    loaded.LastName = text;
    QVERIFY(service.change(loaded, {}).saved());
    QCOMPARE(scalar(fx.main(), QStringLiteral("SELECT LastName FROM Card")).toString(), text);
}

void tst_cardholders_data::deleteKeepsTransactions()
{
    KAVURO_ENGINE_FIXTURE(fx);
    const CardService service({fx.main(), fx.dialect()});
    const qint64 gone = service.enrol(holder(QStringLiteral("3001")), {}).id;
    const qint64 kept = service.enrol(holder(QStringLiteral("3002")), {}).id;
    // This transaction row refers to 3001 by serial, not by ID.
    runSql(fx.main(), QStringLiteral("INSERT INTO TransTab (CardSerial, Point) VALUES ('3001', 5)"));
    const CardRepository cards(fx.main(), fx.dialect());
    // Removal deletes only the card; its transaction stays under the old serial.
    QVERIFY(cards.remove(gone));
    QVERIFY(!cards.findById(gone));
    QVERIFY(cards.findById(kept));
    QCOMPARE(
        scalar(fx.main(), QStringLiteral("SELECT COUNT(*) FROM TransTab WHERE CardSerial = '3001'")).toInt(),
        1);
}

// A number stored before numbers were cleaned stays as it is on an edit: its
// rows are stored under it, and the clean form may be another card's.
void tst_cardholders_data::editKeepsTheStoredNumber()
{
    KAVURO_ENGINE_FIXTURE(fx);
    // Written raw through addCard, so the trailing blank is stored as given rather than cleaned as
    // enrol would.
    addCard(fx.main(), fx.dialect(),
            {.serial = QStringLiteral("8001 "),
             .firstName = QStringLiteral("Ana"),
             .lastName = {},
             .expValue = 0,
             .issueDate = std::nullopt});
    // The transaction row is keyed by the untrimmed serial.
    runSql(fx.main(), QStringLiteral("INSERT INTO TransTab (CardSerial, Point) VALUES ('8001 ', 5)"));
    const CardRepository cards(fx.main(), fx.dialect());
    const qint64 id = *cards.idOf(QStringLiteral("8001 "));
    Card loaded = *cards.findById(id);
    QCOMPARE(loaded.CardSerial, QStringLiteral("8001")); // shown trimmed, as every field
    loaded.Email = QStringLiteral("ana@example.org");
    // The edit saves the email but leaves CardSerial stored with its blank, so the raw serial
    // still finds the same ID.
    QVERIFY(CardService({fx.main(), fx.dialect()}).change(loaded, {}).saved());
    QCOMPARE(cards.idOf(QStringLiteral("8001 ")), std::optional<qint64>(id));
    QCOMPARE(cards.findById(id)->Email, QStringLiteral("ana@example.org"));
}

// No widgets are used here, so a QCoreApplication is enough.
QTEST_GUILESS_MAIN(tst_cardholders_data)
#include "tst_cardholders_data.moc"
