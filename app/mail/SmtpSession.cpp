/*
 * Each exchange here is one synchronous libcurl easy transfer: popLogin only connects to the POP3
 * server so that the login happens, and send uploads the composed message to the SMTP server for
 * the envelope recipients. Both go through setCommonOptions, which points libcurl's debug and
 * progress callbacks back at this SmtpSession. protocolLines then watches every reply, hiding
 * credentials and noting recipient refusals and the last 4xx/5xx or -ERR line, while transferred
 * reports percentages and polls for abandonment. On failure, explain turns the CURLcode and that
 * last refusal into a message for the user.
 */
#include "SmtpSession.h"

#include "CurlLibrary.h"
#include "MailLog.h"

#include <memory>

namespace kavuro {

namespace {

// Cleans up the easy handle through the loaded library on every return path, including the early
// failure returns in send and popLogin.
struct CurlDeleter
{
    void operator()(CURL* handle) const { curl().easyCleanup(handle); }
};
// Frees the whole recipient list built with slistAppend once send returns.
struct ListDeleter
{
    void operator()(curl_slist* list) const { curl().slistFreeAll(list); }
};
using CurlHandle = std::unique_ptr<CURL, CurlDeleter>;
using CurlList = std::unique_ptr<curl_slist, ListDeleter>;

// A new transfer; none when libcurl is missing (it is loaded here, on the first message).
CurlHandle newHandle()
{
    // When libcurl could not be loaded the handle is empty; both callers check for that and return
    // a failed outcome before any other curl call.
    return CurlHandle(curl().loaded ? curl().easyInit() : nullptr);
}

// Read position over the message being uploaded; bytes points at the caller's QByteArray, which
// must outlive easyPerform.
struct Upload
{
    const QByteArray* bytes = nullptr;
    qsizetype offset = 0;
};

// Header lines in both directions are the protocol conversation and go to the session;
// informational text goes only to the debug log; data chunks are dropped. libcurl expects 0 back.
int debugCallback(CURL*, curl_infotype type, char* data, size_t size, void* user)
{
    auto* session = static_cast<SmtpSession*>(user);
    const QByteArray chunk(data, qsizetype(size));
    if (type == CURLINFO_HEADER_OUT || type == CURLINFO_HEADER_IN)
        session->protocolLines(type == CURLINFO_HEADER_OUT, chunk);
    else if (type == CURLINFO_TEXT)
        qCDebug(lcMail) << chunk.trimmed();
    return 0;
}

// Both exchanges only send, so only the upload counters are passed on. A non-zero return from
// transferred makes libcurl abort the transfer with CURLE_ABORTED_BY_CALLBACK.
int progressCallback(void* user, curl_off_t, curl_off_t, curl_off_t uploadTotal, curl_off_t uploaded)
{
    return static_cast<SmtpSession*>(user)->transferred(qint64(uploadTotal), qint64(uploaded));
}

// Copies at most room bytes from the current offset; a return of 0 tells libcurl the upload is
// complete. E.g. a 10000-byte message with room 4096 returns 4096, 4096, 1808, then 0.
size_t readCallback(char* buffer, size_t size, size_t count, void* user)
{
    auto* upload = static_cast<Upload*>(user);
    const qsizetype room = qsizetype(size * count);
    const qsizetype part = qMin(room, upload->bytes->size() - upload->offset);
    memcpy(buffer, upload->bytes->constData() + upload->offset, size_t(part));
    upload->offset += part;
    return size_t(part);
}

// A host with a colon that is not already bracketed, such as "::1", becomes "[::1]", so the port
// appended in the URL is not read as part of the address. Names and IPv4 addresses pass unchanged.
QString bracketed(const QString& host)
{
    return host.contains(QLatin1Char(':')) && !host.startsWith(QLatin1Char('['))
               ? QLatin1Char('[') + host + QLatin1Char(']')
               : host;
}

// A login needs an encrypted connection: without one the password would
// travel readable by anyone on the way. Only a choice made for the server
// lets it go in clear; a message without a login still takes TLS when offered.
curl_usessl tlsDemand(const MailRequest& request, bool logsIn)
{
    // With a login and no plain-login choice, a server without TLS ends the transfer with
    // CURLE_USE_SSL_FAILED. In every other case TLS is used only when the server offers it.
    return logsIn && !request.allowPlainLogin ? CURLUSESSL_ALL : CURLUSESSL_TRY;
}

// Settings both exchanges share: callbacks, TLS, time limits, credentials.
void setCommonOptions(CURL* handle, SmtpSession* session, const MailRequest& request, bool logsIn)
{
    // Timeouts then do not rely on signals, as libcurl requires when transfers run on a worker
    // thread.
    curl().easySetopt(handle, CURLOPT_NOSIGNAL, 1L);
    // Verbose mode is what feeds debugCallback; without it no protocol lines reach the status, the
    // log or the refusal tracking.
    curl().easySetopt(handle, CURLOPT_VERBOSE, 1L);
    curl().easySetopt(handle, CURLOPT_DEBUGFUNCTION, debugCallback);
    curl().easySetopt(handle, CURLOPT_DEBUGDATA, session);
    // The progress callback is off by default; enabling it is also what lets transferred poll
    // abandoned().
    curl().easySetopt(handle, CURLOPT_NOPROGRESS, 0L);
    curl().easySetopt(handle, CURLOPT_XFERINFOFUNCTION, progressCallback);
    curl().easySetopt(handle, CURLOPT_XFERINFODATA, session);
    curl().easySetopt(handle, CURLOPT_USE_SSL, long(tlsDemand(request, logsIn)));
    curl().easySetopt(handle, CURLOPT_SSL_VERIFYPEER, request.verifyCertificates ? 1L : 0L);
    // 2 makes libcurl check that the certificate names the host; with verifyCertificates off, both
    // the peer and the name checks are off.
    curl().easySetopt(handle, CURLOPT_SSL_VERIFYHOST, request.verifyCertificates ? 2L : 0L);
    // An empty caFile keeps libcurl's default certificate bundle.
    if (!request.caFile.isEmpty())
        curl().easySetopt(handle, CURLOPT_CAINFO, request.caFile.toLocal8Bit().constData());
    curl().easySetopt(handle, CURLOPT_CONNECTTIMEOUT, long(request.connectTimeoutSeconds));
    curl().easySetopt(handle, CURLOPT_SERVER_RESPONSE_TIMEOUT, long(request.responseTimeoutSeconds));
    // A server that stops reading the message must not hold the run forever.
    curl().easySetopt(handle, CURLOPT_LOW_SPEED_LIMIT, 1L);
    // Less than 1 byte per second for responseTimeoutSeconds aborts the transfer as a timeout.
    curl().easySetopt(handle, CURLOPT_LOW_SPEED_TIME, long(request.responseTimeoutSeconds));
}

// Used by popLogin always, and by send only when useAuthentication is set.
void setCredentials(CURL* handle, const MailRequest& request)
{
    curl().easySetopt(handle, CURLOPT_USERNAME, request.userName.toUtf8().constData());
    curl().easySetopt(handle, CURLOPT_PASSWORD, request.password.toUtf8().constData());
}

} // namespace

// The redactor is given the password so protocolLines can hide it. m_request is a reference, so
// the request must outlive the session.
SmtpSession::SmtpSession(const MailRequest& request, MailExchangeListener& listener)
    : m_request(request), m_listener(listener), m_redactor(request.password)
{
}

QString SmtpSession::smtpUrl(const MailRequest& request)
{
    const bool implicitTls = request.tls == MailTls::Implicit || request.smtpPort == 465;
    return QStringLiteral("%1://%2:%3")
        .arg(implicitTls ? QStringLiteral("smtps") : QStringLiteral("smtp"),
             bracketed(request.smtpHost.trimmed()))
        .arg(request.smtpPort);
}

MailOutcome SmtpSession::popLogin()
{
    CurlHandle handle(newHandle());
    if (!handle)
        return {false, QStringLiteral("No se pudo preparar la conexión de correo.")};
    QString host = m_request.popHost.trimmed();
    const bool secure = host.endsWith(QStringLiteral(":995"));
    if (!host.contains(QLatin1Char(':')))
        host += QStringLiteral(":110");
    const QString url =
        (secure ? QStringLiteral("pop3s://") : QStringLiteral("pop3://")) + host + QLatin1Char('/');
    m_listener.status(QStringLiteral("Iniciando sesión POP3 en %1...").arg(host));
    // logsIn is true because POP always sends the credentials, so TLS is demanded unless plain
    // login was allowed.
    setCommonOptions(handle.get(), this, m_request, true);
    setCredentials(handle.get(), m_request);
    curl().easySetopt(handle.get(), CURLOPT_URL, url.toUtf8().constData());
    // Limiting the protocols stops the URL from running under any other scheme.
    curl().easySetopt(handle.get(), CURLOPT_PROTOCOLS_STR, "pop3,pop3s");
    // The connect phase of POP3 includes the login; nothing is downloaded.
    curl().easySetopt(handle.get(), CURLOPT_CONNECT_ONLY, 1L);
    const CURLcode code = curl().easyPerform(handle.get());
    // The host given to explain includes the port, e.g. "pop:110".
    if (code != CURLE_OK)
        return {false, explain(code, host)};
    m_listener.status(QStringLiteral("Sesión POP3 iniciada."));
    return {true, {}};
}

MailOutcome SmtpSession::send(const QByteArray& message)
{
    CurlHandle handle(newHandle());
    if (!handle)
        return {false, QStringLiteral("No se pudo preparar la conexión de correo.")};
    const QString url = smtpUrl(m_request);
    m_listener.status(QStringLiteral("Conectando con %1...").arg(url));
    setCommonOptions(handle.get(), this, m_request, m_request.useAuthentication);
    if (m_request.useAuthentication)
        setCredentials(handle.get(), m_request);
    curl().easySetopt(handle.get(), CURLOPT_URL, url.toUtf8().constData());
    curl().easySetopt(handle.get(), CURLOPT_PROTOCOLS_STR, "smtp,smtps");
    // The envelope sender goes in angle brackets; the trimmed address inside is sent as UTF-8.
    const QByteArray from = '<' + m_request.from.trimmed().toUtf8() + '>';
    curl().easySetopt(handle.get(), CURLOPT_MAIL_FROM, from.constData());
    curl_slist* recipients = nullptr;
    for (const QString& address : m_request.recipients())
        recipients = curl().slistAppend(recipients, ('<' + address.toUtf8() + '>').constData());
    // The list is owned right after it is built, so it is freed on both outcomes of easyPerform;
    // with no recipients it stays null.
    CurlList recipientList(recipients);
    curl().easySetopt(handle.get(), CURLOPT_MAIL_RCPT, recipients);
    // upload lives on this frame, which is enough because easyPerform is synchronous.
    Upload upload{&message, 0};
    curl().easySetopt(handle.get(), CURLOPT_UPLOAD, 1L);
    curl().easySetopt(handle.get(), CURLOPT_READFUNCTION, readCallback);
    curl().easySetopt(handle.get(), CURLOPT_READDATA, &upload);
    // The declared size gives the progress callback its upload total.
    curl().easySetopt(handle.get(), CURLOPT_INFILESIZE_LARGE, curl_off_t(message.size()));
    // With -1, the first callback always reports, even at 0%.
    m_lastPercent = -1;
    const CURLcode code = curl().easyPerform(handle.get());
    if (code != CURLE_OK)
        return {false, explain(code, m_request.smtpHost.trimmed()), m_addressRefused};
    // Reports 100 even when the last callback stopped short of it.
    m_listener.progress(100);
    return {true, {}};
}

void SmtpSession::protocolLines(bool outgoing, const QByteArray& data)
{
    // A chunk may hold several lines; each is trimmed and blank ones are skipped.
    for (QByteArray line : data.split('\n')) {
        line = line.trimmed();
        if (line.isEmpty())
            continue;
        // Refusal detection tests the raw line, while the refusal kept for explain and everything
        // shown or logged use the redacted text.
        const QString shown = outgoing ? m_redactor.outgoing(line) : m_redactor.incoming(line);
        // The reply to RCPT TO says whether the address exists: 5xx is for good.
        if (outgoing)
            m_afterRecipient = line.startsWith("RCPT TO");
        else if (m_afterRecipient && line.startsWith('5'))
            m_addressRefused = true;
        // The reply that explains a failure: a QUIT's "221" may follow it.
        if (!outgoing && (shown.startsWith(QLatin1Char('4')) || shown.startsWith(QLatin1Char('5')) ||
                          shown.startsWith(QStringLiteral("-ERR"))))
            m_lastRefusal = shown;
        qCInfo(lcMail).noquote() << (outgoing ? "> " : "< ") + shown;
        m_listener.status(shown);
    }
}

int SmtpSession::transferred(qint64 total, qint64 now)
{
    // Polled on every progress callback, so an abandoned exchange ends at the next callback
    // instead of after the upload.
    if (m_listener.abandoned())
        return 1;
    if (total > 0) {
        // The percentage is only computed once the total is known and is emitted only when it
        // changes. E.g. total 2000 and now 500 give 25.
        const int percent = int(now * 100 / total);
        if (percent != m_lastPercent) {
            m_lastPercent = percent;
            m_listener.progress(percent);
        }
    }
    return 0;
}

QString SmtpSession::explain(int code, const QString& server) const
{
    const bool refusal = !m_lastRefusal.isEmpty();
    // 530 and 535 replies are checked before the CURLcode, since the server's reply names the
    // cause more precisely than libcurl's code.
    if (m_lastRefusal.startsWith(QStringLiteral("530")))
        return QStringLiteral("El servidor %1 exige iniciar sesión: escriba el usuario (Username) y la contraseña "
                              "en Configuración.")
                   .arg(server) +
               QStringLiteral(" Respuesta del servidor: %1").arg(m_lastRefusal);
    if (m_lastRefusal.startsWith(QStringLiteral("535")))
        return QStringLiteral("El servidor %1 rechazó el usuario o la contraseña.").arg(server) +
               QStringLiteral(" Respuesta del servidor: %1").arg(m_lastRefusal);
    // Most cases below append the server's last refusal, when there was one.
    const QString reply =
        refusal ? QStringLiteral(" Respuesta del servidor: %1").arg(m_lastRefusal) : QString();
    switch (code) {
    case CURLE_COULDNT_RESOLVE_HOST:
        return QStringLiteral("No se encontró el servidor «%1».").arg(server);
    case CURLE_COULDNT_CONNECT:
        return QStringLiteral("No se pudo conectar con el servidor %1: no responde en el puerto indicado.")
            .arg(server);
    case CURLE_OPERATION_TIMEDOUT:
        return QStringLiteral("El servidor %1 no respondió a tiempo.").arg(server);
    case CURLE_LOGIN_DENIED:
        return QStringLiteral("El servidor %1 rechazó el usuario o la contraseña.").arg(server) + reply;
    case CURLE_AUTH_ERROR:
        return QStringLiteral("El servidor %1 no acepta ninguna forma de inicio de sesión disponible.")
            .arg(server);
    case CURLE_PEER_FAILED_VERIFICATION:
        return QStringLiteral(
                   "No se pudo comprobar el certificado de seguridad del servidor %1; no se envió nada.")
            .arg(server);
    case CURLE_SSL_CACERT_BADFILE:
        return QStringLiteral("No se pudo leer el archivo de certificados «%1».").arg(m_request.caFile);
    case CURLE_USE_SSL_FAILED:
        return QStringLiteral("El servidor %1 no ofrece una conexión cifrada (STARTTLS): la contraseña no se "
                              "envió. Elija \"SSL/TLS\" si el servidor lo admite, o permita expresamente en "
                              "Configuración enviarla sin cifrar a este servidor.")
            .arg(server);
    case CURLE_SSL_CONNECT_ERROR:
        return QStringLiteral("No se pudo establecer una conexión segura con el servidor %1.").arg(server);
    // Raised by transferred when the listener reported the exchange abandoned.
    case CURLE_ABORTED_BY_CALLBACK:
        return QStringLiteral("Envío interrumpido.");
    case CURLE_SEND_ERROR:
    case CURLE_RECV_ERROR:
    case CURLE_GOT_NOTHING:
    case CURLE_PARTIAL_FILE:
    case CURLE_WEIRD_SERVER_REPLY:
        // A dropped connection after a 4xx/5xx reply is reported as the server refusing the
        // message, with that reply.
        if (refusal)
            return QStringLiteral("El servidor %1 rechazó el mensaje.").arg(server) + reply;
        return QStringLiteral("El servidor %1 cerró la conexión antes de terminar el envío.").arg(server);
    // Any other code gets libcurl's own text for it, plus the last refusal.
    default:
        return QStringLiteral("Error de comunicación con el servidor %1: %2.")
                   .arg(server, QString::fromUtf8(curl().easyStrerror(CURLcode(code)))) +
               reply;
    }
}

} // namespace kavuro
