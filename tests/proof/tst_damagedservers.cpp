// Servers that go away in the middle of a session: the database server is
// stopped under an open till and started again; the mail server hangs up in
// the middle of a promotional run. Each says so in Spanish, loses nothing
// already done, and the same session goes on once the server is back.
#include "DamageKit.h"
#include "MailPeer.h"
#include "MailScreens.h"
#include "ScreenContext.h"
#include "ScreenTestHelpers.h"
#include "Sql.h"
#include "TestDatabases.h"
#include "TillRepository.h"
#include "TillTestData.h"
#include "frmMonedero.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QListWidget>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTest>

using namespace kavuro;
using namespace kavuro::test;

namespace {

const QString kTillCode = QStringLiteral("CAJA-PRUEBA-0001");

// A PostgreSQL server of this test's own (tests/proof/own-pg.sh), which the
// test may stop and start again without disturbing other tests.
class OwnPgServer
{
public:
    OwnPgServer() : m_dir(QStringLiteral("/tmp/kavuro-own-pg-%1").arg(QCoreApplication::applicationPid()))
    {
        QTcpServer probe;
        if (!probe.listen(QHostAddress::LocalHost, 0)) {
            m_error = QStringLiteral("no free port");
            return;
        }
        m_port = probe.serverPort();
        probe.close();
        QString output;
        if (tool({QStringLiteral("init"), m_dir, QString::number(m_port)}, &output) != 0) {
            m_error = QStringLiteral("the test's own PostgreSQL server did not start: ") + output;
            return;
        }
        for (const QString& line : output.split(u'\n')) {
            const QString assignment = line.section(u' ', 1);
            const QString name = assignment.section(u'=', 0, 0);
            const QString value = assignment.section(u'=', 1);
            if (name == QLatin1String("KAVURO_TEST_PG_PASSWORD"))
                m_server.password = value;
            else if (name == QLatin1String("KAVURO_TEST_PG_USER"))
                m_server.user = value;
        }
        m_server.host = QStringLiteral("127.0.0.1");
        m_server.port = m_port;
        m_server.adminDatabase = QStringLiteral("postgres");
        m_running = !m_server.password.isEmpty();
    }
    ~OwnPgServer() { tool({QStringLiteral("destroy"), m_dir}); }
    bool running() const { return m_running; }
    QString error() const { return m_error; }
    const PgServer& server() const { return m_server; }
    bool stop() { return tool({QStringLiteral("stop"), m_dir}) == 0; }
    bool start() { return tool({QStringLiteral("start"), m_dir, QString::number(m_port)}) == 0; }

private:
    static int tool(const QStringList& arguments, QString* output = nullptr)
    {
        return runTool(QStringLiteral(KAVURO_OWN_PG_SCRIPT), arguments, output, 120000);
    }
    QString m_dir;
    int m_port = 0;
    PgServer m_server;
    bool m_running = false;
    QString m_error;
};

// A wallet load of `amount` on card 1001, typed at the till.
void loadWallet(QWidget* screen, const QString& amount)
{
    readCard(screen);
    auto* box = child<QLineEdit>(screen, QStringLiteral("txtAdd"));
    box->setFocus();
    typeInto(box, amount); // what a failed try left there is typed over
    QTest::keyClick(box, Qt::Key_Return);
}

bool startsSpanish(const QString& text)
{
    // The driver's own English words may follow the explanation, never lead.
    for (const char* english : {"server closed", "no connection", "terminating", "could not", "Driver"})
        if (text.startsWith(QLatin1String(english)))
            return false;
    return !text.isEmpty();
}

} // namespace

class tst_damagedservers : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void databaseServerStoppedUnderATill();
    void mailServerDropsInTheMiddleOfARun();
};

// A till on the server engine: one load stored, the server stopped, a load
// tried (refused in Spanish, nothing stored), the server started again, and
// the same screen stores the next load on the same session.
void tst_damagedservers::databaseServerStoppedUnderATill()
{
    OwnPgServer own;
    if (!own.running()) {
        if (qEnvironmentVariableIntValue("KAVURO_TEST_PG_REQUIRED"))
            QFAIL(qPrintable(own.error()));
        QSKIP(qPrintable(own.error()));
    }
    TempPgDatabase catalog(own.server());
    TempProgramFolder folder;
    ScopedScriptedDialogs dialogs;
    SessionSecretStore secrets;
    Database database(folder.folder(), secrets);
    database.prepareFirstStart();
    QVERIFY(database.OpenConfigDatabase());
    QVERIFY2(database.openMainServer(own.server().hostAndPort(), catalog.name(), own.server().user,
                                     own.server().password),
             qPrintable(Database::providerErrorsText(database.lastErrors())));
    setCompany(database.MainConnection(), database.dialect(), {});
    addCard(database.MainConnection(), database.dialect(),
            {.points = Money::fromHundredths(12000), .wallet = Money::fromHundredths(10000)});
    TillRow till;
    till.CajaNombre = kTillCode;
    till.ImpresoraPos = QStringLiteral("Impresora que no existe");
    TillRepository(database.ConfigConnection()).insert(till);
    ScreenContext context(database, *dialogs);
    context.setSession({.user = cashier(), .tillCode = kTillCode, .companyHeader = {}});

    frmMonedero screen(context);
    showActive(&screen);
    loadWallet(&screen, QStringLiteral("10"));
    QCOMPARE(dialogs->messageTexts(), QStringList());
    QCOMPARE(transCount(database.MainConnection()), qint64(1));

    readCard(&screen);
    QVERIFY(own.stop());
    type(&screen, QStringLiteral("txtAdd"), QStringLiteral("20"), Qt::Key_Return);
    QCOMPARE(dialogs->messages.size(), 1);
    const QString said = dialogs->messages.front().text;
    qInfo().noquote() << "the till said:" << said;
    QVERIFY2(said.contains(QStringLiteral("servidor de base de datos")) && startsSpanish(said),
             qPrintable(said));
    // Tried again while the server is still down: the same clear answer, no crash.
    dialogs->clear();
    loadWallet(&screen, QStringLiteral("20"));
    QVERIFY2(!dialogs->messages.isEmpty(), "a till on a stopped server said nothing");
    qInfo().noquote() << "then:" << dialogs->messageTexts().join(u'|');
    const QString then = dialogs->messageTexts().join(u'|');
    QVERIFY2(then.contains(QStringLiteral("servidor de base de datos")), qPrintable(then));
    for (const QString& text : dialogs->messageTexts())
        QVERIFY2(startsSpanish(text), qPrintable(text));

    QVERIFY(own.start());
    dialogs->clear();
    loadWallet(&screen, QStringLiteral("30"));
    QVERIFY2(dialogs->messages.isEmpty(), qPrintable(dialogs->messageTexts().join(u'|')));
    QCOMPARE(transCount(database.MainConnection()), qint64(2));
    const CardBalances after = balancesOf(database.MainConnection(), QStringLiteral("1001"));
    QVERIFY2(after.wallet == Money::fromHundredths(10000 + 1000 + 3000), // 10 and 30, not the refused 20
             qPrintable(after.wallet.toSqlString()));
}

// Twelve holders; the server hangs up on the 4th to the 6th message. The run
// goes on past them, counts 9 sent and 3 failed with the reason, and sending
// the three again once the server takes them delivers each address once.
void tst_damagedservers::mailServerDropsInTheMiddleOfARun()
{
    MailPeer peer(QStringLiteral("plain"), {QStringLiteral("--drop-from"), QStringLiteral("4"),
                                            QStringLiteral("--drop-count"), QStringLiteral("3")});
    QVERIFY2(peer.start(), qPrintable(peer.error()));
    EngineFixture fx(Engine::Sqlite);
    QVERIFY(fx.ready());
    ScreenContext context(fx.database(), fx.dialogs());
    SessionSecretStore secrets;
    frmEmailMasivo screen(context, secrets);
    box(&screen, QStringLiteral("txtServer"))->setText(QStringLiteral("127.0.0.1"));
    box(&screen, QStringLiteral("txtFrom"))->setText(QStringLiteral("promociones@tienda.example"));
    box(&screen, QStringLiteral("txtPort"))->setText(QString::number(peer.smtpPort()));
    box(&screen, QStringLiteral("txtSubject"))->setText(QStringLiteral("Promoción de marzo"));

    QList<MailRecipient> rows;
    QStringList everyone;
    for (int i = 1; i <= 12; ++i) {
        everyone << QStringLiteral("cliente%1@example.com").arg(i, 2, 10, QLatin1Char('0'));
        rows.append({everyone.last(), QStringLiteral("Cliente %1").arg(i)});
    }
    // Every status line of the run, also those of earlier rows the list drops.
    QStringList said;
    auto* list = child<QListWidget>(&screen, QStringLiteral("lstStatus"));
    connect(list->model(), &QAbstractItemModel::rowsInserted, this,
            [&](const QModelIndex&, int first, int last) {
                for (int row = first; row <= last; ++row)
                    said << list->item(row)->text();
            });
    QSignalSpy ended(&screen, &MailScreen::sendEnded);
    screen.sendToEach(rows);
    QVERIFY(ended.count() > 0 || ended.wait(120000));
    QCOMPARE(screen.sentCount(), 9);
    QCOMPARE(screen.failedCount(), 3);
    QCOMPARE(text(&screen, QStringLiteral("lblCount")), QStringLiteral("9"));
    QCOMPARE(text(&screen, QStringLiteral("lblerr")), QStringLiteral("3"));
    const QStringList failures = said.filter(QStringLiteral("cerró la conexión"));
    qInfo().noquote() << "the run said:" << failures.join(u'|');
    QVERIFY2(failures.size() == 3, qPrintable(said.join(u'|'))); // one reason per message not sent
    const QStringList dropped = everyone.mid(3, 3);
    QVERIFY(peer.waitForMessages(9));
    QTest::qWait(300); // nothing more arrives
    QStringList delivered = everyone;
    for (const QString& address : dropped)
        delivered.removeOne(address);
    QCOMPARE(peer.envelopeRecipients(), delivered);
    QVERIFY(fx.dialogs().messages.isEmpty()); // said on the screen, not in boxes
    QVERIFY(child<QWidget>(&screen, QStringLiteral("cmdSend"))->isEnabled());

    // The server takes messages again: the three are sent on the same screen.
    QList<MailRecipient> again;
    for (const QString& address : dropped)
        again.append({address, QString()});
    ended.clear();
    screen.sendToEach(again);
    QVERIFY(ended.count() > 0 || ended.wait(120000));
    QCOMPARE(screen.sentCount(), 12);
    QCOMPARE(screen.failedCount(), 3);
    QVERIFY(peer.waitForMessages(12));
    QStringList arrived = peer.envelopeRecipients();
    arrived.sort();
    QCOMPARE(arrived, everyone); // each address once: none lost, none twice
}

QTEST_MAIN(tst_damagedservers)
#include "tst_damagedservers.moc"
