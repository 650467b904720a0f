// The whole till operation as a cashier meets it — look the card up, award the
// points of a purchase, build the receipt text — through Kavuro's till
// services and, in the same run, through the raw sqlite3 C API and libpq with
// the same statements; then the same operation on a database of 100,000
// cards and 1,000,000 transactions against one of 100 cards. Also prints
// what verifying a card's NIP costs.
//
//   till_operation_bench [operations]     (PostgreSQL: KAVURO_TEST_PG_* variables)

#include "BenchSupport.h"
#include "LocalTime.h"
#include "PasswordHash.h"
#include "TillOperation.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <algorithm>
#include <cstdio>
#include <cstdlib>

using namespace kavuro;
using namespace kavuro::bench;

namespace {

constexpr int kFewCards = 100;
constexpr int kManyCards = 100'000;
constexpr int kManyTransactions = 1'000'000;

void nipCost()
{
    const QString stored = password::hash(QStringLiteral("4321"), password::Strength::Nip);
    std::vector<double> ms;
    QElapsedTimer timer;
    for (int i = 0; i < 15; ++i) {
        timer.start();
        volatile bool ok = password::verify(stored, QStringLiteral("4321"));
        (void)ok;
        ms.push_back(double(timer.nsecsElapsed()) / 1e6);
    }
    std::sort(ms.begin(), ms.end());
    std::printf("NIP check   %8.1f ms per card read (median of %zu)\n", ms[ms.size() / 2], ms.size());
}

void againstRaw(Engine engine, int operations)
{
    BenchDatabase db(engine);
    const Medians m = compare(engineLabel(engine), kavuroOperation(db.database()),
                              rawOperation(engine, db.where()), operations);
    row(QStringLiteral("Till operation, %1 (us)").arg(QLatin1String(engineLabel(engine))), m.kavuro, m.raw,
        "us", "x<=1.20");
    // The client's own CPU, which a slow disk flush hides from the figure above.
    row(QStringLiteral("Till operation, %1: client CPU (us)").arg(QLatin1String(engineLabel(engine))),
        m.kavuroCpu, m.rawCpu, "us", "-");
}

void atScale(Engine engine, int operations)
{
    BenchDatabase few(engine, kFewCards);
    BenchDatabase many(engine, kManyCards);
    std::printf("%s: filling %d transactions...\n", engineLabel(engine), kManyTransactions);
    std::fflush(stdout);
    many.addTransactions(kManyTransactions);
    const Medians m = compare(engineLabel(engine), kavuroOperation(many.database(), kManyCards),
                              kavuroOperation(few.database(), kFewCards), operations);
    row(QStringLiteral("Till operation at 100,000 cards + 1M transactions vs 100 cards, %1 (us)")
            .arg(QLatin1String(engineLabel(engine))),
        m.kavuro, m.raw, "us", "x<=1.30");
}

// Only one side, for a profiler: callgrind --toggle-collect='*profiledLoop*'.
__attribute__((noinline)) void profiledLoop(const Operation& operate, int operations)
{
    for (int i = 0; i < operations; ++i)
        operate(1000 + i);
}

int profile(const QString& side, const QString& engineName, int operations)
{
    const Engine engine = engineName == QLatin1String("sqlite") ? Engine::Sqlite : Engine::Postgres;
    BenchDatabase db(engine);
    const Operation operate =
        side == QLatin1String("kavuro") ? kavuroOperation(db.database()) : rawOperation(engine, db.where());
    for (int i = 0; i < 50; ++i) // statements prepared, caches warm
        operate(i);
    profiledLoop(operate, operations);
    return 0;
}

} // namespace

int main(int argc, char* argv[])
{
    pinLocalTimeZone(); // as the program does at its start
    QCoreApplication app(argc, argv);
    // till_operation_bench --profile <kavuro|raw> <sqlite|postgresql> [operations]
    if (argc > 3 && QByteArray(argv[1]) == "--profile")
        return profile(QString::fromLatin1(argv[2]), QString::fromLatin1(argv[3]),
                       argc > 4 ? std::atoi(argv[4]) : 500);
    const int operations = argc > 1 ? std::max(60, std::atoi(argv[1])) : 1200;
    for (const Engine engine : {Engine::Sqlite, Engine::Postgres}) {
        if (engine == Engine::Postgres && !postgresConfigured())
            break;
        againstRaw(engine, operations);
    }
    if (argc > 2 && QByteArray(argv[2]) == "--no-scale")
        return 0;
    std::printf("at scale: first column 100,000 cards and 1,000,000 transactions, second 100 cards\n");
    for (const Engine engine : {Engine::Sqlite, Engine::Postgres}) {
        if (engine == Engine::Postgres && !postgresConfigured())
            break;
        atScale(engine, operations);
    }
    nipCost();
    return 0;
}
