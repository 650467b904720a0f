/*
 * Writes record lists to an .xls workbook with RecordsExport::write and reads them back with two
 * outside tools: xlrd, run through python3 for sheet names, cell types and values, and xls2csv for
 * text output. sampleRow derives every field from the row id, so any row's expected values can be
 * rebuilt when it is checked. The tests cover the header and typed cells, rows spilling onto
 * further sheets, a second export on the same day reusing the same name, and several failure
 * cases. The failures are an unusable target folder and a size limit hit in the middle of writing,
 * and each must leave the folder as it was.
 */
#include "RecordsExport.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <csignal>
#include <sys/resource.h>
#include <unistd.h>

using namespace kavuro;

namespace {

// A fixed date keeps the file name predictable, giving "Kavuro Registros03-12-2026.xls".
const QDate kToday(2026, 3, 12);

// Every sheet of the workbook as xlrd reads it: names, rows, cell types and values.
const char* const kXlrdScript = R"(
import json, sys, xlrd
book = xlrd.open_workbook(sys.argv[1])
out = []
for sheet in book.sheets():
    rows = []
    for r in range(sheet.nrows):
        rows.append([[sheet.cell_type(r, c), sheet.cell_value(r, c)] for c in range(sheet.ncols)])
    out.append({"name": sheet.name, "rows": rows})
print(json.dumps(out))
)";

// The script gets the workbook path as argv[1]. A timeout or a nonzero exit prints stderr and
// returns an empty array, so the size checks fail instead of indexing into nothing.
QJsonArray readWithXlrd(const QString& path)
{
    QProcess python;
    python.start(QStringLiteral("/usr/bin/python3"),
                 {QStringLiteral("-c"), QLatin1String(kXlrdScript), path});
    if (!python.waitForFinished(120000) || python.exitCode() != 0) {
        qWarning() << python.readAllStandardError();
        return {};
    }
    return QJsonDocument::fromJson(python.readAllStandardOutput()).array();
}

// Returns an empty string when the tool fails or times out, so the contains checks fail and print
// the empty output.
QString readWithXls2csv(const QString& path)
{
    QProcess reader;
    reader.start(QStringLiteral("xls2csv"), {QStringLiteral("-d"), QStringLiteral("utf-8"), path});
    if (!reader.waitForFinished(120000) || reader.exitCode() != 0)
        return QString();
    return QString::fromUtf8(reader.readAllStandardOutput());
}

// For id 1 the SumAmount is 12346 hundredths, shown as 123.46, and the Amount is -2.50 because the
// id is odd; even ids have no Amount.
TransTabRow sampleRow(qint64 id)
{
    TransTabRow row;
    row.TransID = id;
    row.RetailerNum = QStringLiteral("Centro");
    row.FirstName = QStringLiteral("Begoña");
    row.LastName = QStringLiteral("Muñoz Pérez");
    row.sDate = QDateTime(kToday, QTime(10, 30));
    row.SumAmount = Money::fromHundredths(12345 + id);
    row.Amount = id % 2 ? std::optional(Money::fromHundredths(-250)) : std::nullopt;
    row.Point = Money::fromHundredths(617);
    row.PosReceiptNum = QStringLiteral("00%1").arg(id);
    row.Cashier = QStringLiteral("Ana López");
    // The first is voided by the second; the third is an ordinary operation.
    row.Voided = id == 1;
    row.TransKind = id == 2 ? 1 : 0;
    row.CardSerial = QStringLiteral("000%1").arg(id);
    row.Reason = id == 2 ? QStringLiteral("Cobro doble") : QString();
    row.Approver = id == 1 ? QString() : QStringLiteral("Gerardo Ruiz");
    return row;
}

// Ids run from 1 to count, so the row at position r carries id r.
RecordList sampleRows(int count)
{
    RecordList rows;
    for (int i = 1; i <= count; ++i)
        rows.append(sampleRow(i));
    return rows;
}

// These are xlrd's cell type codes, as returned by cell_type in the script.
constexpr int kXlrdText = 1;
constexpr int kXlrdNumber = 2;
constexpr int kXlrdEmpty = 0;

// Hidden entries are listed as well, so a leftover temporary file from a failed write would show
// up.
QStringList entriesOf(const QString& folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
}

} // namespace

// The records workbook read back by two independent readers.
class tst_recordsexport : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void readBackByTwoReaders();
    void rowsContinueOnFurtherSheets();
    void sameDaySameName();
    void unwritableTargetLeavesNothing_data();
    void unwritableTargetLeavesNothing();
    void writeFailureLeavesNothing();
};

void tst_recordsexport::readBackByTwoReaders()
{
    QTemporaryDir folder;
    const RecordsExport::Result result = RecordsExport::write(sampleRows(3), folder.path(), kToday);
    QVERIFY2(result.ok, qPrintable(result.message));
    QCOMPARE(result.path, folder.path() + QStringLiteral("/Kavuro Registros03-12-2026.xls"));
    QCOMPARE(result.message,
             QStringLiteral("El Archivo de Excel fue exportado con exito ") + result.path + " ");

    const QJsonArray sheets = readWithXlrd(result.path);
    QCOMPARE(sheets.size(), 1);
    const QJsonArray rows = sheets[0].toObject()["rows"].toArray();
    // The sheet holds the header row plus the three data rows.
    QCOMPARE(rows.size(), 4);
    QStringList headers;
    for (const QJsonValue& cell : rows[0].toArray())
        headers << cell.toArray()[1].toString();
    QCOMPARE(headers, recordColumns::headers());
    for (int r = 1; r <= 3; ++r) {
        const QJsonArray row = rows[r].toArray();
        const TransTabRow expected = sampleRow(r);
        // The id is a numeric cell; its value is compared as a double because xlrd reads every
        // number that way.
        QCOMPARE(row[0].toArray()[0].toInt(), kXlrdNumber);
        QCOMPARE(row[0].toArray()[1].toDouble(), double(r));
        for (int c : {1, 2, 3, 4, 8, 9}) {
            QCOMPARE(row[c].toArray()[0].toInt(), kXlrdText);
            QCOMPARE(row[c].toArray()[1].toString(), recordColumns::text(expected, c));
        }
        QCOMPARE(row[5].toArray()[0].toInt(), kXlrdNumber);
        // Row r holds (12345 + r) / 100; for r = 1 that is 123.46.
        QCOMPARE(row[5].toArray()[1].toDouble(), (12345 + r) / 100.0);
        // For even rows the Amount is Null and is written as an empty cell, not as zero.
        QCOMPARE(row[6].toArray()[0].toInt(), r % 2 ? kXlrdNumber : kXlrdEmpty);
        QCOMPARE(row[7].toArray()[1].toDouble(), 6.17);
        // The mark, the card, the reason and who allowed it come after the
        // older columns, which keep their places; a card number stays text.
        QCOMPARE(row.size(), 14);
        QCOMPARE(row[10].toArray()[1].toString(), QStringList({"Anulada", "Anulación", ""}).at(r - 1));
        for (int c : {11, 12, 13})
            QCOMPARE(row[c].toArray()[0].toInt(),
                     recordColumns::text(expected, c).isEmpty() ? kXlrdEmpty : kXlrdText);
        QCOMPARE(row[11].toArray()[1].toString(), QStringLiteral("000%1").arg(r));
        QCOMPARE(row[12].toArray()[1].toString(), QStringList({"", "Cobro doble", ""}).at(r - 1));
        QCOMPARE(row[13].toArray()[1].toString(),
                 QStringList({"", "Gerardo Ruiz", "Gerardo Ruiz"}).at(r - 1));
    }

    const QString csv = readWithXls2csv(result.path);
    QVERIFY2(
        csv.contains(QStringLiteral("\"Id\",\"Sucursal\",\"Nombre\",\"Apellido\",\"Fecha\",\"Compras X\","
                                    "\"V.Monedero\",\"Puntos\",\"No.Recibo\",\"Cajero\"")),
        qPrintable(csv));
    // xls2csv quotes every cell; xlrd above tells numbers from texts.
    QVERIFY2(
        csv.contains(QStringLiteral("\"1\",\"Centro\",\"Begoña\",\"Muñoz Pérez\",\"12/03/2026\",\"123.46\","
                                    "\"-2.5\",\"6.17\",\"001\",\"Ana López\"")),
        qPrintable(csv));
    // Row 2 shows a Sum of 123.47, then an empty unquoted cell for its Null Amount, then its
    // points.
    QVERIFY2(csv.contains(QStringLiteral("\"123.47\",,\"6.17\"")), qPrintable(csv));
    // The cashier's name appears once for each of the three data rows and nowhere else.
    QCOMPARE(csv.count(QStringLiteral("Ana López")), 3);
}

void tst_recordsexport::rowsContinueOnFurtherSheets()
{
    QTemporaryDir folder;
    constexpr int kRows = 70000;
    const RecordsExport::Result result = RecordsExport::write(sampleRows(kRows), folder.path(), kToday);
    QVERIFY2(result.ok, qPrintable(result.message));
    const QJsonArray sheets = readWithXlrd(result.path);
    QCOMPARE(sheets.size(), 2);
    const QJsonArray first = sheets[0].toObject()["rows"].toArray();
    const QJsonArray second = sheets[1].toObject()["rows"].toArray();
    // The first sheet holds the header plus 65535 rows. The second holds 70000 - 65535 = 4465 rows
    // after its own header, 4466 in all.
    QCOMPARE(first.size(), 65536);
    QCOMPARE(second.size(), kRows - 65535 + 1);
    // The second sheet repeats the header row, so its cashier column title reads "Cajero".
    QCOMPARE(second[0].toArray()[9].toArray()[1].toString(), QStringLiteral("Cajero"));
    // The second sheet's first data row picks up at id 65536, just after the first sheet ends.
    QCOMPARE(second[1].toArray()[0].toArray()[1].toDouble(), 65536.0);
    QCOMPARE(second.last().toArray()[0].toArray()[1].toDouble(), double(kRows));
    // Every row once, in order, across both sheets.
    qint64 expectedId = 1;
    for (const QJsonArray& rows : {first, second})
        for (qsizetype r = 1; r < rows.size(); ++r)
            QCOMPARE(qint64(rows[r].toArray()[0].toArray()[1].toDouble()), expectedId++);
    QCOMPARE(expectedId, qint64(kRows + 1));
    // A single file must remain, with no temporary file left beside it.
    QCOMPARE(entriesOf(folder.path()), QStringList{"Kavuro Registros03-12-2026.xls"});
}

void tst_recordsexport::sameDaySameName()
{
    QTemporaryDir folder;
    const auto first = RecordsExport::write(sampleRows(5), folder.path(), kToday);
    const auto second = RecordsExport::write(sampleRows(2), folder.path(), kToday);
    QVERIFY(first.ok && second.ok);
    // A second export on the same day reuses the name and replaces the file, which now holds two
    // rows plus the header.
    QCOMPARE(second.path, first.path);
    QCOMPARE(readWithXlrd(second.path)[0].toObject()["rows"].toArray().size(), 3);
    QCOMPARE(entriesOf(folder.path()).size(), 1);
}

void tst_recordsexport::unwritableTargetLeavesNothing_data()
{
    QTest::addColumn<QString>("kind");
    QTest::newRow("folder missing") << "missing";
    QTest::newRow("folder is a file") << "file";
    QTest::newRow("final name taken by a folder") << "taken";
    if (::geteuid() != 0) // permissions do not bind the superuser
        QTest::newRow("read-only folder") << "readonly";
}

void tst_recordsexport::unwritableTargetLeavesNothing()
{
    QFETCH(QString, kind);
    QTemporaryDir root;
    // Every case first creates "out"; the branches below then swap in an unusable folder or alter
    // this one.
    QString folder = root.filePath("out");
    QDir().mkpath(folder);
    if (kind == "missing") {
        folder = root.filePath("nowhere");
    } else if (kind == "file") {
        QFile file(root.filePath("plain"));
        QVERIFY(file.open(QIODevice::WriteOnly));
        folder = file.fileName();
    } else if (kind == "taken") {
        // The final file name is taken by a folder that has an entry inside it.
        QDir().mkpath(RecordsExport::fileName(folder, kToday) + "/inside");
    } else {
        // Read and execute only, so entries can be listed but no new file can be created.
        QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::ExeOwner);
    }
    const QStringList before = entriesOf(folder);

    const RecordsExport::Result result = RecordsExport::write(sampleRows(10), folder, kToday);
    QVERIFY(!result.ok);
    QVERIFY2(result.message.startsWith(QStringLiteral("No se pudo escribir el archivo")),
             qPrintable(result.message));
    // Nothing, not even a partial file, may sit under the final name.
    QVERIFY(QFileInfo(RecordsExport::fileName(folder, kToday)).isFile() == false);
    QCOMPARE(entriesOf(folder), before);
    // Write permission is given back so that QTemporaryDir can remove the folder afterwards.
    QFile::setPermissions(root.filePath("out"),
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
}

// A disk that fills up in the middle of the file, made with a file size limit.
void tst_recordsexport::writeFailureLeavesNothing()
{
    QTemporaryDir folder;
    // With SIGXFSZ ignored, going over the limit makes the write fail with an error instead of
    // ending the process.
    std::signal(SIGXFSZ, SIG_IGN);
    rlimit old{};
    getrlimit(RLIMIT_FSIZE, &old);
    rlimit small = old;
    // 256 KiB is less than the workbook of 20000 rows needs, so the export fails partway through.
    small.rlim_cur = 256 * 1024;
    QCOMPARE(setrlimit(RLIMIT_FSIZE, &small), 0);
    const RecordsExport::Result result = RecordsExport::write(sampleRows(20000), folder.path(), kToday);
    // The old limit is restored before the checks, because a failing QVERIFY returns early and
    // would otherwise leave the limit in place.
    setrlimit(RLIMIT_FSIZE, &old);
    QVERIFY(!result.ok);
    QVERIFY2(result.message.contains(QStringLiteral("no queda espacio en el disco")),
             qPrintable(result.message));
    // The partly written file must be gone, leaving the folder empty.
    QCOMPARE(entriesOf(folder.path()), QStringList());
}

QTEST_GUILESS_MAIN(tst_recordsexport)
#include "tst_recordsexport.moc"
