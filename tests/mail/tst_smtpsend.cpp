// The SMTP component against real servers on 127.0.0.1 (aiosmtpd through
// mailpeer.py); what arrived is read back with Python's email package.
#include "MailLog.h"
#include "MailPeer.h"
#include "SendMail.h"

#include <QJsonArray>
#include <QLoggingCategory>
#include <QRandomGenerator>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace kavuro;

namespace {

const QString password = QStringLiteral("Cl4ve-Secreta");

// Everything one send reported.
struct Report
{
    QStringList status;
    QStringList failures;
    QList<int> progress;
    QList<std::pair<int, int>> rows;
    // Counts SendSuccesful emissions. In runSendsEachRowOnceInOrder, six rows with one bad address
    // end at 5, so the counter must not be reset between the rows of a run.
    int successes = 0;
    // Set only by the finished signal, and this is what wait() polls. A send that never emits
    // finished therefore shows up as a timeout failure rather than a success.
    bool finished = false;
    bool stopped = false;
    // Starts true and can only be cleared, because the handlers AND each check into it. One call
    // from another thread leaves it false for the rest of that Report.
    bool allOnCallerThread = true;
};

// Connects to every signal of one SendMail and gathers them into a single Report. All handlers use
// m_context as receiver, so destroying the Recorder drops its connections. That is why
// popBeforeSmtp and stopEndsTheRunBetweenMessages can attach a second Recorder to the same mail
// without the first one still recording.
class Recorder
{
public:
    explicit Recorder(SendMail& mail)
    {
        // Compares the thread that runs the handler with the application's thread and folds the
        // result into allOnCallerThread. Only the Status and SendSuccesful handlers call it;
        // Progress, SendFailed, rowStarted and finished are not checked.
        const auto onCaller = [this] {
            m_report.allOnCallerThread &= QThread::currentThread() == qApp->thread();
        };
        QObject::connect(&mail, &SendMail::Status, &m_context, [this, onCaller](const QString& line) {
            onCaller();
            m_report.status << line;
        });
        QObject::connect(&mail, &SendMail::Progress, &m_context, [this](int p) { m_report.progress << p; });
        QObject::connect(&mail, &SendMail::SendSuccesful, &m_context, [this, onCaller] {
            onCaller();
            ++m_report.successes;
        });
        QObject::connect(&mail, &SendMail::SendFailed, &m_context,
                         [this](const QString& why) { m_report.failures << why; });
        QObject::connect(&mail, &SendMail::rowStarted, &m_context, [this](int row, int total) {
            m_report.rows << std::pair{row, total};
        });
        // The sent and failed counts of finished are ignored here. Tests that need them attach a
        // QSignalSpy to finished and read its first emission.
        QObject::connect(&mail, &SendMail::finished, &m_context, [this](int, int, bool stopped) {
            m_report.finished = true;
            m_report.stopped = stopped;
        });
    }
    // Bounded: a send that hangs fails the test instead of holding the run.
    const Report& wait(int timeoutMs = 30000)
    {
        // qWaitFor spins the event loop, which is what lets the asynchronous exchange advance and
        // its signals arrive. On timeout the text goes into failures, so every test that compares
        // failures with an empty list also catches a hung send.
        if (!QTest::qWaitFor([this] { return m_report.finished; }, timeoutMs))
            m_report.failures << QStringLiteral("TIMEOUT: the send did not end");
        return m_report;
    }
    // Gives access before finished has arrived, as headersArriveAsTyped does to check that send()
    // has emitted no Status yet.
    Report& report() { return m_report; }

private:
    // Lives only to scope the connections. It has no parent and stays on the constructing thread.
    QObject m_context;
    Report m_report;
};

// The properties in the order the mail screens set them.
void prepare(SendMail& mail, int port)
{
    // The baseline every test starts from, with one server, one recipient and no attachment. Tests
    // override single properties afterwards. The ";" delimiter is what splits multiple recipients,
    // names and attachment paths.
    mail.setSmtpHostValidation(0);
    mail.setEmailAddressValidation(1);
    mail.setDelimiter(QStringLiteral(";"));
    mail.setSmtpHost(QStringLiteral("127.0.0.1"));
    mail.setFrom(QStringLiteral("caja@tienda.example"));
    mail.setFromDisplayName(QStringLiteral("Tienda Kavuro"));
    mail.setRecipient(QStringLiteral("ana@example.com"));
    mail.setRecipientDisplayName(QStringLiteral("Ana"));
    mail.setReplyToAddress(QStringLiteral("caja@tienda.example"));
    mail.setSubject(QStringLiteral("Hola"));
    mail.setMessage(QStringLiteral("Texto"));
    mail.setAttachment(QString());
    mail.setAsHtml(false);
    mail.setContentBase(QString());
    mail.setEncodeType(0);
    mail.setPriority(3);
    mail.setReceipt(false);
    // Login and POP3 are off, and the credentials are empty, so a bare prepare() sends without
    // authentication. Tests that need a login switch it on after this call.
    mail.setUseAuthentication(false);
    mail.setUsePopAuthentication(false);
    mail.setUserName(QString());
    mail.setPassword(QString());
    mail.setPopHost(QString());
    mail.setMaxRecipients(100);
    mail.setSmtpPort(port);
    // Short timeouts (5 s to connect, 10 s per reply) let a fault end the send well within
    // Recorder::wait's 30-second bound.
    mail.setConnectTimeoutSeconds(5);
    mail.setResponseTimeoutSeconds(10);
}

// The first 256 bytes run 0 to 255 in order, so any size of at least 256 covers every byte value
// at least once. The rest are random. For 300 * 1024 = 307200 bytes, that is 256 sequential bytes
// followed by 306944 random ones.
QByteArray randomBytes(int size)
{
    // Uninitialized skips zero-filling, because the loop writes every byte.
    QByteArray data(size, Qt::Uninitialized);
    for (int i = 0; i < size; ++i)
        data[i] = char(i < 256 ? i : QRandomGenerator::global()->bounded(256));
    return data;
}

// Writes data to name inside dir and returns the full path for setAttachment. A failed open or a
// short write aborts the whole run with qFatal instead of letting a test go on with a partial
// file.
QString writeFile(const QTemporaryDir& dir, const QString& name, const QByteArray& data)
{
    const QString path = dir.filePath(name);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(data) != data.size())
        qFatal("cannot write %s", qPrintable(path));
    return path;
}

// The peer reports attachment contents as base64 text under "data". Decoding here gives back raw
// bytes for an exact comparison with what was written.
QByteArray attachmentData(const QJsonObject& attachment)
{
    return QByteArray::fromBase64(attachment.value("data").toString().toLatin1());
}

// Every message logged after initTestCase installs keepLog. It is file-scope so it outlives the
// individual tests until cleanupTestCase scans it.
QStringList logLines;

// Replaces the default handler, so messages are stored here instead of being printed. The message
// type and context are discarded.
void keepLog(QtMsgType, const QMessageLogContext&, const QString& text)
{
    logLines << text;
}

} // namespace

// Each test starts its own MailPeer in one mode ("plain", "auth", "starttls", "smtps", "popsmtp"
// or "drop") and its own SendMail, so no server state carries between tests. Only the temporary
// directories, the certificate paths and the global log capture persist across them.
class TestSmtpSend : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void headersArriveAsTyped_data();
    void headersArriveAsTyped();
    void attachmentsArriveByteForByte();
    void uuencodedAttachmentArrivesByteForByte();
    void severalRecipients();
    void authentication_data();
    void authentication();
    void loginRequiredIsExplained();
    void starttls_data();
    void starttls();
    void smtpsFromTheFirstByte();
    void popBeforeSmtp();
    void faultsEndInSendFailed_data();
    void faultsEndInSendFailed();
    void badFieldsNeverReachTheServer_data();
    void badFieldsNeverReachTheServer();
    void runSendsEachRowOnceInOrder();
    void stopEndsTheRunBetweenMessages();
    void rememberedSettingsWithoutThePassword();

private:
    // Holds cert.pem and key.pem, created once for all TLS tests.
    QTemporaryDir m_files;
    // Receives the native-format user settings written during the run, so the test does not read
    // or write the real user store.
    QTemporaryDir m_settings;
    // Passed to the TLS peers as --cert, and used as the CA file when a test wants the certificate
    // trusted.
    QString m_cert;
    QString m_key;
};

void TestSmtpSend::initTestCase()
{
    QVERIFY(m_files.isValid());
    // Must run before any SendMail turns on persistent settings, otherwise
    // rememberedSettingsWithoutThePassword would read and write the user's own store.
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, m_settings.path());
    // The next two lines assume makeCertificate writes these two names into the directory.
    QVERIFY(MailPeer::makeCertificate(m_files.path()));
    m_cert = m_files.filePath("cert.pem");
    m_key = m_files.filePath("key.pem");
    // Every line the component logs is kept, to prove no credential reaches the log.
    // The protocol lines are logged at info level, which the test environment silences.
    const_cast<QLoggingCategory&>(lcMail()).setEnabled(QtInfoMsg, true);
    // Installed only after info level is enabled. From here until cleanupTestCase, every message
    // goes to logLines.
    qInstallMessageHandler(keepLog);
}

void TestSmtpSend::cleanupTestCase()
{
    // Restores the default handler first, so nothing is appended to logLines while it is scanned
    // and later output is printed normally.
    qInstallMessageHandler(nullptr);
    // The scan proves nothing unless a login was actually logged. Requiring both the "> AUTH
    // PLAIN" command and the masked "> ****" line shows that the authentication rows ran and that
    // their credential line reached the log in masked form.
    QVERIFY(logLines.contains(QStringLiteral("> AUTH PLAIN")) && logLines.contains(QStringLiteral("> ****")));
    for (const QString& line : std::as_const(logLines)) {
        // Checks each line for the password verbatim and for its base64 form. The PLAIN token with
        // the user name is checked separately in authentication().
        QVERIFY2(!line.contains(password), qPrintable(line));
        QVERIFY2(!line.contains(QString::fromLatin1(password.toUtf8().toBase64())), qPrintable(line));
    }
}

// Row one carries non-ASCII names and a long subject with an emoji. Row two has ASCII punctuation
// that needs quoting and a subject that looks like an encoded word. Row three has no recipient
// name. Each priority comes with the X-Priority text expected for it, e.g. 1 gives "1 (Highest)"
// and 5 gives "5 (Lowest)".
void TestSmtpSend::headersArriveAsTyped_data()
{
    QTest::addColumn<QString>("fromName");
    QTest::addColumn<QString>("toName");
    QTest::addColumn<QString>("subject");
    QTest::addColumn<int>("priority");
    QTest::addColumn<QString>("xPriority");
    QTest::addColumn<bool>("receipt");
    QTest::addColumn<bool>("html");

    QTest::newRow("utf-8 names, long subject, high priority, receipt")
        << QStringLiteral("José Pérez Ñúñez") << QStringLiteral("Ana Núñez")
        << QStringLiteral("Estado de cuenta de su tarjeta — café, ñandú y acentos: áéíóú ÁÉÍÓÚ ü € ✓ 😀 fin")
        << 1 << QStringLiteral("1 (Highest)") << true << false;
    QTest::newRow("ascii specials quoted, low priority, html")
        << QStringLiteral("Perez, \"El Jefe\" (caja)") << QStringLiteral("Ana; B.")
        << QStringLiteral("Promoción =?x?= mayo") << 5 << QStringLiteral("5 (Lowest)") << false << true;
    QTest::newRow("plain, normal priority") << QStringLiteral("Tienda") << QString() << QStringLiteral("Hola")
                                            << 3 << QStringLiteral("3 (Normal)") << false << false;
}

void TestSmtpSend::headersArriveAsTyped()
{
    QFETCH(QString, fromName);
    QFETCH(QString, toName);
    QFETCH(QString, subject);
    QFETCH(int, priority);
    QFETCH(QString, xPriority);
    QFETCH(bool, receipt);
    QFETCH(bool, html);
    MailPeer peer(QStringLiteral("plain"));
    QVERIFY2(peer.start(), qPrintable(peer.error()));
    SendMail mail;
    prepare(mail, peer.smtpPort());
    mail.setDelimiter(QStringLiteral("|")); // so a ";" inside a name stays in it
    mail.setFromDisplayName(fromName);
    mail.setRecipientDisplayName(toName);
    mail.setReplyToAddress(QStringLiteral("respuestas@tienda.example"));
    mail.setSubject(subject);
    mail.setPriority(priority);
    mail.setReceipt(receipt);
    mail.setAsHtml(html);
    // Exercises several encoding cases at once: a line starting with "." (which SMTP requires to
    // be dot-stuffed), trailing blanks, a 300-character line, an "=" and non-ASCII text. With the
    // max_line check below, the body must be wrapped for transport yet decode back exactly.
    const QString body =
        QStringLiteral(
            "Estimado cliente:\n\nSu saldo es 1234.50 €.\n.una línea con punto\nespacios al final   \n") +
        QString(300, QLatin1Char('x')) + QStringLiteral("\nFin = adiós");
    mail.setMessage(body);
    // Built after setup but before send(), so no signal of this exchange is missed.
    Recorder recorder(mail);
    mail.send();
    QVERIFY(recorder.report().status.isEmpty()); // send() only starts the exchange
    const Report& report = recorder.wait();
    QCOMPARE(report.failures, QStringList());
    QCOMPARE(report.successes, 1);
    QVERIFY(report.allOnCallerThread);
    // Progress must end at 100 on success; intermediate values are not checked.
    QCOMPARE(report.progress.last(), 100);
    // Reporting success and the peer recording the message are separate events, so the test waits
    // for the peer's record on its own.
    QVERIFY(peer.waitForMessages(1));

    const QJsonObject got = peer.message(0);
    // An "error" key means the peer could not turn the message into JSON. Its text is shown when
    // the check fails.
    QVERIFY2(!got.contains("error"), qPrintable(got.value("error").toString()));
    // "defects" lists problems Python's email parser found in the headers or structure; a correct
    // message has none.
    QCOMPARE(got.value("defects").toArray().size(), 0);
    QCOMPARE(got.value("from_name").toString(), fromName);
    QCOMPARE(got.value("from_addr").toString(), QStringLiteral("caja@tienda.example"));
    const QJsonObject to = got.value("to").toArray().first().toObject();
    QCOMPARE(to.value("name").toString(), toName);
    QCOMPARE(to.value("addr").toString(), QStringLiteral("ana@example.com"));
    QCOMPARE(got.value("reply_to").toString(), QStringLiteral("respuestas@tienda.example"));
    QCOMPARE(got.value("subject").toString(), subject);
    QCOMPARE(got.value("x_priority").toString(), xPriority);
    // With a receipt requested, the notification header must carry the sender address. Without
    // one, the key is absent and toString() gives an empty string.
    QCOMPARE(got.value("notification_to").toString(),
             receipt ? QStringLiteral("caja@tienda.example") : QString());
    QCOMPARE(got.value("body_type").toString(),
             html ? QStringLiteral("text/html") : QStringLiteral("text/plain"));
    // Both sides are trimmed because transfer encoding may add or drop a trailing line break.
    QCOMPARE(got.value("body").toString().trimmed(), body.trimmed());
    // The longest line of the raw message must fit in 78 characters, which the 300-character body
    // line would break unless the body is wrapped or encoded.
    QVERIFY(got.value("max_line").toInt() <= 78);
    // The envelope is what MAIL FROM and RCPT TO actually carried, as opposed to the header fields
    // checked above.
    const QJsonObject envelope = got.value("envelope").toObject();
    QCOMPARE(envelope.value("mail_from").toString(), QStringLiteral("caja@tienda.example"));
    QCOMPARE(envelope.value("rcpt_tos").toArray().first().toString(), QStringLiteral("ana@example.com"));
}

void TestSmtpSend::attachmentsArriveByteForByte()
{
    MailPeer peer(QStringLiteral("plain"));
    QVERIFY2(peer.start(), qPrintable(peer.error()));
    QTemporaryDir dir;
    // 300 KiB is large enough to span many encoded lines, and its first 256 bytes cover every byte
    // value.
    const QByteArray binary = randomBytes(300 * 1024);
    const QByteArray utf8Text = QStringLiteral("Año, señal, corazón\r\nlínea 2\n").toUtf8();
    // The literal is split in two so the \xf1 escape ends there; a hex escape would otherwise also
    // take the following "a".
    const QByteArray latin1Text = QByteArray("Ma\xf1"
                                             "ana a las 9\n");
    // The space in this name and the "ñ" in the next one exercise filename encoding in the
    // attachment headers.
    const QString binaryPath = writeFile(dir, QStringLiteral("estado de cuenta.pdf"), binary);
    const QString utf8Path = writeFile(dir, QStringLiteral("reseña.txt"), utf8Text);
    const QString latin1Path = writeFile(dir, QStringLiteral("notas.txt"), latin1Text);
    SendMail mail;
    prepare(mail, peer.smtpPort());
    // Blanks around the paths as a user types them.
    mail.setAttachment(binaryPath + QStringLiteral(" ; ") + utf8Path + QStringLiteral(";") + latin1Path +
                       " ");
    Recorder recorder(mail);
    mail.send();
    const Report& report = recorder.wait();
    QCOMPARE(report.failures, QStringList());
    QVERIFY(peer.waitForMessages(1));
    const QJsonObject got = peer.message(0);
    // Three attachments plus a text body must produce one multipart/mixed message.
    QCOMPARE(got.value("content_type").toString(), QStringLiteral("multipart/mixed"));
    QCOMPARE(got.value("body").toString().trimmed(), QStringLiteral("Texto"));
    const QJsonArray attachments = got.value("attachments").toArray();
    QCOMPARE(attachments.size(), 3);
    // Attachments must keep the order of the paths, which these index-based checks rely on.
    QCOMPARE(attachments[0].toObject().value("filename").toString(), QStringLiteral("estado de cuenta.pdf"));
    QVERIFY(attachmentData(attachments[0].toObject()) == binary);
    QCOMPARE(attachments[1].toObject().value("filename").toString(), QStringLiteral("reseña.txt"));
    // The test expects the valid UTF-8 file to be labelled utf-8, and the file whose 0xF1 byte is
    // not valid UTF-8 to be labelled iso-8859-1.
    QCOMPARE(attachments[1].toObject().value("charset").toString(), QStringLiteral("utf-8"));
    QCOMPARE(attachmentData(attachments[1].toObject()), utf8Text);
    QCOMPARE(attachments[2].toObject().value("charset").toString(), QStringLiteral("iso-8859-1"));
    QCOMPARE(attachmentData(attachments[2].toObject()), latin1Text);
}

void TestSmtpSend::uuencodedAttachmentArrivesByteForByte()
{
    MailPeer peer(QStringLiteral("plain"));
    QVERIFY2(peer.start(), qPrintable(peer.error()));
    QTemporaryDir dir;
    // At 10247 bytes, the length is a multiple of neither 3 nor the 45 bytes a uuencode line
    // carries. That leaves 227 full lines and a final short line of 32 bytes, which must decode
    // exactly.
    const QByteArray binary = randomBytes(10 * 1024 + 7);
    SendMail mail;
    prepare(mail, peer.smtpPort());
    // With encode type 1, the test expects the file inline in a text/plain body as a uuencoded
    // block instead of a MIME part. The peer extracts it into "uu".
    mail.setEncodeType(1);
    mail.setMessage(QStringLiteral("Adjunto el archivo."));
    mail.setAttachment(writeFile(dir, QStringLiteral("datos.bin"), binary));
    Recorder recorder(mail);
    mail.send();
    QCOMPARE(recorder.wait().failures, QStringList());
    QVERIFY(peer.waitForMessages(1));
    const QJsonObject got = peer.message(0);
    QCOMPARE(got.value("content_type").toString(), QStringLiteral("text/plain"));
    QVERIFY(got.value("body").toString().startsWith(QStringLiteral("Adjunto el archivo.")));
    const QJsonArray blocks = got.value("uu").toArray();
    QCOMPARE(blocks.size(), 1);
    QCOMPARE(blocks[0].toObject().value("name").toString(), QStringLiteral("datos.bin"));
    QVERIFY(attachmentData(blocks[0].toObject()) == binary);
}

void TestSmtpSend::severalRecipients()
{
    MailPeer peer(QStringLiteral("plain"));
    QVERIFY2(peer.start(), qPrintable(peer.error()));
    SendMail mail;
    prepare(mail, peer.smtpPort());
    // The trailing delimiter and the blanks must be ignored: exactly two recipients are expected.
    mail.setRecipient(QStringLiteral("ana@example.com; luis@example.org ;"));
    mail.setRecipientDisplayName(QStringLiteral("Ana Núñez;Luis"));
    Recorder recorder(mail);
    mail.send();
    QCOMPARE(recorder.wait().failures, QStringList());
    QVERIFY(peer.waitForMessages(1));
    const QJsonObject got = peer.message(0);
    const QJsonArray to = got.value("to").toArray();
    QCOMPARE(to.size(), 2);
    QCOMPARE(to[0].toObject().value("name").toString(), QStringLiteral("Ana Núñez"));
    QCOMPARE(to[1].toObject().value("addr").toString(), QStringLiteral("luis@example.org"));
    // Both addresses must also be given as RCPT TO, not just listed in the header.
    QCOMPARE(got.value("envelope").toObject().value("rcpt_tos").toArray().size(), 2);
}

// The server offers no encryption: the password goes only when sending it in
// clear was chosen for the server; otherwise it never leaves and the user is told why.
void TestSmtpSend::authentication_data()
{
    QTest::addColumn<QString>("mechanism");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<bool>("plainChosen");
    QTest::addColumn<QString>("refusal"); // empty: accepted
    // Refusal texts are matched as substrings of the single failure message.
    const QString noTls = QStringLiteral("no ofrece una conexión cifrada");
    const QString wrong = QStringLiteral("rechazó el usuario o la contraseña");
    // When clear-text login is not chosen, both mechanisms must stop with the no-encryption
    // explanation before any credential is sent. When it is chosen, password + "x" must be
    // rejected by the server itself.
    QTest::newRow("PLAIN in clear, not chosen") << "PLAIN" << password << false << noTls;
    QTest::newRow("LOGIN in clear, not chosen") << "LOGIN" << password << false << noTls;
    QTest::newRow("PLAIN in clear chosen, right password") << "PLAIN" << password << true << "";
    QTest::newRow("PLAIN in clear chosen, wrong password") << "PLAIN" << password + "x" << true << wrong;
    QTest::newRow("LOGIN in clear chosen, right password") << "LOGIN" << password << true << "";
    QTest::newRow("LOGIN in clear chosen, wrong password") << "LOGIN" << password + "x" << true << wrong;
}

void TestSmtpSend::authentication()
{
    QFETCH(QString, mechanism);
    QFETCH(QString, typed);
    QFETCH(bool, plainChosen);
    QFETCH(QString, refusal);
    // --require-auth makes the peer refuse mail without a login, and --mechanism restricts its
    // offer to that one mechanism.
    MailPeer peer(QStringLiteral("auth"), {"--password", password, "--mechanism", mechanism, "--require-auth"});
    QVERIFY2(peer.start(), qPrintable(peer.error()));
    SendMail mail;
    prepare(mail, peer.smtpPort());
    mail.setUseAuthentication(true);
    mail.setUserName(QStringLiteral("cajero"));
    mail.setPassword(typed);
    mail.setAllowPlainLogin(plainChosen);
    Recorder recorder(mail);
    mail.send();
    const Report& report = recorder.wait();
    const bool accepted = refusal.isEmpty();
    // Our AUTH command (not the server's offer of it) shows whether the password left.
    const bool loggedIn = std::any_of(report.status.cbegin(), report.status.cend(), [&](const QString& line) {
        // Status lines for sent commands begin with the command itself, so this matches only an
        // AUTH the client sent.
        return line.startsWith("AUTH " + mechanism);
    });
    QCOMPARE(loggedIn, plainChosen);
    // The SASL PLAIN response is NUL, user, NUL, password. The explicit length 8 keeps both NULs,
    // which a plain C-string constructor would stop at.
    const QByteArray plain = QByteArray("\0cajero\0", 8) + typed.toUtf8();
    // Every reported line is checked for three forms of the credential: raw, base64 of the
    // password alone (as LOGIN sends it), and base64 of the full PLAIN token.
    for (const QString& line : report.status + report.failures) {
        QVERIFY2(!line.contains(typed), qPrintable(line));
        QVERIFY2(!line.contains(QString::fromLatin1(typed.toUtf8().toBase64())), qPrintable(line));
        QVERIFY2(!line.contains(QString::fromLatin1(plain.toBase64())), qPrintable(line));
    }
    if (accepted) {
        QCOMPARE(report.failures, QStringList());
        QVERIFY(peer.waitForMessages(1));
        // The peer records the user name it accepted, proving the login took place on this
        // connection.
        QCOMPARE(peer.message(0).value("envelope").toObject().value("login").toString(),
                 QStringLiteral("cajero"));
    } else {
        QCOMPARE(report.successes, 0);
        QCOMPARE(report.failures.size(), 1);
        QVERIFY2(report.failures[0].contains(refusal),
                 qPrintable(report.failures[0] + "\n" + report.status.join('\n')));
        // After a refusal, nothing may have arrived; received() is read without waiting because no
        // message is expected.
        QCOMPARE(peer.received().size(), 0);
    }
}

// A server that takes no message without a login: one sent without it is
// refused with a Spanish explanation that says what to do.
void TestSmtpSend::loginRequiredIsExplained()
{
    // Without --mechanism the peer keeps its own offer. prepare() left authentication off, so the
    // client sends without logging in.
    MailPeer peer(QStringLiteral("auth"), {"--password", password, "--require-auth"});
    QVERIFY2(peer.start(), qPrintable(peer.error()));
    SendMail mail;
    prepare(mail, peer.smtpPort());
    Recorder recorder(mail);
    mail.send();
    const Report& report = recorder.wait();
    QCOMPARE(report.failures.size(), 1);
    // The explanation must keep the server's 530 reply code alongside the text telling the user
    // what to do.
    QVERIFY2(report.failures[0].contains(QStringLiteral("exige iniciar sesión")) &&
                 report.failures[0].contains(QStringLiteral("530")),
             qPrintable(report.failures[0]));
    QCOMPARE(peer.received().size(), 0);
}

void TestSmtpSend::starttls_data()
{
    // A trusted CA file with verification on is accepted. No CA file with verification on is
    // refused on the certificate. No CA file with verification off is accepted.
    QTest::addColumn<bool>("trustCertificate");
    QTest::addColumn<bool>("verify");
    QTest::addColumn<bool>("accepted");
    QTest::newRow("trusted certificate") << true << true << true;
    QTest::newRow("unknown certificate refused") << false << true << false;
    QTest::newRow("checks switched off") << false << false << true;
}

void TestSmtpSend::starttls()
{
    QFETCH(bool, trustCertificate);
    QFETCH(bool, verify);
    QFETCH(bool, accepted);
    // The peer starts in clear and upgrades after STARTTLS, using the certificate made in
    // initTestCase.
    MailPeer peer(QStringLiteral("starttls"), {"--password", password, "--cert", m_cert, "--key", m_key});
    QVERIFY2(peer.start(), qPrintable(peer.error()));
    SendMail mail;
    prepare(mail, peer.smtpPort());
    mail.setUseAuthentication(true);
    mail.setUserName(QStringLiteral("cajero"));
    mail.setPassword(password);
    // With no CA file, the generated certificate is not trusted, which the refused row relies on.
    mail.setCaFile(trustCertificate ? m_cert : QString());
    mail.setVerifyCertificates(verify);
    Recorder recorder(mail);
    mail.send();
    const Report& report = recorder.wait();
    // STARTTLS is sent in every row; the rows differ only in what happens at the handshake.
    QVERIFY(report.status.contains(QStringLiteral("STARTTLS")));
    if (accepted) {
        QCOMPARE(report.failures, QStringList());
        QVERIFY(peer.waitForMessages(1));
        const QJsonObject envelope = peer.message(0).value("envelope").toObject();
        // The peer's tls flag confirms the message travelled over the encrypted channel.
        QVERIFY(envelope.value("tls").toBool());
        QCOMPARE(envelope.value("login").toString(), QStringLiteral("cajero"));
    } else {
        QCOMPARE(report.failures.size(), 1);
        QVERIFY2(report.failures[0].contains(QStringLiteral("certificado")),
                 qPrintable(report.failures[0] + "\n" + report.status.join('\n')));
        // Refused before the login: the credentials never left in any form.
        for (const QString& line : report.status)
            QVERIFY2(!line.startsWith(QStringLiteral("AUTH")), qPrintable(line));
        QCOMPARE(peer.received().size(), 0);
    }
}

void TestSmtpSend::smtpsFromTheFirstByte()
{
    // The "smtps" peer expects TLS as soon as the connection opens, with no STARTTLS step.
    MailPeer peer(QStringLiteral("smtps"), {"--password", password, "--cert", m_cert, "--key", m_key});
    QVERIFY2(peer.start(), qPrintable(peer.error()));
    SendMail mail;
    prepare(mail, peer.smtpPort());
    mail.setTls(MailTls::Implicit);
    mail.setCaFile(m_cert);
    mail.setUseAuthentication(true);
    mail.setUserName(QStringLiteral("cajero"));
    mail.setPassword(password);
    Recorder recorder(mail);
    mail.send();
    QCOMPARE(recorder.wait().failures, QStringList());
    QVERIFY(peer.waitForMessages(1));
    QVERIFY(peer.message(0).value("envelope").toObject().value("tls").toBool());
}

void TestSmtpSend::popBeforeSmtp()
{
    // The "popsmtp" peer runs both a POP3 and an SMTP listener. The SMTP side relays only after a
    // POP3 login with this password.
    MailPeer peer(QStringLiteral("popsmtp"), {"--password", password});
    QVERIFY2(peer.start(), qPrintable(peer.error()));
    SendMail mail;
    prepare(mail, peer.smtpPort());
    mail.setUserName(QStringLiteral("cajero"));
    mail.setPassword(password);
    // Host and port are given in one "host:port" string, with the port of the peer's POP3
    // listener.
    mail.setPopHost(QStringLiteral("127.0.0.1:%1").arg(peer.popPort()));
    // This POP3 server offers no encryption: the login in clear is chosen for it.
    mail.setAllowPlainLogin(true);
    {
        // Without the POP3 login the server will not relay.
        Recorder recorder(mail);
        // POP3 login is still off here, so the relay refusal (reply 550) is expected.
        mail.send();
        const Report& report = recorder.wait();
        QCOMPARE(report.failures.size(), 1);
        QVERIFY2(report.failures[0].contains(QStringLiteral("550")),
                 qPrintable(report.failures[0] + "\n" + report.status.join('\n')));
    }
    // The same SendMail is reused, and only the POP3 switch changes between the two sends.
    mail.setUsePopAuthentication(true);
    Recorder recorder(mail);
    mail.send();
    const Report& report = recorder.wait();
    QCOMPARE(report.failures, QStringList());
    // The POP3 PASS command must appear in status masked; the next line checks the real password
    // is absent.
    QVERIFY(report.status.contains(QStringLiteral("PASS ****")));
    QVERIFY(!report.status.join('\n').contains(password));
    QVERIFY(peer.waitForMessages(1));
}

void TestSmtpSend::faultsEndInSendFailed_data()
{
    QTest::addColumn<QString>("fault");
    QTest::addColumn<QString>("explanation");
    // "down" sends to a closed port, "drop" uses a peer that cuts the connection during the
    // message, and "pop" gives a wrong POP3 password.
    QTest::newRow("server down") << "down"
                                 << "No se pudo conectar con el servidor 127.0.0.1";
    QTest::newRow("connection dropped in the message") << "drop"
                                                       << "cerró la conexión antes de terminar el envío";
    QTest::newRow("POP3 login refused") << "pop"
                                        << "rechazó el usuario o la contraseña";
}

void TestSmtpSend::faultsEndInSendFailed()
{
    QFETCH(QString, fault);
    QFETCH(QString, explanation);
    // Both "down" and "drop" start a "drop" peer. For "down" its SMTP port goes unused, because
    // prepare() gets closedPort() instead.
    MailPeer peer(fault == "pop" ? QStringLiteral("popsmtp") : QStringLiteral("drop"),
                  {"--password", password});
    QVERIFY2(peer.start(), qPrintable(peer.error()));
    QTemporaryDir dir;
    SendMail mail;
    prepare(mail, fault == "down" ? MailPeer::closedPort() : peer.smtpPort());
    // A 4 MiB attachment keeps the transfer long enough for the "drop" peer to close the
    // connection mid-message.
    mail.setAttachment(writeFile(dir, QStringLiteral("grande.bin"), randomBytes(4 * 1024 * 1024)));
    if (fault == "pop") {
        mail.setUsePopAuthentication(true);
        mail.setPopHost(QStringLiteral("127.0.0.1:%1").arg(peer.popPort()));
        mail.setUserName(QStringLiteral("cajero"));
        // This is not the peer's password, so the POP3 login is refused.
        mail.setPassword(QStringLiteral("otra"));
        mail.setAllowPlainLogin(true);
    }
    Recorder recorder(mail);
    mail.send();
    const Report& report = recorder.wait();
    QCOMPARE(report.successes, 0);
    QCOMPARE(report.failures.size(), 1);
    QVERIFY2(report.failures[0].contains(explanation),
             qPrintable(report.failures[0] + "\n" + report.status.join('\n')));
    // The failure text must also be the last Status line, so a status view ends on the
    // explanation.
    QCOMPARE(report.status.last(), report.failures[0]);
    // After a failure the component must be idle, not still sending.
    QVERIFY(!mail.isSending());
    QCOMPARE(peer.received().size(), 0);
}

void TestSmtpSend::badFieldsNeverReachTheServer_data()
{
    // Each row sets one property by name to a bad value, together with a substring the single
    // failure must contain. The rows cover CR/LF in headers and commands, malformed addresses, a
    // missing sender, a comma in reply-to, a missing file and a host with a path.
    QTest::addColumn<QString>("property");
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("explanation");
    QTest::newRow("subject with a header") << "subject"
                                           << "Hola\r\nBcc: todos@example.com"
                                           << "El asunto contiene";
    QTest::newRow("subject with a bare LF") << "subject"
                                            << "Hola\nX-Evil: 1"
                                            << "El asunto contiene";
    QTest::newRow("sender name with a header") << "fromDisplayName"
                                               << "Tienda\r\nBcc: x@example.com"
                                               << "El nombre del remitente contiene";
    QTest::newRow("recipient name with CR") << "recipientDisplayName"
                                            << "Ana\rX"
                                            << "El nombre del destinatario";
    QTest::newRow("recipient with an SMTP command") << "recipient"
                                                    << "ana@example.com\r\nRCPT TO:<x@example.com>"
                                                    << "destinatario";
    QTest::newRow("recipient without domain") << "recipient"
                                              << "ana@"
                                              << "La dirección del destinatario «ana@»";
    QTest::newRow("recipient with a display name") << "recipient"
                                                   << "Ana <ana@example.com>"
                                                   << "no es válida";
    QTest::newRow("sender with two @") << "from"
                                       << "caja@@tienda.example"
                                       << "La dirección del remitente";
    QTest::newRow("sender missing") << "from"
                                    << ""
                                    << "Falta la dirección del remitente.";
    QTest::newRow("reply-to with a comma") << "replyToAddress"
                                           << "a@example.com,b@example.com"
                                           << "respuesta";
    QTest::newRow("attachment missing") << "attachment"
                                        << "/no/existe/estado.pdf"
                                        << "No se encontró el archivo adjunto «/no/existe/estado.pdf».";
    QTest::newRow("user with a POP command") << "userName"
                                             << "cajero\r\nDELE 1"
                                             << "El usuario contiene";
    QTest::newRow("host with a path") << "smtpHost"
                                      << "127.0.0.1/x"
                                      << "El servidor SMTP";
}

void TestSmtpSend::badFieldsNeverReachTheServer()
{
    QFETCH(QString, property);
    QFETCH(QString, value);
    QFETCH(QString, explanation);
    MailPeer peer(QStringLiteral("plain"));
    QVERIFY2(peer.start(), qPrintable(peer.error()));
    SendMail mail;
    prepare(mail, peer.smtpPort());
    // QObject::setProperty returns true only for a declared property, so a misspelled name in the
    // data fails here instead of silently adding a dynamic property.
    QVERIFY(mail.setProperty(property.toLatin1().constData(), value));
    Recorder recorder(mail);
    mail.send();
    const Report& report = recorder.wait();
    QCOMPARE(report.failures.size(), 1);
    QVERIFY2(report.failures[0].contains(explanation),
             qPrintable(report.failures[0] + "\n" + report.status.join('\n')));
    // The explanation must be a single line, so an injected CR or LF from the value is not echoed
    // into the status.
    QVERIFY(!report.failures[0].contains(QLatin1Char('\n')) &&
            !report.failures[0].contains(QLatin1Char('\r')));
    // No "Conectando" line means validation stopped the send before any connection attempt.
    QVERIFY(!report.status.join('\n').contains(QStringLiteral("Conectando")));
    // The short wait gives any stray connection time to deliver something before received() is
    // checked.
    QTest::qWait(200);
    QCOMPARE(peer.received().size(), 0);
}

void TestSmtpSend::runSendsEachRowOnceInOrder()
{
    MailPeer peer(QStringLiteral("plain"));
    QVERIFY2(peer.start(), qPrintable(peer.error()));
    SendMail mail;
    prepare(mail, peer.smtpPort());
    QList<MailRecipient> rows;
    for (int i = 1; i <= 6; ++i)
        rows.append({QStringLiteral("cliente%1@example.com").arg(i), QStringLiteral("Cliente %1").arg(i)});
    // Row 4 (index 3) gets an address without "@". The run must count it as a failure and go on to
    // rows 5 and 6.
    rows[3].address = QStringLiteral("sin arroba");
    Recorder recorder(mail);
    QSignalSpy finished(&mail, &SendMail::finished);
    mail.sendToEach(rows);
    QVERIFY(mail.isSending());
    const Report& report = recorder.wait();
    // Rows are numbered from 1 with the total, and the bad row is still announced before it fails.
    QCOMPARE(report.rows, (QList<std::pair<int, int>>{{1, 6}, {2, 6}, {3, 6}, {4, 6}, {5, 6}, {6, 6}}));
    QCOMPARE(report.successes, 5);
    QCOMPARE(report.failures.size(), 1);
    // finished carries sent, failed and stopped, here 5, 1 and false.
    QCOMPARE(finished.first(), (QList<QVariant>{5, 1, false}));
    QVERIFY(peer.waitForMessages(5));
    // The extra wait before an exact count catches a row sent twice.
    QTest::qWait(200);
    QCOMPARE(peer.received().size(), 5);
    const QStringList expected{"cliente1@example.com", "cliente2@example.com", "cliente3@example.com",
                               "cliente5@example.com", "cliente6@example.com"};
    for (int i = 0; i < 5; ++i) {
        const QJsonObject got = peer.message(i);
        QCOMPARE(got.value("envelope").toObject().value("rcpt_tos").toArray().first().toString(),
                 expected[i]);
        QCOMPARE(got.value("to").toArray().first().toObject().value("name").toString(),
                 expected[i].section('@', 0, 0).replace("cliente", "Cliente "));
    }
}

void TestSmtpSend::stopEndsTheRunBetweenMessages()
{
    MailPeer peer(QStringLiteral("plain"));
    QVERIFY2(peer.start(), qPrintable(peer.error()));
    SendMail mail;
    prepare(mail, peer.smtpPort());
    QList<MailRecipient> rows;
    // Forty rows keep the run going well past row 3, where it is stopped.
    for (int i = 1; i <= 40; ++i)
        rows.append({QStringLiteral("cliente%1@example.com").arg(i), QString()});
    Recorder recorder(mail);
    // stop() is called from inside the rowStarted handler for row 3, while that row is starting.
    QObject::connect(&mail, &SendMail::rowStarted, &mail, [&mail](int row, int) {
        if (row == 3)
            mail.stop();
    });
    QSignalSpy finished(&mail, &SendMail::finished);
    mail.sendToEach(rows);
    const Report& report = recorder.wait();
    QVERIFY(report.stopped);
    const int sent = finished.first().at(0).toInt();
    // Row 3 was already started when stop() was called and still completes, so at least 3 are
    // sent. Any count below 40 shows the stop took effect.
    QVERIFY2(sent >= 3 && sent < 40, qPrintable(QString::number(sent)));
    QCOMPARE(report.successes, sent);
    QTest::qWait(300);
    // After a wait, the peer must hold exactly the number finished reported, so no message went
    // out uncounted.
    QCOMPARE(peer.received().size(), sent);
    // A stop belongs to the runs asked for before it: the next one goes through.
    Recorder next(mail);
    mail.send();
    QCOMPARE(next.wait().successes, 1);
}

void TestSmtpSend::rememberedSettingsWithoutThePassword()
{
    {
        SendMail mail;
        // Turned on before prepare(), so the values set afterwards are stored.
        mail.setPersistentSettings(true);
        prepare(mail, MailPeer::closedPort());
        mail.setSmtpHost(QStringLiteral("localhost"));
        mail.setPopHost(QStringLiteral("pop.tienda.example"));
        mail.setFromDisplayName(QStringLiteral("Tienda Núñez"));
        mail.setUserName(QStringLiteral("cajero"));
        mail.setPassword(password);
        mail.setSmtpPort(2525);
        mail.setEncodeType(1);
        mail.setUseAuthentication(true);
        mail.setTls(MailTls::Implicit);
        mail.setCaFile(QStringLiteral("/etc/kavuro/servidor.pem"));
        mail.setAllowPlainLogin(true);
        Recorder recorder(mail);
        mail.send();
        // The send to a closed port is expected to fail; only what it leaves in the settings
        // matters.
        QCOMPARE(recorder.wait().failures.size(), 1);
    }
    SendMail again;
    // A fresh instance starts at the default port 25 until persistent settings are turned on and
    // the stored values are loaded.
    QCOMPARE(again.smtpPort(), 25);
    again.setPersistentSettings(true);
    QCOMPARE(again.smtpHost(), QStringLiteral("localhost"));
    QCOMPARE(again.popHost(), QStringLiteral("pop.tienda.example"));
    QCOMPARE(again.from(), QStringLiteral("caja@tienda.example"));
    QCOMPARE(again.fromDisplayName(), QStringLiteral("Tienda Núñez"));
    QCOMPARE(again.userName(), QStringLiteral("cajero"));
    QCOMPARE(again.smtpPort(), 2525);
    QCOMPARE(again.encodeType(), 1);
    QVERIFY(again.useAuthentication());
    QCOMPARE(again.tls(), MailTls::Implicit);
    QCOMPARE(again.caFile(), QStringLiteral("/etc/kavuro/servidor.pem"));
    // The choice to send the password in clear belongs to that server and port only.
    QVERIFY(again.allowPlainLogin());
    // The host is compared without regard to case ("LOCALHOST" matches), but the port must match
    // exactly. Port 25 and a different host are both refused.
    QVERIFY(SendMail::plainLoginChosenFor(QStringLiteral("LOCALHOST"), 2525));
    QVERIFY(!SendMail::plainLoginChosenFor(QStringLiteral("localhost"), 25));
    QVERIFY(!SendMail::plainLoginChosenFor(QStringLiteral("smtp.tienda.example"), 2525));
    // The password is never restored from the store.
    QCOMPARE(again.password(), QString());
    // Opens the same store by organisation and application name, only to find its file and read
    // the raw text.
    QSettings store(QStringLiteral("Kavuro"), QStringLiteral("Kavuro"));
    QFile file(store.fileName());
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray text = file.readAll();
    QVERIFY(text.contains("cajero"));
    // The raw file must contain neither the password nor its base64 form, while it does contain
    // the user name.
    QVERIFY(!text.contains(password.toUtf8()));
    QVERIFY(!text.contains(password.toUtf8().toBase64()));
}

// Runs the tests under a QCoreApplication, whose thread is the one Recorder compares against.
QTEST_GUILESS_MAIN(TestSmtpSend)
#include "tst_smtpsend.moc"
