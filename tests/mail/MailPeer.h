#pragma once

#include <QJsonObject>
#include <QProcess>
#include <QStringList>
#include <QTemporaryDir>

// A real SMTP (and POP3) server on 127.0.0.1, run by mailpeer.py with
// Debian's aiosmtpd, and Python's email package reading back what it got.
class MailPeer
{
public:
    // mode and options as "mailpeer.py serve" takes them.
    explicit MailPeer(const QString& mode, const QStringList& options = {});
    ~MailPeer();

    // Waits (bounded) until the servers listen; false with the reason in error().
    bool start();
    QString error() const { return m_error; }
    int smtpPort() const { return m_smtpPort; }
    int popPort() const { return m_popPort; }

    // Messages kept so far, oldest first.
    QStringList received() const;
    bool waitForMessages(int count, int timeoutMs = 10000) const;
    // The parsed message and its envelope ("envelope" member).
    QJsonObject message(int index) const;
    // The envelope recipient of every message kept, oldest first ("?" when
    // a message had other than one; empty when one cannot be read).
    QStringList envelopeRecipients() const;

    // A port on 127.0.0.1 that nothing listens on.
    static int closedPort();
    // A throw-away certificate for 127.0.0.1 in dir: cert.pem (also the CA) and key.pem.
    static bool makeCertificate(const QString& dir);

private:
    QString m_mode;
    QStringList m_options;
    QTemporaryDir m_dir;
    QProcess m_process;
    QString m_error;
    int m_smtpPort = 0;
    int m_popPort = 0;
};
