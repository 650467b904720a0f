#include "Database.h"
#include "ScreenFixture.h"
#include "ScreenTestHelpers.h"
#include "Sql.h"
#include "TestDatabases.h"
#include "TillTestData.h"
#include "frmMonedero.h"

#include <QTest>
#include <QTextEdit>
#include <arpa/inet.h>
#include <atomic>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

using namespace kavuro;
using namespace kavuro::test;

namespace {

// A relay on 127.0.0.1 between the till and the test server that cuts the
// connection at the moment a test asks for: right after the server answered
// COMMIT (committed, the answer lost) or when the till sends its COMMIT (the
// server never gets it and rolls back). It can also turn every new
// connection away, as a server that is not back yet.
class CuttingRelay
{
public:
    enum class Cut
    {
        None,
        AnswerToCommit,
        CommitItself,
        NextStatement // the next thing the till sends: the operation's first statement
    };

    explicit CuttingRelay(int serverPort) : m_serverPort(serverPort)
    {
        m_listen = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address = loopback(0);
        ::bind(m_listen, reinterpret_cast<sockaddr*>(&address), sizeof address);
        ::listen(m_listen, 8);
        socklen_t size = sizeof address;
        ::getsockname(m_listen, reinterpret_cast<sockaddr*>(&address), &size);
        m_port = ntohs(address.sin_port);
        m_thread = std::thread([this] { run(); });
    }
    ~CuttingRelay()
    {
        m_stop = true;
        m_thread.join();
        for (const Pair& pair : m_pairs)
            closePair(pair);
        ::close(m_listen);
    }

    QString hostAndPort() const { return QStringLiteral("127.0.0.1:%1").arg(m_port); }
    void cutNext(Cut cut)
    {
        m_cutDone = false;
        m_cut = cut;
    }
    bool cutDone() const { return m_cutDone; }
    void turnAway(bool away) { m_away = away; }

private:
    struct Pair
    {
        int till;
        int server;
        bool insertAnswered = false; // the server answered the operation's INSERT
    };

    static sockaddr_in loopback(int port)
    {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(port);
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        return address;
    }
    static void closePair(const Pair& pair)
    {
        ::close(pair.till);
        ::close(pair.server);
    }
    static bool sendAll(int fd, const char* data, ssize_t size)
    {
        while (size > 0) {
            const ssize_t sent = ::send(fd, data, size, MSG_NOSIGNAL);
            if (sent <= 0)
                return false;
            data += sent;
            size -= sent;
        }
        return true;
    }
    void cut(std::vector<Pair>::iterator& pair)
    {
        m_cut = Cut::None;
        m_cutDone = true;
        closePair(*pair);
        pair = m_pairs.erase(pair);
    }

    void accept()
    {
        const int till = ::accept(m_listen, nullptr, nullptr);
        if (till < 0)
            return;
        if (m_away) {
            ::close(till);
            return;
        }
        const int server = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address = loopback(m_serverPort);
        if (::connect(server, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
            ::close(till);
            ::close(server);
            return;
        }
        m_pairs.push_back({till, server});
    }

    // False when the pair was cut or closed.
    bool relay(std::vector<Pair>::iterator& pair, bool fromTill)
    {
        char buffer[65536];
        const ssize_t got = ::recv(fromTill ? pair->till : pair->server, buffer, sizeof buffer, 0);
        if (got <= 0) {
            closePair(*pair);
            pair = m_pairs.erase(pair);
            return false;
        }
        const QByteArray data = QByteArray::fromRawData(buffer, got);
        // The server's CommandComplete messages name the statement they end.
        static const QByteArray commitDone("C\0\0\0\x0b" "COMMIT\0", 12);
        static const QByteArray insertDone("C\0\0\0\x0f" "INSERT 0 1\0", 16);
        // The COMMIT itself, not a statement of the operation still to come after its INSERT (its points' lot).
        static const QByteArray commit("COMMIT");
        if (fromTill && (m_cut == Cut::NextStatement ||
                         (m_cut == Cut::CommitItself && pair->insertAnswered && data.contains(commit)))) {
            cut(pair);
            return false;
        }
        if (!fromTill && m_cut == Cut::AnswerToCommit && data.contains(commitDone)) {
            cut(pair);
            return false;
        }
        // Only the operation's INSERT once the cut is asked for, not the test's own rows.
        if (!fromTill && m_cut == Cut::CommitItself && data.contains(insertDone))
            pair->insertAnswered = true;
        if (!sendAll(fromTill ? pair->server : pair->till, buffer, got)) {
            closePair(*pair);
            pair = m_pairs.erase(pair);
            return false;
        }
        return true;
    }

    void run()
    {
        while (!m_stop) {
            std::vector<pollfd> fds{{m_listen, POLLIN, 0}};
            for (const Pair& pair : m_pairs) {
                fds.push_back({pair.till, POLLIN, 0});
                fds.push_back({pair.server, POLLIN, 0});
            }
            if (::poll(fds.data(), fds.size(), 20) <= 0)
                continue;
            if (fds[0].revents & POLLIN)
                accept();
            // Pairs are looked at by their sockets: a cut one drops out of the list.
            for (size_t i = 1; i < fds.size(); ++i) {
                if (!(fds[i].revents & (POLLIN | POLLHUP | POLLERR)))
                    continue;
                auto pair = std::find_if(m_pairs.begin(), m_pairs.end(), [&](const Pair& p) {
                    return p.till == fds[i].fd || p.server == fds[i].fd;
                });
                if (pair != m_pairs.end())
                    relay(pair, pair->till == fds[i].fd);
            }
        }
    }

    int m_serverPort;
    int m_listen = -1;
    int m_port = 0;
    std::vector<Pair> m_pairs; // the relay thread's own
    std::atomic<Cut> m_cut{Cut::None};
    std::atomic<bool> m_cutDone{false};
    std::atomic<bool> m_away{false};
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
};

const QString kTillCode = QStringLiteral("CAJA-PRUEBA-0001");

// The relay outlives the till's connection, which closes through it: a
// base built before the screen fixture and destroyed after it.
struct Relayed
{
    std::unique_ptr<CuttingRelay> relay;
};

// A wallet till on the test server reached through a cutting relay, with
// card 1001 holding 100.00; skipped without a server, and on the SQLite run.
struct ServerDesk : Relayed, ScreenFixture
{
    ServerDesk() : ScreenFixture(Engine::Postgres)
    {
        if (!ScreenFixture::ready())
            return;
        const PgServer pg = *server();
        relay = std::make_unique<CuttingRelay>(pg.port);
        if (!database().openMainServer(relay->hostAndPort(), main().databaseName(), pg.user, pg.password))
            qFatal("the till cannot reach the server through the relay");
        setCompany(main(), dialect(), {});
        addCard(main(), dialect(), {.wallet = Money::fromHundredths(10000)});
        addTill(config(), kTillCode, QStringLiteral("Impresora que no existe"));
        logIn(cashier());
        setTill(kTillCode);
    }
    bool ready() const { return relay != nullptr; }

    // The server ends the till's session, as a restart does.
    void serverEndsSession()
    {
        const QVariant pid = scalar(main(), QStringLiteral("SELECT pg_backend_pid()"));
        const QString name = QStringLiteral("terminator");
        {
            QSqlDatabase admin = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), name);
            admin.setHostName(server()->host);
            admin.setPort(server()->port);
            admin.setDatabaseName(main().databaseName());
            admin.setUserName(server()->user);
            admin.setPassword(server()->password);
            QVERIFY(admin.open());
            runSql(admin, QStringLiteral("SELECT pg_terminate_backend(:pid)"), {{QStringLiteral("pid"), pid}});
            // Gone from the server's list once the session has ended.
            QTRY_COMPARE(scalar(admin, QStringLiteral("SELECT COUNT(*) FROM pg_stat_activity WHERE pid = :pid"),
                                {{QStringLiteral("pid"), pid}})
                             .toInt(),
                         0);
        }
        QSqlDatabase::removeDatabase(name);
    }
};

// Runs on the engine row of the server only.
#define SERVER_DESK(desk)                                                                                    \
    QFETCH_GLOBAL(kavuro::Engine, engine);                                                                   \
    if (engine != Engine::Postgres)                                                                          \
        QSKIP("runs on the test PostgreSQL server");                                                         \
    ServerDesk desk;                                                                                         \
    if (!desk.ready())                                                                                       \
        QSKIP(qPrintable(desk.skipReason()));

QString wallet(const ServerDesk& desk)
{
    return balancesOf(desk.main(), QStringLiteral("1001")).wallet.toSqlString();
}

// Whether any message so far shows the driver's own words or the unexpected-error box.
bool rawTextShown(const ScriptedDialogs& dialogs)
{
    for (const QString& text : dialogs.messageTexts())
        if (text.contains(QLatin1String("Error Inesperado")) || text.contains(QLatin1String("server")) ||
            text.contains(QLatin1String("connection")))
            return true;
    return false;
}

} // namespace

// A till operation carries an identity made before it is sent, so it is
// stored once whatever happens to the answer: the database refuses a second
// row of it, a lost answer to COMMIT is looked up and told truthfully, and a
// session the server ended is opened again before the next statement.
class tst_lostanswer : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase_data() { addEngineRows(); }
    void identityIsStoredOnce();
    void answerToCommitLost();
    void commitLostBeforeTheServer();
    void lostBeforeCommitIsSentAgain();
    void firstActionAfterRestartWorks();
    void serverAwayIsSaidPlainly();
};

void tst_lostanswer::identityIsStoredOnce()
{
    KAVURO_ENGINE_FIXTURE(fx);
    addCard(fx.main(), fx.dialect(), {.wallet = Money::fromHundredths(10000)});
    Till till(fx, TillKind::Wallet, {});
    WalletInput input{till.card(), QStringLiteral("30"), QString(), OperationId::make()};

    const TillResult first = till.service.load(input);
    QVERIFY(first.isStored());
    QVERIFY(first.message.text.isEmpty());
    // Sent again by someone who does not know it went through (a journal's
    // sync): the unique index refuses the row, the card is not changed again.
    const TillResult again = till.service.load(input);
    QVERIFY(again.isStored());
    QCOMPARE(again.stored.TransID, first.stored.TransID);
    QVERIFY2(again.message.text.contains(QLatin1String("ya estaba guardada")), qPrintable(again.message.text));
    // Sent again by a till that knows it may have gone through: looked up first.
    input.operation.sentBefore = true;
    QCOMPARE(till.service.load(input).stored.TransID, first.stored.TransID);
    QCOMPARE(transCount(fx.main()), qint64(1));
    QCOMPARE(balancesOf(fx.main(), QStringLiteral("1001")).wallet.toSqlString(), QStringLiteral("130.00"));
    QCOMPARE(transRow(fx.main(), first.stored.TransID).value("operationid").toString(), input.operation.id);

    // A new identity is a new operation.
    input.operation = OperationId::make();
    QVERIFY(till.service.load(input).isStored());
    QCOMPARE(transCount(fx.main()), qint64(2));
}

void tst_lostanswer::answerToCommitLost()
{
    SERVER_DESK(desk);
    frmMonedero screen(desk.context());
    showActive(&screen);
    readCard(&screen);
    desk.relay->cutNext(CuttingRelay::Cut::AnswerToCommit);
    type(&screen, QStringLiteral("txtAdd"), QStringLiteral("30"), Qt::Key_Return);
    QVERIFY(desk.relay->cutDone());

    // Committed before the answer was lost: said so, with its receipt.
    const QStringList messages = desk.dialogs().messageTexts();
    QCOMPARE(messages.size(), 1);
    QVERIFY2(messages.first().contains(QStringLiteral("sí quedó guardada")), qPrintable(messages.first()));
    QCOMPARE(transCount(desk.main()), qint64(1));
    QCOMPARE(wallet(desk), QStringLiteral("130.00"));
    const qint64 id = text(&screen, QStringLiteral("lblReciboNum")).toLongLong();
    QVERIFY(messages.first().contains(QString::number(id)));
    QVERIFY(child<QTextEdit>(&screen, QStringLiteral("txtTicket"))
                ->toPlainText()
                .contains(QStringLiteral("Recibo Num.:%1").arg(id)));
    QCOMPARE(text(&screen, QStringLiteral("lblCardName")), QString());

    // Enter again stores nothing more.
    QTest::keyClick(child(&screen, QStringLiteral("txtAdd")), Qt::Key_Return);
    QCOMPARE(transCount(desk.main()), qint64(1));
    QCOMPARE(wallet(desk), QStringLiteral("130.00"));
    QVERIFY(!rawTextShown(desk.dialogs()));
}

void tst_lostanswer::commitLostBeforeTheServer()
{
    SERVER_DESK(desk);
    frmMonedero screen(desk.context());
    showActive(&screen);
    readCard(&screen);
    desk.relay->cutNext(CuttingRelay::Cut::CommitItself);
    type(&screen, QStringLiteral("txtAdd"), QStringLiteral("30"), Qt::Key_Return);
    QVERIFY(desk.relay->cutDone());

    // The server never got COMMIT and rolled back: said so, the fields stay.
    QCOMPARE(
        desk.dialogs().messageTexts(),
        QStringList{"Se perdió la conexión con el servidor y la operación no se guardó. Intente de nuevo."});
    QCOMPARE(transCount(desk.main()), qint64(0));
    QCOMPARE(wallet(desk), QStringLiteral("100.00"));
    QCOMPARE(text(&screen, QStringLiteral("txtAdd")), QStringLiteral("30"));
    QCOMPARE(text(&screen, QStringLiteral("lblCardName")), QStringLiteral("Lupita Ramírez"));

    // Enter again stores it, once; and again, nothing more.
    desk.dialogs().clear();
    QTest::keyClick(child(&screen, QStringLiteral("txtAdd")), Qt::Key_Return);
    QCOMPARE(desk.dialogs().messageTexts(), QStringList());
    QCOMPARE(transCount(desk.main()), qint64(1));
    QTest::keyClick(child(&screen, QStringLiteral("txtAdd")), Qt::Key_Return);
    QCOMPARE(transCount(desk.main()), qint64(1));
    QCOMPARE(wallet(desk), QStringLiteral("130.00"));
}

void tst_lostanswer::lostBeforeCommitIsSentAgain()
{
    SERVER_DESK(desk);
    frmMonedero screen(desk.context());
    showActive(&screen);
    readCard(&screen);
    // Cut under the operation's first statement, where the till could not see it coming.
    desk.relay->cutNext(CuttingRelay::Cut::NextStatement);
    type(&screen, QStringLiteral("txtAdd"), QStringLiteral("30"), Qt::Key_Return);
    QVERIFY(desk.relay->cutDone());
    // Nothing was committed, so it went again on a new session: stored once, nothing to say.
    QCOMPARE(desk.dialogs().messageTexts(), QStringList());
    QCOMPARE(transCount(desk.main()), qint64(1));
    QCOMPARE(wallet(desk), QStringLiteral("130.00"));
}

void tst_lostanswer::firstActionAfterRestartWorks()
{
    SERVER_DESK(desk);
    frmMonedero screen(desk.context());
    showActive(&screen);
    readCard(&screen);
    type(&screen, QStringLiteral("txtAdd"), QStringLiteral("10"), Qt::Key_Return);
    QCOMPARE(transCount(desk.main()), qint64(1));

    // A card read, then an operation, each the first after the server ended the session.
    desk.serverEndsSession();
    readCard(&screen);
    QCOMPARE(text(&screen, QStringLiteral("lblCardName")), QStringLiteral("Lupita Ramírez"));
    desk.serverEndsSession();
    type(&screen, QStringLiteral("txtAdd"), QStringLiteral("20"), Qt::Key_Return);
    QCOMPARE(desk.dialogs().messageTexts(), QStringList());
    QCOMPARE(transCount(desk.main()), qint64(2));
    QCOMPARE(wallet(desk), QStringLiteral("130.00"));
}

void tst_lostanswer::serverAwayIsSaidPlainly()
{
    SERVER_DESK(desk);
    frmMonedero screen(desk.context());
    showActive(&screen);
    readCard(&screen);
    type(&screen, QStringLiteral("txtAdd"), QStringLiteral("30"));

    desk.relay->turnAway(true);
    desk.serverEndsSession();
    QTest::keyClick(child(&screen, QStringLiteral("txtAdd")), Qt::Key_Return);
    const QStringList messages = desk.dialogs().messageTexts();
    QCOMPARE(messages.size(), 1);
    QVERIFY2(messages.first().startsWith(QLatin1String("No se pudo conectar con el servidor")) &&
                 messages.first().contains(QStringLiteral("no se guardó")),
             qPrintable(messages.first()));
    QVERIFY(!rawTextShown(desk.dialogs()));
    QCOMPARE(text(&screen, QStringLiteral("txtAdd")), QStringLiteral("30"));

    // A card read while the server is away says the same, in Spanish.
    desk.dialogs().clear();
    readCard(&screen);
    QVERIFY(desk.dialogs().messageTexts().value(0).startsWith(QLatin1String("No se pudo conectar")));
    QVERIFY(!rawTextShown(desk.dialogs()));

    // Back: the operation goes through, once.
    desk.relay->turnAway(false);
    desk.dialogs().clear();
    readCard(&screen);
    type(&screen, QStringLiteral("txtAdd"), QStringLiteral("30"), Qt::Key_Return);
    QCOMPARE(desk.dialogs().messageTexts(), QStringList());
    QCOMPARE(transCount(desk.main()), qint64(1));
    QCOMPARE(wallet(desk), QStringLiteral("130.00"));
}

QTEST_MAIN(tst_lostanswer)
#include "tst_lostanswer.moc"
