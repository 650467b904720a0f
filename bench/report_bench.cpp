// The cashier report over a month of 1,000,000 transactions, from the query
// to the finished PDF, on each engine: the share of time in the query and in
// the rendering, and the time per page for reports of about 10, 100 and
// 1,000 pages (it should stay flat: rendering grows linearly with pages).
//
//   report_bench            (PostgreSQL: KAVURO_TEST_PG_* variables)

#include "BenchSupport.h"
#include "LocalTime.h"
#include "ReportLayouts.h"
#include "ReportOutput.h"
#include "ReportRepository.h"
#include "Sql.h"

#include <QFile>
#include <QGuiApplication>
#include <QTemporaryDir>
#include <chrono>
#include <cstdio>

using namespace kavuro;
using namespace kavuro::reports;

namespace {

constexpr int kTransactions = 1'000'000;

// Cashiers 10, 11 and 12 get about 400, 4,000 and 40,000 rows of the month
// (some 10, 100 and 1,000 pages); the rest are shared by cashiers 20 to 26.
const char* const kCashierOf = "CASE WHEN i % 2500 = 0 THEN 10 WHEN i % 250 = 1 THEN 11 "
                               "WHEN i % 25 = 2 THEN 12 ELSE 20 + i % 7 END";

// Builds a single INSERT ... SELECT that generates the million rows inside the engine. Postgres
// uses generate_series from 0 to 999,999 inclusive, and SQLite a recursive CTE that counts up to
// the same value. The spacing of 2.6784 s times 1,000,000 rows is 2,678,400 s, which is 31 days,
// so the rows cover March 2026. SQLite computes it in integer arithmetic as i * 26784 / 10000,
// which truncates to whole seconds.
QString fillSql(const SqlDialect& dialect)
{
    const QString columns = QStringLiteral(
        "INSERT INTO TransTab (sDate, RetailerNum, CardSerial, CustomerNum, Point, SumAmount, Amount, "
        "PosReceiptNum, AuthorizationNum, Cashier, CashierID) ");
    const QString cashier = QString::fromLatin1(kCashierOf);
    // In this branch the percent signs are written doubled and turned back into single ones after
    // the arg substitutions, so the statement that is sent uses %.
    if (dialect.engine() == Engine::Postgres)
        return columns +
               QStringLiteral("SELECT TIMESTAMP '2026-03-01' + (i * 2.6784) * INTERVAL '1 second', "
                              "'Centro', 'CARD' || LPAD((i %% 1000)::text, 6, '0'), 'CustomerNum', "
                              "((i %% 5) - 2) * 0.10, ((i %% 7) - 3) * 0.10, ((i %% 7) - 3) * 0.10, "
                              "'', '', 'Cajero ' || (%1), %1 FROM generate_series(0, %2) AS s(i)")
                   .arg(cashier)
                   .arg(kTransactions - 1)
                   .replace(QStringLiteral("%%"), QStringLiteral("%"));
    return QStringLiteral("WITH RECURSIVE s(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM s WHERE i < %1) ")
               .arg(kTransactions - 1) +
           columns +
           QStringLiteral(
               "SELECT datetime('2026-03-01', '+' || (i * 26784 / 10000) || ' seconds'), 'Centro', "
               "'CARD' || substr('000000' || (i % 1000), -6), 'CustomerNum', "
               "ROUND(((i % 5) - 2) * 0.10, 2), ROUND(((i % 7) - 3) * 0.10, 2), "
               "ROUND(((i % 7) - 3) * 0.10, 2), '', '', 'Cajero ' || (%1), %1 FROM s")
               .arg(cashier);
}

// Uses the steady clock, so wall-clock adjustments do not affect the measured spans.
double secondsSince(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Reads the peak resident size from the Linux status file. For a line such as "VmHWM:   123456
// kB", mid(6) trimmed gives "123456 kB", and the first word gives 123456. It returns 0 when the
// file cannot be opened or has no such line. The value is the process's peak so far, so it can
// only grow from one report to the next.
long peakKilobytes()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').first().toLong();
    return 0;
}

void runReports(const char* engine, Database& db)
{
    const auto loadStart = std::chrono::steady_clock::now();
    // The load time includes ANALYZE, which refreshes the planner statistics after the bulk
    // insert.
    runSql(db.MainConnection(), fillSql(db.dialect()));
    runSql(db.MainConnection(), QStringLiteral("ANALYZE"));
    std::printf("%s: %d transactions loaded in %.1f s\n", engine, kTransactions, secondsSince(loadStart));

    const ReportRepository repository(db.MainConnection(), db.dialect());
    ReportHeading heading;
    heading.companyName = QStringLiteral("Abarrotes Doña Lupe");
    heading.period = ReportPeriod::of(QDate(2026, 3, 1), QDate(2026, 3, 31));
    QTemporaryDir dir;
    std::printf("%-10s %8s %6s %10s %10s %8s %8s %10s %10s\n", "engine", "rows", "pages", "query s",
                "render s", "query%", "render%", "ms/page", "peak MB");
    double firstPerPage = 0;
    int firstPages = 0;
    // Cashiers go from the smallest report to the largest. The first, cashier 10, is the reference
    // for the per-page comparison.
    for (const int cashier : {10, 11, 12}) {
        const auto start = std::chrono::steady_clock::now();
        RowSet rows =
            repository.cashierMovements(QString::number(cashier), QDate(2026, 3, 1), QDate(2026, 3, 31));
        // The query time includes filling the RowSet, not just executing the statement.
        const double query = secondsSince(start);
        const std::size_t count = rows.rowCount();
        // The render time covers building the report, handing it the rows and writing the PDF.
        const auto renderStart = std::chrono::steady_clock::now();
        Report report(ReportLayouts::rptCajeros(heading));
        report.setDataSource(std::move(rows));
        const OutputResult written =
            ReportOutput::exportPdf(report, dir.filePath(QStringLiteral("cajero%1.pdf").arg(cashier)));
        const double render = secondsSince(renderStart);
        // A failed export ends the program before any figure is divided by its page count.
        if (!written.ok()) {
            std::fprintf(stderr, "%s\n", qPrintable(written.message));
            std::exit(1);
        }
        const double total = query + render;
        std::printf("%-10s %8zu %6d %10.3f %10.3f %7.1f%% %7.1f%% %10.3f %10.1f\n", engine, count,
                    written.pages, query, render, 100 * query / total, 100 * render / total,
                    1000 * render / written.pages, peakKilobytes() / 1024.0);
        bench::row(
            QStringLiteral("Cashier report, %1 pages: query + PDF, %2 (ms)").arg(written.pages).arg(engine),
            1000 * total, 0, "ms", "-");
        // Rendering should grow linearly: the time per page stays flat from 10 to 1,000 pages.
        if (cashier == 10)
            firstPerPage = 1000 * render / written.pages;
        else
            bench::row(QStringLiteral("Cashier report, %1 pages: ms per page vs at %2 pages, %3 (ms)")
                           .arg(written.pages)
                           .arg(firstPages)
                           .arg(engine),
                       1000 * render / written.pages, firstPerPage, "ms", "-");
        // firstPages is set after the comparison branch. Cashier 10 emits no comparison row, and
        // cashiers 11 and 12 read both reference values already set.
        if (cashier == 10)
            firstPages = written.pages;
    }
}

} // namespace

int main(int argc, char** argv)
{
    pinLocalTimeZone(); // as the program does at its start
    // The offscreen platform is set before the QGuiApplication is built, so rendering the PDFs
    // needs no display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    bench::onEachEngine([](const char* engine, Database& db, const QString&) { runReports(engine, db); });
    return 0;
}
