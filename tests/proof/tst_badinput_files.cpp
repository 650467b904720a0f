#include "BackupService.h"
#include "BadInputChecks.h"
#include "CardRepository.h"
#include "CardService.h"
#include "MailValidation.h"
#include "MimeWriter.h"
#include "RecordsExport.h"
#include "Report.h"
#include "ReportOutput.h"
#include "Sql.h"
#include "TestDatabases.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

using namespace kavuro;
using namespace kavuro::test;
using namespace kavuro::reports;

namespace {

const QDate kToday(2026, 12, 15);

// Runs a Python reader over `arguments`; its standard output as JSON.
QJsonDocument readWithPython(const char* script, const QStringList& arguments)
{
    QProcess python;
    python.start(QStringLiteral("/usr/bin/python3"),
                 QStringList{QStringLiteral("-c"), QLatin1String(script)} + arguments);
    if (!python.waitForFinished(120000) || python.exitCode() != 0)
        qWarning() << python.readAllStandardError();
    return QJsonDocument::fromJson(python.readAllStandardOutput());
}

// Every text cell of the first sheet, row by row, as xlrd reads it.
const char* const kXlrdCells = R"(
import json, sys, xlrd
sheet = xlrd.open_workbook(sys.argv[1]).sheet_by_index(0)
print(json.dumps([[str(sheet.cell_value(r, c)) for c in range(sheet.ncols)] for r in range(sheet.nrows)]))
)";

// What a mail reader makes of each message file: the decoded headers, the
// text body and the attachment names.
const char* const kMailReader = R"(
import json, sys, email, email.policy
out = []
for path in sys.argv[1:]:
    with open(path, 'rb') as f:
        msg = email.message_from_binary_file(f, policy=email.policy.default)
    def one(name):
        h = msg[name]
        if h is None:
            return {"name": "", "address": ""}
        a = h.addresses[0]
        return {"name": a.display_name, "address": a.addr_spec}
    body = msg.get_body(preferencelist=('plain', 'html'))
    out.append({"from": one("From"), "to": one("To"), "replyTo": one("Reply-To"),
                "subject": str(msg["Subject"] or ""),
                "body": body.get_content() if body is not None else "",
                "attachments": [p.get_filename() or "" for p in msg.iter_attachments()],
                "defects": len(msg.defects)})
print(json.dumps(out))
)";

// A one-page report over a row of texts.
std::unique_ptr<Report> smallReport(const QString& text)
{
    ReportLayout layout;
    layout.name = QStringLiteral("prueba");
    layout.locale = QLocale(QStringLiteral("es_MX"));
    ReportControl box;
    box.name = QStringLiteral("txtTexto");
    box.kind = ControlKind::TextBox;
    box.dataField = QStringLiteral("Texto");
    box.rect = QRectF(0, 0, 400, 14);
    layout.detail = ReportBand{QStringLiteral("Detail"), 14, {box}};
    RowSet rows({QStringLiteral("Texto")});
    rows.append({ReportValue(text)});
    auto report = std::make_unique<Report>(layout);
    report->setDataSource(rows);
    return report;
}

// A file written under a typed name: the file is there, whole, and nothing
// else is left in its folder; refused: a Spanish message and an empty folder.
QString judgeFile(const QString& what, const QString& folder, bool ok, const QString& message,
                  const QString& path)
{
    BadInputTally::tried();
    QDir dir(folder);
    const QStringList left = dir.entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
    QString fault;
    if (ok && (QFileInfo(path).size() <= 0 ||
               QFileInfo(path).absolutePath() != QFileInfo(folder).absoluteFilePath()))
        fault = QStringLiteral("reported written, but not under the typed name: %1").arg(left.join(u','));
    else if (ok && left.size() != 1)
        fault = QStringLiteral("written, with more left beside it: %1").arg(left.join(u','));
    else if (!ok && !isClearSpanishMessage(message))
        fault = QStringLiteral("refused without a clear message: \"%1\"").arg(message);
    else if (!ok && !left.isEmpty())
        fault = QStringLiteral("refused, yet left: %1").arg(left.join(u',').left(200));
    dir.removeRecursively();
    if (fault.isEmpty())
        return {};
    BadInputTally::lost();
    return what + QStringLiteral(": ") + fault;
}

} // namespace

// The boxes that search, and those whose text ends up in a file or a mail:
// the list searches match typed text literally and change nothing; exports,
// backups and reports go to typed paths whole or not at all; the cells of
// an export and the fields of a mail read back as typed in real readers.
class tst_badinput_files : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase_data() { addEngineRows(); }
    void cleanupTestCase() { BadInputTally::print(); }

    // Card holders named and numbered with every hostile text; each search
    // finds the one it names and only cards that begin with what was typed.
    void searchBoxes()
    {
        KAVURO_ENGINE_FIXTURE(fx);
        const CardService service({fx.main(), fx.dialect()});
        int index = 0;
        for (const BadText& input : badTexts()) {
            Card card;
            card.CardSerial = input.text;
            card.FirstName = input.text;
            card.Email = input.text;
            card.Active = 0;
            card.ExpMode = 0;
            service.enrol(card, QString()); // refused ones are simply not there to find
            ++index;
        }
        const auto before = DatabaseSnapshot::take(fx.main());
        const CardRepository cards(fx.main(), fx.dialect());
        QStringList faults;
        const auto begins = [](const QString& stored, const QString& typed) {
            return stored.toLower().startsWith(typed.toLower()) ||
                   stored.startsWith(typed, Qt::CaseInsensitive);
        };
        for (const BadText& input : badTexts()) {
            const bool stored = !CardService::unstorableField(Card{.CardSerial = input.text}, QString());
            // The card list searches by number, as the till cleans it.
            const QString prefix = CardRepository::cleanCardNumber(input.text);
            QStringList found;
            for (const Card& c : cards.search(input.text))
                found << c.CardSerial;
            BadInputTally::tried();
            if (!std::all_of(found.begin(), found.end(),
                             [&](const QString& s) { return s.startsWith(prefix); }) ||
                (stored && !prefix.isEmpty() && !found.contains(prefix))) {
                BadInputTally::lost();
                faults << input.name + QStringLiteral(": card list found %1").arg(found.join(u',').left(200));
            }
            using F = CardRepository::SearchField;
            for (const F field : {F::CardSerial, F::FirstName, F::Email}) {
                const QString sought = field == F::CardSerial ? prefix : input.text;
                QStringList texts;
                for (const Card& row : cards.startingWith(field, input.text))
                    texts << (field == F::CardSerial  ? row.CardSerial
                              : field == F::FirstName ? row.FirstName
                                                      : row.Email);
                BadInputTally::tried();
                if (!std::all_of(texts.begin(), texts.end(),
                                 [&](const QString& t) { return begins(t, sought); }) ||
                    (stored && !texts.contains(sought))) {
                    BadInputTally::lost();
                    faults << input.name + QStringLiteral(": statement search %1 found %2")
                                               .arg(int(field))
                                               .arg(texts.join(u',').left(200));
                }
            }
        }
        QCOMPARE(DatabaseSnapshot::take(fx.main()).changesSince(before), QStringList());
        QVERIFY2(faults.isEmpty(), qPrintable(faults.join(u'\n')));
    }

    // The records export, a backup and the two report files under a typed
    // name (the export under a typed folder, its name being fixed).
    void filePaths()
    {
        KAVURO_ENGINE_FIXTURE(fx);
        QTemporaryDir scratch;
        auto before = DatabaseSnapshot::take(fx.main());
        QStringList faults;
        int index = 0;
        for (const BadText& input : badTexts()) {
            const QString folder = scratch.filePath(QString::number(index++));
            QDir().mkpath(folder);
            const QString path = folder + u'/' + input.text;

            const auto pdf = ReportOutput::exportPdf(*smallReport(input.text), path + QStringLiteral(".pdf"));
            faults << judgeFile(input.name + QStringLiteral(" (pdf)"), folder, pdf.ok(), pdf.message,
                                path + QStringLiteral(".pdf"));
            QDir().mkpath(folder);
            const auto rtf = ReportOutput::exportRtf(*smallReport(input.text), path + QStringLiteral(".rtf"));
            faults << judgeFile(input.name + QStringLiteral(" (rtf)"), folder, rtf.ok(), rtf.message,
                                path + QStringLiteral(".rtf"));

            // The export's folder is the typed text; made first where the system takes the name.
            QDir().mkpath(folder);
            const bool made = QDir(folder).mkdir(input.text);
            const auto exported = RecordsExport::write(RecordList(), path, kToday);
            if (made)
                faults << judgeFile(input.name + QStringLiteral(" (export)"), path, exported.ok,
                                    exported.message, exported.path);
            else if (exported.ok || !isClearSpanishMessage(exported.message))
                faults << input.name + QStringLiteral(" (export to a folder that cannot be): ") +
                              exported.message;
            QDir(folder).removeRecursively();

            if (fx.dialect().engine() == Engine::Sqlite) {
                QDir().mkpath(folder);
                const auto untilBackup = DatabaseSnapshot::take(fx.main());
                QCOMPARE(untilBackup.changesSince(before), QStringList());
                BackupService backup(fx.database());
                const auto result = backup.backup(path + QStringLiteral(".mdb"));
                faults << judgeFile(input.name + QStringLiteral(" (backup)"), folder, result.ok,
                                    result.message, path + QStringLiteral(".mdb"));
                // A backup remembers where it went, and changes nothing else.
                const auto changed = DatabaseSnapshot::take(fx.main()).tablesChangedSince(untilBackup);
                if (!changed.isEmpty() && (!result.ok || changed != QStringList{QStringLiteral("setting")}))
                    faults << input.name + QStringLiteral(" (backup) changed ") + changed.join(u',');
                before = DatabaseSnapshot::take(fx.main());
            }
        }
        faults.removeAll(QString());
        QCOMPARE(DatabaseSnapshot::take(fx.main()).changesSince(before), QStringList());
        QVERIFY2(faults.isEmpty(), qPrintable(faults.join(u'\n')));
    }

    // Every hostile text as the cells of a records export, read back by xlrd.
    void exportCells()
    {
        KAVURO_ENGINE_FIXTURE(fx);
        QTemporaryDir folder;
        RecordList rows;
        for (const BadText& input : badTexts()) {
            TransTabRow row;
            row.TransID = rows.size() + 1;
            row.RetailerNum = row.FirstName = row.LastName = row.PosReceiptNum = row.Cashier = input.text;
            row.sDate = QDateTime(kToday, QTime(12, 0));
            rows.append(row);
        }
        const auto exported = RecordsExport::write(rows, folder.path(), kToday);
        QVERIFY2(exported.ok, qPrintable(exported.message));
        const QJsonArray sheet = readWithPython(kXlrdCells, {exported.path}).array();
        QCOMPARE(sheet.size(), rows.size() + 1);
        QStringList faults;
        for (int i = 0; i < rows.size(); ++i) {
            const QString text = badTexts().at(i).text;
            const QJsonArray cells = sheet.at(i + 1).toArray();
            BadInputTally::tried();
            // A cell holds up to 4,000 characters, never half of one.
            QString expected = text.left(4000);
            if (expected.size() == 4000 && expected.back().isHighSurrogate())
                expected.chop(1);
            if (!isStorableText(text))
                continue; // such a text is never stored, so never exported
            // Branch, names, receipt and cashier are the texts.
            for (const int column : {1, 2, 3, 8, 9}) {
                const QString value = cells.at(column).toString();
                if (value != expected) {
                    faults << badTexts().at(i).name +
                                  QStringLiteral(": column %1 reads \"%2\"").arg(column).arg(value.left(80));
                    BadInputTally::lost();
                    break;
                }
            }
        }
        QVERIFY2(faults.isEmpty(), qPrintable(faults.join(u'\n')));
    }

    // Every mail field fed each hostile text, up to the point of sending:
    // refused before any connection with a Spanish message, or composed into
    // a message a mail reader decodes back to what was typed.
    void mailFields()
    {
        QFETCH_GLOBAL(Engine, engine);
        if (engine != Engine::Sqlite)
            QSKIP("no database is involved: once is enough");
        QTemporaryDir folder;
        struct Sent
        {
            QString field;
            QString name;
            QString text;
        };
        QList<Sent> composed;
        QStringList files;
        QStringList faults;
        const QStringList fields{"from",    "fromName", "to",   "toName",
                                 "replyTo", "subject",  "body", "attachment"};
        for (const QString& field : fields) {
            for (const BadText& input : badTexts()) {
                MailRequest request;
                request.smtpHost = QStringLiteral("127.0.0.1");
                request.from = QStringLiteral("tienda@example.com");
                request.recipient = QStringLiteral("cliente@example.com");
                request.subject = QStringLiteral("Estado de cuenta");
                request.message = QStringLiteral("Hola");
                QString text = input.text;
                if (field == u"from")
                    request.from = text;
                else if (field == u"fromName")
                    request.fromDisplayName = text;
                else if (field == u"to")
                    request.recipient = text;
                else if (field == u"toName")
                    request.recipientDisplayName = text;
                else if (field == u"replyTo")
                    request.replyToAddress = text;
                else if (field == u"subject")
                    request.subject = text;
                else if (field == u"body")
                    request.message = text;
                else {
                    // The attachment is a file under the typed name, where the system takes it.
                    QFile file(folder.filePath(QStringLiteral("adjunto-%1").arg(files.size())));
                    QDir().mkpath(file.fileName());
                    QFile attached(file.fileName() + u'/' + text);
                    if (attached.open(QIODevice::WriteOnly))
                        attached.write("datos");
                    request.attachment = attached.fileName();
                }
                BadInputTally::tried();
                const QString refusal = validateMailRequest(request);
                if (!refusal.isEmpty()) {
                    if (!isClearSpanishMessage(refusal)) {
                        BadInputTally::lost();
                        faults << field + u' ' + input.name +
                                      QStringLiteral(": refused with \"%1\"").arg(refusal);
                    }
                    continue;
                }
                const ComposedMail mail = composeMail(request);
                if (!mail.error.isEmpty()) {
                    if (!isClearSpanishMessage(mail.error)) {
                        BadInputTally::lost();
                        faults << field + u' ' + input.name + QStringLiteral(": not composed: ") + mail.error;
                    }
                    continue;
                }
                const QString path = folder.filePath(QStringLiteral("mensaje-%1.eml").arg(files.size()));
                QFile out(path);
                QVERIFY(out.open(QIODevice::WriteOnly));
                out.write(mail.bytes);
                out.close();
                files << path;
                composed << Sent{field, input.name,
                                 field == u"attachment" ? QFileInfo(request.attachment).fileName() : text};
            }
        }
        const QJsonArray read = readWithPython(kMailReader, files).array();
        QCOMPARE(read.size(), files.size());
        for (int i = 0; i < composed.size(); ++i) {
            const Sent& sent = composed.at(i);
            const QJsonObject mail = read.at(i).toObject();
            const QString got = sent.field == u"from"       ? mail["from"].toObject()["address"].toString()
                                : sent.field == u"fromName" ? mail["from"].toObject()["name"].toString()
                                : sent.field == u"to"       ? mail["to"].toObject()["address"].toString()
                                : sent.field == u"toName"   ? mail["to"].toObject()["name"].toString()
                                : sent.field == u"replyTo"  ? mail["replyTo"].toObject()["address"].toString()
                                : sent.field == u"subject"  ? mail["subject"].toString()
                                : sent.field == u"body"     ? mail["body"].toString()
                                                            : mail["attachments"].toArray().at(0).toString();
            // A body comes back with its line ends as CR LF and a final one.
            const auto body = [](QString t) {
                return t.replace(QStringLiteral("\r\n"), QStringLiteral("\n")).trimmed();
            };
            // The recipient names are a list split at the delimiter (";").
            const QString expected = sent.field == u"toName" ? sent.text.section(u';', 0, 0) : sent.text;
            bool same = got == expected || body(got) == body(expected);
            // The reader puts a blank between the folded encoded words of a
            // name and unfolds a tab to a blank: names compare without blanks.
            static const QRegularExpression blanks(QStringLiteral("\\s"));
            if (sent.field.endsWith(QLatin1String("Name")))
                same = same || QString(got).remove(blanks) == QString(expected).remove(blanks);
            if (!same) {
                BadInputTally::lost();
                faults << sent.field + u' ' + sent.name +
                              QStringLiteral(": reads back \"%1\"").arg(got.left(80));
            }
        }
        QVERIFY2(faults.isEmpty(), qPrintable(faults.join(u'\n')));
    }
};

QTEST_MAIN(tst_badinput_files)
#include "tst_badinput_files.moc"
