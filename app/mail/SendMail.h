#pragma once

#include "MailRequest.h"

#include <QObject>
#include <QThread>
#include <memory>

namespace kavuro {

class MailWorker;
struct MailRunControl;

// The SMTP component the mail screens create, one per open screen. The
// screen sets the properties, calls send() and shows the events; the
// exchange runs on the component's own thread, so send() returns at once
// and Progress and Status arrive while the window stays responsive. Every
// send ends in exactly one SendSuccesful or SendFailed, then finished().
//
// For a run over many rows (one message per card holder) sendToEach() sends
// row after row with the same properties, reports "row of total" through
// rowStarted(), and stop() ends the run between two messages.
class SendMail : public QObject
{
    Q_OBJECT
    Q_PROPERTY(int smtpHostValidation READ smtpHostValidation WRITE setSmtpHostValidation)
    Q_PROPERTY(int emailAddressValidation READ emailAddressValidation WRITE setEmailAddressValidation)
    Q_PROPERTY(QString delimiter READ delimiter WRITE setDelimiter)
    Q_PROPERTY(QString smtpHost READ smtpHost WRITE setSmtpHost)
    Q_PROPERTY(QString from READ from WRITE setFrom)
    Q_PROPERTY(QString fromDisplayName READ fromDisplayName WRITE setFromDisplayName)
    Q_PROPERTY(QString recipient READ recipient WRITE setRecipient)
    Q_PROPERTY(QString recipientDisplayName READ recipientDisplayName WRITE setRecipientDisplayName)
    Q_PROPERTY(QString replyToAddress READ replyToAddress WRITE setReplyToAddress)
    Q_PROPERTY(QString subject READ subject WRITE setSubject)
    Q_PROPERTY(QString message READ message WRITE setMessage)
    Q_PROPERTY(QString attachment READ attachment WRITE setAttachment)
    Q_PROPERTY(bool asHtml READ asHtml WRITE setAsHtml)
    Q_PROPERTY(QString contentBase READ contentBase WRITE setContentBase)
    Q_PROPERTY(int encodeType READ encodeType WRITE setEncodeType)
    Q_PROPERTY(int priority READ priority WRITE setPriority)
    Q_PROPERTY(bool receipt READ receipt WRITE setReceipt)
    Q_PROPERTY(bool useAuthentication READ useAuthentication WRITE setUseAuthentication)
    Q_PROPERTY(bool usePopAuthentication READ usePopAuthentication WRITE setUsePopAuthentication)
    Q_PROPERTY(QString userName READ userName WRITE setUserName)
    Q_PROPERTY(QString password READ password WRITE setPassword)
    Q_PROPERTY(QString popHost READ popHost WRITE setPopHost)
    Q_PROPERTY(int maxRecipients READ maxRecipients WRITE setMaxRecipients)
    Q_PROPERTY(int smtpPort READ smtpPort WRITE setSmtpPort)
    Q_PROPERTY(bool persistentSettings READ persistentSettings WRITE setPersistentSettings)

public:
    explicit SendMail(QObject* parent = nullptr);
    // Ends a send in progress at once (the screen is closing) and waits for the thread.
    ~SendMail() override;

#define KAVURO_MAIL_ACCESSORS(Type, name, setter)                                                            \
    Type name() const                                                                                        \
    {                                                                                                        \
        return m_request.name;                                                                               \
    }                                                                                                        \
    void setter(const Type& value)                                                                           \
    {                                                                                                        \
        m_request.name = value;                                                                              \
    }
    KAVURO_MAIL_ACCESSORS(int, smtpHostValidation, setSmtpHostValidation)
    KAVURO_MAIL_ACCESSORS(int, emailAddressValidation, setEmailAddressValidation)
    KAVURO_MAIL_ACCESSORS(QString, delimiter, setDelimiter)
    KAVURO_MAIL_ACCESSORS(QString, smtpHost, setSmtpHost)
    KAVURO_MAIL_ACCESSORS(QString, from, setFrom)
    KAVURO_MAIL_ACCESSORS(QString, fromDisplayName, setFromDisplayName)
    KAVURO_MAIL_ACCESSORS(QString, recipient, setRecipient)
    KAVURO_MAIL_ACCESSORS(QString, recipientDisplayName, setRecipientDisplayName)
    KAVURO_MAIL_ACCESSORS(QString, replyToAddress, setReplyToAddress)
    KAVURO_MAIL_ACCESSORS(QString, subject, setSubject)
    KAVURO_MAIL_ACCESSORS(QString, message, setMessage)
    KAVURO_MAIL_ACCESSORS(QString, attachment, setAttachment)
    KAVURO_MAIL_ACCESSORS(bool, asHtml, setAsHtml)
    KAVURO_MAIL_ACCESSORS(QString, contentBase, setContentBase)
    KAVURO_MAIL_ACCESSORS(int, priority, setPriority)
    KAVURO_MAIL_ACCESSORS(bool, receipt, setReceipt)
    KAVURO_MAIL_ACCESSORS(bool, useAuthentication, setUseAuthentication)
    KAVURO_MAIL_ACCESSORS(bool, usePopAuthentication, setUsePopAuthentication)
    KAVURO_MAIL_ACCESSORS(QString, userName, setUserName)
    KAVURO_MAIL_ACCESSORS(QString, password, setPassword)
    KAVURO_MAIL_ACCESSORS(QString, popHost, setPopHost)
    KAVURO_MAIL_ACCESSORS(int, maxRecipients, setMaxRecipients)
    KAVURO_MAIL_ACCESSORS(int, smtpPort, setSmtpPort)
    // Connection safety: certificate checks are on unless switched off here.
    KAVURO_MAIL_ACCESSORS(bool, verifyCertificates, setVerifyCertificates)
    KAVURO_MAIL_ACCESSORS(QString, caFile, setCaFile)
    KAVURO_MAIL_ACCESSORS(MailTls, tls, setTls)
    KAVURO_MAIL_ACCESSORS(bool, allowPlainLogin, setAllowPlainLogin)
    KAVURO_MAIL_ACCESSORS(int, connectTimeoutSeconds, setConnectTimeoutSeconds)
    KAVURO_MAIL_ACCESSORS(int, responseTimeoutSeconds, setResponseTimeoutSeconds)
#undef KAVURO_MAIL_ACCESSORS

    // 0 MIME, 1 UUEncode.
    int encodeType() const
    {
        return int(m_request.encodeType);
    }
    void setEncodeType(int type);

    // Switching it on reads back the remembered connection settings; while on,
    // every send remembers them (never the password) for this user.
    bool persistentSettings() const
    {
        return m_persistent;
    }
    void setPersistentSettings(bool on);

    // Whether sending the password in clear was chosen for this server and
    // port (remembered with the settings, one choice per server).
    static bool plainLoginChosenFor(const QString& host, int port);

    // Sends one message to the recipients the properties name.
    void send();
    // Sends the message once to each row, in order, with the row's address and name.
    void sendToEach(const QList<MailRecipient>& rows);
    // Runs asked for so far end after the message being sent now.
    void stop();
    bool isSending() const
    {
        return m_pendingRuns > 0;
    }

signals:
    void Progress(int percent);
    void Status(const QString& line);
    void SendSuccesful();
    void SendFailed(const QString& explanation);
    // The server refused the recipient's address for good; SendFailed follows.
    void AddressRefused();
    // A run has begun its row-th message of total (1-based).
    void rowStarted(int row, int total);
    // A send or run has ended; stopped when stop() cut it short.
    void finished(int sent, int failed, bool stopped);

private:
    void start(const QList<MailRecipient>& rows);
    void onRunFinished(quint64 runId, int sent, int failed, bool stopped);
    void loadRemembered();
    void saveRemembered() const;

    MailRequest m_request;
    bool m_persistent = false;
    quint64 m_lastRunId = 0;
    int m_pendingRuns = 0;
    std::shared_ptr<MailRunControl> m_control;
    QThread m_thread;
    MailWorker* m_worker = nullptr;
};

} // namespace kavuro
