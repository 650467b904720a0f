#include "CredentialRedactor.h"

namespace kavuro {

namespace {

QByteArray firstWord(const QByteArray& line)
{
    const qsizetype space = line.indexOf(' ');
    return (space < 0 ? line : line.left(space)).toUpper();
}

} // namespace

CredentialRedactor::CredentialRedactor(const QString& password)
{
    const QByteArray utf8 = password.toUtf8();
    if (utf8.isEmpty())
        return;
    m_secretForms << utf8 << utf8.toBase64() << utf8.toBase64(QByteArray::OmitTrailingEquals);
    // In a SASL PLAIN or LOGIN answer the password's base64 depends on what
    // precedes it; the three alignments cover every offset.
    for (int pad = 1; pad <= 2; ++pad) {
        const QByteArray shifted = (QByteArray(pad, '\0') + utf8).toBase64();
        const int skip = 4 * ((pad + 2) / 3);
        if (shifted.size() > skip + 4)
            m_secretForms << shifted.mid(skip, shifted.size() - skip - 4);
    }
}

QString CredentialRedactor::outgoing(const QByteArray& line)
{
    const QByteArray command = firstWord(line);
    if (command == "AUTH" || command == "AUTHENTICATE") {
        m_inAuthentication = true;
        const QList<QByteArray> words = line.split(' ');
        QByteArray shown = words.value(0) + ' ' + words.value(1);
        if (words.size() > 2)
            shown += ' ' + hidden().toLatin1();
        return guarded(shown.trimmed());
    }
    if (command == "PASS" || command == "APOP")
        return QString::fromLatin1(command) + QLatin1Char(' ') + hidden();
    // Between AUTH and the server's verdict every line we send is a credential.
    if (m_inAuthentication)
        return hidden();
    return guarded(line);
}

QString CredentialRedactor::incoming(const QByteArray& line)
{
    // 334 (SMTP) and "+ " (POP3) ask for more; anything else ends the exchange.
    if (m_inAuthentication && !line.startsWith("334") && !line.startsWith("+ ") && line != "+")
        m_inAuthentication = false;
    return guarded(line);
}

QString CredentialRedactor::guarded(const QByteArray& line) const
{
    QByteArray out = line;
    for (const QByteArray& form : m_secretForms) {
        if (form.size() >= 4)
            out.replace(form, hidden().toLatin1());
    }
    return QString::fromUtf8(out);
}

} // namespace kavuro
