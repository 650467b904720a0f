// Opening the valid card holder list of 100,000 cards through the screen's
// model (the first page with a screenful of cell texts, as the view paints
// it), then scrolling it to the end, against the bare statement reading the
// whole list on the same connection, on each engine; and the heap the open
// list holds against the heap of the whole list held in memory. The list
// reads each page's points that lapse next beside it, as the screen does:
// every card holds a dated lot and every third a second one.
#include "BenchSupport.h"
#include "CardRepository.h"
#include "Database.h"
#include "LocalTime.h"
#include "Sql.h"
#include "frmClientesLista.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <cstdio>
#include <malloc.h>

using namespace kavuro;
using namespace kavuro::bench;

namespace {

constexpr int kTotalCards = 100000;
constexpr int kRounds = 7;
constexpr int kScreenful = 30;
const QDate kToday(2026, 6, 15);

void addCards(Database& db)
{
    const int first = kCards;
    const QString sql =
        db.engine() == Engine::Postgres
            ? QStringLiteral("INSERT INTO Card (CardSerial, FirstName, LastName, Email, IssueDate) SELECT "
                             "'B' || n, 'Nombre ' || n, 'Apellido', 'c' || n || '@example.org', "
                             "LOCALTIMESTAMP(0) FROM generate_series(%1, %2) AS n")
            : QStringLiteral("WITH RECURSIVE s(n) AS (SELECT %1 UNION ALL SELECT n + 1 FROM s WHERE n < %2) "
                             "INSERT INTO Card (CardSerial, FirstName, LastName, Email, IssueDate) SELECT "
                             "'B' || n, 'Nombre ' || n, 'Apellido', 'c' || n || '@example.org', "
                             "'2026-01-01 00:00:00' FROM s");
    runSql(db.MainConnection(), sql.arg(first).arg(kTotalCards - 1));
    const QString lots =
        db.engine() == Engine::Postgres
            ? QStringLiteral(
                  "INSERT INTO PointLot (CardSerial, Point, PointLeft, ExpiresOn) SELECT 'B' || n, "
                  "n %% 500 + 1, n %% 500 + 1, DATE '2026-06-01' + (n %% 400) FROM generate_series(%1, "
                  "%2) AS n WHERE n %% %3 = 0")
            : QStringLiteral(
                  "WITH RECURSIVE s(n) AS (SELECT %1 UNION ALL SELECT n + 1 FROM s WHERE n < %2) "
                  "INSERT INTO PointLot (CardSerial, Point, PointLeft, ExpiresOn) SELECT 'B' || n, "
                  "n %% 500 + 1, n %% 500 + 1, date('2026-06-01', '+' || (n %% 400) || ' days') "
                  "FROM s WHERE n %% %3 = 0");
    for (const int every : {1, 3})
        runSql(db.MainConnection(), lots.arg(first)
                                        .arg(kTotalCards - 1)
                                        .arg(every)
                                        .replace(QStringLiteral("%%"), QStringLiteral("%")));
    runSql(db.MainConnection(), QStringLiteral("ANALYZE"));
}

// Bytes the heap hands out at the moment.
double heapInUse()
{
    const struct mallinfo2 info = mallinfo2();
    return double(info.uordblks + info.hblkhd);
}

void paintScreenful(const QAbstractItemModel& model)
{
    for (int row = 0; row < std::min(kScreenful, model.rowCount()); ++row)
        for (int column = 0; column < model.columnCount(); ++column)
            model.data(model.index(row, column), Qt::DisplayRole);
}

// The bare statement, every column of every row read.
void bareRead(Database& db, const QString& sql, const QVariantMap& values)
{
    QSqlQuery query = runSql(db.MainConnection(), sql, values);
    qint64 n = 0;
    while (query.next())
        for (int column = 0; column < 8; ++column)
            n += query.value(column).isValid();
    if (n == 0)
        std::abort();
}

// The list as the screen opens it, with the points that lapse next.
struct ScreenList
{
    ScreenList(Database& db, const CardRepository& cards, const CardListFilter& filter)
        : expiries(std::make_shared<ListedExpiries>()), model(cardHolderColumns(expiries))
    {
        expiries->queries.emplace(db.MainConnection());
        expiries->today = kToday;
        model.open(cardHolderPages(cards, filter, expiries));
    }
    std::shared_ptr<ListedExpiries> expiries;
    PagedRowModel<Card> model;
};

// The list scrolled to its end, a page at a time.
qsizetype scrollToEnd(PagedRowModel<Card>& model)
{
    while (!model.atEnd())
        model.readMore(PagedRowModel<Card>::kPage);
    return model.rowCount();
}

double elapsedMs(const QElapsedTimer& timer)
{
    return double(timer.nsecsElapsed()) / 1e6;
}

void run(const char* engine, Database& db)
{
    addCards(db);
    const CardRepository cards(db.MainConnection(), db.dialect());
    const CardListFilter valid = CardListFilter::of(CardList::Valid, kToday);
    const QString sql = cards.listSql(CardList::Valid);
    const QVariantMap values = cards.listValues(CardList::Valid, kToday);
    const qsizetype listed = cards.list(valid).size();

    std::vector<double> bare, opened, scrolled;
    qsizetype read = 0;
    for (int round = 0; round < kRounds; ++round) {
        QElapsedTimer timer;
        timer.start();
        bareRead(db, sql, values);
        bare.push_back(elapsedMs(timer));

        timer.start();
        ScreenList list(db, cards, valid);
        paintScreenful(list.model);
        opened.push_back(elapsedMs(timer));
        read = scrollToEnd(list.model);
        scrolled.push_back(elapsedMs(timer));
    }

    // Measured warm, after the rounds: the engine's caches are then as large as they get.
    double before = heapInUse();
    ScreenList open(db, cards, valid);
    paintScreenful(open.model);
    const double openBytes = heapInUse() - before;
    before = heapInUse();
    RowTableModel<Card> whole(cardHolderColumns());
    whole.setRows(cards.list(valid));
    paintScreenful(whole);
    const double wholeBytes = heapInUse() - before;

    std::printf("%s: %lld valid cards, %lld read through the model; medians of %d rounds\n", engine,
                qlonglong(listed), qlonglong(read), kRounds);
    std::printf("  bare query, whole list %.1f ms; model: open (first %d rows, a screenful painted) %.1f ms, "
                "scrolled to the end %.1f ms (%.2fx)\n",
                median(bare), PagedRowModel<Card>::kFirstPage, median(opened), median(scrolled),
                median(scrolled) / median(bare));
    std::printf("  heap: open list %.0f KB, whole list held %.0f KB\n", openBytes / 1024, wholeBytes / 1024);
    if (read != listed)
        std::abort();

    const bool sqlite = db.engine() == Engine::Sqlite;
    row(QStringLiteral("Card holder list, 100,000 valid cards vs bare query, %1").arg(engine), median(opened),
        median(bare), "ms", sqlite ? "x<=1.50" : "-");
    row(QStringLiteral("Card holder list, 100,000 valid cards scrolled to the end vs bare query, %1")
            .arg(engine),
        median(scrolled), median(bare), "ms", "-");
    row(QStringLiteral(
            "Card holder list, 100,000 valid cards: heap of the open list vs whole list held, %1 (KB)")
            .arg(engine),
        openBytes / 1024, wholeBytes / 1024, "KB", "x<=0.05");
}

// Only one side on SQLite, for a profiler: callgrind --toggle-collect='*profiledRun*'.
__attribute__((noinline)) void profiledRun(const std::function<void()>& body)
{
    body();
}

int profile(const QByteArray& side)
{
    BenchDatabase bench(Engine::Sqlite);
    Database& db = bench.database();
    addCards(db);
    const CardRepository cards(db.MainConnection(), db.dialect());
    const CardListFilter valid = CardListFilter::of(CardList::Valid, kToday);
    if (side == "bare") {
        const QString sql = cards.listSql(CardList::Valid);
        const QVariantMap values = cards.listValues(CardList::Valid, kToday);
        profiledRun([&] { bareRead(db, sql, values); });
    } else {
        profiledRun([&] {
            ScreenList list(db, cards, valid);
            scrollToEnd(list.model);
        });
    }
    return 0;
}

} // namespace

int main(int argc, char* argv[])
{
    pinLocalTimeZone(); // as the program does at its start
    QCoreApplication app(argc, argv);
    // cardholder_list_bench --profile <model|bare>
    if (argc > 2 && QByteArray(argv[1]) == "--profile")
        return profile(QByteArray(argv[2]));
    onEachEngine([](const char* engine, Database& db, const QString&) { run(engine, db); });
    return 0;
}
