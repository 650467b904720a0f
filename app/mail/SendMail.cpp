/*
 * Drives the mail worker from the owner's thread. The constructor starts a dedicated thread and
 * re-emits the worker's signals as this object's own. send and sendToEach queue a run carrying a
 * copy of the current request, and stop marks every run up to the latest one to end between
 * messages. With persistent settings on, server settings are loaded from the user's QSettings
 * group "SendMail" and saved there on each send, along with a list of servers for which plain
 * login was allowed.
 */
#include "SendMail.h"

#include "MailLog.h"
#include "MailWorker.h"

#include <QSettings>
#include "CurlLibrary.h"

#include <mutex>

Q_LOGGING_CATEGORY(lcMail, "kavuro.mail")

namespace kavuro {

namespace {

// libcurl's global set-up is not thread-safe: done once, before any worker runs.
void initialiseCurl()
{
    static std::once_flag once;
    std::call_once(once, [] {
        // Global set-up runs only when the library is loaded.
        if (curl().loaded)
            curl().globalInit(CURL_GLOBAL_DEFAULT);
    });
}

QSettings rememberedStore()
{
    return QSettings(QStringLiteral("Kavuro"), QStringLiteral("Kavuro"));
}

const QString group = QStringLiteral("SendMail");
const QString plainLoginKey = QStringLiteral("PlainLoginServers");

QString serverKey(const QString& host, int port)
{
    // The host is trimmed and lowercased, so " Smtp.Example.com" with port 587 gives
    // "smtp.example.com:587".
    return host.trimmed().toLower() + QLatin1Char(':') + QString::number(port);
}

} // namespace

SendMail::SendMail(QObject* parent) : QObject(parent), m_control(std::make_shared<MailRunControl>())
{
    // Runs in every constructor, but call_once lets only the first call do the set-up, and that
    // happens before this object's thread starts.
    initialiseCurl();
    m_worker = new MailWorker(m_control);
    // The worker has no parent so it can be moved; it is deleted on its own thread once that
    // thread finishes.
    m_worker->moveToThread(&m_thread);
    connect(&m_thread, &QThread::finished, m_worker, &QObject::deleteLater);
    // The worker lives on another thread, so these connections are queued and the signals are
    // re-emitted on this object's thread.
    connect(m_worker, &MailWorker::progress, this, &SendMail::Progress);
    connect(m_worker, &MailWorker::status, this, &SendMail::Status);
    connect(m_worker, &MailWorker::messageSent, this, &SendMail::SendSuccesful);
    connect(m_worker, &MailWorker::messageFailed, this, &SendMail::SendFailed);
    connect(m_worker, &MailWorker::addressRefused, this, &SendMail::AddressRefused);
    connect(m_worker, &MailWorker::rowStarted, this, &SendMail::rowStarted);
    connect(m_worker, &MailWorker::runFinished, this, &SendMail::onRunFinished);
    m_thread.setObjectName(QStringLiteral("SendMail"));
    m_thread.start();
}

SendMail::~SendMail()
{
    // abandoned is set first so the row loop and a running session can see it and end; only then
    // can wait return after quit.
    m_control->abandoned = true;
    m_thread.quit();
    m_thread.wait();
}

void SendMail::setEncodeType(int type)
{
    // Type 1 means UUEncode; any other value means MIME.
    m_request.encodeType = type == 1 ? MailEncoding::UUEncode : MailEncoding::Mime;
}

void SendMail::setPersistentSettings(bool on)
{
    m_persistent = on;
    // Turning persistence on loads the stored settings over the current ones at once; turning it
    // off leaves the values as they are.
    if (on)
        loadRemembered();
}

void SendMail::send()
{
    start({});
}

void SendMail::sendToEach(const QList<MailRecipient>& rows)
{
    if (rows.isEmpty()) {
        // An empty list finishes at once with zero sent, no failures and not stopped, without
        // reaching the worker.
        emit finished(0, 0, false);
        return;
    }
    start(rows);
}

void SendMail::stop()
{
    // Stops the latest queued run and every earlier one; runs started after this call get higher
    // ids and go on. For example, after three starts stopUpTo becomes 3.
    m_control->stopUpTo = m_lastRunId;
}

void SendMail::start(const QList<MailRecipient>& rows)
{
    if (m_persistent)
        saveRemembered();
    // Run ids start at 1, so the initial stopUpTo of 0 stops nothing.
    const quint64 runId = ++m_lastRunId;
    ++m_pendingRuns;
    // The worker gets its own copy: later property changes belong to the next send.
    QMetaObject::invokeMethod(
        m_worker,
        [worker = m_worker, runId, request = m_request, rows] { worker->run(runId, request, rows); },
        Qt::QueuedConnection);
}

void SendMail::onRunFinished(quint64, int sent, int failed, bool stopped)
{
    // runId is ignored; finished reports each run's counts in the order the worker completes them,
    // which is the queue order.
    --m_pendingRuns;
    emit finished(sent, failed, stopped);
}

void SendMail::loadRemembered()
{
    QSettings store = rememberedStore();
    store.beginGroup(group);
    m_request.smtpHost = store.value(QStringLiteral("SMTPHost"), m_request.smtpHost).toString();
    m_request.popHost = store.value(QStringLiteral("POP3Host"), m_request.popHost).toString();
    m_request.from = store.value(QStringLiteral("From"), m_request.from).toString();
    m_request.fromDisplayName =
        store.value(QStringLiteral("FromDisplayName"), m_request.fromDisplayName).toString();
    m_request.userName = store.value(QStringLiteral("UserName"), m_request.userName).toString();
    bool ok = false;
    // The port is taken only when one is stored and numeric; otherwise the current port stays.
    const int port = store.value(QStringLiteral("SMTPPort")).toInt(&ok);
    if (ok)
        m_request.smtpPort = port;
    setEncodeType(store.value(QStringLiteral("EncodeType"), encodeType()).toInt());
    m_request.useAuthentication =
        store.value(QStringLiteral("UseAuthentication"), m_request.useAuthentication).toBool();
    // Only a stored value equal to Implicit selects it; a missing or other value gives Automatic.
    m_request.tls = store.value(QStringLiteral("Security")).toInt() == int(MailTls::Implicit)
                        ? MailTls::Implicit
                        : MailTls::Automatic;
    m_request.caFile = store.value(QStringLiteral("CAFile"), m_request.caFile).toString();
    // Plain login is looked up for the host and port that were just loaded.
    m_request.allowPlainLogin = plainLoginChosenFor(m_request.smtpHost, m_request.smtpPort);
}

bool SendMail::plainLoginChosenFor(const QString& host, int port)
{
    QSettings store = rememberedStore();
    store.beginGroup(group);
    return store.value(plainLoginKey).toStringList().contains(serverKey(host, port));
}

void SendMail::saveRemembered() const
{
    QSettings store = rememberedStore();
    store.beginGroup(group);
    store.setValue(QStringLiteral("SMTPHost"), m_request.smtpHost);
    store.setValue(QStringLiteral("POP3Host"), m_request.popHost);
    store.setValue(QStringLiteral("From"), m_request.from);
    store.setValue(QStringLiteral("FromDisplayName"), m_request.fromDisplayName);
    store.setValue(QStringLiteral("UserName"), m_request.userName);
    store.setValue(QStringLiteral("SMTPPort"), m_request.smtpPort);
    store.setValue(QStringLiteral("EncodeType"), encodeType());
    store.setValue(QStringLiteral("UseAuthentication"), m_request.useAuthentication);
    store.setValue(QStringLiteral("Security"), int(m_request.tls));
    store.setValue(QStringLiteral("CAFile"), m_request.caFile);
    // Entries for other servers are kept; this server's entry is removed and appended again only
    // when plain login is allowed, so it appears at most once.
    QStringList plain = store.value(plainLoginKey).toStringList();
    const QString server = serverKey(m_request.smtpHost, m_request.smtpPort);
    plain.removeAll(server);
    if (m_request.allowPlainLogin)
        plain.append(server);
    store.setValue(plainLoginKey, plain);
}

} // namespace kavuro
