#include "CardRepository.h"
#include "OperationsService.h"
#include "ReadBack.h"
#include "Report.h"
#include "ReportLayouts.h"
#include "ReportOutput.h"
#include "ReportRepository.h"
#include "Sql.h"
#include "StoredDate.h"
#include "TestDatabases.h"
#include "TillService.h"
#include "TillTestData.h"

#include <QTemporaryDir>
#include <QTest>

using namespace kavuro;
using namespace kavuro::test;

namespace {

// The seeded administrator, who belongs to no branch.
CurrentUserInfo administrator()
{
    CurrentUserInfo user = cashier();
    user.Role = QStringLiteral("Admin");
    user.LastName.clear();
    user.Branch.clear();
    return user;
}

TillService tillOf(EngineFixture& fx, const CurrentUserInfo& user)
{
    RulesSeed rules;
    rules.pointAddPer = cents(1000);
    setCompany(fx.main(), fx.dialect(), rules);
    return TillService({fx.main(), fx.dialect()}, CompanyRules::read(fx.main()), user, kMexico);
}

CardInfo shown(EngineFixture& fx, const QString& serial)
{
    const LookupResult found =
        CardLookup(fx.main(), CompanyRules::read(fx.main()), TillKind::Wallet).findCard(serial, {});
    if (!found.shown())
        qFatal("card %s not shown", qPrintable(serial));
    return *found.card;
}

qint64 stored(const TillResult& result)
{
    if (!result.isStored())
        qFatal("refused: %s", qPrintable(result.message.text));
    return result.stored.TransID;
}

qint64 load(EngineFixture& fx, const CurrentUserInfo& user, const QString& serial, const QString& amount,
            const std::optional<Approver>& approver = std::nullopt)
{
    return stored(tillOf(fx, user).load({shown(fx, serial), amount, QStringLiteral("R1")}, approver));
}

void checkStored(const OperationOutcome& outcome)
{
    if (!outcome.stored)
        qFatal("refused: %s", qPrintable(outcome.message));
}

void deleteCard(EngineFixture& fx, const QString& serial)
{
    const qint64 id = scalar(fx.main(), QStringLiteral("SELECT ID FROM Card WHERE CardSerial = :s"),
                             {{QStringLiteral("s"), serial}})
                          .toLongLong();
    if (!CardRepository(fx.main(), fx.dialect()).remove(id))
        qFatal("card %s not deleted", qPrintable(serial));
}

// A card with balances deleted through the office service: the write-off
// rows take it to zero, so the card's rows still sum to what it held.
void writeOffAndDelete(EngineFixture& fx, const QString& serial)
{
    const CardBalances left = balancesOf(fx.main(), serial);
    const qint64 id = scalar(fx.main(), QStringLiteral("SELECT ID FROM Card WHERE CardSerial = :s"),
                             {{QStringLiteral("s"), serial}})
                          .toLongLong();
    const OperationOutcome deleted =
        OperationsService({fx.main(), fx.dialect()}, administrator())
            .deleteCard(id, left.wallet, left.points, QStringLiteral("Cliente dado de baja"));
    if (!deleted.stored)
        qFatal("card %s not written off: %s", qPrintable(serial), qPrintable(deleted.message));
}

// Every stored row a day earlier: what was done so far happened yesterday.
void everythingADayEarlier(EngineFixture& fx)
{
    QSqlQuery rows = runSql(fx.main(), QStringLiteral("SELECT TransID, sDate FROM TransTab"));
    QList<QPair<qint64, QDateTime>> dates;
    while (rows.next())
        dates.append({rows.value(0).toLongLong(), storedDateTime(rows.value(1))});
    for (const auto& [id, when] : dates)
        runSql(fx.main(), QStringLiteral("UPDATE TransTab SET sDate = :d WHERE TransID = :id"),
               {{QStringLiteral("d"), fx.dialect().dateTimeValue(when.addDays(-1))},
                {QStringLiteral("id"), id}});
}

struct Owed
{
    Money wallet;
    Money points;
    bool negative = false; // a branch's figure below zero
    friend bool operator==(const Owed&, const Owed&) = default;
};

// What the cards hold now, but for the cards in `leaveOut`.
Owed cardsHold(EngineFixture& fx, const QStringList& leaveOut = {})
{
    Owed owed;
    QSqlQuery cards =
        runSql(fx.main(), QStringLiteral("SELECT CardSerial, AvailableAmount, LoyaltyPoint FROM Card"));
    while (cards.next()) {
        if (leaveOut.contains(cards.value(0).toString()))
            continue;
        owed.wallet = owed.wallet + Money::fromVariant(cards.value(1));
        owed.points = owed.points + Money::fromVariant(cards.value(2));
    }
    return owed;
}

// The report's totals, and whether a branch's figure is below zero.
Owed reported(const reports::RowSet& rows)
{
    Owed owed;
    for (std::size_t i = 0; i < rows.rowCount(); ++i) {
        const Money wallet = rows.value(i, rows.column(QStringLiteral("Monedero"))).money();
        const Money points = rows.value(i, rows.column(QStringLiteral("Puntos"))).money();
        owed.negative = owed.negative || wallet.isNegative() || points.isNegative();
        owed.wallet = owed.wallet + wallet;
        owed.points = owed.points + points;
    }
    return owed;
}

QStringList branchesOf(const reports::RowSet& rows)
{
    QStringList names;
    for (std::size_t i = 0; i < rows.rowCount(); ++i)
        names << rows.value(i, 0).text(QLocale::c());
    return names;
}

// Every text a report prints, in page order.
QStringList reportTexts(reports::Report& report)
{
    QStringList texts;
    if (!report.run())
        return texts;
    for (int i = 0; i < report.pageCount(); ++i)
        for (const reports::PageItem& item : report.page(i)->items)
            texts << item.text;
    return texts;
}

reports::ReportHeading todayHeading()
{
    reports::ReportHeading heading;
    heading.companyName = QStringLiteral("Abarrotes Doña Lupe");
    heading.period = reports::ReportPeriod::of(QDate::currentDate(), QDate::currentDate());
    heading.locale = kMexico;
    return heading;
}

QStringList pdfLines(reports::Report& report, const QString& name)
{
    QTemporaryDir dir;
    const QString pdf = dir.filePath(name);
    if (!reports::ReportOutput::exportPdf(report, pdf).ok())
        return {};
    keepForLooking(pdf, name);
    QStringList lines;
    for (const QStringList& page : pdfPages(pdf))
        lines << page;
    return lines;
}

} // namespace

// The office's reports over a history made through the tills and the
// operations services by distinct users, on both engines: cashier and branch
// totals net of voids, reasons and approvers shown, and the liability report
// equal to the cards.
class tst_officereports : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase_data() { addEngineRows(); }
    void voidNetsOutOnTheCashiersAndBranchsReport();
    void liabilityEqualsTheCards();
};

void tst_officereports::voidNetsOutOnTheCashiersAndBranchsReport()
{
    KAVURO_ENGINE_FIXTURE(fx);
    const auto [ana, gerardo] = addOfficeStaff(fx.main());
    addCard(fx.main(), fx.dialect(), {});
    const qint64 voided = load(fx, ana, QStringLiteral("1001"), QStringLiteral("100"));
    const qint64 approved = load(fx, ana, QStringLiteral("1001"), QStringLiteral("20"),
                                 Approver{gerardo.UserId, QStringLiteral("Gerardo Ruiz")});
    const OperationsService office({fx.main(), fx.dialect()}, gerardo);
    checkStored(office.voidOperation(voided, QStringLiteral("Cobro doble")));
    checkStored(office.adjust(QStringLiteral("1001"), cents(500), {}, QStringLiteral("Cortesía")));
    const QDate today = QDate::currentDate();
    const reports::ReportRepository repo(fx.main(), fx.dialect());

    // The void is the cashier's and her branch's, with the manager who voided it.
    const reports::RowSet anas = repo.cashierMovements(QString::number(ana.UserId), today, today);
    QCOMPARE(anas.rowCount(), std::size_t(3));
    const auto at = [](const reports::RowSet& rows, std::size_t row, const char* column) {
        return rows.value(row, rows.column(QLatin1String(column))).text(QLocale::c());
    };
    for (std::size_t row = 0; row < 3; ++row) {
        QCOMPARE(at(anas, row, "Cashier"), QStringLiteral("Ana López"));
        QCOMPARE(at(anas, row, "RetailerNum"), QStringLiteral("Norte"));
    }
    QCOMPARE(at(anas, 0, "TransID"), QString::number(voided));
    QCOMPARE(at(anas, 0, "Approver"), QString());
    QCOMPARE(at(anas, 1, "Approver"), QStringLiteral("Gerardo Ruiz"));
    QCOMPARE(at(anas, 2, "Reason"), QStringLiteral("Cobro doble"));
    QCOMPARE(at(anas, 2, "Approver"), QStringLiteral("Gerardo Ruiz"));
    // The manager's own report and branch hold only what he did himself.
    const reports::RowSet gerardos = repo.cashierMovements(QString::number(gerardo.UserId), today, today);
    QCOMPARE(gerardos.rowCount(), std::size_t(1));
    QCOMPARE(at(gerardos, 0, "Reason"), QStringLiteral("Cortesía"));
    QCOMPARE(repo.branchMovements(QStringLiteral("Norte"), today, today).rowCount(), std::size_t(3));
    QCOMPARE(repo.branchMovements(QStringLiteral("Centro"), today, today).rowCount(), std::size_t(1));

    // Printed: the load and its void cancel out in the cashier's totals, and
    // the rows with a reason or an approver say so on the line under them.
    reports::Report cashiers(reports::ReportLayouts::rptCajeros(todayHeading()));
    cashiers.setDataSource(anas);
    QString missing;
    const QStringList lines = pdfLines(cashiers, QStringLiteral("rptCajeros-void.pdf"));
    QVERIFY2(
        inOrder(lines,
                {QStringLiteral("Ana López"),
                 QStringLiteral("Tarjeta Agregar Valor Restar Valor Puntos Agregar Puntos Rebajar Estado"),
                 QStringLiteral("1001 $100.00 $0.00 10.00 0.00 Anulada"),
                 QStringLiteral("1001 $20.00 $0.00 2.00 0.00"), QStringLiteral("Autorizó: Gerardo Ruiz"),
                 QStringLiteral("1001 $0.00 $100.00 0.00 10.00 Anulación"),
                 QStringLiteral("Motivo: Cobro doble Autorizó: Gerardo Ruiz"),
                 QStringLiteral("Totales $120.00 $100.00 12.00 10.00")},
                &missing),
        qPrintable(missing + u'\n' + lines.join(u'\n')));
    reports::Report branch(reports::ReportLayouts::rptSucursal(todayHeading()));
    branch.setDataSource(repo.branchMovements(QStringLiteral("Centro"), today, today));
    const QStringList branchTexts = reportTexts(branch);
    QVERIFY2(inOrder(branchTexts,
                     {QString::number(gerardo.UserId), QStringLiteral("$5.00"), QStringLiteral("Ajuste"),
                      QStringLiteral("Motivo: Cortesía    Autorizó: Gerardo Ruiz"), QStringLiteral("Totales"),
                      QStringLiteral("$5.00")},
                     &missing),
             qPrintable(missing + u'\n' + branchTexts.join(u'|')));

    // The card holder's statement shows the same notes.
    reports::Report statement(reports::ReportLayouts::rptTarjetas(todayHeading()));
    statement.setDataSource(repo.cardHolderStatement(QStringLiteral("1001"), today, today));
    const QStringList statementTexts = reportTexts(statement);
    QVERIFY2(
        inOrder(statementTexts,
                {QStringLiteral("Anulada"), QStringLiteral("Autorizó: Gerardo Ruiz"),
                 QStringLiteral("Anulación"), QStringLiteral("Motivo: Cobro doble    Autorizó: Gerardo Ruiz"),
                 QStringLiteral("Ajuste"), QStringLiteral("Motivo: Cortesía    Autorizó: Gerardo Ruiz"),
                 QStringLiteral("Saldo Actual:"), QStringLiteral("$25.00")},
                &missing),
        qPrintable(missing + u'\n' + statementTexts.join(u'|')));
    QCOMPARE(statementTexts.count(QStringLiteral("Autorizó: Gerardo Ruiz")), 1); // the approved load only
}

void tst_officereports::liabilityEqualsTheCards()
{
    KAVURO_ENGINE_FIXTURE(fx);
    const auto [ana, gerardo] = addOfficeStaff(fx.main());
    const CurrentUserInfo admin = administrator();
    for (const char* serial : {"1001", "1002", "1003", "1004", "1005"})
        addCard(fx.main(), fx.dialect(), {.serial = QLatin1String(serial)});
    const QDate today = QDate::currentDate();
    const reports::ReportRepository repo(fx.main(), fx.dialect());

    // Two days ago: loads at Norte, and one by the administrator, of no branch.
    load(fx, ana, QStringLiteral("1001"), QStringLiteral("100"));
    const qint64 toVoid = load(fx, ana, QStringLiteral("1002"), QStringLiteral("50"));
    load(fx, admin, QStringLiteral("1003"), QStringLiteral("30.30"));
    load(fx, ana, QStringLiteral("1004"), QStringLiteral("40.04"));
    // 1003 is deleted later the old way, its balance gone with no row: it counts nowhere.
    const Owed twoDaysAgo = cardsHold(fx, {QStringLiteral("1003")});
    everythingADayEarlier(fx);

    // Yesterday: 1001 spends at Centro, a void, an adjustment, a replacement
    // and two deletions, one with its balance written off.
    stored(tillOf(fx, gerardo)
               .pay({shown(fx, QStringLiteral("1001")), QStringLiteral("60"), QStringLiteral("R2")}));
    const OperationsService office({fx.main(), fx.dialect()}, gerardo);
    checkStored(office.voidOperation(toVoid, QStringLiteral("Cobro doble")));
    checkStored(office.adjust(QStringLiteral("1001"), cents(750), cents(-100), QStringLiteral("Cortesía")));
    checkStored(
        office.replaceCard(QStringLiteral("1001"), QStringLiteral("2001"), QStringLiteral("Extravío")));
    deleteCard(fx, QStringLiteral("1003"));
    writeOffAndDelete(fx, QStringLiteral("1004"));
    const Owed yesterday = cardsHold(fx);
    everythingADayEarlier(fx);

    // Today: the new card is used at Norte, and the administrator loads 1005.
    load(fx, ana, QStringLiteral("2001"), QStringLiteral("10"));
    load(fx, admin, QStringLiteral("1005"), QStringLiteral("12.34"));
    const Owed now = cardsHold(fx);
    QCOMPARE(now.wallet, cents(4000 + 750 + 1000 + 1234));

    // Each day owes what the cards held at its end, no branch less than nothing.
    QCOMPARE(reported(repo.liabilities(today.addDays(-2))), twoDaysAgo);
    QCOMPARE(reported(repo.liabilities(today.addDays(-1))), yesterday);
    const reports::RowSet owedNow = repo.liabilities(today);
    QCOMPARE(reported(owedNow), now);
    // A card counts at the branch of its last till operation: 2001 at Norte
    // (the replacement's rows are the manager's, at Centro), 1005 at no branch.
    QCOMPARE(branchesOf(repo.liabilities(today.addDays(-2))), QStringList{QStringLiteral("Norte")});
    QCOMPARE(branchesOf(repo.liabilities(today.addDays(-1))), QStringList{QStringLiteral("Centro")});
    QCOMPARE(branchesOf(owedNow), (QStringList{QString(), QStringLiteral("Norte")}));
    QCOMPARE(owedNow.value(1, owedNow.column(QStringLiteral("Monedero"))).money(), cents(4000 + 750 + 1000));
    QCOMPARE(owedNow.value(0, owedNow.column(QStringLiteral("Tarjetas"))).text(QLocale::c()),
             QStringLiteral("1"));

    // Printed: the definition over the captions, the row of no branch named.
    reports::ReportHeading heading = todayHeading();
    reports::Report report(reports::ReportLayouts::rptSaldosPendientes(heading));
    report.setDataSource(owedNow);
    const QStringList lines = pdfLines(report, QStringLiteral("rptSaldosPendientes.pdf"));
    QString missing;
    QVERIFY2(inOrder(lines,
                     {QStringLiteral("Abarrotes Doña Lupe Saldos pendientes al ") + heading.period.end,
                      QStringLiteral("Saldo de cada tarjeta en la sucursal de su última operación de caja."),
                      QStringLiteral("Sucursal Tarjetas Monedero Puntos"),
                      QStringLiteral("Sin sucursal 1 $12.34 1.23"),
                      QStringLiteral("Norte 1 $57.50 ") +
                          reports::formatValue(owedNow.value(1, 3), reports::ReportFormat::Number, kMexico),
                      QStringLiteral("Totales $69.84 ") +
                          reports::formatValue(reports::ReportValue(now.points),
                                               reports::ReportFormat::Number, kMexico)},
                     &missing),
             qPrintable(missing + u'\n' + lines.join(u'\n')));
}

QTEST_MAIN(tst_officereports)
#include "tst_officereports.moc"
