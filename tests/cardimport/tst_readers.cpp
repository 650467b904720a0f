/*
 * Checks the readers behind the card import, which turn a file into a header, text rows, a decimal
 * separator and a description. CSV is fed as raw bytes in several encodings and separators, while
 * XLS, XLSX and ODS go through readSheet by path. Failing reads return no table and an error text
 * chosen by the file's extension. The tests also cover exactAmount, which turns cell text into
 * Money or refuses it, and ColumnMapping::guess, which maps header names to card fields.
 */
#include "ColumnMapping.h"
#include "ImportCheck.h"
#include "ImportTestFiles.h"
#include "SheetFile.h"
#include "XlsWriter.h"

#include <QStringEncoder>
#include <QTest>

using namespace kavuro;
using namespace kavuro::test;

namespace {

// Cells a shop's file holds: an accent, the separator and a quote inside a
// field, a line break inside a field.
const QList<QStringList> kRows = {
    {QStringLiteral("0001"), QStringLiteral("José"), QStringLiteral("Muñoz; \"El Güero\""),
     QStringLiteral("jose@example.com"), QStringLiteral("12,50"), QStringLiteral("3")},
    {QStringLiteral("0002"), QStringLiteral("Ana, María"), QStringLiteral("Peña\nSegunda línea"),
     QStringLiteral("ana@example.com"), QStringLiteral("0"), QStringLiteral("10,75")},
};
// Header names are in Spanish so the readers get accented text and real column titles.
const QStringList kHeader = {QStringLiteral("Tarjeta"), QStringLiteral("Nombre"), QStringLiteral("Apellido"),
                             QStringLiteral("Email"),   QStringLiteral("Saldo"),  QStringLiteral("Puntos")};

} // namespace

class tst_readers : public QObject
{
    Q_OBJECT

private slots:
    void csvInEitherEncodingAndSeparator_data();
    void csvInEitherEncodingAndSeparator();
    void xlsWrittenByOurExporter();
    void spreadsheetsSavedByLibreOffice_data();
    void spreadsheetsSavedByLibreOffice();
    void brokenFilesAreRefusedByName_data();
    void brokenFilesAreRefusedByName();
    void exactAmounts_data();
    void exactAmounts();
    void mappingIsGuessedFromTheHeader();
};

// Each row gives the expected decimal separator as well: ',' for ';' and tab files and '.' for ','
// files, where a comma cannot also mark decimals.
void tst_readers::csvInEitherEncodingAndSeparator_data()
{
    QTest::addColumn<QString>("encoding");
    QTest::addColumn<QChar>("separator");
    QTest::addColumn<bool>("bom");
    QTest::addColumn<QChar>("decimal");
    QTest::newRow("UTF-8, ';'") << "UTF-8" << QChar(u';') << false << QChar(u',');
    QTest::newRow("UTF-8 with BOM, ';'") << "UTF-8" << QChar(u';') << true << QChar(u',');
    QTest::newRow("Latin-1, ';'") << "ISO-8859-1" << QChar(u';') << false << QChar(u',');
    QTest::newRow("UTF-8, ','") << "UTF-8" << QChar(u',') << false << QChar(u'.');
    QTest::newRow("Latin-1, ','") << "ISO-8859-1" << QChar(u',') << false << QChar(u'.');
    QTest::newRow("UTF-8, tab") << "UTF-8" << QChar(u'\t') << false << QChar(u',');
}

void tst_readers::csvInEitherEncodingAndSeparator()
{
    QFETCH(QString, encoding);
    QFETCH(QChar, separator);
    QFETCH(bool, bom);
    QFETCH(QChar, decimal);
    const QString text = csvText(kHeader, kRows, separator);
    // toLatin1 works here because every accented character in kRows exists in Latin-1.
    QByteArray bytes = encoding == QLatin1String("UTF-8") ? text.toUtf8() : text.toLatin1();
    if (bom)
        bytes.prepend("\xEF\xBB\xBF");
    const SheetRead read = readCsv(bytes);
    QVERIFY2(read.table, qPrintable(read.error));
    QCOMPARE(read.table->header, kHeader);
    // Full equality proves that quotes, the separator inside a field and the embedded line break
    // all survive unchanged.
    QCOMPARE(read.table->rows, kRows);
    QCOMPARE(read.table->decimalSeparator, decimal);
    // The description must name the encoding that was detected, so a wrong guess shows up here and
    // not only as garbled accents.
    QVERIFY2(read.table->description.contains(encoding == QLatin1String("UTF-8") ? "UTF-8" : "Latin-1"),
             qPrintable(read.table->description));
}

void tst_readers::xlsWrittenByOurExporter()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("clientes.xls"));
    // begin must come before addRow and finish after the last row; finish reports its failure
    // through errorText.
    XlsWriter writer(path);
    QVERIFY(writer.begin(kHeader));
    QVERIFY(writer.addRow({QStringLiteral("0001"), QStringLiteral("José"), QStringLiteral("Muñoz"),
                           QStringLiteral("jose@example.com"), 12.34, 1500.0}));
    // std::monostate writes an empty cell, which must read back as an empty string.
    QVERIFY(writer.addRow({QStringLiteral("0002"), QStringLiteral("Ana"), std::monostate(),
                           QStringLiteral("ana@example.com"), 0.1, 99999999999.99}));
    QVERIFY2(writer.finish(), qPrintable(writer.errorText()));

    const SheetRead read = readSheet(path);
    QVERIFY2(read.table, qPrintable(read.error));
    QCOMPARE(read.table->header, kHeader);
    QCOMPARE(read.table->rows.size(), 2);
    // Numbers come as the shortest text that is exactly the stored number.
    QCOMPARE(read.table->rows.at(0),
             (QStringList{"0001", "José", "Muñoz", "jose@example.com", "12.34", "1500"}));
    QCOMPARE(read.table->rows.at(1), (QStringList{"0002", "Ana", "", "ana@example.com", "0.1", "99999999999.99"}));
    // The longest number must turn into exact hundredths without any floating-point drift:
    // 99999999999.99 becomes 9999999999999.
    QCOMPARE(exactAmount(read.table->rows.at(1).at(5), read.table->decimalSeparator),
             Money::fromHundredths(9999999999999));
}

void tst_readers::spreadsheetsSavedByLibreOffice_data()
{
    QTest::addColumn<QString>("format");
    QTest::newRow("xlsx") << "xlsx";
    QTest::newRow("ods") << "ods";
}

void tst_readers::spreadsheetsSavedByLibreOffice()
{
    QFETCH(QString, format);
    QTemporaryDir dir;
    const QString csv = dir.filePath(QStringLiteral("clientes.csv"));
    const QList<QStringList> rows = {
        {"A-0001", "José", "Muñoz \"El Güero\"", "jose@example.com", "12.34", "1500"},
        {"A-0002", "Ana  María", "", "ana@example.com", "0.1", "2.5"},
    };
    QVERIFY(writeBytes(csv, csvText(kHeader, rows, u',').toUtf8()));
    // An empty reason means the conversion worked; otherwise the test is skipped, because a
    // machine without LibreOffice is not a reader failure.
    const QString why = convertWithLibreOffice(csv, format, dir.filePath(QStringLiteral("profile")));
    if (!why.isEmpty())
        QSKIP(qPrintable(why));
    // The converted file has the same base name with the requested extension beside the CSV.
    const SheetRead read = readSheet(dir.filePath(QStringLiteral("clientes.") + format));
    QVERIFY2(read.table, qPrintable(read.error));
    QCOMPARE(read.table->header, kHeader);
    QCOMPARE(read.table->decimalSeparator, QChar(u'.'));
    QCOMPARE(read.table->rows.size(), 2);
    QCOMPARE(read.table->rows.at(0), rows.at(0));
    // The double space inside a name and the empty surname must come back exactly as written.
    QCOMPARE(read.table->rows.at(1), (QStringList{"A-0002", "Ana  María", "", "ana@example.com", "0.1", "2.5"}));
}

void tst_readers::brokenFilesAreRefusedByName_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("message");
    QTest::newRow("not an xls") << "a.xls" << QByteArray("Tarjeta,Nombre\n1,Ana\n") << "Excel 97-2003";
    QTest::newRow("not an xlsx") << "a.xlsx" << QByteArray("PK\x03\x04garbage") << ".xlsx";
    QTest::newRow("not an ods") << "a.ods" << QByteArray("hello") << ".ods";
    QTest::newRow("empty csv") << "a.csv" << QByteArray() << "no tiene filas";
    // Anything without a supported extension is refused with the list of accepted formats,
    // whatever its bytes are.
    QTest::newRow("other kind") << "a.pdf" << QByteArray("%PDF") << "CSV, XLS, XLSX u ODS";
}

void tst_readers::brokenFilesAreRefusedByName()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, bytes);
    QFETCH(QString, message);
    QTemporaryDir dir;
    QVERIFY(writeBytes(dir.filePath(name), bytes));
    const SheetRead read = readSheet(dir.filePath(name));
    QVERIFY(!read.table);
    QVERIFY2(read.error.contains(message), qPrintable(read.error));
}

void tst_readers::exactAmounts_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QChar>("separator");
    // A negative value marks text that exactAmount must refuse.
    QTest::addColumn<qint64>("hundredths"); // -1: refused
    // Empty text is a zero amount, not a refusal.
    QTest::newRow("empty is nothing") << "" << QChar(u'.') << 0LL;
    QTest::newRow("whole") << "150" << QChar(u'.') << 15000LL;
    QTest::newRow("point") << "12.5" << QChar(u'.') << 1250LL;
    QTest::newRow("comma") << "12,05" << QChar(u',') << 1205LL;
    QTest::newRow("blanks around") << " 7,10 " << QChar(u',') << 710LL;
    QTest::newRow("third decimal") << "12.345" << QChar(u'.') << -1LL;
    QTest::newRow("other separator") << "12,50" << QChar(u'.') << -1LL;
    // Group separators are refused, so "1.234,50" fails instead of being read as 1234.50.
    QTest::newRow("thousands") << "1.234,50" << QChar(u',') << -1LL;
    QTest::newRow("negative") << "-5" << QChar(u'.') << -1LL;
    QTest::newRow("plus") << "+5" << QChar(u'.') << -1LL;
    QTest::newRow("exponent") << "1e3" << QChar(u'.') << -1LL;
    QTest::newRow("letters") << "doce" << QChar(u'.') << -1LL;
    // A separator must be followed by at least one digit.
    QTest::newRow("separator alone") << "12." << QChar(u'.') << -1LL;
    // 999999999999.99 is the largest amount accepted, 99999999999999 hundredths; one more whole
    // unit, 1000000000000, is refused.
    QTest::newRow("largest") << "999999999999.99" << QChar(u'.') << 99999999999999LL;
    QTest::newRow("too large") << "1000000000000" << QChar(u'.') << -1LL;
}

void tst_readers::exactAmounts()
{
    QFETCH(QString, text);
    QFETCH(QChar, separator);
    QFETCH(qint64, hundredths);
    const auto amount = exactAmount(text, separator);
    if (hundredths < 0)
        QVERIFY(!amount);
    else
        QCOMPARE(amount, Money::fromHundredths(hundredths));
}

void tst_readers::mappingIsGuessedFromTheHeader()
{
    // The guess matches header titles to fields and keeps each field's column index; titles like
    // "Otro" that match nothing are left unmapped.
    const ColumnMapping mapping = ColumnMapping::guess(
        {"Nombre", "Apellidos", "Núm. Tarjeta", "E-mail", "Saldo Puntos", "Monedero", "Teléfono", "C.P.", "Otro"});
    QCOMPARE(mapping.of(CardField::FirstName), 0);
    QCOMPARE(mapping.of(CardField::LastName), 1);
    QCOMPARE(mapping.of(CardField::CardSerial), 2);
    QCOMPARE(mapping.of(CardField::Email), 3);
    QCOMPARE(mapping.of(CardField::Points), 4);
    QCOMPARE(mapping.of(CardField::Wallet), 5);
    QCOMPARE(mapping.of(CardField::Phone), 6);
    QCOMPARE(mapping.of(CardField::Postal), 7);
    // Fields with no matching title report -1.
    QCOMPARE(mapping.of(CardField::Nip), -1);
    QCOMPARE(mapping.of(CardField::Address), -1);
}

QTEST_GUILESS_MAIN(tst_readers)
#include "tst_readers.moc"
