/*
 * Feeds every master-data text and amount box hostile input through its own service on each
 * engine, and checks the outcome against database snapshots. A table of Box entries gives, for
 * each row name, a save function, the table and column that should hold the text, and how that
 * stored value is to be read back. Each test row first calls prepare, so the card to change,
 * branch Centro and company row 1 already exist. Then the inputs are saved one after another, the
 * snapshot after one input is the baseline of the next, and judgeInput compares the stored value
 * with what was typed.
 */
#include "BadInputChecks.h"
#include "BranchService.h"
#include "CardService.h"
#include "CompanyService.h"
#include "PasswordHash.h"
#include "TestDatabases.h"
#include "UserService.h"

#include <QTest>
#include <functional>

using namespace kavuro;
using namespace kavuro::test;

namespace {

// Locale of the services in the text boxes; in amountBoxes it is one of the two rows each box
// gets.
const QLocale kMexico(QStringLiteral("es_MX"));
// Second locale of each amount box, passed to the services in place of kMexico, so the same amount
// texts are also read under it.
const QLocale kSpain(QStringLiteral("es_ES"));

// One box of a master-data form: how a typed text reaches its service, and
// where the row keeps it. `index` tells the inputs of one box apart where a
// column must stay unique.
struct Box
{
    // Table the value is read back from, also handed to judgeInput.
    QString table;
    QString column;
    // Saves one typed text and returns the service's outcome; index keeps added rows apart, e.g.
    // index 3 gives card 50003, branch Suc3 and user u3.
    std::function<SaveOutcome(EngineFixture&, const QString& text, int index)> save;
    // A secret is stored as a hash: judged by whether the hash takes the text.
    bool secret = false;
    // What the column holds for a stored text; the text itself when empty.
    std::function<QString(const QString&)> storedAs;
};

// A new card for one input: the serial is "5" and then the index padded to four digits, so index
// 12 gives 50012; prepare overwrites card(0)'s 50000 with 40001.
Card card(int index)
{
    Card c;
    c.CardSerial = QStringLiteral("5%1").arg(index, 4, 10, QChar(u'0'));
    c.FirstName = QStringLiteral("Ana");
    c.LastName = QStringLiteral("Luna");
    c.Active = 0;
    c.ExpMode = 0;
    return c;
}

// The enrolment screen's boxes, on a new card and on a change of a stored one.
Box cardBox(QString Card::*field, const QString& column, bool change)
{
    return {
        QStringLiteral("Card"), column, [field, change](EngineFixture& fx, const QString& text, int index) {
            CardService service({fx.main(), fx.dialect()});
            Card c = card(index);
            if (change) {
                // The row to change is stored before the snapshot of each input.
                c.ID = storedValue(fx.main(), QStringLiteral("Card"), QStringLiteral("ID"), 1).toLongLong();
                // The serial stays that of the card prepare stored; for the card number box the
                // next line replaces it with the typed text, which a change must not store.
                c.CardSerial = QStringLiteral("40001");
            }
            // Member pointer assignment: the typed text lands in the field this box was built for,
            // after the defaults above.
            c.*field = text;
            return change ? service.change(c, QString()) : service.enrol(c, QString());
        }};
}

// A card number is stored as the till reads it; a change never rewrites the
// stored number (the box is locked on an edit, and rows are stored under it).
Box cardNumberBox(bool change)
{
    Box box = cardBox(&Card::CardSerial, QStringLiteral("CardSerial"), change);
    // On enrolment the expected value is cleanCardNumber of the typed text, the same cleaning the
    // card list search applies; on a change the column must still read 40001 whatever was typed.
    box.storedAs = [change](const QString& text) {
        return change ? QStringLiteral("40001") : CardRepository::cleanCardNumber(text);
    };
    return box;
}

Box nipBox()
{
    return {QStringLiteral("Card"), QStringLiteral("CustomerNum"),
            [](EngineFixture& fx, const QString& text, int index) {
                // The text goes in as the NIP argument, not as a card field; the card itself is a
                // plain new one under this index.
                return CardService({fx.main(), fx.dialect()}).enrol(card(index), text);
            },
            true};
}

Box companyBox(QString CompanyRow::*field, const QString& column)
{
    // The index is ignored: every input saves the one company row, which is why textBoxes reads
    // row 1 back on an update.
    return {QStringLiteral("Company"), column, [field](EngineFixture& fx, const QString& text, int) {
                CompanyEntry entry;
                // A name is always set so each input is judged alone; for the company name box the
                // next line replaces it.
                entry.row.CompanyName = QStringLiteral("Abarrotes");
                entry.row.*field = text;
                return CompanyService(DataAccess::of(fx.database()), kMexico).save(entry);
            }};
}

Box branchBox(QString BranchRow::*field, const QString& column)
{
    return {QStringLiteral("Retailer"), column, [field](EngineFixture& fx, const QString& text, int index) {
                BranchRow row;
                // A distinct branch number for each input, since every save adds a row; for the
                // branch name box the typed text replaces it.
                row.RetailerNum = QStringLiteral("Suc%1").arg(index);
                row.*field = text;
                return BranchService({fx.main(), fx.dialect()}).save(row, BranchService::Mode::Add);
            }};
}

UserEntry user(int index)
{
    UserEntry entry;
    // "u" and the index keep each added user's OperatorNum apart.
    entry.row.OperatorNum = QStringLiteral("u%1").arg(index);
    entry.row.Type = QStringLiteral("Cajero");
    entry.row.FirstName = QStringLiteral("Pepe");
    // Centro is the branch prepare stores, so a user refers to an existing branch unless the user
    // branch box replaces it.
    entry.row.RetailerNum = QStringLiteral("Centro");
    return entry;
}

Box userBox(QString OperatorRow::*field, const QString& column)
{
    return {QStringLiteral("Operator"), column, [field](EngineFixture& fx, const QString& text, int index) {
                UserEntry entry = user(index);
                entry.row.*field = text;
                return UserService({fx.main(), fx.dialect()}, kMexico).save(entry, UserService::Mode::Add);
            }};
}

Box passwordBox()
{
    return {QStringLiteral("Operator"), QStringLiteral("Password"),
            [](EngineFixture& fx, const QString& text, int index) {
                UserEntry entry = user(index);
                // The password is an entry field of its own, not a row column; what lands in
                // Password is judged through password::verify.
                entry.password = text;
                return UserService({fx.main(), fx.dialect()}, kMexico).save(entry, UserService::Mode::Add);
            },
            true};
}

QMap<QString, Box> boxTable()
{
    // QMap orders its keys, so textBoxes_data yields its rows alphabetically, not in the order
    // written here.
    return {
        {"card number", cardNumberBox(false)},
        {"card first name", cardBox(&Card::FirstName, QStringLiteral("FirstName"), false)},
        {"card last name", cardBox(&Card::LastName, QStringLiteral("LastName"), false)},
        {"card phone", cardBox(&Card::Phone1, QStringLiteral("Phone1"), false)},
        {"card age", cardBox(&Card::Age, QStringLiteral("Age"), false)},
        {"card address", cardBox(&Card::Address, QStringLiteral("Address"), false)},
        {"card postal", cardBox(&Card::Postal, QStringLiteral("Postal"), false)},
        {"card city", cardBox(&Card::City, QStringLiteral("City"), false)},
        {"card state", cardBox(&Card::State, QStringLiteral("State"), false)},
        {"card country", cardBox(&Card::County, QStringLiteral("County"), false)},
        {"card email", cardBox(&Card::Email, QStringLiteral("Email"), false)},
        {"card picture path", cardBox(&Card::pic, QStringLiteral("pic"), false)},
        {"card nip", nipBox()},
        {"card number changed", cardNumberBox(true)},
        {"card name changed", cardBox(&Card::FirstName, QStringLiteral("FirstName"), true)},
        {"company name", companyBox(&CompanyRow::CompanyName, QStringLiteral("CompanyName"))},
        {"company tax number", companyBox(&CompanyRow::TaxNumber, QStringLiteral("TaxNumber"))},
        {"company address", companyBox(&CompanyRow::Address, QStringLiteral("Address"))},
        {"company postal", companyBox(&CompanyRow::Postal, QStringLiteral("Postal"))},
        {"company city", companyBox(&CompanyRow::City, QStringLiteral("City"))},
        {"company state", companyBox(&CompanyRow::State, QStringLiteral("State"))},
        {"company country", companyBox(&CompanyRow::County, QStringLiteral("County"))},
        {"company phone 1", companyBox(&CompanyRow::Phone1, QStringLiteral("Phone1"))},
        {"company phone 2", companyBox(&CompanyRow::Phone2, QStringLiteral("Phone2"))},
        {"company email", companyBox(&CompanyRow::email, QStringLiteral("email"))},
        {"branch name", branchBox(&BranchRow::RetailerNum, QStringLiteral("RetailerNum"))},
        {"branch contact", branchBox(&BranchRow::Name, QStringLiteral("Name"))},
        {"branch phone", branchBox(&BranchRow::Phone, QStringLiteral("Phone"))},
        {"branch email", branchBox(&BranchRow::WebSite, QStringLiteral("WebSite"))},
        {"user name", userBox(&OperatorRow::OperatorNum, QStringLiteral("OperatorNum"))},
        {"user first name", userBox(&OperatorRow::FirstName, QStringLiteral("FirstName"))},
        {"user last name", userBox(&OperatorRow::LastName, QStringLiteral("LastName"))},
        {"user branch", userBox(&OperatorRow::RetailerNum, QStringLiteral("RetailerNum"))},
        {"user till", userBox(&OperatorRow::POSNum, QStringLiteral("POSNum"))},
        {"user password", passwordBox()},
    };
}

// A card to change and a branch for the users, stored before any input.
void prepare(EngineFixture& fx)
{
    Card stored = card(0);
    stored.CardSerial = QStringLiteral("40001");
    // Card 40001 is the row the changed-card boxes update; they look it up by id 1 and keep its
    // serial.
    QVERIFY(CardService({fx.main(), fx.dialect()}).enrol(stored, QString()).saved());
    BranchRow branch;
    branch.RetailerNum = QStringLiteral("Centro");
    QVERIFY(BranchService({fx.main(), fx.dialect()}).save(branch, BranchService::Mode::Add).saved());
    // Row 1 and the programme type as every company input below writes them.
    CompanyEntry company;
    company.row.CompanyName = QStringLiteral("Abarrotes");
    company.percent = QStringLiteral("5");
    QVERIFY(CompanyService(DataAccess::of(fx.database()), kMexico).save(company).saved());
}

} // namespace

// Every text box of the card holder, company, user and branch forms, fed
// hostile texts on both engines: each is stored exactly as typed or refused
// with a clear Spanish message, and no other row changes either way.
class tst_badinput_masterdata : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase_data() { addEngineRows(); }
    void cleanupTestCase() { BadInputTally::print(); }

    void textBoxes_data()
    {
        QTest::addColumn<QString>("box");
        for (const QString& name : boxTable().keys())
            QTest::newRow(qPrintable(name)) << name;
    }

    void textBoxes()
    {
        QFETCH(QString, box);
        KAVURO_ENGINE_FIXTURE(fx);
        prepare(fx);
        const Box target = boxTable().value(box);
        QStringList faults;
        // Starts at 1 so the new cards' serials, from 50001 on, never meet card 40001 or one
        // another.
        int index = 1;
        // Taken before the loop, so the first input's baseline is the state prepare left.
        auto after = DatabaseSnapshot::take(fx.main());
        for (const BadText& input : badTexts()) {
            // Moved, not taken again: each input is judged against the snapshot after the one
            // before it, so a change is blamed only on the input that made it.
            const auto before = std::move(after);
            const SaveOutcome outcome = target.save(fx, input.text, index++);
            after = DatabaseSnapshot::take(fx.main());
            // A Failed outcome is a fault at once and counts as tried and lost; judgeInput is not
            // called for it.
            if (outcome.status == SaveOutcome::Status::Failed) {
                faults << input.name + QStringLiteral(": failed: ") + outcome.error->description();
                BadInputTally::tried();
                BadInputTally::lost();
                continue;
            }
            // An update of the company reports row 1; any other outcome carries the id of the row
            // it wrote, which is where the typed text is read from.
            const qint64 id =
                outcome.status == SaveOutcome::Status::Updated && target.table == u"Company" ? 1 : outcome.id;
            QVariant readBack = storedValue(fx.main(), target.table, target.column, id);
            // storedAs converts the text where the column holds something other than the text
            // itself, e.g. a cleaned card number.
            QVariant typed = target.storedAs ? target.storedAs(input.text) : input.text;
            // For a saved secret the hash is checked against the text, so judgeInput compares true
            // with true; a refused secret keeps the raw read-back.
            if (target.secret && outcome.saved()) {
                readBack = password::verify(readBack.toString(), input.text);
                typed = true;
            }
            const QString fault = judgeInput(input.name, before, after, outcome.saved(), outcome.message,
                                             target.table, readBack, typed);
            if (!fault.isEmpty())
                faults << fault;
        }
        QVERIFY2(faults.isEmpty(), qPrintable(faults.join(u'\n')));
    }

    // The company percentage and the user limits, typed under both locales.
    void amountBoxes_data()
    {
        QTest::addColumn<QString>("box");
        QTest::addColumn<QLocale>("locale");
        for (const char* box : {"company percent", "user max points", "user max value"}) {
            QTest::newRow(qPrintable(QString(box) + QStringLiteral(" es_MX"))) << QString(box) << kMexico;
            QTest::newRow(qPrintable(QString(box) + QStringLiteral(" es_ES"))) << QString(box) << kSpain;
        }
    }

    void amountBoxes()
    {
        QFETCH(QString, box);
        QFETCH(QLocale, locale);
        KAVURO_ENGINE_FIXTURE(fx);
        prepare(fx);
        QStringList faults;
        int index = 1;
        auto after = DatabaseSnapshot::take(fx.main());
        for (const BadText& input : badAmounts()) {
            // Same chaining as in textBoxes: each amount is judged against the state right after
            // the previous one.
            const auto before = std::move(after);
            SaveOutcome outcome;
            QString table = QStringLiteral("Operator");
            QString column;
            if (box == u"company percent") {
                CompanyEntry entry;
                entry.row.CompanyName = QStringLiteral("Abarrotes");
                entry.percent = input.text;
                outcome = CompanyService(DataAccess::of(fx.database()), locale).save(entry);
                // Set to row 1, the single company row, so the decimal column is read there.
                outcome.id = 1;
                table = QStringLiteral("Company");
                column = QStringLiteral("PointAddPer");
            } else {
                // Each user is added anew under the next index; the company branch never advances
                // it.
                UserEntry entry = user(index++);
                (box == u"user max points" ? entry.maxPoint : entry.maxValue) = input.text;
                column = box == u"user max points" ? QStringLiteral("MaxPoint") : QStringLiteral("MaxValue");
                outcome = UserService({fx.main(), fx.dialect()}, locale).save(entry, UserService::Mode::Add);
            }
            after = DatabaseSnapshot::take(fx.main());
            if (outcome.status == SaveOutcome::Status::Failed) {
                faults << input.name + QStringLiteral(": failed: ") + outcome.error->description();
                BadInputTally::tried();
                BadInputTally::lost();
                continue;
            }
            // Stored, the value is the one the text plainly reads as.
            const auto plain = plainHundredths(input.text);
            // The limits are whole hundredths in an integer column, the percentage a decimal one.
            const QVariant stored = storedValue(fx.main(), table, column, outcome.id);
            // Both sides become whole hundredths: a percentage stored as 12.50 and a limit stored
            // as 1250 both compare as 1250.
            const QVariant readBack =
                table == u"Company" ? Money::fromVariant(stored).hundredths() : stored.toLongLong();
            const QVariant typed =
                plain ? QVariant(qlonglong(*plain)) : QVariant(QStringLiteral("no amount"));
            const QString fault = judgeInput(input.name, before, after, outcome.saved(), outcome.message,
                                             table, readBack, typed);
            if (!fault.isEmpty())
                faults << fault;
        }
        QVERIFY2(faults.isEmpty(), qPrintable(faults.join(u'\n')));
    }
};

// No GUI application object: nothing in these tests draws, so QTEST_GUILESS_MAIN is enough.
QTEST_GUILESS_MAIN(tst_badinput_masterdata)
#include "tst_badinput_masterdata.moc"
