/*
 * Runs the Python mail peer script as a child process and reads back what it stored. start
 * launches it with "serve", the mode, an "in" folder inside the temporary directory and any extra
 * options, then takes both ports from its first output line. received lists that folder's .eml
 * files, and waitForMessages, message and envelopeRecipients all build on that list. The last two
 * also read the .json file kept beside each message, and message starts one short-lived "read"
 * process per call.
 */
#include "MailPeer.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTcpServer>
#include <QThread>

namespace {

const QString python = QStringLiteral("/usr/bin/python3");

QString script()
{
    return QStringLiteral(KAVURO_MAILPEER_SCRIPT);
}

} // namespace

MailPeer::MailPeer(const QString& mode, const QStringList& options) : m_mode(mode), m_options(options)
{
    // To look at what a failing test received.
    if (qEnvironmentVariableIsSet("KAVURO_KEEP_MAIL")) {
        m_dir.setAutoRemove(false);
        qWarning("mailpeer keeps its messages in %s", qPrintable(m_dir.path()));
    }
}

MailPeer::~MailPeer()
{
    if (m_process.state() == QProcess::NotRunning)
        return;
    // Closes its standard input and allows 3 s for a normal exit; only then is it killed, with
    // another 3 s to be reaped.
    m_process.closeWriteChannel();
    if (!m_process.waitForFinished(3000)) {
        m_process.kill();
        m_process.waitForFinished(3000);
    }
}

bool MailPeer::start()
{
    m_process.setProcessChannelMode(QProcess::SeparateChannels);
    m_process.start(python,
                    QStringList{script(), QStringLiteral("serve"), m_mode, m_dir.path() + "/in"} + m_options);
    // Polls in 200 ms slices for up to 20 s, stopping once a whole line is ready or the process
    // has ended.
    const QDeadlineTimer deadline(20000);
    while (!m_process.canReadLine() && !deadline.hasExpired() && m_process.state() != QProcess::NotRunning)
        m_process.waitForReadyRead(200);
    // The line must be exactly three words, e.g. "READY 2525 1110" gives SMTP port 2525 and POP
    // port 1110; no line at all, or any other shape, fails with the script's standard error as the
    // reason.
    const QList<QByteArray> words = m_process.readLine().trimmed().split(' ');
    if (words.size() != 3 || words[0] != "READY") {
        m_error =
            QStringLiteral("mailpeer did not start: ") + QString::fromUtf8(m_process.readAllStandardError());
        return false;
    }
    m_smtpPort = words[1].toInt();
    m_popPort = words[2].toInt();
    return true;
}

QStringList MailPeer::received() const
{
    QStringList files;
    const QDir in(m_dir.path() + "/in");
    for (const QString& name : in.entryList({QStringLiteral("*.eml")}, QDir::Files, QDir::Name))
        files << in.filePath(name);
    return files;
}

bool MailPeer::waitForMessages(int count, int timeoutMs) const
{
    const QDeadlineTimer deadline(timeoutMs);
    // Polls every 50 ms and counts once more after the deadline, so a count reached at the last
    // moment still succeeds.
    while (received().size() < count && !deadline.hasExpired())
        QThread::msleep(50);
    return received().size() >= count;
}

QJsonObject MailPeer::message(int index) const
{
    const QString file = received().value(index);
    QProcess reader;
    reader.start(python, {script(), QStringLiteral("read"), file});
    if (!reader.waitForFinished(20000) || reader.exitCode() != 0)
        return {{QStringLiteral("error"), QString::fromUtf8(reader.readAllStandardError())}};
    QJsonObject parsed = QJsonDocument::fromJson(reader.readAllStandardOutput()).object();
    // chopped(4) drops ".eml", so the envelope comes from the .json file of the same name; when
    // that cannot be opened the member is absent.
    QFile envelope(file.chopped(4) + ".json");
    if (envelope.open(QIODevice::ReadOnly))
        parsed.insert(QStringLiteral("envelope"), QJsonDocument::fromJson(envelope.readAll()).object());
    return parsed;
}

int MailPeer::closedPort()
{
    // The system picks a free port; the probe closes when it goes out of scope, so nothing listens
    // there once the number is returned.
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    return probe.serverPort();
}

bool MailPeer::makeCertificate(const QString& dir)
{
    QProcess openssl;
    openssl.start(QStringLiteral("openssl"),
                  {"req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes",
                   "-days", "1", "-subj", "/CN=127.0.0.1", "-addext", "subjectAltName=IP:127.0.0.1",
                   "-keyout", dir + "/key.pem", "-out", dir + "/cert.pem"});
    return openssl.waitForFinished(30000) && openssl.exitCode() == 0;
}

QStringList MailPeer::envelopeRecipients() const
{
    QStringList out;
    for (QString file : received()) {
        QFile meta(file.replace(QStringLiteral(".eml"), QStringLiteral(".json")));
        if (!meta.open(QIODevice::ReadOnly))
            return {};
        const QJsonArray to = QJsonDocument::fromJson(meta.readAll()).object().value("rcpt_tos").toArray();
        out << (to.size() == 1 ? to[0].toString() : QStringLiteral("?"));
    }
    return out;
}
