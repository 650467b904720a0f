/*
 * Splits a request's list fields on its delimiter, or on ";" when the delimiter is empty. It also
 * adds a promotion's way out: a List-Unsubscribe mailto URI back to the sender, and a line at the
 * foot naming the same subject.
 */
#include "MailRequest.h"

#include <QUrl>

namespace kavuro {

namespace {

// Each part is trimmed. With dropEmpty, blank entries go, so "a@x; ;b@x" gives two addresses.
QStringList splitList(const QString& text, const QString& delimiter, bool dropEmpty)
{
    const QString separator = delimiter.isEmpty() ? QStringLiteral(";") : delimiter;
    QStringList out;
    for (const QString& part : text.split(separator)) {
        const QString item = part.trimmed();
        if (!item.isEmpty() || !dropEmpty)
            out << item;
    }
    return out;
}

} // namespace

QStringList MailRequest::recipients() const
{
    return splitList(recipient, delimiter, true);
}

QStringList MailRequest::recipientNames() const
{
    // Names pair with addresses by position, so empty names keep their place.
    return splitList(recipientDisplayName, delimiter, false);
}

QStringList MailRequest::attachments() const
{
    return splitList(attachment, delimiter, true);
}

QString unsubscribeSubject(const QString& token)
{
    return QStringLiteral("Baja ") + token;
}

void addUnsubscribe(MailRequest& request, const QString& token)
{
    // The subject is percent-encoded so that its space and the token's characters fit the URI.
    request.listUnsubscribe = QStringLiteral("mailto:") + request.from.trimmed() + QStringLiteral("?subject=") +
                              QString::fromLatin1(QUrl::toPercentEncoding(unsubscribeSubject(token)));
    const QString foot =
        QStringLiteral("Recibe este correo porque aceptó recibir promociones. Para no recibir más, responda a "
                       "este correo con el asunto \"%1\" o pídalo en la tienda.")
            .arg(unsubscribeSubject(token));
    // An HTML body gets the foot escaped inside a small paragraph. A plain body gets it after a
    // "--" line.
    if (request.asHtml)
        request.message += QStringLiteral("<p><small>") + foot.toHtmlEscaped() + QStringLiteral("</small></p>");
    else
        request.message += QStringLiteral("\r\n\r\n--\r\n") + foot;
}

} // namespace kavuro
