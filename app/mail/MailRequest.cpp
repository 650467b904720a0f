#include "MailRequest.h"

namespace kavuro {

namespace {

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

} // namespace kavuro
