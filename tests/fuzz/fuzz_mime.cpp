// The message builder over any names, subjects, addresses and attachment
// names: a request the checks let through becomes a message whose header
// lines are ASCII, end in CR LF and only continue on folded lines, so no
// typed text can add a header or a recipient.
#include "FuzzText.h"
#include "MailValidation.h"
#include "MimeWriter.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

using namespace kavuro;

namespace {

// Created once in LLVMFuzzerInitialize and shared by every run, which empties it before writing
// the attachment.
QTemporaryDir* folder = nullptr;

// Each header byte must be ASCII, with tab, CR and LF as the only control characters allowed. A CR
// must start a fold (CR, LF, then a space or tab), and an LF must follow a CR. For example, "a\r\n
// b" passes, while "a\r\nB" or a trailing CR LF fails.
void checkHeaderBytes(const QByteArray& header, const char* what)
{
    for (qsizetype i = 0; i < header.size(); ++i) {
        const uchar c = uchar(header[i]);
        fuzz::check(c < 0x80 && (c >= 0x20 || c == '\t' || c == '\r' || c == '\n'), what, header);
        if (c == '\r')
            fuzz::check(i + 2 < header.size() && header[i + 1] == '\n' &&
                            (header[i + 2] == ' ' || header[i + 2] == '\t'),
                        what, header);
        if (c == '\n')
            fuzz::check(i > 0 && header[i - 1] == '\r', what, header);
    }
}

void checkMessage(const QByteArray& mail)
{
    // The headers end at the first blank line. Keeping end + 2 bytes keeps the CR LF of the last
    // header line, so the checks below see it.
    const qsizetype end = mail.indexOf("\r\n\r\n");
    fuzz::check(end > 0, "mensaje sin fin de encabezados", mail.left(400));
    const QByteArray head = mail.left(end + 2);
    for (qsizetype i = 0; i < head.size(); ++i) {
        const uchar c = uchar(head[i]);
        fuzz::check(c < 0x80 && c != 0, "encabezado fuera de ASCII", head);
        if (c == '\n')
            fuzz::check(i > 0 && head[i - 1] == '\r', "salto de línea suelto en el encabezado", head);
        // Unlike the single-field check, whole header lines here may end without a fold.
        if (c == '\r')
            fuzz::check(i + 1 < head.size() && head[i + 1] == '\n', "retorno suelto en el encabezado", head);
    }
    const QList<QByteArray> lines = head.split('\n');
    int recipients = 0;
    for (const QByteArray& line : lines) {
        // The split is on LF alone, so each piece keeps its CR. A folded continuation counts as a
        // line of its own.
        fuzz::check(line.size() <= 1000, "renglón de encabezado de más de 998 caracteres", line.left(200));
        // Folded continuations start with a space or tab, so they are never counted as a recipient
        // header.
        if (line.startsWith("To:") || line.startsWith("Cc:") || line.startsWith("Bcc:"))
            ++recipients;
    }
    // A single recipient header means no typed text has managed to add a To, Cc or Bcc line.
    fuzz::check(recipients <= 1, "más de un encabezado de destinatarios", head);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    folder = new QTemporaryDir();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    // Texts 0 to 6 fill the request, text 7 names the attachment and text 8 is its content. Every
    // text also goes through the three header encoders on its own.
    const QStringList t = fuzz::texts(data, size, 9);
    for (const QString& text : t) {
        checkHeaderBytes(mime::unstructured(text), "texto de encabezado mal formado");
        checkHeaderBytes(mime::phrase(text), "nombre mal formado");
        checkHeaderBytes(mime::encodedWords(text), "palabras codificadas mal formadas");
    }
    MailRequest request;
    request.smtpHost = QStringLiteral("127.0.0.1");
    request.from = t[0];
    request.fromDisplayName = t[1];
    request.recipient = t[2];
    request.recipientDisplayName = t[3];
    request.replyToAddress = t[4];
    request.subject = t[5];
    request.message = t[6];
    // Bit 0 of the first byte picks HTML and bit 1 picks UUEncode. Empty input gives plain text
    // sent as MIME.
    request.asHtml = size && (data[0] & 1);
    request.encodeType = size && (data[0] & 2) ? MailEncoding::UUEncode : MailEncoding::Mime;
    // The attachment under the fuzzed name when the file system takes it.
    const QString name = t[7].left(200);
    // Clearing the folder removes the previous run's attachment, so only this run's file can be
    // attached.
    QDir(folder->path()).removeRecursively();
    QDir().mkpath(folder->path());
    // Names the file system cannot take are skipped: an empty name, a name with a slash or NUL,
    // ".", and "..".
    if (!name.isEmpty() && !name.contains(u'/') && !name.contains(QChar(0)) && name != u'.' &&
        name != QStringLiteral("..")) {
        QFile file(folder->filePath(name));
        if (file.open(QIODevice::WriteOnly)) {
            file.write(t[8].toUtf8());
            file.close();
            // The attachment is set only when the file was opened for writing.
            request.attachment = file.fileName();
        }
    }
    // Requests the checks refuse end the run; the header properties concern only accepted
    // requests.
    if (!validateMailRequest(request).isEmpty())
        return 0;
    const ComposedMail mail = composeMail(request);
    if (!mail.error.isEmpty())
        return 0;
    checkMessage(mail.bytes);
    return 0;
}
