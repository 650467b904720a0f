#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

namespace kavuro {

// Takes the protocol lines libcurl reports (what we sent, what the server
// answered) and hides every credential before a line reaches a status list or
// a log: the AUTH command's initial response, the base64 answers to the
// server's 334 challenges, POP3's PASS and APOP, and, as a last guard, the
// password itself in plain or base64 form wherever it shows up.
class CredentialRedactor
{
public:
    explicit CredentialRedactor(const QString& password = QString());

    // One line we sent to the server.
    QString outgoing(const QByteArray& line);
    // One line the server sent to us.
    QString incoming(const QByteArray& line);

    static QString hidden() { return QStringLiteral("****"); }

private:
    QString guarded(const QByteArray& line) const;

    QList<QByteArray> m_secretForms;
    bool m_inAuthentication = false;
};

} // namespace kavuro
