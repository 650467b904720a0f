/*
 * Plays a Manager through the main window. He opens the records list, adjusts the listed card's
 * balances, and then replaces that card with a new one. Shop builds the starting state: a company,
 * card 1001, a cashier and a manager, and a load stored through TillService. Each modal dialog is
 * answered by a callback queued with answerModals before the button that opens it is clicked. Each
 * step is checked through the message texts, the card balances read back from the database, and
 * the kinds of rows the records screen lists afterwards.
 */
#include "CardLookup.h"
#include "CurrentUser.h"
#include "Database.h"
#include "MDIForm1.h"
#include "NavigationBar.h"
#include "RecordsListModel.h"
#include "RecordsScreens.h"
#include "ScreenTestHelpers.h"
#include "ShellFixture.h"
#include "Sql.h"
#include "TillService.h"
#include "TillTestData.h"
#include "TransKind.h"
#include "frmRegistros.h"

#include <QApplication>
#include <QDialog>
#include <QPushButton>
#include <QTest>

using namespace kavuro;
using namespace kavuro::test;

namespace {

// What each listed row is.
QList<TransKind> kinds(const frmRegistros& screen)
{
    // Reads the kind of each row in model order, so the comparisons check both which rows are
    // listed and their order.
    QList<TransKind> listed;
    for (int row = 0; row < screen.records().rowCount(); ++row)
        listed << TransKind(screen.records().rowAt(row).TransKind);
    return listed;
}

void click(QWidget* screen, const QString& button)
{
    QTest::mouseClick(child<QPushButton>(screen, button), Qt::LeftButton);
}

// A shop where Beto (a cashier) loaded 25.00 on card 1001 today; the card
// then held 100.00 and 120.00 points. Gerardo is a Manager ("clave2").
struct Shop
{
    // The registry must know the records screens before any window asks the navigation to open
    // them.
    Shop()
    {
        shell.setNow(QDateTime::currentDateTime());
        registerRecordsScreens(shell.registry());
        const SqlDialect& dialect = shell.database().dialect();
        setCompany(shell.main(), dialect, {});
        // The card starts at 118.75 points and 75.00 wallet. After the 25 load it holds 100.00
        // (7500 + 2500) and 120.00 points, as the dialog text checked below shows.
        addCard(shell.main(), dialect,
                {.points = Money::fromHundredths(11875), .wallet = Money::fromHundredths(7500)});
        shell.addUser(QStringLiteral("beto"), QStringLiteral("caja"), QStringLiteral("Cashier"));
        shell.addUser(QStringLiteral("gerardo"), QStringLiteral("clave2"), QStringLiteral("Manager"));
        const CompanyRules rules = CompanyRules::read(shell.main());
        const auto card =
            CardLookup(shell.main(), rules, TillKind::Wallet).findCard(QStringLiteral("1001"), {});
        const TillService till({shell.main(), dialect}, rules,
                               logIn(QStringLiteral("beto"), QStringLiteral("caja")));
        // Any failure here aborts the whole run, because no later check would make sense without
        // the stored load.
        if (!card.shown() || !till.load({card.card, QStringLiteral("25"), QStringLiteral("R-7")}).isStored())
            qFatal("the load was not stored");
    }

    // Authenticates against the main database and aborts the run when the credentials are refused.
    CurrentUserInfo logIn(const QString& name, const QString& password)
    {
        const auto user = authenticateUser(shell.main(), name, password);
        if (!user)
            qFatal("no user %s", qPrintable(name));
        return *user;
    }

    ShellFixture shell;
};

} // namespace

// "Ajuste" and "Reponer tarjeta" reached by a Manager through the main
// window: the card holders' screens stay hidden from him, the records
// screen's selected row leads to its card.
class tst_recordsactions : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void managerAdjustsAndReplacesFromTheRecords();
};

void tst_recordsactions::managerAdjustsAndReplacesFromTheRecords()
{
    Shop shop;
    // The shell is logged in as the manager before the window is built, so the navigation bar is
    // shaped for that role.
    shop.shell.logIn(shop.logIn(QStringLiteral("gerardo"), QStringLiteral("clave2")));
    MDIForm1 window(shop.shell.context(), shop.shell.registry(), {});
    window.show();
    // The card holders' group is missing from a Manager's navigation.
    QVERIFY(!window.navigationBar()->groupKeys().contains(QStringLiteral("TARJETASNEW")));
    window.vbalExplorerBarCtl1_ItemClick(QStringLiteral("REGISTROS"));
    auto* records = qobject_cast<frmRegistros*>(visibleWindow(QStringLiteral("frmRegistros")));
    QVERIFY(records);
    showActive(records);
    // Only the cashier's load is listed at this point.
    QCOMPARE(records->records().rowCount(), 1);
    records->list()->selectRow(0);
    QVERIFY(child<QPushButton>(records, QStringLiteral("cmdAjuste"))->isEnabled());

    // The dialog names the holder and what the card holds now.
    QString explained;
    // The callback reads the explanation label before filling the fields and pressing the dialog's
    // button.
    answerModals({[&explained](QDialog* dialog) {
        explained = child<QLabel>(dialog, QStringLiteral("lblExplica"))->text();
        fillAndPress({{QStringLiteral("txtMonedero"), QStringLiteral("-10.50")},
                      {QStringLiteral("txtPuntos"), QStringLiteral("5")},
                      {QStringLiteral("txtMotivo"), QStringLiteral("Cobro doble")}})(dialog);
    }});
    click(records, QStringLiteral("cmdAjuste"));
    QCOMPARE(explained, QStringLiteral("Ajuste de la tarjeta 1001.\nLupita Ramírez. Saldo actual: monedero "
                                       "100.00, puntos 120.00."));
    // The adjustment is the newest row, so the highest TransID is the folio the message must name.
    const qint64 adjustment =
        scalar(shop.shell.main(), QStringLiteral("SELECT MAX(TransID) FROM TransTab")).toLongLong();
    QCOMPARE(shop.shell.dialogs().messageTexts(),
             QStringList{QStringLiteral("Ajuste guardado. Folio %1.").arg(adjustment)});
    // The wallet goes from 100.00 less 10.50, giving 89.50.
    QCOMPARE(balancesOf(shop.shell.main(), QStringLiteral("1001")).wallet, Money::fromHundredths(8950));
    // The list refreshes after saving, and the adjustment is appended after the load.
    QCOMPARE(kinds(*records), (QList<TransKind>{TransKind::Operation, TransKind::Adjustment}));

    // The lost card's balances move to a new one.
    shop.shell.dialogs().clear();
    // Row 0 is the original load, whose card 1001 becomes the card to replace.
    records->list()->selectRow(0);
    answerModals({fillAndPress({{QStringLiteral("txtNueva"), QStringLiteral("2002")},
                                {QStringLiteral("txtMotivo"), QStringLiteral("Robada")}})});
    click(records, QStringLiteral("cmdReponer"));
    QCOMPARE(shop.shell.dialogs().messageTexts().size(), 1);
    QVERIFY2(shop.shell.dialogs().messageTexts().first().startsWith(QStringLiteral("Tarjeta repuesta.")),
             qPrintable(shop.shell.dialogs().messageTexts().first()));
    const CardBalances moved = balancesOf(shop.shell.main(), QStringLiteral("2002"));
    QCOMPARE(moved.wallet, Money::fromHundredths(8950));
    // The points go from 120.00 plus the adjusted 5 to 125.00. Both balances move whole, leaving
    // card 1001 with an empty wallet.
    QCOMPARE(moved.points, Money::fromHundredths(12500));
    QCOMPARE(balancesOf(shop.shell.main(), QStringLiteral("1001")).wallet, Money());
    // A replacement adds two rows: one taking the balances out of the old card and one putting
    // them into the new card.
    QCOMPARE(kinds(*records), (QList<TransKind>{TransKind::Operation, TransKind::Adjustment,
                                                TransKind::TransferOut, TransKind::TransferIn}));
}

QTEST_MAIN(tst_recordsactions)
#include "tst_recordsactions.moc"
