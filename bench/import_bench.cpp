// Card holders brought in from a file: 100,000 checked rows stored through
// the import's batches (cards, opening rows and the note of each imported
// card, 500 rows a transaction) against the bare multi-row INSERT of the same
// cards and opening rows through the raw sqlite3 API or libpq, in the same
// batches, on a fresh database each.

#include "BenchSupport.h"
#include "CardImportService.h"
#include "LocalTime.h"
#include "Seed.h"
#include "Sql.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <cstdio>
#include <libpq-fe.h>
#include <sqlite3.h>

using namespace kavuro;
using kavuro::bench::BenchDatabase;

namespace {

constexpr int kRows = 100000;
// Both sides commit the same number of rows per transaction.
constexpr int kBatch = CardImportService::kBatchSize;
// Rows per multi-row INSERT: each statement carries 100 × 10 card values or 100 × 12 opening
// values.
constexpr int kPerStatement = 100;

// Row 0 gets fileRow 2 and serial IMP0000000; row 42 gets IMP0000042. Balances are in hundredths:
// row 12345 has 123.45 available, and row 701 has (701 % 700) × 100 = 100 hundredths, 1.00 point.
QList<ImportRow> checkedRows()
{
    QList<ImportRow> rows;
    rows.reserve(kRows);
    for (int i = 0; i < kRows; ++i) {
        ImportRow row;
        row.fileRow = i + 2;
        row.card.CardSerial = QStringLiteral("IMP%1").arg(i, 7, 10, QChar(u'0'));
        row.card.FirstName = QStringLiteral("Nombre%1").arg(i);
        row.card.LastName = QStringLiteral("Apellido");
        row.card.Email = QStringLiteral("cliente%1@example.com").arg(i);
        row.card.AvailableAmount = Money::fromHundredths(i % 50000);
        row.card.LoyaltyPoint = Money::fromHundredths((i % 700) * 100);
        rows << row;
    }
    return rows;
}

// The service is built before the clock starts, so only the batches are timed. The last slice from
// mid is shorter when the rows do not divide evenly.
double kavuroSeconds(Database& database, const QList<ImportRow>& rows)
{
    const CardImportService service({database.MainConnection(), database.dialect()},
                                    test::cashierAs(QStringLiteral("Admin")));
    QElapsedTimer clock;
    clock.start();
    for (qsizetype first = 0; first < rows.size(); first += kBatch)
        service.importBatch(rows.mid(first, kBatch), QStringLiteral("bench.csv"));
    return double(clock.nsecsElapsed()) / 1e9;
}

// The statement of `rows` rows with `columns` "?" or "$n" places each.
std::string multiRow(const char* head, int rows, int columns, bool dollar)
{
    std::string sql = head;
    sql += " VALUES ";
    int n = 0;
    for (int r = 0; r < rows; ++r) {
        sql += r ? ",(" : "(";
        for (int c = 0; c < columns; ++c) {
            sql += c ? "," : "";
            sql += dollar ? "$" + std::to_string(++n) : "?";
        }
        sql += ")";
    }
    return sql;
}

const char* const kCardHead =
    "INSERT INTO Card (CardSerial, FirstName, LastName, Email, AvailableAmount, LoyaltyPoint, IssueDate, "
    "LastVisited, Active, ExpMode)";
// Twelve columns, matching openingValues and the 12 that rawSeconds passes.
const char* const kRowHead = "INSERT INTO TransTab (RetailerNum, CardSerial, CustomerNum, Point, SumAmount, Amount, "
                             "PosReceiptNum, AuthorizationNum, Cashier, CashierID, TransKind, Reason)";

// Per row: the card's ten values and the opening row's twelve, as text.
std::vector<std::string> cardValues(const ImportRow& row, const std::string& now)
{
    // IssueDate and LastVisited both take `now`; Active and ExpMode are "0".
    return {row.card.CardSerial.toStdString(), row.card.FirstName.toStdString(), row.card.LastName.toStdString(),
            row.card.Email.toStdString(), row.card.AvailableAmount.toSqlString().toStdString(),
            row.card.LoyaltyPoint.toSqlString().toStdString(), now, now, "0", "0"};
}

std::vector<std::string> openingValues(const ImportRow& row)
{
    // Point carries the loyalty points and Amount the available amount. SumAmount is 0, the
    // receipt and authorization numbers are empty, TransKind is "7", and Reason is the file name.
    return {"Centro", row.card.CardSerial.toStdString(), "CustomerNum",
            row.card.LoyaltyPoint.toSqlString().toStdString(), "0",
            row.card.AvailableAmount.toSqlString().toStdString(), "", "", "Administrador General", "1", "7",
            "bench.csv"};
}

// Runs `sql` for rows [first, first + count) with `values` of each row.
template <typename Values>
void rawSqliteRows(sqlite3* db, const char* head, int columns, const QList<ImportRow>& rows, qsizetype first,
                   int count, Values values)
{
    // The statement is prepared and finalized on every call, so its preparation is part of the
    // time.
    sqlite3_stmt* statement = nullptr;
    const std::string sql = multiRow(head, count, columns, false);
    sqlite3_prepare_v2(db, sql.c_str(), -1, &statement, nullptr);
    int place = 0;
    for (int r = 0; r < count; ++r)
        for (const std::string& value : values(rows.at(first + r)))
            sqlite3_bind_text(statement, ++place, value.c_str(), int(value.size()), SQLITE_TRANSIENT);
    // A failing insert is only reported; the run goes on.
    if (sqlite3_step(statement) != SQLITE_DONE)
        std::fprintf(stderr, "sqlite: %s\n", sqlite3_errmsg(db));
    sqlite3_finalize(statement);
}

template <typename Values>
void rawPgRows(pg_conn* conn, const char* head, int columns, const QList<ImportRow>& rows, qsizetype first,
               int count, Values values)
{
    const std::string sql = multiRow(head, count, columns, true);
    std::vector<std::string> texts;
    for (int r = 0; r < count; ++r)
        for (std::string& value : values(rows.at(first + r)))
            texts.push_back(std::move(value));
    // Pointers are taken only after every string is in place, since a push_back into texts can
    // move strings and change their c_str().
    std::vector<const char*> pointers;
    for (const std::string& text : texts)
        pointers.push_back(text.c_str());
    // Empty strings go as empty text, not NULL, since no pointer is null.
    bench::check(conn, PQexecParams(conn, sql.c_str(), int(pointers.size()), nullptr, pointers.data(), nullptr,
                                    nullptr, 0));
}

double rawSeconds(Engine engine, const QString& where, const QList<ImportRow>& rows)
{
    // One fixed timestamp for every card, built outside the clock.
    const std::string now = "2026-12-14 10:00:00";
    const auto card = [&](const ImportRow& row) { return cardValues(row, now); };
    QElapsedTimer clock;
    if (engine == Engine::Sqlite) {
        sqlite3* db = bench::openRawSqlite(where);
        clock.start();
        for (qsizetype first = 0; first < rows.size(); first += kBatch) {
            sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
            // Each transaction covers kBatch rows in statements of up to kPerStatement rows. A
            // chunk's cards go in before its opening rows.
            for (qsizetype at = first; at < std::min<qsizetype>(first + kBatch, rows.size()); at += kPerStatement) {
                // The last chunk takes what remains: with 250 rows left, the chunks are 100, 100
                // and 50.
                const int count = int(std::min<qsizetype>(kPerStatement, rows.size() - at));
                rawSqliteRows(db, kCardHead, 10, rows, at, count, card);
                rawSqliteRows(db, kRowHead, 12, rows, at, count, openingValues);
            }
            sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
        }
        const double seconds = double(clock.nsecsElapsed()) / 1e9;
        sqlite3_close(db);
        return seconds;
    }
    // Connecting happens before the clock starts, and closing after it stops.
    pg_conn* conn = bench::connectRawPostgres(where);
    clock.start();
    for (qsizetype first = 0; first < rows.size(); first += kBatch) {
        bench::check(conn, PQexec(conn, "BEGIN"));
        for (qsizetype at = first; at < std::min<qsizetype>(first + kBatch, rows.size()); at += kPerStatement) {
            const int count = int(std::min<qsizetype>(kPerStatement, rows.size() - at));
            rawPgRows(conn, kCardHead, 10, rows, at, count, card);
            rawPgRows(conn, kRowHead, 12, rows, at, count, openingValues);
        }
        bench::check(conn, PQexec(conn, "COMMIT"));
    }
    const double seconds = double(clock.nsecsElapsed()) / 1e9;
    PQfinish(conn);
    return seconds;
}

// Each side gets its own fresh database, so the raw insert never meets the cards imported first.
// Rates are kRows divided by seconds: 100,000 rows in 4 s is 25,000 rows/s.
void run(Engine engine, const QList<ImportRow>& rows)
{
    const char* label = bench::engineLabel(engine);
    BenchDatabase kavuro(engine, 0);
    const double kavuroTime = kavuroSeconds(kavuro.database(), rows);
    BenchDatabase raw(engine, 0);
    const double rawTime = rawSeconds(engine, raw.where(), rows);
    std::printf("%s: import %.2f s, bare INSERT %.2f s\n", label, kavuroTime, rawTime);
    bench::row(QStringLiteral("Card import, 100,000 rows vs bare multi-row INSERT, %1 (rows/s)").arg(label),
               kRows / kavuroTime, kRows / rawTime, "rows/s", "-");
}

} // namespace

int main(int argc, char* argv[])
{
    pinLocalTimeZone(); // as the program does at its start
    QCoreApplication app(argc, argv);
    // The rows are built once, outside every clock, and both engines get the same list.
    const QList<ImportRow> rows = checkedRows();
    run(Engine::Sqlite, rows);
    // Postgres runs only when it is configured.
    if (bench::postgresConfigured())
        run(Engine::Postgres, rows);
    return 0;
}
