/*
 * Checks a mail request before any connection and returns the first problem as a Spanish sentence,
 * or an empty string when there is none. validateMailRequest runs the connection, address,
 * header-text and attachment checks in that order, so a bad server is reported before a bad
 * address. User values echoed in a message pass through shown first, so a control character cannot
 * split the line. The address and header checks are also declared in the header for use on their
 * own.
 */
#include "MailValidation.h"

#include <QFileInfo>
#include <QRegularExpression>

namespace kavuro {

namespace {

// Shown back to the user inside a message: control characters would break the line.
QString shown(const QString& text)
{
    QString out = text;
    for (QChar& c : out) {
        // Only C0 controls and DEL are replaced, so a tab also becomes "?", although isHeaderSafe
        // lets tabs through.
        if (c.unicode() < 0x20 || c.unicode() == 0x7f)
            c = QLatin1Char('?');
    }
    return out;
}

bool isValidHost(const QString& host, bool portAllowed)
{
    // Matches either a bracketed address literal or a host name that starts and ends with a letter
    // or digit, followed by an optional ":port" of one to five digits, which is capture group 3.
    static const QRegularExpression pattern(
        QStringLiteral("^(\\[[0-9A-Fa-f:.]+\\]|[A-Za-z0-9]([A-Za-z0-9.-]*[A-Za-z0-9])?)(:[0-9]{1,5})?$"));
    const QRegularExpressionMatch match = pattern.match(host);
    // For SMTP any ":port" suffix is refused because the port has its own field; POP3 hosts may
    // carry one.
    return host.size() <= 253 && match.hasMatch() && (portAllowed || match.captured(3).isEmpty());
}

QString checkAddresses(const MailRequest& request)
{
    const auto valid = [&request](const QString& address) {
        // Validation level 0 selects the loose check; any other value selects the strict
        // local@domain pattern.
        return request.emailAddressValidation == 0 ? isPlausibleMailAddress(address)
                                                   : isValidMailAddress(address);
    };
    if (request.from.trimmed().isEmpty())
        return QStringLiteral("Falta la dirección del remitente.");
    // The trimmed address is tested, but the address as typed is the one echoed back.
    if (!valid(request.from.trimmed()))
        return QStringLiteral("La dirección del remitente «%1» no es válida.").arg(shown(request.from));
    const QStringList recipients = request.recipients();
    if (recipients.isEmpty())
        return QStringLiteral("Falta la dirección del destinatario.");
    for (const QString& address : recipients) {
        if (!valid(address))
            return QStringLiteral("La dirección del destinatario «%1» no es válida.").arg(shown(address));
    }
    // A maxRecipients of zero or less means no limit; with 3 recipients and a maximum of 2 the
    // text reads "Hay 3 destinatarios; el máximo es 2."
    if (request.maxRecipients > 0 && recipients.size() > request.maxRecipients)
        return QStringLiteral("Hay %1 destinatarios; el máximo es %2.")
            .arg(recipients.size())
            .arg(request.maxRecipients);
    // An empty or blank reply-to is allowed and later left out of the headers.
    if (!request.replyToAddress.trimmed().isEmpty() && !valid(request.replyToAddress.trimmed()))
        return QStringLiteral("La dirección de respuesta «%1» no es válida.")
            .arg(shown(request.replyToAddress));
    return {};
}

QString checkHeaderTexts(const MailRequest& request)
{
    // These values end up in header lines or the login, so the first one holding a line break or
    // control character is named in the message.
    const std::pair<const QString*, const char*> fields[] = {
        {&request.fromDisplayName, "El nombre del remitente"},
        {&request.recipientDisplayName, "El nombre del destinatario"},
        {&request.subject, "El asunto"},
        {&request.contentBase, "La base del contenido"},
        {&request.userName, "El usuario"},
    };
    for (const auto& [text, name] : fields) {
        if (!isHeaderSafe(*text))
            return QStringLiteral("%1 contiene saltos de línea o caracteres de control.")
                .arg(QString::fromUtf8(name));
    }
    // Half an emoji would go out as "?": refused like any character that
    // cannot be written, in the headers and in the text alike.
    for (const auto& [text, name] :
         {std::pair{&request.fromDisplayName, "El nombre del remitente"},
          std::pair{&request.recipientDisplayName, "El nombre del destinatario"},
          std::pair{&request.subject, "El asunto"}, std::pair{&request.message, "El mensaje"},
          std::pair{&request.attachment, "El nombre del archivo adjunto"}}) {
        // Lone surrogates fail isValidUtf16; the message body and attachment name are checked here
        // as well, even though they are not header values.
        if (!QStringView(*text).isValidUtf16())
            return QStringLiteral("%1 contiene caracteres que no se pueden escribir.")
                .arg(QString::fromUtf8(name));
    }
    // The password is checked on its own so that its content is never shown in the message.
    if (!isHeaderSafe(request.password))
        return QStringLiteral("La contraseña contiene caracteres no válidos.");
    return {};
}

QString checkConnection(const MailRequest& request)
{
    if (request.smtpHost.trimmed().isEmpty())
        return QStringLiteral("Falta el servidor SMTP.");
    if (!isValidHost(request.smtpHost.trimmed(), false))
        return QStringLiteral("El servidor SMTP «%1» no es válido.").arg(shown(request.smtpHost));
    if (request.smtpPort < 1 || request.smtpPort > 65535)
        return QStringLiteral("El puerto SMTP %1 no es válido.").arg(request.smtpPort);
    // Only the user name is required for authentication; an empty password is not refused here.
    if (request.useAuthentication && request.userName.isEmpty())
        return QStringLiteral("Falta el usuario para iniciar sesión en el servidor SMTP.");
    if (request.usePopAuthentication) {
        if (request.popHost.trimmed().isEmpty())
            return QStringLiteral("Falta el servidor POP3.");
        if (!isValidHost(request.popHost.trimmed(), true))
            return QStringLiteral("El servidor POP3 «%1» no es válido.").arg(shown(request.popHost));
    }
    return {};
}

QString checkAttachments(const MailRequest& request)
{
    for (const QString& path : request.attachments()) {
        const QFileInfo file(path);
        // Missing paths and directories both give the same "not found" message.
        if (!file.exists() || !file.isFile())
            return QStringLiteral("No se encontró el archivo adjunto «%1».").arg(shown(path));
        if (!file.isReadable())
            return QStringLiteral("No se puede leer el archivo adjunto «%1».").arg(shown(path));
    }
    return {};
}

} // namespace

bool isHeaderSafe(const QString& text)
{
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        // Besides DEL and C0 controls other than tab, the Unicode line separator, paragraph
        // separator and NEL are refused, since each can end a line in Unicode text.
        if ((u < 0x20 && u != u'\t') || u == 0x7f || u == 0x2028 || u == 0x2029 || u == 0x85)
            return false;
    }
    return true;
}

bool isValidMailAddress(const QString& address)
{
    static const QRegularExpression pattern(QStringLiteral(
        "^[A-Za-z0-9!#$%&'*+/=?^_`{|}~-]+(\\.[A-Za-z0-9!#$%&'*+/=?^_`{|}~-]+)*"
        "@[A-Za-z0-9]([A-Za-z0-9-]{0,61}[A-Za-z0-9])?(\\.[A-Za-z0-9]([A-Za-z0-9-]{0,61}[A-Za-z0-9])?)*$"));
    const qsizetype at = address.indexOf(QLatin1Char('@'));
    // at is the first "@". It must leave a local part of 1 to 64 characters, and the whole address
    // may be at most 254 characters; each domain label is 1 to 63 characters long.
    return address.size() <= 254 && at > 0 && at <= 64 && pattern.match(address).hasMatch();
}

bool isPlausibleMailAddress(const QString& address)
{
    static const QRegularExpression forbidden(QStringLiteral("[\\s<>(),;:\"\\\\\\[\\]]"));
    // The last "@" is used and "@" itself is not forbidden, so "a@b@c" passes; at least one
    // character must come before and after that "@".
    const qsizetype at = address.lastIndexOf(QLatin1Char('@'));
    return isHeaderSafe(address) && at > 0 && at < address.size() - 1 && !address.contains(forbidden);
}

QString validateMailRequest(const MailRequest& request)
{
    // The list is built eagerly, so all four checks run, and list order decides which problem is
    // returned.
    for (const QString& problem : {checkConnection(request), checkAddresses(request),
                                   checkHeaderTexts(request), checkAttachments(request)}) {
        if (!problem.isEmpty())
            return problem;
    }
    return {};
}

} // namespace kavuro
