#include "ProofLedger.h"
#include "ProofRun.h"
#include "ProofWorker.h"
#include "TestDatabases.h"
#include "TillTestData.h"

#include <QCoreApplication>
#include <QDir>
#include <QTest>
#include <QThread>

using namespace kavuro;
using namespace kavuro::test;

namespace {

constexpr int kKills = 25; // per engine, times KAVURO_PROOF_SCALE
constexpr int kCards = 20;
constexpr int kEndingOperations = 40;
constexpr int kNoEnd = 1000000; // a killed worker never runs out of work

} // namespace

// A till process doing every kind of operation (sales, voids, adjustments,
// card replacements, enrolment edits; on SQLite with a checkpoint after
// nearly every commit) is killed with SIGKILL at random moments and started
// again, many times, then runs to its end once. The reopened database must
// hold every operation the till saw stored exactly once, a cut operation
// whole or not at all, nothing else, balances that are the sums of their
// rows, and a sound file (integrity_check) or heap and indexes (pg_amcheck).
class tst_crash : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase_data() { addEngineRows(); }
    void killedAtRandomMoments();
};

void tst_crash::killedAtRandomMoments()
{
    KAVURO_ENGINE_FIXTURE(fx);
    setCompany(fx.main(), fx.dialect(), {});
    const QHash<QString, Balances> starts = seedCards(fx.main(), fx.dialect(), kCards);
    const QString where = databaseWhere(fx.main());
    QRandomGenerator random(proofSeed("crash"));
    QDir logs(fx.folder().path());

    const int kills = kKills * proofScale();
    int killed = 0;
    QStringList logPaths;
    for (int life = 0; life <= kills; ++life) {
        const QString log = logs.filePath(QStringLiteral("life%1.log").arg(life));
        logPaths << log;
        const bool last = life == kills;
        QProcess* worker = startWorker(this, engine, where, QStringLiteral("mixed"), 0, life,
                                       last ? kEndingOperations : kNoEnd, random.generate(), log);
        if (last) {
            QVERIFY(worker->waitForFinished(600000));
            QCOMPARE(worker->exitStatus(), QProcess::NormalExit);
            QCOMPARE(worker->exitCode(), 0);
            break;
        }
        // Most kills land among the operations; some while the till is still opening the database.
        QVERIFY(worker->waitForStarted(60000));
        if (random.bounded(6) != 0)
            QVERIFY2(waitUntilReady(*worker), "the till did not open the database after a kill");
        QThread::msleep(random.bounded(400));
        worker->kill(); // SIGKILL
        QVERIFY(worker->waitForFinished(60000));
        // A till that ended by itself failed to start or to go on.
        QVERIFY2(worker->exitStatus() == QProcess::CrashExit,
                 qPrintable(QStringLiteral("the till ended by itself with %1").arg(worker->exitCode())));
        ++killed;
        delete worker;
    }

    // Reopened as a till opens it after the crash.
    TempProgramFolder again;
    ScriptedDialogs dialogs;
    SessionSecretStore secrets;
    Database reopened(again.folder(), secrets);
    if (engine == Engine::Sqlite) {
        QVERIFY(reopened.openMainFile(where));
    } else {
        const PgServer server = *fx.server();
        QVERIFY(reopened.openMainServer(server.hostAndPort(), where, server.user, server.password));
    }
    const QHash<QString, LoggedOperation> operations = readIntentLogs(logPaths);
    const LedgerReport report = checkLedger(reopened.MainConnection(), operations, starts);

    QString soundness;
    if (engine == Engine::Sqlite) {
        const QString integrity = sqliteIntegrity(reopened.MainConnection());
        if (integrity != QLatin1String("ok"))
            soundness = integrity;
    } else if (const QString amcheck = findPgAmcheck(); !amcheck.isEmpty()) {
        soundness = runPgAmcheck(amcheck, where);
    } else {
        qInfo("pg_amcheck is not installed: heap and indexes not checked");
    }

    const QString label = engineLabel(engine);
    printProofFigure(QStringLiteral("Processes killed (%1)").arg(label), killed,
                     report.lost + (soundness.isEmpty() ? 0 : 1));
    printProofFigure(QStringLiteral("Operations stored under kills (%1)").arg(label),
                     report.stored + report.cutStored, report.lost);
    qInfo(
        "%s: %lld stored, %lld cut by a kill (%lld of them kept whole), %lld refused, %lld rows, %lld cards",
        qPrintable(label), report.stored, report.cut, report.cutStored, report.refused, report.rows,
        report.cardsChecked);
    QVERIFY2(report.lost == 0, qPrintable(report.faults.join(u'\n')));
    QVERIFY2(soundness.isEmpty(), qPrintable(soundness));
    QVERIFY2(report.stored > kills, "the tills should have stored operations between the kills");
}

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList arguments = app.arguments();
    if (arguments.size() > 1 && arguments.at(1) == proofWorkerFlag())
        return runProofWorker(arguments.mid(2));
    tst_crash test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_crash.moc"
