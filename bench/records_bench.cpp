// Listing one month (about 100,000 rows) out of 1,000,000 transactions
// through the records cursor, first rows and whole list, against the bare
// query on the same engine; then the export of those rows to a workbook.

#include "BenchSupport.h"
#include "LocalTime.h"
#include "RecordsExport.h"
#include "RecordsListModel.h"
#include "Sql.h"
#include "TransactionRepository.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>

using namespace kavuro;
using bench::BenchDatabase;
using bench::median;
using bench::row;

namespace {

constexpr int kTransactions = 1'000'000;
// Each figure printed below is the median of these rounds; with three rounds it is the middle
// value of the three.
constexpr int kRounds = 3;
// The point at which the "first rows" time is taken. The cursor's first fetch asks for exactly
// this many rows, and the bare query marks the time when it reads this many.
constexpr int kFirstRows = 200;
// The same period goes to the bare query's bound values, to the cursor and to the model, so all
// three read the same rows of the month.
const RecordPeriod kMonth{QDate(2025, 3, 1), QDate(2025, 3, 31)};

// Both times run from one timer start, so they include preparing and executing the query. If the
// period has fewer than kFirstRows rows, firstMs stays 0.
struct Timing
{
    double firstMs = 0;
    double allMs = 0;
    qsizetype rows = 0;
};

// The baseline. It runs the records query with the same bound values the cursor uses, forward
// only, and reads every column of every row, so value conversion is counted and not just stepping
// through rows.
Timing bareQuery(Database& database)
{
    QElapsedTimer timer;
    timer.start();
    QSqlQuery query(database.MainConnection());
    query.setForwardOnly(true);
    query.prepare(recordsQuery());
    const QVariantMap values = recordsQueryValues(database.dialect(), kMonth);
    // The map's keys are bound as named placeholders by prefixing a colon.
    for (auto it = values.cbegin(); it != values.cend(); ++it)
        query.bindValue(u':' + it.key(), it.value());
    query.exec();
    Timing t;
    while (query.next()) {
        for (int c = 0; c < recordColumns::kCount; ++c)
            query.value(c);
        // The row count goes up before the comparison, so the time is taken right after the
        // kFirstRows-th row has been read.
        if (++t.rows == kFirstRows)
            t.firstMs = timer.nsecsElapsed() / 1e6;
    }
    t.allMs = timer.nsecsElapsed() / 1e6;
    return t;
}

// When keep is given, the rows are moved into it after the timer has stopped, so the export in
// run() can use them without the move being timed. The profiler passes nullptr.
Timing cursorList(Database& database, RecordList* keep)
{
    QElapsedTimer timer;
    timer.start();
    RecordCursor cursor(database.MainConnection(), database.dialect(), kMonth);
    RecordList rows;
    cursor.fetchInto(rows, kFirstRows);
    Timing t;
    t.firstMs = timer.nsecsElapsed() / 1e6;
    // Each later fetch appends up to 2000 rows to the same list until the cursor reports its end.
    while (!cursor.atEnd())
        cursor.fetchInto(rows, 2000); // appended in place, as the list model keeps them
    t.allMs = timer.nsecsElapsed() / 1e6;
    t.rows = rows.size();
    if (keep)
        *keep = std::move(rows);
    return t;
}

// The records screen's model: the first chunk with the texts of a screenful
// of cells (what the view paints first), then the rest as the screen reads it.
Timing modelList(Database& database)
{
    // std::min keeps the cell loop inside the model when the month has fewer rows than a
    // screenful.
    constexpr int kScreenful = 30;
    QElapsedTimer timer;
    timer.start();
    RecordsListModel model;
    model.open(DataAccess::of(database), kMonth);
    for (int row = 0; row < std::min(kScreenful, model.rowCount()); ++row)
        for (int column = 0; column < model.columnCount(); ++column)
            model.index(row, column).data();
    Timing t;
    t.firstMs = timer.nsecsElapsed() / 1e6;
    // The loop reads chunks of the model's own size until it is no longer filling, so allMs covers
    // the whole month.
    while (model.filling())
        model.readMore(RecordsListModel::kChunk);
    t.allMs = timer.nsecsElapsed() / 1e6;
    t.rows = model.rowCount();
    return t;
}

// The transactions are filled once per engine. Each round then times the bare query, the cursor
// and the model, in that order. count and rows are overwritten each round, so the printed row
// count and the export use the last round.
void run(const char* engine, Database& database)
{
    std::printf("%s: filling %d transactions...\n", engine, kTransactions);
    std::fflush(stdout);
    bench::addTransactions(database, kTransactions);
    std::vector<double> bareFirst, bareAll, ourFirst, ourAll;
    std::vector<double> modelFirst, modelAll;
    RecordList rows;
    qsizetype count = 0;
    for (int round = 0; round < kRounds; ++round) {
        const Timing bare = bareQuery(database);
        const Timing ours = cursorList(database, &rows);
        bareFirst.push_back(bare.firstMs);
        bareAll.push_back(bare.allMs);
        ourFirst.push_back(ours.firstMs);
        ourAll.push_back(ours.allMs);
        count = ours.rows;
        const Timing model = modelList(database);
        modelFirst.push_back(model.firstMs);
        modelAll.push_back(model.allMs);
    }
    std::printf("%s: %lld rows of one month; medians of %d rounds\n", engine, qlonglong(count), kRounds);
    std::printf("  first %d rows: bare query %.1f ms, records cursor %.1f ms\n", kFirstRows,
                median(bareFirst), median(ourFirst));
    std::printf("  whole list:    bare query %.1f ms, records cursor %.1f ms (%.2fx)\n", median(bareAll),
                median(ourAll), median(ourAll) / median(bareAll));
    std::printf("  screen's model: first rows shown %.1f ms, whole list %.1f ms (%.2fx the bare query)\n",
                median(modelFirst), median(modelAll), median(modelAll) / median(bareAll));

    // Only the whole list on SQLite has a budget, at most 1.5 times the bare query. Every other
    // row is printed for information.
    const bool sqlite = database.engine() == Engine::Sqlite;
    row(QStringLiteral("Records, one month of 1M: first %1 rows vs bare query, %2 (ms)")
            .arg(kFirstRows)
            .arg(engine),
        median(ourFirst), median(bareFirst), "ms", "-");
    row(QStringLiteral("Records, one month of 1M: whole list vs bare query, %1 (ms)").arg(engine),
        median(ourAll), median(bareAll), "ms", sqlite ? "x<=1.50" : "-");

    // The workbook is written into a temporary folder that is removed when this function returns.
    // Only the write is timed.
    QTemporaryDir folder;
    QElapsedTimer timer;
    timer.start();
    const RecordsExport::Result result = RecordsExport::write(rows, folder.path(), QDate::currentDate());
    const double exportMs = timer.nsecsElapsed() / 1e6;
    // A failed export prints its message in place of "ok", and the row is still recorded.
    std::printf("  export of %lld rows: %.1f ms (%s)\n", qlonglong(rows.size()), exportMs,
                result.ok ? "ok" : qPrintable(result.message));
    row(QStringLiteral("Records export of the month's %1 rows, %2 (ms)").arg(rows.size()).arg(engine),
        exportMs, 0, "ms", "-");
}

// Only one side, for a profiler: callgrind --toggle-collect='*profiledList*'.
__attribute__((noinline)) qsizetype profiledList(Database& database, const QString& side)
{
    // Any side other than "bare" or "model" profiles the cursor.
    if (side == QLatin1String("bare"))
        return bareQuery(database).rows;
    if (side == QLatin1String("model"))
        return modelList(database).rows;
    return cursorList(database, nullptr).rows;
}

int profile(const QString& side)
{
    // Enough rows to reach the month, fewer to fill under a profiler.
    constexpr int kProfileTransactions = 400'000;
    // The profile always runs on SQLite, whatever engines are configured.
    BenchDatabase db(Engine::Sqlite);
    db.addTransactions(kProfileTransactions);
    cursorList(db.database(), nullptr); // pages cached
    std::printf("%lld rows\n", qlonglong(profiledList(db.database(), side)));
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    pinLocalTimeZone(); // as the program does at its start
    QCoreApplication app(argc, argv);
    // records_bench --profile <bare|cursor|model>: the month on SQLite once, after a warm-up.
    if (argc > 2 && QByteArray(argv[1]) == "--profile")
        return profile(QString::fromLatin1(argv[2]));
    // onEachEngine hands run() a database per engine; its third argument is not used here.
    bench::onEachEngine(
        [](const char* engine, Database& database, const QString&) { run(engine, database); });
    return 0;
}
