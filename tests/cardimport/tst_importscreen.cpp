/*
 * Drives the customer-import screen as a user would, through a test fixture that logs a cashier in
 * and answers dialogs from queues instead of showing them. One test checks that the "Cashier" role
 * sees both action buttons disabled and the not-allowed message. The other test writes a CSV with
 * three good holders and one bad one, then opens it, checks it, saves the problem list and
 * imports. Between steps it reads widgets by object name and counts rows in the Card table.
 */
#include "ImportTestFiles.h"
#include "ScreenFixture.h"
#include "Seed.h"
#include "Sql.h"
#include "frmImportarClientes.h"

#include <QAbstractItemModel>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QTableView>
#include <QTableWidget>
#include <QTest>

using namespace kavuro;
using namespace kavuro::test;

class tst_importscreen : public QObject
{
    Q_OBJECT

private slots:
    // Rows added in initTestCase_data are global data, so QtTest runs every test function once for
    // each row addEngineRows adds.
    void initTestCase_data() { addEngineRows(); }
    void aCashierCannotImport();
    void openCheckSaveProblemsAndImport();
};

void tst_importscreen::aCashierCannotImport()
{
    KAVURO_SCREEN_FIXTURE(fx);
    fx.logIn(cashierAs(QStringLiteral("Cashier")));
    frmImportarClientes screen(fx.context());
    QVERIFY(!screen.findChild<QPushButton*>(QStringLiteral("cmdAbrir"))->isEnabled());
    QVERIFY(!screen.findChild<QPushButton*>(QStringLiteral("cmdImportar"))->isEnabled());
    // The label must hold exactly the service's refusal text, so a blocked user is told why both
    // buttons are off.
    QCOMPARE(screen.findChild<QLabel*>(QStringLiteral("lblResultado"))->text(), CardImportService::notAllowedMessage());
}

void tst_importscreen::openCheckSaveProblemsAndImport()
{
    KAVURO_SCREEN_FIXTURE(fx);
    fx.logIn(cashierAs(QStringLiteral("Manager")));
    QTemporaryDir dir;
    HolderLine bad;
    bad.number = QStringLiteral("3004");
    // Three decimals is not an exact amount in hundredths, so this row should be the only one
    // flagged.
    bad.wallet = QStringLiteral("1.005");
    QList<HolderLine> lines;
    for (const QString& number : {QStringLiteral("3001"), QStringLiteral("3002"), QStringLiteral("3003")}) {
        HolderLine line;
        line.number = number;
        line.wallet = QStringLiteral("20.50");
        line.points = QStringLiteral("7");
        lines << line;
    }
    lines << bad;
    const QString path = dir.filePath(QStringLiteral("clientes.csv"));
    QVERIFY(writeBytes(path, csvText(kHolderHeader, cellsOf(lines), u',').toUtf8()));

    frmImportarClientes screen(fx.context());
    screen.show();
    // The path is queued before the click because the screen asks for a file while handling it.
    fx.dialogs().fileNames.enqueue(path);
    QTest::mouseClick(screen.findChild<QPushButton*>(QStringLiteral("cmdAbrir")), Qt::LeftButton);
    auto* sample = screen.findChild<QTableWidget*>(QStringLiteral("tblMuestra"));
    // Four sample rows are the three good holders plus the bad one; the header row is not counted.
    QTRY_COMPARE(sample->rowCount(), 4);
    QCOMPARE(sample->item(0, 0)->text(), QStringLiteral("3001"));
    QCOMPARE(screen.findChild<QComboBox*>(QStringLiteral("cboColumna0"))->currentText(), QStringLiteral("Num.Tarjeta"));
    // The decimal separator is guessed from the file; the amounts here use '.', so that option
    // must be selected.
    QCOMPARE(screen.findChild<QComboBox*>(QStringLiteral("cboDecimal"))->currentData().toString(), QStringLiteral("."));

    QTest::mouseClick(screen.findChild<QPushButton*>(QStringLiteral("cmdRevisar")), Qt::LeftButton);
    auto* result = screen.findChild<QLabel*>(QStringLiteral("lblResultado"));
    QTRY_VERIFY(result->text().contains(QStringLiteral("3 listas para importar, 1 con problemas")));
    QAbstractItemModel* problems = screen.findChild<QTableView*>(QStringLiteral("tblProblemas"))->model();
    QCOMPARE(problems->rowCount(), 1);
    QCOMPARE(problems->index(0, 0).data().toInt(), 5);
    // Checking must only validate; no card may be written before the import is confirmed.
    QCOMPARE(scalar(fx.main(), QStringLiteral("SELECT COUNT(*) FROM Card")).toInt(), 0);

    const QString saved = dir.filePath(QStringLiteral("problemas.csv"));
    fx.dialogs().fileNames.enqueue(saved);
    QTest::mouseClick(screen.findChild<QPushButton*>(QStringLiteral("cmdGuardarProblemas")), Qt::LeftButton);
    QFile savedFile(saved);
    QVERIFY(savedFile.open(QIODevice::ReadOnly));
    // The saved list is separated by ';' and quotes the card number, so row 5 starts as 5;"3004";.
    QVERIFY(QString::fromUtf8(savedFile.readAll()).contains(QStringLiteral("5;\"3004\";")));

    // The Yes answer is queued first because the import asks for confirmation before it writes.
    fx.dialogs().answers.enqueue(DialogAnswer::Yes);
    auto* import = screen.findChild<QPushButton*>(QStringLiteral("cmdImportar"));
    QTest::mouseClick(import, Qt::LeftButton);
    // The import may run off the UI thread, so the test polls the collected message texts for up
    // to 60 seconds.
    QTRY_VERIFY_WITH_TIMEOUT(fx.dialogs().messageTexts().join(u'\n').contains(QStringLiteral("Importación terminada")),
                             60000);
    QCOMPARE(scalar(fx.main(), QStringLiteral("SELECT COUNT(*) FROM Card")).toInt(), 3);
    // 20.50 in the file is stored as exactly 2050 cents.
    QCOMPARE(balancesOf(fx.main(), QStringLiteral("3002")).wallet, cents(2050));
    // After a finished import the button stays off so the same file is not imported twice, while
    // the problem list can still be saved.
    QVERIFY(!import->isEnabled());
    QVERIFY(screen.findChild<QPushButton*>(QStringLiteral("cmdGuardarProblemas"))->isEnabled());
}

QTEST_MAIN(tst_importscreen)
#include "tst_importscreen.moc"
