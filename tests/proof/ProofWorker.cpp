/*
 * Runs as a separate proof worker process: it opens the test database, builds the lookup, till and
 * office services, prints ready, then runs randomly chosen operations. Each operation is logged to
 * the intent log before and after it runs. The role picks the weighted table of kinds and decides
 * whether the loop runs a fixed count or until the stop file appears. Each operation's id is
 * passed to the services as its receipt or reason, which lets ProofLedger tie rows to log entries.
 * Context carries the connection, the seeded generator and the services to every run function.
 */
#include "ProofWorker.h"

#include "BackupService.h"
#include "CardLookup.h"
#include "CardRepository.h"
#include "CardService.h"
#include "Errors.h"
#include "OperationsService.h"
#include "ProofLedger.h"
#include "SecretStore.h"
#include "Sql.h"
#include "TestDatabases.h"
#include "TillService.h"
#include "TillTestData.h"

#include <QDir>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QSqlQuery>
#include <QThread>
#include <cstdio>

namespace kavuro::test {

namespace {

struct Weighted
{
    const char* kind;
    int weight;
};

// What each role runs, and how often.
const Weighted kTill[] = {{"award", 30}, {"redeem", 20}, {"load", 30}, {"pay", 20}};
const Weighted kMixed[] = {{"award", 24}, {"redeem", 14}, {"load", 20},   {"pay", 14},
                           {"void", 12},  {"adjust", 8},  {"replace", 3}, {"edit", 5}};
const Weighted kOffice[] = {{"void", 40}, {"adjust", 12}, {"edit", 30}, {"delete", 15}, {"replace", 3}};

template <size_t N> QString pick(QRandomGenerator& random, const Weighted (&table)[N])
{
    int total = 0;
    for (const Weighted& w : table)
        total += w.weight;
    // Walks the table subtracting weights. Example with the till table (total 100): at 45 passes
    // award's 30, leaving 15, which is below redeem's 20, so redeem is picked.
    int at = int(random.bounded(total));
    for (const Weighted& w : table) {
        if (at < w.weight)
            return QLatin1String(w.kind);
        at -= w.weight;
    }
    return QLatin1String(table[0].kind);
}

QString randomAmount(QRandomGenerator& random, qint64 maxHundredths)
{
    // From 0.01 up to and including maxHundredths; a maximum below 1 is raised to 1, so an empty
    // balance still gives 0.01. The amount is formatted as text because the services take it that
    // way.
    return Money::fromHundredths(1 + qint64(random.bounded(quint64(std::max<qint64>(maxHundredths, 1)))))
        .format(kMexico);
}

struct Context
{
    QSqlDatabase db;
    const SqlDialect* dialect = nullptr;
    Database* database = nullptr;
    // Seeded from the worker's seed argument, so the same seed repeats the same sequence of random
    // draws.
    QRandomGenerator random;
    IntentLog* log = nullptr;
    const TillService* till = nullptr;
    const OperationsService* office = nullptr;
    const CardLookup* lookup = nullptr;
    QString folder;
};

// A card a cashier could present now: any card not marked lost.
QString randomCard(Context& c, const QString& prefix = {})
{
    QStringList serials;
    QSqlQuery query = runSql(c.db, QStringLiteral("SELECT CardSerial FROM Card WHERE Active = 0"));
    while (query.next()) {
        const QString serial = query.value(0).toString();
        if (prefix.isEmpty() || serial.startsWith(prefix))
            serials << serial;
    }
    // Empty when no card qualifies; the callers still log a begin line and let the lookup or
    // service turn the empty serial away.
    return serials.isEmpty() ? QString() : serials.at(int(c.random.bounded(int(serials.size()))));
}

// One till operation as the till screen runs it: the card as looked up, then the service.
TillResult tillOperation(Context& c, const QString& kind, const CardInfo& card, const QString& receipt)
{
    const TillService& s = *c.till;
    if (kind == QLatin1String("award")) {
        const QString purchase = randomAmount(c.random, 50000);
        // The points are those purchaseChanged computes for this purchase, as the screen fills
        // them in before the award.
        return s.award({card, purchase, s.purchaseChanged(purchase).points, {}, receipt});
    }
    if (kind == QLatin1String("redeem")) {
        // Up to one and a half times the balance shown, so some are refused.
        return s.redeem({card,
                         QStringLiteral("0"),
                         randomAmount(c.random, card.LoyaltyPoint.hundredths() * 3 / 2),
                         {},
                         receipt});
    }
    if (kind == QLatin1String("load"))
        return s.load({card, randomAmount(c.random, 20000), receipt});
    // Any other kind is a payment, up to one and a half times the wallet so some are refused.
    return s.pay({card, randomAmount(c.random, card.AvailableAmount.hundredths() * 3 / 2), receipt});
}

void runTill(Context& c, const QString& id, const QString& kind)
{
    const QString serial = randomCard(c);
    // The begin line precedes the lookup, so a kill anywhere after it leaves the operation counted
    // as cut.
    c.log->begin(id, kind, serial);
    const LookupResult found = c.lookup->findCard(serial, {});
    if (!found.shown()) {
        // The card went (deleted or replaced) between the list and the lookup.
        c.log->end(id, u'R', 0, found.message.text);
        return;
    }
    const TillResult result = tillOperation(c, kind, *found.card, id);
    if (result.isStored())
        c.log->end(id, u'S', result.stored.TransID);
    else
        c.log->end(id, u'R', 0, result.message.text);
}

qint64 randomVoidable(Context& c)
{
    // Picks a random TransID from 1 to the highest, then the first row at or after it of the two
    // kinds listed. The result is 0 when the table is empty or no such row follows, and that
    // target is still logged and passed to the void service.
    const qint64 last = scalar(c.db, QStringLiteral("SELECT MAX(TransID) FROM TransTab")).toLongLong();
    if (last <= 0)
        return 0;
    return scalar(c.db,
                  QStringLiteral(
                      "SELECT MIN(TransID) FROM TransTab WHERE TransID >= :from AND TransKind IN (0, 2)"),
                  {{QStringLiteral("from"), 1 + qint64(c.random.bounded(quint64(last)))}})
        .toLongLong();
}

void endOffice(Context& c, const QString& id, const OperationOutcome& outcome)
{
    // Anything not stored logs R, with whatever TransID and message the outcome holds.
    c.log->end(id, outcome.stored ? u'S' : u'R', outcome.TransID, outcome.message);
}

void runVoid(Context& c, const QString& id)
{
    const qint64 target = randomVoidable(c);
    c.log->begin(id, QStringLiteral("void"), QString::number(target));
    endOffice(c, id, c.office->voidOperation(target, id));
}

void runAdjust(Context& c, const QString& id)
{
    const QString serial = randomCard(c);
    c.log->begin(id, QStringLiteral("adjust"), serial);
    // Wallet moves by -15.00 to 24.99 and points by -10.00 to 19.99, so adjustments take balances
    // down as well as up.
    const qint64 wallet = qint64(c.random.bounded(4000)) - 1500;
    const qint64 points = qint64(c.random.bounded(3000)) - 1000;
    endOffice(c, id,
              c.office->adjust(serial, Money::fromHundredths(wallet), Money::fromHundredths(points), id));
}

void runReplace(Context& c, const QString& id)
{
    // Only seeded C cards are replaced; the new serial is R plus the id, so replacement cards are
    // never picked here, and X cards stay for deletes.
    const QString serial = randomCard(c, QStringLiteral("C"));
    c.log->begin(id, QStringLiteral("replace"), serial);
    endOffice(c, id, c.office->replaceCard(serial, QStringLiteral("R") + id, id));
}

std::optional<qint64> cardId(Context& c, const QString& serial)
{
    const QVariant id = scalar(c.db, QStringLiteral("SELECT ID FROM Card WHERE CardSerial = :s"),
                               {{QStringLiteral("s"), serial}});
    // No row gives an invalid QVariant and a NULL ID a null one; both become nullopt.
    return id.isValid() && !id.isNull() ? std::optional<qint64>(id.toLongLong()) : std::nullopt;
}

// The enrolment screen's save in edit mode: the card as read, its holder's data changed.
void runEdit(Context& c, const QString& id)
{
    const QString serial = randomCard(c);
    c.log->begin(id, QStringLiteral("edit"), serial);
    const CardRepository cards(c.db, *c.dialect);
    const auto key = cardId(c, serial);
    auto card = key ? cards.findById(*key) : std::nullopt;
    if (!card) {
        c.log->end(id, u'R', 0, QStringLiteral("gone"));
        return;
    }
    card->FirstName = QStringLiteral("Editado ") + id;
    card->Phone1 = QString::number(c.random.bounded(1000000));
    const SaveOutcome outcome = CardService({c.db, *c.dialect}).change(*card, {});
    // A save that does not go through logs F, with the error's description when there is one.
    c.log->end(id, outcome.saved() ? u'S' : u'F', 0,
               outcome.error ? outcome.error->description() : outcome.message);
}

// The card list's delete, of a card only the tills' random picks use: its
// balances as read are written off, and a till that moved them since makes
// the delete refused.
void runDelete(Context& c, const QString& id)
{
    const QString serial = randomCard(c, QStringLiteral("X"));
    c.log->begin(id, QStringLiteral("delete"), serial);
    // When no X card is left the serial is empty, the lookup is skipped and gone is logged.
    const auto key = serial.isEmpty() ? std::nullopt : cardId(c, serial);
    const auto card = key ? CardRepository(c.db, *c.dialect).findById(*key) : std::nullopt;
    if (!card) {
        c.log->end(id, u'R', 0, QStringLiteral("gone"));
        return;
    }
    endOffice(c, id, c.office->deleteCard(*key, card->AvailableAmount, card->LoyaltyPoint, id));
}

void runBackup(Context& c, const QString& id, int number)
{
    // Named by loop index and engine, so each backup of a run gets its own file in the log's
    // folder.
    const QString path = QDir(c.folder).filePath(
        QStringLiteral("backup-%1.%2")
            .arg(number)
            .arg(c.dialect->engine() == Engine::Sqlite ? QStringLiteral("mdb") : QStringLiteral("dump")));
    c.log->begin(id, QStringLiteral("backup"), path);
    BackupService backup(*c.database);
    const BackupService::Result result = backup.backup(path);
    c.log->end(id, result.ok ? u'S' : u'F', 0, result.message);
}

void runOne(Context& c, const QString& id, const QString& kind)
{
    // Kinds not listed here (award, redeem, load, pay) take the till path.
    if (kind == QLatin1String("void"))
        runVoid(c, id);
    else if (kind == QLatin1String("adjust"))
        runAdjust(c, id);
    else if (kind == QLatin1String("replace"))
        runReplace(c, id);
    else if (kind == QLatin1String("edit"))
        runEdit(c, id);
    else if (kind == QLatin1String("delete"))
        runDelete(c, id);
    else
        runTill(c, id, kind);
}

// Moves the whole log into the database file and empties it, as a busy
// moment's checkpoint would; a checkpoint that finds readers just reports so.
void checkpoint(const QSqlDatabase& db)
{
    try {
        // The AppError is dropped, so a busy checkpoint never ends the worker's loop.
        runSql(db, QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE)"));
    } catch (const AppError&) {
    }
}

bool openDatabase(Database& database, const QString& engine, const QString& where)
{
    if (engine == QLatin1String("sqlite"))
        return database.openMainFile(where);
    const auto server = PgServer::fromEnvironment();
    // Without a test server in the environment this is false and the worker exits with 4.
    return server && database.openMainServer(server->hostAndPort(), where, server->user, server->password);
}

} // namespace

const QString& proofWorkerFlag()
{
    static const QString flag = QStringLiteral("--proof-worker");
    return flag;
}

QString stopFileFor(const QString& logPath)
{
    // The stop file sits beside the log; office and backup workers loop until it exists, so the
    // parent must create it to end them.
    return QFileInfo(logPath).dir().filePath(QStringLiteral("stop"));
}

int runProofWorker(const QStringList& arguments)
{
    // Exit codes: 2 for a wrong argument count, 3 when the log will not open, 4 when the database
    // will not open, 0 after the loop.
    if (arguments.size() != 8)
        return 2;
    const QString engine = arguments[0];
    const QString role = arguments[2];
    const int worker = arguments[3].toInt();
    const int life = arguments[4].toInt();
    const int operations = arguments[5].toInt();
    IntentLog log(arguments[7]);
    if (!log.isOpen())
        return 3;

    TempProgramFolder folder;
    ScriptedDialogs dialogs;
    SessionSecretStore secrets;
    Database database(folder.folder(), secrets);
    if (!openDatabase(database, engine, arguments[1]))
        return 4;
    Context c{database.MainConnection(),
              &database.dialect(),
              &database,
              QRandomGenerator(arguments[6].toUInt()),
              &log,
              nullptr,
              nullptr,
              nullptr,
              QFileInfo(arguments[7]).absolutePath()};
    const bool sqlite = database.engine() == Engine::Sqlite;
    if (sqlite && role == QLatin1String("mixed"))
        runSql(c.db, QStringLiteral("PRAGMA wal_autocheckpoint=4")); // a checkpoint after nearly every commit

    CurrentUserInfo user = cashier();
    user.FirstName = QStringLiteral("Caja%1").arg(worker);
    user.Role = QStringLiteral("Admin");
    const CompanyRules rules = CompanyRules::read(c.db);
    const CardLookup lookup(c.db, rules, TillKind::Points);
    const TillService till({c.db, database.dialect()}, rules, user, kMexico);
    const OperationsService office({c.db, database.dialect()}, user);
    c.lookup = &lookup;
    c.till = &till;
    c.office = &office;
    // Printed only once the database and services are up, which is what waitUntilReady waits for.
    std::fprintf(stdout, "ready\n");
    std::fflush(stdout);

    const QString stop = stopFileFor(arguments[7]);
    const bool untilStopped = role == QLatin1String("office") || role == QLatin1String("backup");
    for (int i = 0; untilStopped ? !QFileInfo::exists(stop) : i < operations; ++i) {
        // Ids join worker, life and operation number, e.g. w2l1n7, so different lives of one
        // worker never reuse an id when their logs are read together.
        const QString id = QStringLiteral("w%1l%2n%3").arg(worker).arg(life).arg(i);
        try {
            if (role == QLatin1String("backup")) {
                runBackup(c, id, i);
                QThread::msleep(100);
            } else if (role == QLatin1String("office")) {
                runOne(c, id, pick(c.random, kOffice));
                QThread::msleep(2); // an office PC, not another till
            } else if (role == QLatin1String("mixed")) {
                runOne(c, id, pick(c.random, kMixed));
                // In a SQLite mixed run every fifth operation is followed by a forced checkpoint.
                if (sqlite && i % 5 == 4)
                    checkpoint(c.db);
            } else {
                runOne(c, id, pick(c.random, kTill));
            }
        } catch (const AppError& e) {
            // What the screen would report; the ledger shows whether anything was kept.
            log.end(id, u'F', 0, e.description());
        }
    }
    return 0;
}

} // namespace kavuro::test
