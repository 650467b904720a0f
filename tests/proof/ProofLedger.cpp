/*
 * Checks what proof workers left behind against what the database kept. IntentLog appends begin,
 * end and note lines per operation, and readIntentLogs folds every log file back into one
 * LoggedOperation per id. checkLedger ties TransTab rows to those operations by the id each row
 * carries, counts stored, cut and refused operations, then hands all rows to checkCards.
 * checkCards rebuilds each card's balances from its start plus its rows and compares them with the
 * Card table. Every mismatch adds to the report's lost count, and the first few are kept as text.
 */
#include "ProofLedger.h"

#include "Sql.h"
#include "TillTestData.h"
#include "TransKind.h"

#include <QFile>
#include <QSqlQuery>
#include <QTextStream>
#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

namespace kavuro::test {

namespace {

// How many fault texts a report keeps; past that only the lost count grows, so the failure message
// stays bounded however many faults a run has.
constexpr int kFaultsKept = 20;

void fault(LedgerReport& report, const QString& text)
{
    // Every fault is counted, even when its text is dropped for the cap.
    ++report.lost;
    if (report.faults.size() < kFaultsKept)
        report.faults << text;
}

// What a row adds to its card's purchases: a sale or a load adds its amount,
// a void takes back what the voided row added, the rest add nothing.
qint64 purchasesOf(int kind, qint64 sumAmount)
{
    // Example: a sale with SumAmount 1500 adds 1500, and its void, stored with -1500, adds -1500.
    // A void with a positive sum adds 0, as does any other kind with a negative sum.
    return kind == int(TransKind::Void) ? std::min<qint64>(sumAmount, 0) : std::max<qint64>(sumAmount, 0);
}

struct Row
{
    qint64 transId = 0;
    QString serial;
    int kind = 0;
    qint64 point = 0;
    qint64 sum = 0;
    qint64 amount = 0;
    QString tag; // the operation id it carries
};

QList<Row> readRows(const QSqlDatabase& db)
{
    QList<Row> rows;
    QSqlQuery query =
        runSql(db, QStringLiteral("SELECT TransID, CardSerial, TransKind, Point, SumAmount, Amount, "
                                  "PosReceiptNum, Reason FROM TransTab"));
    while (query.next()) {
        Row row;
        row.transId = query.value(0).toLongLong();
        row.serial = query.value(1).toString();
        row.kind = query.value(2).toInt();
        row.point = Money::fromVariant(query.value(3)).hundredths();
        row.sum = Money::fromVariant(query.value(4)).hundredths();
        // A NULL Amount is taken as 0 rather than passed to Money, so such a row adds nothing to
        // the wallet.
        row.amount = query.value(5).isNull() ? 0 : Money::fromVariant(query.value(5)).hundredths();
        // Operation rows carry the logged id in PosReceiptNum and every other kind in Reason;
        // checkLedger matches this tag against the intent logs.
        row.tag =
            row.kind == int(TransKind::Operation) ? query.value(6).toString() : query.value(7).toString();
        rows << row;
    }
    return rows;
}

void checkCards(const QSqlDatabase& db, const QList<Row>& rows, const QHash<QString, Balances>& starts,
                const QSet<QString>& deleted, LedgerReport& report)
{
    // Starts from the seeded balances and adds each row. operator[] creates a zero entry for a
    // serial with no start, so cards made during the run start at 0. Example: a card seeded at
    // 2000 points with rows of +150 and -50 points is expected at 2100.
    QHash<QString, Balances> expected = starts;
    for (const Row& row : rows) {
        Balances& b = expected[row.serial];
        b.points += row.point;
        b.wallet += row.amount;
        b.purchases += purchasesOf(row.kind, row.sum);
    }
    QSet<QString> present;
    QSqlQuery cards =
        runSql(db, QStringLiteral("SELECT CardSerial, LoyaltyPoint, AvailableAmount, SumAmount FROM Card"));
    while (cards.next()) {
        const QString serial = cards.value(0).toString();
        present.insert(serial);
        const Balances actual{Money::fromVariant(cards.value(1)).hundredths(),
                              Money::fromVariant(cards.value(2)).hundredths(),
                              Money::fromVariant(cards.value(3)).hundredths()};
        const Balances want = expected.value(serial);
        ++report.cardsChecked;
        if (!(actual == want))
            fault(report, QStringLiteral("card %1: points/wallet/purchases %2/%3/%4, its rows say %5/%6/%7")
                              .arg(serial)
                              .arg(actual.points)
                              .arg(actual.wallet)
                              .arg(actual.purchases)
                              .arg(want.points)
                              .arg(want.wallet)
                              .arg(want.purchases));
        // Checked apart from the match, so a negative balance is reported even when the rows agree
        // with it.
        if (actual.points < 0 || actual.wallet < 0)
            fault(report, QStringLiteral("card %1 below zero").arg(serial));
    }
    // Serials with rows or a start but no Card row left: only cards in deleted may vanish, and
    // then only with points and wallet netting to 0. Purchases are not checked for them.
    for (auto it = expected.cbegin(); it != expected.cend(); ++it) {
        if (present.contains(it.key()))
            continue;
        if (!deleted.contains(it.key()))
            fault(report, QStringLiteral("card %1 has rows or a start but is gone").arg(it.key()));
        else if (it->points != 0 || it->wallet != 0)
            // A deleted card's balances are written off by its last row.
            fault(report, QStringLiteral("deleted card %1: its rows leave points/wallet %2/%3")
                              .arg(it.key())
                              .arg(it->points)
                              .arg(it->wallet));
    }
}

} // namespace

int proofScale()
{
    // qEnvironmentVariableIntValue gives 0 when the variable is unset or not a number, so those
    // cases, like zero or negative values, run at scale 1.
    return std::max(1, qEnvironmentVariableIntValue("KAVURO_PROOF_SCALE"));
}

void printProofFigure(const QString& figure, qint64 count, qint64 lost)
{
    // stdout, unbuffered by line: ctest keeps it with the test's output.
    std::fprintf(stdout, "PROOF\t%s\t%lld\t%lld\n", qPrintable(figure), static_cast<long long>(count),
                 static_cast<long long>(lost));
    std::fflush(stdout);
}

QString engineLabel(Engine engine)
{
    return engine == Engine::Sqlite ? QStringLiteral("SQLite") : QStringLiteral("PostgreSQL");
}

QString engineWord(Engine engine)
{
    return engine == Engine::Sqlite ? QStringLiteral("sqlite") : QStringLiteral("postgresql");
}

QHash<QString, Balances> seedCards(const QSqlDatabase& db, const SqlDialect& dialect, int cards,
                                   const QString& prefix)
{
    QHash<QString, Balances> starts;
    for (int card = 0; card < cards; ++card) {
        // The prefix plus at least two digits: card 3 becomes C03, card 120 becomes C120.
        const QString serial = prefix + QStringLiteral("%1").arg(card, 2, 10, QLatin1Char('0'));
        const Balances b{2000 + card * 100, 5000 + card * 250, 10000 + card};
        addCard(db, dialect,
                {.serial = serial,
                 .points = Money::fromHundredths(b.points),
                 .wallet = Money::fromHundredths(b.wallet),
                 .purchases = Money::fromHundredths(b.purchases)});
        starts.insert(serial, b);
    }
    return starts;
}

int LoggedOperation::rowsWhenStored() const
{
    // A replacement leaves the row that takes the balances off the old card
    // and the one that puts them on the new card.
    if (kind == QLatin1String("replace"))
        return 2;
    // Edits and backups write no row; a deletion writes its write-off only
    // when the card held a balance, so its rows are not counted.
    const bool rowless =
        kind == QLatin1String("edit") || kind == QLatin1String("delete") || kind == QLatin1String("backup");
    return rowless ? 0 : 1;
}

IntentLog::IntentLog(const QString& path)
{
    // O_APPEND puts each write at the current end even when several processes share the file, and
    // O_CLOEXEC keeps the descriptor out of child processes. On failure m_fd stays negative,
    // isOpen says so and every write is skipped.
    m_fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
}

IntentLog::~IntentLog()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

void IntentLog::begin(const QString& id, const QString& kind, const QString& serial)
{
    write(QStringList{QStringLiteral("B"), id, kind, serial}.join(u'\t'));
}

void IntentLog::end(const QString& id, QChar status, qint64 transId, const QString& message)
{
    QString text = message;
    // A tab or newline would add fields or lines, and readIntentLogs only takes end lines of
    // exactly five fields.
    text.replace(u'\t', u' ').replace(u'\n', u' ');
    write(QStringList{QStringLiteral("E"), id, QString(status), QString::number(transId), text}.join(u'\t'));
}

void IntentLog::note(const QString& line)
{
    write(QStringLiteral("N\t") + line);
}

void IntentLog::write(const QString& line)
{
    // The newline is appended before encoding, so the whole line goes out in a single ::write
    // call.
    const QByteArray bytes = (line + u'\n').toUtf8();
    // A failed write returns -1, which also differs from the size, so it prints the same warning;
    // nothing is retried.
    if (m_fd >= 0 && ::write(m_fd, bytes.constData(), size_t(bytes.size())) != bytes.size())
        std::fprintf(stderr, "intent log: short write\n");
}

QHash<QString, LoggedOperation> readIntentLogs(const QStringList& paths)
{
    QHash<QString, LoggedOperation> operations;
    for (const QString& path : paths) {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            continue;
        // Empty lines are dropped; notes and lines with another field count match neither branch
        // below.
        const QStringList lines = QString::fromUtf8(file.readAll()).split(u'\n', Qt::SkipEmptyParts);
        for (const QString& line : lines) {
            const QStringList f = line.split(u'\t');
            if (f.value(0) == QLatin1String("B") && f.size() == 4) {
                // A repeated begin for an id overwrites kind and serial but keeps any end already
                // read.
                LoggedOperation& op = operations[f[1]];
                op.id = f[1];
                op.kind = f[2];
                op.serial = f[3];
            } else if (f.value(0) == QLatin1String("E") && f.size() == 5 && operations.contains(f[1])) {
                LoggedOperation& op = operations[f[1]];
                op.ended = true;
                op.status = f[2].isEmpty() ? QChar() : f[2].at(0);
                op.transId = f[3].toLongLong();
                op.message = f[4];
            }
        }
    }
    return operations;
}

LedgerReport checkLedger(const QSqlDatabase& db, const QHash<QString, LoggedOperation>& operations,
                         const QHash<QString, Balances>& starts, const QSet<QString>& deleted)
{
    LedgerReport report;
    const QList<Row> rows = readRows(db);
    report.rows = rows.size();
    // rowsOf counts rows per tag, and tagOf maps each TransID to its tag, so a stored operation's
    // reported TransID can be checked to be its own row.
    QHash<QString, int> rowsOf;
    QHash<qint64, QString> tagOf;
    for (const Row& row : rows) {
        if (!operations.contains(row.tag))
            fault(report,
                  QStringLiteral("row %1 (%2) belongs to no logged operation").arg(row.transId).arg(row.tag));
        ++rowsOf[row.tag];
        tagOf.insert(row.transId, row.tag);
    }
    for (const LoggedOperation& op : operations) {
        const int found = rowsOf.value(op.id);
        const int whole = op.rowsWhenStored();
        // Edits, deletes and backups count toward none of stored, cut or refused.
        if (whole == 0)
            continue;
        if (!op.ended) {
            ++report.cut;
            // A killed operation may leave all its rows or none. Example: a replacement cut after
            // its first row gives found 1 and whole 2, which is a fault.
            if (found == whole)
                ++report.cutStored;
            else if (found != 0)
                fault(report, QStringLiteral("%1 %2 cut by the kill left %3 of its %4 rows")
                                  .arg(op.kind, op.id)
                                  .arg(found)
                                  .arg(whole));
        } else if (op.status == u'S') {
            ++report.stored;
            if (found != whole)
                fault(report, QStringLiteral("%1 %2 stored, but %3 rows of %4 are in the database")
                                  .arg(op.kind, op.id)
                                  .arg(found)
                                  .arg(whole));
            // For a replacement either of its two rows passes; a TransID absent from TransTab maps
            // to an empty tag and fails.
            if (tagOf.value(op.transId) != op.id)
                fault(report, QStringLiteral("%1 %2 got receipt %3, which is another operation's row")
                                  .arg(op.kind, op.id)
                                  .arg(op.transId));
        } else {
            // Every ended operation whose status is not S lands here: R, F or an empty status.
            ++report.refused;
            if (found != 0)
                fault(report, QStringLiteral("%1 %2 refused or failed (%3), but %4 rows are in the database")
                                  .arg(op.kind, op.id, op.message)
                                  .arg(found));
        }
    }
    checkCards(db, rows, starts, deleted, report);
    return report;
}

LedgerReport checkBalances(const QSqlDatabase& db, const QHash<QString, Balances>& starts)
{
    LedgerReport report;
    const QList<Row> rows = readRows(db);
    report.rows = rows.size();
    // A backup holds the cards that existed when it was taken.
    QSet<QString> mayBeGone;
    // A vanished card is not a fault by itself here, but checkCards still requires its points and
    // wallet to net to 0.
    for (const Row& row : rows)
        mayBeGone.insert(row.serial);
    for (auto it = starts.cbegin(); it != starts.cend(); ++it)
        mayBeGone.insert(it.key());
    checkCards(db, rows, starts, mayBeGone, report);
    return report;
}

QString sqliteIntegrity(const QSqlDatabase& db)
{
    QStringList found;
    // integrity_check yields one row per problem, or a single row when sound; joining keeps every
    // problem in the message.
    QSqlQuery query = runSql(db, QStringLiteral("PRAGMA integrity_check"));
    while (query.next())
        found << query.value(0).toString();
    return found.join(u'\n');
}

} // namespace kavuro::test
