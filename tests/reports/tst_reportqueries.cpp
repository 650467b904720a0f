/*
 * Stores the report fixture on each engine row, runs the repository queries that feed four report
 * layouts, and exports them to PDF (one also to RTF). The text read back is then checked against
 * lines the test builds from the fixture's own transactions. Expected rows use the same filter as
 * the query: card, cashier or branch, plus the half-open March period. Money sums are checked
 * twice, against the database's own SUM and in the printed Totales line. inOrder requires the
 * expected lines in that order among all pages' lines, and each report's excluded rows must not
 * appear at all.
 */
#include "ReadBack.h"
#include "ReportFixture.h"
#include "ReportLayouts.h"
#include "ReportOutput.h"
#include "ReportRepository.h"
#include "Sql.h"
#include "TestDatabases.h"

#include <QTemporaryDir>
#include <QTest>

using namespace kavuro;
using namespace kavuro::reports;
using namespace kavuro::test;

namespace {

// The report period runs from 1 to 31 March inclusive; kPrinted is the date the heading prints in
// its date line.
const QDate kFrom(2026, 3, 1);
const QDate kTo(2026, 3, 31);
const QDate kPrinted(2026, 4, 2);
const QLocale kLocale(QStringLiteral("es_MX"));

// Half-open on the last day's following midnight, so 31 March 23:59 counts and 1 April 00:00 does
// not; the SQL checks below use the same bounds through :d1 and :d2.
bool inPeriod(const FixtureTransaction& t)
{
    return t.when >= kFrom.startOfDay() && t.when < kTo.addDays(1).startOfDay();
}

// Every report here shares this heading, so the first three lines of each page can be compared
// against fixed strings.
ReportHeading heading(const QString& company)
{
    ReportHeading h;
    h.companyName = company;
    h.period = ReportPeriod::of(kFrom, kTo);
    h.printDate = kPrinted;
    h.locale = kLocale;
    return h;
}

QString dateLine()
{
    // The printed date follows the es_MX short format, so the expected line is built with the same
    // locale.
    return QStringLiteral("Fecha de Reporte: ") + kLocale.toString(kPrinted, QLocale::ShortFormat);
}

// Together with negativePart, splits one signed value into the "add" and "subtract" columns: 250
// gives 250 and 0, and -250 gives 0 and 250.
qint64 positive(qint64 v)
{
    return v > 0 ? v : 0;
}

qint64 negativePart(qint64 v)
{
    return v < 0 ? -v : 0;
}

// A column summed by the database itself, in whole hundredths.
qint64 sqlSum(const QSqlDatabase& db, const QString& column, const QString& from, const QString& where,
              const QVariantMap& values)
{
    // Each value is rounded to hundredths and cast to integer before SUM, so the database total
    // compares exactly with the qint64 sums the test adds up. Column, table and condition are
    // pasted into the SQL text, while the named parameters in where are bound from values.
    return scalar(db,
                  QStringLiteral("SELECT SUM(CAST(ROUND(%1 * 100) AS INTEGER)) FROM %2 WHERE %3")
                      .arg(column, from, where),
                  values)
        .toLongLong();
}

QVariantMap periodValues(const SqlDialect& dialect, const QString& key, const QVariant& value)
{
    // d1 and d2 are the period bounds the where clauses use, converted by the dialect into the
    // engine's own date-time form; key names the one extra parameter.
    return {{QStringLiteral("d1"), dialect.dateTimeValue(kFrom.startOfDay())},
            {QStringLiteral("d2"), dialect.dateTimeValue(kTo.addDays(1).startOfDay())},
            {key, value}};
}

QString engineTag(const EngineFixture& fx)
{
    // Suffix for file names, so the kept PDFs of the Postgres and SQLite rows do not overwrite
    // each other.
    return fx.dialect().engine() == Engine::Postgres ? QStringLiteral("postgresql")
                                                      : QStringLiteral("sqlite");
}

QStringList flatten(const QList<QStringList>& pages)
{
    // Joins all pages' lines into one list so order checks can run across page breaks.
    QStringList all;
    for (const QStringList& p : pages)
        all << p;
    return all;
}

} // namespace

// The four reports run from a fixture database to PDF (and one to RTF) and
// read back by independent readers.
class tst_reportqueries : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Global test data: every test function below runs once per engine row.
    void initTestCase_data() { addEngineRows(); }
    void cardHolderStatement();
    void cashierReport();
    void branchReportMatchesTheBranchExactly();
    void balanceAndPointsReport();
    void rtfReadsLikeThePdf();

private:
    // Exports the report into m_dir under name and returns the path, or an empty string if the
    // export failed.
    QString writePdf(Report& report, const QString& name);
    QTemporaryDir m_dir;
};

QString tst_reportqueries::writePdf(Report& report, const QString& name)
{
    const QString path = m_dir.filePath(name + QStringLiteral(".pdf"));
    const OutputResult result = ReportOutput::exportPdf(report, path);
    if (!result.ok())
        qWarning() << result.message;
    // The file is handed to keepForLooking even when the export failed; only the return value
    // tells the caller.
    keepForLooking(path, name + QStringLiteral(".pdf"));
    return result.ok() ? path : QString();
}

void tst_reportqueries::cardHolderStatement()
{
    KAVURO_ENGINE_FIXTURE(fx);
    ReportFixture data = ReportFixture::make();
    data.store(fx.main(), fx.dialect());
    const ReportRepository repository(fx.main(), fx.dialect());

    Report report(ReportLayouts::rptTarjetas(heading(repository.companyName())));
    // The padded serial must still select card 1001, since the expected lines below are built from
    // transactions whose serial is exactly "1001".
    report.setDataSource(repository.cardHolderStatement(QStringLiteral(" 1001 "), kFrom, kTo));
    const QString pdf = writePdf(report, QStringLiteral("rptTarjetas-") + engineTag(fx));
    QVERIFY(!pdf.isEmpty());

    const QList<QStringList> pages = pdfPages(pdf);
    QVERIFY2(pages.size() >= 3, "121 rows take several pages");
    QCOMPARE(pdfPageCount(pdf), int(pages.size()));
    const QStringList header = {
        QStringLiteral("Abarrotes Doña Lupe Movimientos de TarjetaHabiente"), dateLine(),
        QStringLiteral("Movimientos en la tarjeta desde: 01/03/2026 hasta 31/03/2026")};
    const QString captions = QStringLiteral("ID Sucursal Monedero Puntos Cajero Fecha Estado");
    for (const QStringList& page : pages) {
        // The first three lines of every page must be the header: company and title, date line,
        // then period line.
        QCOMPARE(page.mid(0, 3), header); // every page repeats the page header
        QVERIFY(page.contains(captions));
        QVERIFY(page.contains(QStringLiteral("Lupita Ramírez")));
    }

    QStringList expected{QStringLiteral("Lupita Ramírez"), captions};
    QStringList excluded;
    for (const FixtureTransaction& t : data.transactions) {
        if (t.serial != QLatin1String("1001"))
            continue;
        // One report row per transaction, in layout order: ID, branch, amount, points, cashier and
        // day. Amounts print with the currency sign and points without. Rows outside the period go
        // to excluded and must not appear anywhere.
        const QString line = QStringLiteral("%1 %2 %3 %4 %5 %6")
                                 .arg(t.transId)
                                 .arg(t.branch, money(t.amount, true), money(t.point, false), t.cashier,
                                      t.when.toString(QStringLiteral("dd/MM/yyyy")));
        (inPeriod(t) ? expected : excluded) << line;
    }
    // Two header lines (holder name and captions) plus the 121 March movements of card 1001.
    QCOMPARE(expected.size(), 2 + 121);
    expected << QStringLiteral("Saldo Actual: $1,234,567.89 Puntos Disponibles: 2,345.60");
    const QStringList all = flatten(pages);
    QString missing;
    QVERIFY2(inOrder(all, expected, &missing), qPrintable(missing));
    for (const QString& line : excluded)
        QVERIFY2(!all.contains(line), qPrintable(line));
    // The balance summary appears once, at the end, not on every page.
    QCOMPARE(all.count(expected.last()), 1);
}

void tst_reportqueries::cashierReport()
{
    KAVURO_ENGINE_FIXTURE(fx);
    ReportFixture data = ReportFixture::make();
    data.store(fx.main(), fx.dialect());
    const ReportRepository repository(fx.main(), fx.dialect());

    Report report(ReportLayouts::rptCajeros(heading(data.companyName)));
    report.setDataSource(repository.cashierMovements(QStringLiteral("2"), kFrom, kTo));
    const QString pdf = writePdf(report, QStringLiteral("rptCajeros-") + engineTag(fx));
    QVERIFY(!pdf.isEmpty());

    QStringList expected{
        QStringLiteral("Abarrotes Doña Lupe Movimientos de Cajeros"), dateLine(),
        QStringLiteral("Movimientos desde: 01/03/2026 hasta 31/03/2026"), QStringLiteral("María Pérez"),
        QStringLiteral("Tarjeta Agregar Valor Restar Valor Puntos Agregar Puntos Rebajar Estado")};
    // Running totals for the four printed columns: value added, value removed, points added,
    // points removed.
    qint64 sums[4] = {};
    for (const FixtureTransaction& t : data.transactions) {
        if (t.cashierId != 2 || !inPeriod(t))
            continue;
        // A row with amount -150 and point 40 gives {0, 150, 40, 0}; the same split must come out
        // of the view's Amount, Amount2, Point and Point2 columns.
        const qint64 v[4] = {positive(t.amount), negativePart(t.amount), positive(t.point),
                             negativePart(t.point)};
        for (int i = 0; i < 4; ++i)
            sums[i] += v[i];
        expected << QStringLiteral("%1 %2 %3 %4 %5")
                        .arg(t.serial, money(v[0], true), money(v[1], true), money(v[2], false),
                             money(v[3], false));
    }
    const QString where = QStringLiteral("sDate >= :d1 AND sDate < :d2 AND CashierID = :id");
    const QVariantMap values = periodValues(fx.dialect(), QStringLiteral("id"), 2);
    const QString columns[4] = {QStringLiteral("Amount"), QStringLiteral("Amount2"), QStringLiteral("Point"),
                                QStringLiteral("Point2")};
    // The view's columns, summed by the database over the same period and cashier, must equal the
    // test's split sums.
    for (int i = 0; i < 4; ++i)
        QCOMPARE(sqlSum(fx.main(), columns[i], QStringLiteral("vRTransXX"), where, values), sums[i]);
    expected << QStringLiteral("Totales %1 %2 %3 %4")
                    .arg(money(sums[0], true), money(sums[1], true), money(sums[2], false),
                         money(sums[3], false));

    const QList<QStringList> pages = pdfPages(pdf);
    QVERIFY(pages.size() >= 2);
    QString missing;
    QVERIFY2(inOrder(flatten(pages), expected, &missing), qPrintable(missing));
    // Each page repeats the company, date and period lines.
    for (const QStringList& page : pages)
        QCOMPARE(page.mid(0, 3), expected.mid(0, 3));

    // An ID that is not a number selects nobody.
    QCOMPARE(repository.cashierMovements(QStringLiteral("2' OR '1'='1"), kFrom, kTo).rowCount(),
             std::size_t(0));
}

void tst_reportqueries::branchReportMatchesTheBranchExactly()
{
    KAVURO_ENGINE_FIXTURE(fx);
    ReportFixture data = ReportFixture::make();
    data.store(fx.main(), fx.dialect());
    const ReportRepository repository(fx.main(), fx.dialect());

    // "Cent_o" matters because "_" is a single-character wildcard in an SQL LIKE pattern, where it
    // would also match "Centro"; the report must use exact equality.
    for (const QString& branch : {QStringLiteral("Norte"), QStringLiteral("Cent_o")}) {
        Report report(ReportLayouts::rptSucursal(heading(data.companyName)));
        report.setDataSource(repository.branchMovements(branch, kFrom, kTo));
        const QString pdf =
            writePdf(report, QStringLiteral("rptSucursal-%1-%2").arg(branch.left(4), engineTag(fx)));
        QVERIFY(!pdf.isEmpty());

        QStringList expected{
            QStringLiteral("Abarrotes Doña Lupe Movimientos de Sucursal"), dateLine(),
            QStringLiteral("Movimientos desde: 01/03/2026 hasta: 31/03/2026"), branch,
            QStringLiteral("CajeroID Agregar Valor Restar Valor Puntos Agregar Puntos Rebajar Estado")};
        qint64 sums[4] = {};
        int rows = 0;
        for (const FixtureTransaction& t : data.transactions) {
            if (t.branch != branch || !inPeriod(t))
                continue;
            const qint64 v[4] = {positive(t.amount), negativePart(t.amount), positive(t.point),
                                 negativePart(t.point)};
            for (int i = 0; i < 4; ++i)
                sums[i] += v[i];
            ++rows;
            expected << QStringLiteral("%1 %2 %3 %4 %5")
                            .arg(QString::number(t.cashierId), money(v[0], true), money(v[1], true),
                                 money(v[2], false), money(v[3], false));
        }
        const QString where = QStringLiteral("sDate >= :d1 AND sDate < :d2 AND RetailerNum = :b");
        const QVariantMap values = periodValues(fx.dialect(), QStringLiteral("b"), branch);
        // Only Amount and Point2 are checked against SQL here; all four sums are still checked in
        // the Totales line.
        QCOMPARE(sqlSum(fx.main(), QStringLiteral("Amount"), QStringLiteral("vRTransXX"), where, values),
                 sums[0]);
        QCOMPARE(sqlSum(fx.main(), QStringLiteral("Point2"), QStringLiteral("vRTransXX"), where, values),
                 sums[3]);
        expected << QStringLiteral("Totales %1 %2 %3 %4")
                        .arg(money(sums[0], true), money(sums[1], true), money(sums[2], false),
                             money(sums[3], false));
        const QStringList all = flatten(pdfPages(pdf));
        QString missing;
        QVERIFY2(inOrder(all, expected, &missing), qPrintable(missing));
        // Only the branch's own rows: no row of "Centro" in the "Cent_o" report.
        QCOMPARE(all.size(), expected.size());
        // Norte has 30 movements in March and "Cent_o" exactly one.
        QCOMPARE(rows, branch == QLatin1String("Norte") ? 30 : 1);
    }
}

void tst_reportqueries::balanceAndPointsReport()
{
    KAVURO_ENGINE_FIXTURE(fx);
    ReportFixture data = ReportFixture::make();
    data.store(fx.main(), fx.dialect());
    const ReportRepository repository(fx.main(), fx.dialect());

    Report report(ReportLayouts::rptNoUsado(heading(data.companyName)));
    report.setDataSource(repository.balancesAndPoints());
    const QString pdf = writePdf(report, QStringLiteral("rptNoUsado-") + engineTag(fx));
    QVERIFY(!pdf.isEmpty());

    const QStringList lines = flatten(pdfPages(pdf));
    // Cards are listed from 1003 down to 1001, each with purchases, wallet (with currency sign)
    // and points.
    QStringList expected{QStringLiteral("Abarrotes Doña Lupe Saldo y Puntos"),
                         dateLine(),
                         QStringLiteral("TarjetaNo. Nombre Suma Compras Monedero Puntos"),
                         QStringLiteral("1003 Ana Peña 0.00 $0.00 0.00"),
                         QStringLiteral("1002 José Núñez 9.90 $0.30 0.70"),
                         QStringLiteral("1001 Lupita Ramírez 1,234.50 $1,234,567.89 2,345.60")};
    const QString all = QStringLiteral("1=1");
    const qint64 purchases = sqlSum(fx.main(), QStringLiteral("SumAmount"), QStringLiteral("Card"), all, {});
    const qint64 wallet =
        sqlSum(fx.main(), QStringLiteral("AvailableAmount"), QStringLiteral("Card"), all, {});
    const qint64 points = sqlSum(fx.main(), QStringLiteral("LoyaltyPoint"), QStringLiteral("Card"), all, {});
    // 0.00 + 9.90 + 1,234.50 = 1,244.40, so 124440 hundredths; likewise 0.30 + 1,234,567.89 =
    // 123456819 and 0.70 + 2,345.60 = 234630.
    QCOMPARE(purchases, 124440);
    QCOMPARE(wallet, 123456819);
    QCOMPARE(points, 234630);
    expected << QStringLiteral("Totales 1,244.40 $1,234,568.19 2,346.30");
    QString missing;
    QVERIFY2(inOrder(lines, expected, &missing), qPrintable(missing));
    // This report has no period line, since it covers all cards regardless of dates.
    QVERIFY(!lines.join(u'\n').contains(QLatin1String("Movimientos desde")));
}

void tst_reportqueries::rtfReadsLikeThePdf()
{
    KAVURO_ENGINE_FIXTURE(fx);
    ReportFixture data = ReportFixture::make();
    data.store(fx.main(), fx.dialect());
    const ReportRepository repository(fx.main(), fx.dialect());

    Report report(ReportLayouts::rptTarjetas(heading(data.companyName)));
    // Card 1002 is used here, so the RTF holds a statement of a different holder than the PDF
    // tests above.
    report.setDataSource(repository.cardHolderStatement(QStringLiteral("1002"), kFrom, kTo));
    const QString pdf = writePdf(report, QStringLiteral("rptTarjetas-1002-") + engineTag(fx));
    const QString rtf = m_dir.filePath(QStringLiteral("rptTarjetas-1002.rtf"));
    QVERIFY(ReportOutput::exportRtf(report, rtf).ok());
    keepForLooking(rtf, QStringLiteral("rptTarjetas-1002-%1.rtf").arg(engineTag(fx)));

    const QStringList fromPdf = flatten(pdfPages(pdf));
    QVERIFY(fromPdf.contains(QStringLiteral("José Núñez")));
    // The RTF must read back as the same lines, in the same order, as the PDF.
    QCOMPARE(rtfLines(rtf), fromPdf);
}

QTEST_MAIN(tst_reportqueries)
#include "tst_reportqueries.moc"
