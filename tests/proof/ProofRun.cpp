/*
 * Parent-side helpers for the proof tests. They choose and print a run's seed, start workers as
 * copies of this executable and wait for their ready line. When a pg_amcheck binary is installed,
 * they also run it against the test server.
 */
#include "ProofRun.h"

#include "ProofWorker.h"
#include "TestDatabases.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QProcessEnvironment>
#include <cstdio>

namespace kavuro::test {

quint32 proofSeed(const char* test)
{
    const QByteArray given = qgetenv("KAVURO_PROOF_SEED");
    const quint32 seed =
        given.isEmpty() ? quint32(QDateTime::currentMSecsSinceEpoch() & 0x7fffffff) : given.toUInt();
    std::fprintf(stdout, "%s: seed %u (KAVURO_PROOF_SEED=%u repeats it)\n", test, seed, seed);
    std::fflush(stdout);
    return seed;
}

QProcess* startWorker(QObject* parent, Engine engine, const QString& where, const QString& role, int worker,
                      int life, int operations, quint32 seed, const QString& log)
{
    auto* process = new QProcess(parent);
    process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    // The arguments after the worker flag follow the order runProofWorker reads them: engine,
    // where, role, worker, life, operations, seed, log. QObject ownership by parent deletes the
    // process with it.
    process->start(QCoreApplication::applicationFilePath(),
                   QStringList{proofWorkerFlag(), engineWord(engine), where, role, QString::number(worker),
                               QString::number(life), QString::number(operations), QString::number(seed),
                               log});
    return process;
}

bool waitUntilReady(QProcess& worker)
{
    QByteArray seen;
    // Output is gathered across reads, so a ready line split over two chunks is still found. Each
    // wait allows 60 seconds, and a worker that exits first gives false.
    while (!seen.contains("ready\n")) {
        if (!worker.waitForReadyRead(60000))
            return false;
        seen += worker.readAllStandardOutput();
    }
    return true;
}

QString databaseWhere(const QSqlDatabase& db)
{
    return db.databaseName();
}

QString findPgAmcheck()
{
    QStringList versions =
        QDir(QStringLiteral("/usr/lib/postgresql")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    // Version folders sort as numbers so 16 comes after 9, and the loop walks from the highest.
    std::sort(versions.begin(), versions.end(),
              [](const QString& a, const QString& b) { return a.toInt() < b.toInt(); });
    for (auto it = versions.crbegin(); it != versions.crend(); ++it) {
        const QString program = QStringLiteral("/usr/lib/postgresql/%1/bin/pg_amcheck").arg(*it);
        if (QFileInfo(program).isExecutable())
            return program;
    }
    return {};
}

QString runPgAmcheck(const QString& program, const QString& database)
{
    const auto server = PgServer::fromEnvironment();
    if (!server)
        return QStringLiteral("no test server");
    QProcess check;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // The password travels in PGPASSWORD and --no-password stops any prompt, so a missing password
    // fails instead of hanging.
    environment.insert(QStringLiteral("PGPASSWORD"), server->password);
    check.setProcessEnvironment(environment);
    check.setProcessChannelMode(QProcess::MergedChannels);
    check.start(program, {QStringLiteral("--host"), server->host, QStringLiteral("--port"),
                          QString::number(server->port), QStringLiteral("--username"), server->user,
                          QStringLiteral("--install-missing"), QStringLiteral("--heapallindexed"),
                          QStringLiteral("--no-password"), database});
    if (!check.waitForFinished(600000))
        return QStringLiteral("pg_amcheck did not finish");
    const QString said = QString::fromUtf8(check.readAll()).trimmed();
    // A crash or nonzero exit returns the tool's output, or a fixed text when it printed nothing.
    if (check.exitStatus() != QProcess::NormalExit || check.exitCode() != 0)
        return said.isEmpty() ? QStringLiteral("pg_amcheck failed") : said;
    return {};
}

} // namespace kavuro::test
