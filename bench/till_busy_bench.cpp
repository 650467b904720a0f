// Busy tills: 1, 4 and 8 till processes doing the whole till operation as
// fast as they can on one database, through Kavuro and, in turn in the same
// run, as raw sqlite3 / libpq clients doing the same statements. Prints the
// throughput and the worst, 99.9th percentile and median time of one
// operation, waiting included; each figure is the median over the rounds.
//
//   till_busy_bench [seconds per run] [rounds] [sqlite|postgresql] [tills]
//   (PostgreSQL: KAVURO_TEST_PG_* variables)

#include "BenchSupport.h"
#include "LocalTime.h"
#include "ScriptedDialogs.h"
#include "SecretStore.h"
#include "TestDatabases.h"
#include "TillOperation.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QFile>
#include <QLoggingCategory>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <algorithm>
#include <cstdio>
#include <memory>

using namespace kavuro;
using namespace kavuro::bench;

namespace {

const QString kTillFlag = QStringLiteral("--till");

// Only operations begun in the middle of a run count. At its start every till
// begins at once; at its end the tills that stop first close their
// connections and exit while the others still operate. Each till goes on
// operating through both margins, so every counted operation runs among the
// same number of busy tills.
constexpr qint64 kMarginMs = 300;

struct RunResult
{
    double throughput = 0; // operations per second, all tills together
    double worstMs = 0;
    double medianMs = 0;
    double p999Ms = 0; // the 99.9th percentile: the tail below the single worst
};

// One till process: waits for the common start, then operates until the end
// of the run and writes the time of each counted operation (µs), one a line.
//   --till <kavuro|raw> <sqlite|postgresql> <where> <index> <start ms since epoch> <ms> <out>
int runTill(const QStringList& a)
{
    const bool kavuro = a[0] == QLatin1String("kavuro");
    const Engine engine = a[1] == QLatin1String("sqlite") ? Engine::Sqlite : Engine::Postgres;
    const QString where = a[2];
    const int index = a[3].toInt();
    const qint64 startAt = a[4].toLongLong();
    const qint64 length = a[5].toLongLong();

    QLoggingCategory::setFilterRules(QStringLiteral("kavuro.*.info=false"));
    test::TempProgramFolder folder;
    test::ScriptedDialogs dialogs;
    SessionSecretStore secrets;
    Database database(folder.folder(), secrets);
    if (kavuro) {
        const auto server = test::PgServer::fromEnvironment();
        const bool open = engine == Engine::Sqlite
                              ? database.openMainFile(where)
                              : server && database.openMainServer(server->hostAndPort(), where, server->user,
                                                                  server->password);
        if (!open)
            return 4;
    }
    const Operation operate =
        kavuro ? kavuroOperation(database, kCards, false) : rawOperation(engine, where, kCards);
    // Each till serves its own stream of cards.
    int next = index * 97;
    operate(next++); // prepares the statements

    const qint64 wait = startAt - QDateTime::currentMSecsSinceEpoch();
    if (wait > 0)
        QThread::msleep(quint64(wait));
    std::vector<qint64> micros;
    micros.reserve(20000);
    const qint64 countFrom = kMarginMs * 1000000, countUntil = (kMarginMs + length) * 1000000;
    const qint64 stopAt = countUntil + kMarginMs * 1000000;
    QElapsedTimer run, one;
    run.start();
    for (qint64 began = 0; began < stopAt; began = run.nsecsElapsed()) {
        one.start();
        operate(next++);
        if (began >= countFrom && began < countUntil)
            micros.push_back(one.nsecsElapsed() / 1000);
    }
    QFile out(a[6]);
    if (!out.open(QIODevice::WriteOnly))
        return 3;
    QByteArray text = QByteArray::number(wait) + '\n';
    for (const qint64 m : micros)
        text += QByteArray::number(m) + '\n';
    out.write(text);
    return 0;
}

RunResult runTills(bool kavuro, Engine engine, const QString& where, int tills, int ms)
{
    QTemporaryDir dir;
    // Time for every process to start and prepare before the common start.
    const qint64 startAt = QDateTime::currentMSecsSinceEpoch() + 600 + 200 * tills;
    std::vector<std::unique_ptr<QProcess>> processes;
    for (int t = 0; t < tills; ++t) {
        auto p = std::make_unique<QProcess>();
        p->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        p->start(QCoreApplication::applicationFilePath(),
                 {kTillFlag, kavuro ? QStringLiteral("kavuro") : QStringLiteral("raw"),
                  engine == Engine::Sqlite ? QStringLiteral("sqlite") : QStringLiteral("postgresql"), where,
                  QString::number(t), QString::number(startAt), QString::number(ms),
                  dir.filePath(QStringLiteral("till%1").arg(t))});
        processes.push_back(std::move(p));
    }
    std::vector<double> all;
    for (int t = 0; t < tills; ++t) {
        QProcess& p = *processes[size_t(t)];
        if (!p.waitForFinished(120000) || p.exitCode() != 0) {
            std::fprintf(stderr, "till %d failed (exit %d)\n", t, p.exitCode());
            std::exit(1);
        }
        QFile in(dir.filePath(QStringLiteral("till%1").arg(t)));
        in.open(QIODevice::ReadOnly);
        const QList<QByteArray> lines = in.readAll().split('\n');
        if (!lines.isEmpty() && lines.first().toLongLong() < 0)
            std::fprintf(stderr, "warning: till %d was ready %lld ms after the start\n", t,
                         -lines.first().toLongLong());
        for (qsizetype i = 1; i < lines.size(); ++i)
            if (!lines[i].isEmpty())
                all.push_back(lines[i].toDouble() / 1000.0);
    }
    RunResult r;
    r.throughput = double(all.size()) * 1000.0 / ms;
    r.worstMs = all.empty() ? 0 : *std::max_element(all.begin(), all.end());
    r.medianMs = median(all);
    if (!all.empty()) {
        const auto at = all.begin() + std::ptrdiff_t(double(all.size() - 1) * 0.999);
        std::nth_element(all.begin(), at, all.end());
        r.p999Ms = *at;
    }
    return r;
}

struct Figures
{
    std::vector<double> throughput, worst, median, p999;
    void add(const RunResult& r)
    {
        throughput.push_back(r.throughput);
        worst.push_back(r.worstMs);
        median.push_back(r.medianMs);
        p999.push_back(r.p999Ms);
    }
};

void busyTills(Engine engine, int ms, int rounds, const QList<int>& counts)
{
    BenchDatabase db(engine);
    // Once here rather than by every till at its start.
    prepareTillCompany(db.database());
    const QString label = QLatin1String(engineLabel(engine));
    double aloneThroughput = 0;
    for (const int tills : counts) {
        Figures ours, raw;
        for (int round = 0; round < rounds; ++round) {
            // Alternate which goes first, so a drift of the machine hits both alike.
            const bool kavuroFirst = round % 2 == 0;
            const RunResult first = runTills(kavuroFirst, engine, db.where(), tills, ms);
            const RunResult second = runTills(!kavuroFirst, engine, db.where(), tills, ms);
            ours.add(kavuroFirst ? first : second);
            raw.add(kavuroFirst ? second : first);
        }
        const double throughput = median(ours.throughput), rawThroughput = median(raw.throughput);
        const double worst = median(ours.worst), rawWorst = median(raw.worst);
        std::printf(
            "%-10s %d till(s): kavuro %7.0f ops/s worst %8.1f ms p99.9 %6.2f ms median %6.2f ms | raw %7.0f "
            "ops/s worst %8.1f ms p99.9 %6.2f ms median %6.2f ms\n",
            qPrintable(label), tills, throughput, worst, median(ours.p999), median(ours.median), rawThroughput,
            rawWorst, median(raw.p999), median(raw.median));
        std::fflush(stdout);
        const bool sqlite = engine == Engine::Sqlite;
        const bool eight = tills == 8;
        const QString name =
            QStringLiteral("%1, %2 busy till%3: ").arg(label).arg(tills).arg(tills > 1 ? "s" : "");
        row(name + QStringLiteral("throughput (ops/s)"), throughput, rawThroughput, "ops/s",
            !eight   ? "-"
            : sqlite ? ">=2000"
                     : "x>=0.85");
        // On the server the single worst wait of a run is one sample of
        // thousands and swings between runs: the budget is on the tail
        // (99.9th percentile) and the middle; the worst stays as information.
        row(name + QStringLiteral("worst wait (ms)"), worst, rawWorst, "ms", eight && sqlite ? "<=100" : "-");
        row(name + QStringLiteral("99.9th percentile wait (ms)"), median(ours.p999), median(raw.p999), "ms",
            eight && !sqlite ? "x<=1.00" : "-");
        row(name + QStringLiteral("median wait (ms)"), median(ours.median), median(raw.median), "ms",
            eight && !sqlite ? "x<=1.00" : "-");
        if (tills == 1)
            aloneThroughput = throughput;
        else if (eight && sqlite)
            row(name + QStringLiteral("throughput vs 1 till alone (ops/s)"), throughput, aloneThroughput,
                "ops/s", "x>=0.75");
    }
}

} // namespace

int main(int argc, char* argv[])
{
    pinLocalTimeZone(); // as the program does at its start
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() == 9 && args[1] == kTillFlag)
        return runTill(args.mid(2));
    const int ms = args.size() > 1 ? std::max(500, int(args[1].toDouble() * 1000)) : 2000;
    const int rounds = args.size() > 2 ? std::max(1, args[2].toInt()) : 3;
    const QString only = args.size() > 3 ? args[3] : QString();
    const QList<int> counts = args.size() > 4 ? QList<int>{args[4].toInt()} : QList<int>{1, 4, 8};
    std::printf(
        "raw columns: the same statements through the sqlite3 C API / libpq, in separate processes\n");
    for (const Engine engine : {Engine::Sqlite, Engine::Postgres}) {
        if (engine == Engine::Postgres && !postgresConfigured())
            break;
        const QLatin1String name(engine == Engine::Sqlite ? "sqlite" : "postgresql");
        if (only.isEmpty() || only == name)
            busyTills(engine, ms, rounds, counts);
    }
    return 0;
}
