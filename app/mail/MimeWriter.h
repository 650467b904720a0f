#pragma once

#include "MailRequest.h"

#include <QByteArray>
#include <QString>

namespace kavuro {

// The pieces of an Internet message that need encoding, and the whole message
// built from a request. Lines end in CRLF; libcurl adds the SMTP dot-stuffing.
namespace mime {

// RFC 2047 encoded-words (UTF-8, base64), folded so no word passes 75 characters.
QByteArray encodedWords(const QString& text);
// An unstructured header value: kept as typed when it is plain short ASCII.
QByteArray unstructured(const QString& text);
// A display name: an atom, a quoted string or encoded-words.
QByteArray phrase(const QString& name);
// "Name" <address>, or <address> alone.
QByteArray mailbox(const QString& name, const QString& address);
QByteArray quotedPrintable(const QByteArray& utf8Text);
QByteArray base64Lines(const QByteArray& data);
// A uuencoded block: "begin 644 name", the lines, "`", "end".
QByteArray uuencode(const QByteArray& data, const QString& fileName);

} // namespace mime

struct ComposedMail
{
    QByteArray bytes;
    QString error;
};

// The message the request describes, with its attachments read from disk.
// Expects a request that passed validateMailRequest.
ComposedMail composeMail(const MailRequest& request);

} // namespace kavuro
