/*
 * Builds the raw bytes of an Internet mail from a request. The mime helpers encode header values
 * and bodies; composeMail then writes the headers and either a quoted-printable text part wrapped
 * in multipart/mixed with base64 attachments, or one plain-text body with uuencoded blocks when
 * UUEncode is chosen. Every attachment is read before any header is written, so an unreadable file
 * fails the whole message. Lines end in CRLF.
 */
#include "MimeWriter.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QMimeDatabase>
#include <QStringDecoder>
#include <QUuid>

namespace kavuro::mime {

namespace {

const QByteArray crlf = "\r\n";

bool isPlainAscii(const QString& text)
{
    for (const QChar c : text) {
        // Tab and every other control character count as non-ASCII here, so text holding them goes
        // out as encoded-words.
        if (c.unicode() < 0x20 || c.unicode() > 0x7e)
            return false;
    }
    return true;
}

bool isAtom(const QString& text)
{
    // Space is exempt, so "Ana Lopez" stays an atom, while "A. Lopez" contains a dot and is
    // quoted.
    static const QByteArray specials = "()<>[]:;@\\,.\"";
    for (const QChar c : text) {
        if (c != QLatin1Char(' ') && specials.contains(char(c.unicode())))
            return false;
    }
    return true;
}

// Byte length of the UTF-8 sequence that starts with this byte.
int sequenceLength(unsigned char lead)
{
    // Continuation bytes (0x80 to 0xbf) count as length 1; only lead bytes from 0xc0 up start a
    // longer sequence.
    if (lead >= 0xf0)
        return 4;
    if (lead >= 0xe0)
        return 3;
    if (lead >= 0xc0)
        return 2;
    return 1;
}

QByteArray quotedPrintableLine(const QByteArray& line)
{
    QByteArray out;
    int column = 0;
    for (qsizetype i = 0; i < line.size(); ++i) {
        const auto byte = static_cast<unsigned char>(line[i]);
        const bool last = i == line.size() - 1;
        // Printable ASCII other than "=" goes out as is. A space or tab is literal only when it is
        // not the last byte of the line; a trailing one is written as =20 or =09.
        const bool literal =
            (byte >= 33 && byte <= 126 && byte != '=') || ((byte == ' ' || byte == '\t') && !last);
        // Every other byte becomes "=" plus two uppercase hex digits; for example, 0xE9 gives
        // "=E9".
        const QByteArray piece = literal
                                     ? QByteArray(1, char(byte))
                                     : "=" + QByteArray::number(byte, 16).toUpper().rightJustified(2, '0');
        // A soft line break keeps every encoded line within 76 characters.
        if (column + piece.size() > (last ? 76 : 75)) {
            // Pieces before the last must fit within 75 columns to leave room for the "=" of a
            // soft break; the last piece may reach column 76 because no break follows it.
            out += "=" + crlf;
            column = 0;
        }
        out += piece;
        column += int(piece.size());
    }
    return out;
}

QByteArray normalisedLines(const QString& text, QList<QByteArray>* lines)
{
    QString unified = text;
    // CRLF is folded first so it becomes one "\n" rather than two; any lone CR then becomes "\n".
    unified.replace(QStringLiteral("\r\n"), QStringLiteral("\n"))
        .replace(QLatin1Char('\r'), QLatin1Char('\n'));
    for (const QString& line : unified.split(QLatin1Char('\n')))
        lines->append(line.toUtf8());
    // Returns the whole text with "\n" line ends; lines is filled as a second output.
    return unified.toUtf8();
}

} // namespace

QByteArray encodedWords(const QString& text)
{
    const QByteArray utf8 = text.toUtf8();
    QList<QByteArray> words;
    qsizetype start = 0;
    while (start < utf8.size()) {
        // 39 bytes give 52 base64 characters: with "=?UTF-8?B?" and "?=" a word and the
        // header name before it stay within 78 columns.
        qsizetype end = start;
        while (end < utf8.size()) {
            const int length = sequenceLength(static_cast<unsigned char>(utf8[end]));
            // Whole UTF-8 sequences stay together, so a word never splits a character. For
            // example, twenty "é" at 2 bytes each give 19 in the first word (38 bytes) and 1 in
            // the second.
            if (end + length - start > 39)
                break;
            end += length;
        }
        words << "=?UTF-8?B?" + utf8.mid(start, end - start).toBase64() + "?=";
        start = end;
    }
    // Words are joined by CRLF plus a space, which puts each word on a folded continuation line;
    // empty text gives an empty result.
    return words.join(crlf + " ");
}

QByteArray unstructured(const QString& text)
{
    // Text is kept raw only when it is printable ASCII, at most 900 characters long and free of
    // "=?", which could be read as the start of an encoded-word.
    if (isPlainAscii(text) && text.size() <= 900 && !text.contains(QStringLiteral("=?")))
        return text.toLatin1();
    return encodedWords(text);
}

QByteArray phrase(const QString& name)
{
    if (!isPlainAscii(name) || name.contains(QStringLiteral("=?")))
        return encodedWords(name);
    if (isAtom(name))
        return name.toLatin1();
    QByteArray quoted = name.toLatin1();
    // Backslashes are escaped before quotes, so the backslash added for a quote is not doubled.
    quoted.replace('\\', "\\\\").replace('"', "\\\"");
    return '"' + quoted + '"';
}

QByteArray mailbox(const QString& name, const QString& address)
{
    const QByteArray angle = '<' + address.toLatin1() + '>';
    // The name is trimmed, and a blank name gives "<address>" alone.
    return name.trimmed().isEmpty() ? angle : phrase(name.trimmed()) + ' ' + angle;
}

QByteArray quotedPrintable(const QByteArray& utf8Text)
{
    QList<QByteArray> encoded;
    for (const QByteArray& line : utf8Text.split('\n'))
        encoded << quotedPrintableLine(line);
    return encoded.join(crlf);
}

QByteArray base64Lines(const QByteArray& data)
{
    const QByteArray all = data.toBase64();
    QByteArray out;
    // Writes 76 base64 characters per line, each ending in CRLF, the last line included; empty
    // data gives empty output.
    for (qsizetype i = 0; i < all.size(); i += 76)
        out += all.mid(i, 76) + crlf;
    return out;
}

QByteArray uuencode(const QByteArray& data, const QString& fileName)
{
    // Zero maps to the backquote instead of a space; values 1 to 63 map to characters 33 to 95.
    const auto character = [](int value) { return value == 0 ? '`' : char(value + 32); };
    QByteArray out = "begin 644 " + fileName.toUtf8() + crlf;
    for (qsizetype start = 0; start < data.size(); start += 45) {
        const QByteArray chunk = data.mid(start, 45);
        // Each line starts with its byte count, 45 for full lines; for example, a 50-byte file
        // gives one line of 45 bytes and one of 5.
        QByteArray line(1, character(int(chunk.size())));
        for (qsizetype i = 0; i < chunk.size(); i += 3) {
            const auto at = [&chunk](qsizetype j) {
                return j < chunk.size() ? static_cast<unsigned char>(chunk[j]) : 0;
            };
            // A short final chunk is padded with zero bytes to a whole triple, so 5 bytes give two
            // triples and 8 output characters.
            const unsigned triple = (at(i) << 16) | (at(i + 1) << 8) | at(i + 2);
            for (int shift = 18; shift >= 0; shift -= 6)
                line += character(int((triple >> shift) & 0x3f));
        }
        out += line + crlf;
    }
    // An empty file gives only the begin line, the "`" line and "end".
    return out + "`" + crlf + "end" + crlf;
}

} // namespace kavuro::mime

namespace kavuro {

namespace {

using namespace mime;

QByteArray header(const char* name, const QByteArray& value)
{
    return QByteArray(name) + ": " + value + "\r\n";
}

// An address header folded before each "<" that would end past column 78.
QByteArray addressHeader(const char* name, QByteArray value)
{
    // Starts negative so the header name and ": " count toward the first line's columns.
    qsizetype lineStart = -qsizetype(qstrlen(name)) - 2;
    for (qsizetype at = value.indexOf(" <"); at >= 0; at = value.indexOf(" <", at + 2)) {
        const qsizetype end = value.indexOf('>', at);
        // The backward search finds breaks already in the value, including the ",\r\n " separators
        // between To mailboxes, so columns are counted from the current line.
        const qsizetype lastBreak = value.lastIndexOf('\n', at);
        if (lastBreak >= 0)
            lineStart = lastBreak + 1;
        // When the mailbox ending at ">" would run past column 78, the space before "<" becomes
        // CRLF plus space, moving the address to a continuation line.
        if (end - lineStart + 1 > 78) {
            value.replace(at, 1, "\r\n ");
            at += 2;
        }
    }
    return header(name, value);
}

QByteArray priorityHeaders(int priority)
{
    static const char* const words[] = {"Highest", "High", "Normal", "Low", "Lowest"};
    // Priorities outside 1 to 5 fall back to 3; for example, 2 gives "X-Priority: 2 (High)" and
    // Importance "High".
    const int level = priority >= 1 && priority <= 5 ? priority : 3;
    const QByteArray importance = level < 3 ? "High" : level > 3 ? "Low" : "Normal";
    return header("X-Priority", QByteArray::number(level) + " (" + words[level - 1] + ")") +
           header("X-MSMail-Priority", importance) + header("Importance", importance);
}

QByteArray addressHeaders(const MailRequest& request)
{
    const QStringList addresses = request.recipients();
    const QStringList names = request.recipientNames();
    QList<QByteArray> to;
    for (qsizetype i = 0; i < addresses.size(); ++i)
        to << mailbox(i < names.size() ? names[i] : QString(), addresses[i]);
    QByteArray out = addressHeader("From", mailbox(request.fromDisplayName, request.from.trimmed()));
    out += addressHeader("To", to.join(",\r\n "));
    if (!request.replyToAddress.trimmed().isEmpty())
        out += header("Reply-To", '<' + request.replyToAddress.trimmed().toLatin1() + '>');
    return out;
}

QByteArray topHeaders(const MailRequest& request)
{
    // The text after the sender's first "@" becomes the right-hand side of the Message-ID.
    const QString domain = request.from.section(QLatin1Char('@'), 1).trimmed();
    QByteArray out = header("Date", QDateTime::currentDateTime().toString(Qt::RFC2822Date).toLatin1());
    out += addressHeaders(request);
    out += header("Subject", unstructured(request.subject));
    out += header("Message-ID", '<' + QUuid::createUuid().toString(QUuid::WithoutBraces).toLatin1() + '@' +
                                    domain.toLatin1() + '>');
    out += header("X-Mailer", "Kavuro");
    if (!request.listUnsubscribe.isEmpty())
        out += header("List-Unsubscribe", '<' + request.listUnsubscribe.toUtf8() + '>');
    out += priorityHeaders(request.priority);
    if (request.receipt) {
        const QByteArray notify = mailbox(request.fromDisplayName, request.from.trimmed());
        // Both receipt headers name the sender as the address to notify.
        out +=
            addressHeader("Disposition-Notification-To", notify) + addressHeader("Return-Receipt-To", notify);
    }
    if (!request.contentBase.trimmed().isEmpty())
        out += header("Content-Base", unstructured(request.contentBase.trimmed()));
    return out + header("MIME-Version", "1.0");
}

QByteArray textPart(const MailRequest& request)
{
    QList<QByteArray> lines;
    // Line ends are unified to "\n" first, so quotedPrintable can split on them and rejoin with
    // CRLF.
    const QByteArray text = normalisedLines(request.message, &lines);
    const QByteArray type = request.asHtml ? "text/html" : "text/plain";
    return header("Content-Type", type + "; charset=UTF-8") +
           header("Content-Transfer-Encoding", "quoted-printable") + crlf + quotedPrintable(text) + crlf;
}

QByteArray fileNameParameter(const char* name, const QString& fileName)
{
    // A plain-ASCII name goes in a quoted string, with backslashes and quotes escaped.
    if (isPlainAscii(fileName)) {
        QByteArray quoted = fileName.toLatin1();
        quoted.replace('\\', "\\\\").replace('"', "\\\"");
        return QByteArray("; ") + name + "=\"" + quoted + '"';
    }
    // Content-Type's name takes an encoded-word, as most readers expect;
    // Content-Disposition's filename the RFC 2231 form.
    if (qstrcmp(name, "name") == 0)
        return QByteArray("; name=\"=?UTF-8?B?") + fileName.toUtf8().toBase64() + "?=\"";
    return QByteArray("; ") + name + "*=UTF-8''" + fileName.toUtf8().toPercentEncoding();
}

QByteArray attachmentType(const QString& path, const QByteArray& data)
{
    const QMimeType type = QMimeDatabase().mimeTypeForFileNameAndData(path, data);
    // Falls back to application/octet-stream when the database finds no valid type.
    QByteArray out = type.isValid() ? type.name().toLatin1() : QByteArray("application/octet-stream");
    if (type.inherits(QStringLiteral("text/plain"))) {
        QStringDecoder utf8(QStringDecoder::Utf8);
        const QString text = utf8.decode(data); // decoding is lazy: converting runs it
        Q_UNUSED(text);
        // Data that fails to decode as UTF-8 is labelled ISO-8859-1, a charset in which any byte
        // sequence is valid.
        out += utf8.hasError() ? "; charset=ISO-8859-1" : "; charset=UTF-8";
    }
    return out;
}

QByteArray attachmentPart(const QString& path, const QByteArray& data)
{
    const QString fileName = QFileInfo(path).fileName();
    return header("Content-Type", attachmentType(path, data) + fileNameParameter("name", fileName)) +
           header("Content-Transfer-Encoding", "base64") +
           header("Content-Disposition", "attachment" + fileNameParameter("filename", fileName)) + crlf +
           base64Lines(data);
}

bool readAttachments(const MailRequest& request, QList<std::pair<QString, QByteArray>>* files, QString* error)
{
    for (const QString& path : request.attachments()) {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly)) {
            *error = QStringLiteral("No se puede leer el archivo adjunto «%1».").arg(path);
            return false;
        }
        // Each file is read whole into memory before the message is built.
        files->append({path, file.readAll()});
    }
    return true;
}

QByteArray uuencodedBody(const MailRequest& request, const QList<std::pair<QString, QByteArray>>& files)
{
    QList<QByteArray> lines;
    const QByteArray text = normalisedLines(request.message, &lines);
    // Line ends become CRLF, and the text ends with one more CRLF before the attachments.
    QByteArray body = lines.join(crlf) + crlf;
    bool ascii = true;
    for (const char c : text)
        ascii = ascii && static_cast<unsigned char>(c) < 0x80;
    for (const auto& [path, data] : files)
        body += crlf + uuencode(data, QFileInfo(path).fileName());
    return header("Content-Type", "text/plain; charset=UTF-8") +
           header("Content-Transfer-Encoding", ascii ? "7bit" : "8bit") + crlf + body;
}

} // namespace

ComposedMail composeMail(const MailRequest& request)
{
    ComposedMail mail;
    QList<std::pair<QString, QByteArray>> files;
    // A failed read returns with empty bytes and the error set.
    if (!readAttachments(request, &files, &mail.error))
        return mail;
    mail.bytes = topHeaders(request);
    // UUEncode puts the text and the files into a single plain-text body with no multipart
    // structure.
    if (request.encodeType == MailEncoding::UUEncode) {
        mail.bytes += uuencodedBody(request, files);
        return mail;
    }
    // Without attachments the text part is the whole body, with no multipart wrapper.
    if (files.isEmpty()) {
        mail.bytes += textPart(request);
        return mail;
    }
    // A fresh random boundary is made for each message.
    const QByteArray boundary = "=_Kavuro_" + QUuid::createUuid().toString(QUuid::Id128).toLatin1();
    mail.bytes += header("Content-Type", "multipart/mixed; boundary=\"" + boundary + '"') + crlf;
    mail.bytes += "This is a multi-part message in MIME format." + crlf;
    mail.bytes += crlf + "--" + boundary + crlf + textPart(request);
    for (const auto& [path, data] : files)
        mail.bytes += crlf + "--" + boundary + crlf + attachmentPart(path, data);
    // The closing delimiter carries "--" on both sides of the boundary.
    mail.bytes += crlf + "--" + boundary + "--" + crlf;
    return mail;
}

} // namespace kavuro
