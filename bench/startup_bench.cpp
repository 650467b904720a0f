// Start-up to the log-in window shown: Kavuro on a prepared SQLite program
// folder against a minimal Qt Widgets window, both offscreen and both ended
// at their window's first paint, timed as whole processes in alternating
// runs.
//
//   startup_bench [runs]

#include "BenchSupport.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>
#include <cstdio>
#include <cstdlib>

using namespace kavuro::bench;

namespace {

// Times the whole child process from start to exit, with its output discarded. A run that takes
// over 60 s or exits non-zero is taken as not having reached its window, and the benchmark ends
// with status 1.
double timedRun(const QString& program, const QProcessEnvironment& env)
{
    QProcess process;
    process.setProcessEnvironment(env);
    process.setStandardOutputFile(QProcess::nullDevice());
    process.setStandardErrorFile(QProcess::nullDevice());
    QElapsedTimer timer;
    timer.start();
    process.start(program, {});
    if (!process.waitForFinished(60000) || process.exitCode() != 0) {
        std::fprintf(stderr, "%s did not reach its window (exit %d)\n", qPrintable(program),
                     process.exitCode());
        std::exit(1);
    }
    return double(timer.nsecsElapsed()) / 1e6;
}

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    // At least 3 runs, and 15 when no count is given.
    const int runs = argc > 1 ? std::max(3, std::atoi(argv[1])) : 15;
    const QDir here(QCoreApplication::applicationDirPath());
    // Both probe programs are expected next to this benchmark's executable.
    const QString kavuro = here.filePath(QStringLiteral("kavuro_startup_probe"));
    const QString minimal = here.filePath(QStringLiteral("startup_minimal"));

    QTemporaryDir home;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    // Every run shares one temporary home, so later starts reuse the databases made by the first
    // start.
    env.insert(QStringLiteral("KAVURO_HOME"), home.path());
    QProcessEnvironment kavuroEnv = env, minimalEnv = env;
    kavuroEnv.insert(QStringLiteral("KAVURO_PROBE_WINDOW"), QStringLiteral("kavuro::frmLogin"));
    minimalEnv.insert(QStringLiteral("KAVURO_PROBE_WINDOW"), QStringLiteral("QWidget"));
    // The first start creates the program folder's databases: not timed.
    QProcessEnvironment first = kavuroEnv;
    // The admin password is given only to this first start; the timed runs use kavuroEnv without
    // it.
    first.insert(QStringLiteral("KAVURO_ADMIN_PASSWORD"), QStringLiteral("bench-admin"));
    timedRun(kavuro, first);
    // The minimal window also runs once untimed, so both programs have run before any timed run.
    timedRun(minimal, minimalEnv);

    std::vector<double> ours, reference;
    for (int i = 0; i < runs; ++i) {
        // Even runs start Kavuro first and odd runs start the minimal window first, so order
        // effects fall on both alike. With 15 runs, Kavuro goes first 8 times.
        if (i % 2 == 0) {
            ours.push_back(timedRun(kavuro, kavuroEnv));
            reference.push_back(timedRun(minimal, minimalEnv));
        } else {
            reference.push_back(timedRun(minimal, minimalEnv));
            ours.push_back(timedRun(kavuro, kavuroEnv));
        }
    }
    // The ratio of the two medians is held to a budget of at most 2.
    const double k = median(ours), r = median(reference);
    std::printf(
        "start-up to the window shown (offscreen, median of %d): kavuro log-in %.1f ms, minimal window "
        "%.1f ms, ratio %.2f\n",
        runs, k, r, k / r);
    row(QStringLiteral("Start-up to the log-in window vs a minimal window (ms)"), k, r, "ms", "x<=2.00");
    return 0;
}
