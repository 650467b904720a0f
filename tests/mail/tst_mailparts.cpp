// The parts of the SMTP component that need no server: address syntax,
// hiding credentials in protocol lines, encoded-words, the server URL.
#include "CredentialRedactor.h"
#include "MailValidation.h"
#include "MimeWriter.h"
#include "SmtpSession.h"

#include <QStringDecoder>
#include <QTest>

using namespace kavuro;

class TestMailParts : public QObject
{
    Q_OBJECT

private slots:
    void addressSyntax_data();
    void addressSyntax();
    void credentialsHidden_data();
    void credentialsHidden();
    void encodedWordsStayShortAndWhole();
    void serverUrl_data();
    void serverUrl();
};

// Rows accepted: plain, plus sign with dotted subdomains, and a single-label domain. Rows refused:
// missing or doubled @, empty or dot-edged local part, double dot, blank, display-name form, line
// break, non-ASCII, hyphen-ended label, and an over-long local part.
void TestMailParts::addressSyntax_data()
{
    QTest::addColumn<QString>("address");
    QTest::addColumn<bool>("valid");
    QTest::newRow("plain") << "ana@example.com" << true;
    QTest::newRow("plus and dots") << "ana.maria+promo@correo.tienda.example" << true;
    QTest::newRow("single-label domain") << "caja@localhost" << true;
    QTest::newRow("no at") << "ana.example.com" << false;
    QTest::newRow("two at") << "ana@@example.com" << false;
    QTest::newRow("empty local part") << "@example.com" << false;
    QTest::newRow("dot at start") << ".ana@example.com" << false;
    QTest::newRow("double dot") << "ana..m@example.com" << false;
    QTest::newRow("blank inside") << "ana maria@example.com" << false;
    QTest::newRow("display name form") << "Ana <ana@example.com>" << false;
    // A CRLF inside an address would add a header line of its own, here a Bcc, so the whole string
    // must be refused.
    QTest::newRow("CRLF") << "ana@example.com\r\nBcc: x@example.com" << false;
    QTest::newRow("non-ASCII") << "josé@example.com" << false;
    QTest::newRow("domain ends with hyphen") << "ana@example-.com" << false;
    // Sixty-five characters is one over the 64-character limit that RFC 5321 sets for a local
    // part.
    QTest::newRow("local part too long") << QString(65, 'a') + "@example.com" << false;
}

void TestMailParts::addressSyntax()
{
    QFETCH(QString, address);
    QFETCH(bool, valid);
    QCOMPARE(isValidMailAddress(address), valid);
    // Only rows marked valid reach isPlausibleMailAddress. The test therefore requires every
    // strictly valid address to be plausible too, and requires nothing of the invalid ones.
    if (valid)
        QVERIFY(isPlausibleMailAddress(address));
}

void TestMailParts::credentialsHidden_data()
{
    // Each step: ">" for a line we sent, "<" for one we got; then what may be shown.
    QTest::addColumn<QStringList>("lines");
    QTest::addColumn<QStringList>("shown");
    // Twenty-one bytes: NUL, the six of the user name, NUL, and the thirteen of the password, in
    // the SASL PLAIN layout. The explicit length keeps the embedded NULs, which the C-string
    // constructor would stop at.
    const QString plain = QString::fromLatin1(QByteArray("\0cajero\0Cl4ve-Secreta", 21).toBase64());
    const QString user = QString::fromLatin1(QByteArray("cajero").toBase64());
    const QString pass = QString::fromLatin1(QByteArray("Cl4ve-Secreta").toBase64());
    QTest::newRow("PLAIN with initial response")
        << QStringList{">AUTH PLAIN " + plain, "<235 2.7.0 Authentication successful",
                       ">MAIL FROM:<a@example.com>"}
        << QStringList{"AUTH PLAIN ****", "235 2.7.0 Authentication successful", "MAIL FROM:<a@example.com>"};
    // After a bare AUTH PLAIN and a 334 challenge, the base64 credentials come on a line of their
    // own and must be masked whole.
    QTest::newRow("PLAIN after a challenge")
        << QStringList{">AUTH PLAIN", "<334 ", ">" + plain, "<535 5.7.8 Authentication credentials invalid"}
        << QStringList{"AUTH PLAIN", "334", "****", "535 5.7.8 Authentication credentials invalid"};
    // With LOGIN, the user name after the verb and the password line are masked. The server's 334
    // challenge is shown unchanged.
    QTest::newRow("LOGIN") << QStringList{">AUTH LOGIN " + user, "<334 UGFzc3dvcmQ6", ">" + pass, "<235 OK"}
                           << QStringList{"AUTH LOGIN ****", "334 UGFzc3dvcmQ6", "****", "235 OK"};
    // In POP3 the user name may stay visible; only the PASS argument is masked.
    QTest::newRow("POP3 USER and PASS") << QStringList{">USER cajero", "<+OK", ">PASS Cl4ve-Secreta", "<+OK"}
                                        << QStringList{"USER cajero", "+OK", "PASS ****", "+OK"};
    // An incoming line that quotes the password literally is masked too, using the password the
    // redactor was built with.
    QTest::newRow("password echoed by a server")
        << QStringList{"<500 unknown command Cl4ve-Secreta"} << QStringList{"500 unknown command ****"};
}

void TestMailParts::credentialsHidden()
{
    QFETCH(QStringList, lines);
    QFETCH(QStringList, shown);
    // The same redactor sees all lines of a row in order, outgoing and incoming alike.
    CredentialRedactor redactor(QStringLiteral("Cl4ve-Secreta"));
    QStringList out;
    for (const QString& line : lines) {
        // Drops the direction marker and gives the redactor bytes, as the line would travel on the
        // wire.
        const QByteArray text = line.mid(1).toLatin1();
        // Trimming makes the comparison ignore line ends and the trailing blank of "334 ".
        out << (line.startsWith('>') ? redactor.outgoing(text) : redactor.incoming(text)).trimmed();
    }
    QCOMPARE(out, shown);
}

void TestMailParts::encodedWordsStayShortAndWhole()
{
    // Mixes two-byte (Ñ, é), three-byte (✓) and four-byte (emoji) UTF-8 characters. The forty é
    // alone are eighty bytes, so one encoded-word cannot hold the subject.
    const QString subject =
        QStringLiteral("Ñandú ✓ 😀 ") + QString(40, QChar(0x00e9)) + QStringLiteral(" 😀😀😀 fin");
    // Words come joined by newlines. Trimming each one drops the folding whitespace around it.
    const QList<QByteArray> words = mime::encodedWords(subject).split('\n');
    QVERIFY(words.size() > 1);
    QString decoded;
    for (QByteArray word : words) {
        word = word.trimmed();
        // Seventy-five characters is the encoded-word maximum of RFC 2047.
        QVERIFY2(word.size() <= 75, word.constData());
        QVERIFY(word.startsWith("=?UTF-8?B?") && word.endsWith("?="));
        // Each word must decode on its own: no character split across two.
        QStringDecoder utf8(QStringDecoder::Utf8);
        // Cuts off the ten-character "=?UTF-8?B?" prefix and the two-character "?=" suffix,
        // leaving size − 12 bytes of base64.
        decoded += utf8.decode(QByteArray::fromBase64(word.mid(10, word.size() - 12)));
        QVERIFY(!utf8.hasError());
    }
    // The words joined back must equal the subject exactly, so no character or blank is lost or
    // doubled.
    QCOMPARE(decoded, subject);
}

void TestMailParts::serverUrl_data()
{
    QTest::addColumn<QString>("host");
    QTest::addColumn<int>("port");
    QTest::addColumn<bool>("implicit");
    QTest::addColumn<QString>("url");
    // Port 465 gives smtps even without implicit TLS. Implicit TLS gives smtps on any port. An
    // IPv6 literal is bracketed before the port.
    QTest::newRow("plain port, STARTTLS when offered")
        << "smtp.example.com" << 25 << false << "smtp://smtp.example.com:25";
    QTest::newRow("submission") << "smtp.example.com" << 587 << false << "smtp://smtp.example.com:587";
    QTest::newRow("465 is SMTPS") << "smtp.example.com" << 465 << false << "smtps://smtp.example.com:465";
    QTest::newRow("implicit TLS asked for") << "127.0.0.1" << 2465 << true << "smtps://127.0.0.1:2465";
    QTest::newRow("IPv6 literal") << "::1" << 25 << false << "smtp://[::1]:25";
}

void TestMailParts::serverUrl()
{
    QFETCH(QString, host);
    QFETCH(int, port);
    QFETCH(bool, implicit);
    QFETCH(QString, url);
    MailRequest request;
    request.smtpHost = host;
    request.smtpPort = port;
    // The rows use only Implicit or Automatic, so other MailTls values are not covered here.
    request.tls = implicit ? MailTls::Implicit : MailTls::Automatic;
    QCOMPARE(SmtpSession::smtpUrl(request), url);
}

QTEST_GUILESS_MAIN(TestMailParts)
#include "tst_mailparts.moc"
