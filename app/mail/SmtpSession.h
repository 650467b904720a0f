#pragma once

#include "CredentialRedactor.h"
#include "MailRequest.h"

#include <QByteArray>
#include <QString>

namespace kavuro {

// What an exchange reports while it runs. Called on the thread that runs it.
class MailExchangeListener
{
public:
    virtual ~MailExchangeListener() = default;
    virtual void progress(int percent) = 0;
    virtual void status(const QString& line) = 0;
    // Polled during the exchange; true ends it at once.
    virtual bool abandoned() const = 0;
};

struct MailOutcome
{
    bool ok = false;
    QString explanation;
    // A permanent refusal of a recipient's address (5xx to RCPT TO).
    bool addressRefused = false;
};

// One conversation with the mail servers through libcurl, synchronous: the
// caller runs it on a worker thread. The protocol lines go to the listener
// with every credential hidden.
class SmtpSession
{
public:
    SmtpSession(const MailRequest& request, MailExchangeListener& listener);

    // POP-before-SMTP: log in to the POP3 server (and out again) so that it
    // lets this address send for a while.
    MailOutcome popLogin();
    // Hands the composed message to the SMTP server for every recipient.
    MailOutcome send(const QByteArray& message);

    // The URL libcurl is given for the SMTP server, e.g. "smtps://host:465".
    static QString smtpUrl(const MailRequest& request);

    // Called from libcurl's callbacks.
    void protocolLines(bool outgoing, const QByteArray& data);
    int transferred(qint64 total, qint64 now);

private:
    QString explain(int code, const QString& server) const;

    const MailRequest& m_request;
    MailExchangeListener& m_listener;
    CredentialRedactor m_redactor;
    QString m_lastRefusal;
    bool m_afterRecipient = false;
    bool m_addressRefused = false;
    int m_lastPercent = -1;
};

} // namespace kavuro
