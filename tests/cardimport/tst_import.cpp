/*
 * Tests the card import end to end. One test checks that every kind of bad row gets its own
 * problem message and that the check writes nothing. Another imports a file fully and checks the
 * opening transaction rows, point lots, NIP hashing, branch report and user log. A third shows
 * that a second run of the same file adds nothing and a longer copy adds only the new cards. The
 * last shows that only a Manager or an Admin may import. Each test runs once for every engine row
 * that addEngineRows supplies.
 */
#include "ImportRunner.h"
#include "CompanyRepository.h"
#include "ImportTestFiles.h"
#include "OperatorRepository.h"
#include "PasswordHash.h"
#include "ReportQueries.h"
#include "Seed.h"
#include "Sql.h"
#include "TestDatabases.h"
#include "TransKind.h"

#include <QTest>

using namespace kavuro;
using namespace kavuro::test;

namespace {

// Uses the default name and email from HolderLine and leaves the NIP empty; only the number and
// the two amounts vary.
HolderLine holder(const QString& number, const QString& wallet = QStringLiteral("0"),
                  const QString& points = QStringLiteral("0"))
{
    HolderLine line;
    line.number = number;
    line.wallet = wallet;
    line.points = points;
    return line;
}

// The default separator is a semicolon, so these files use a comma as the decimal sign. The write
// result is ignored here; a failed write only shows up later, when reading the sheet fails.
QString writeCsv(const QTemporaryDir& dir, const QString& name, const QList<HolderLine>& lines, QChar separator = u';')
{
    const QString path = dir.filePath(name);
    writeBytes(path, csvText(kHolderHeader, cellsOf(lines), separator).toUtf8());
    return path;
}

int count(const QSqlDatabase& db, const QString& table)
{
    // The table name is pasted straight into the SQL, so callers pass only fixed table names.
    return scalar(db, QStringLiteral("SELECT COUNT(*) FROM ") + table).toInt();
}

// The problems of one row, by file row.
QStringList problemsOf(const ImportCheckResult& check, int fileRow)
{
    // Keeps the order of check.problems, so a row with two problems lists them in the order the
    // check found them.
    QStringList messages;
    for (const ImportProblem& problem : check.problems)
        if (problem.fileRow == fileRow)
            messages << problem.message;
    return messages;
}

} // namespace

class tst_import : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase_data() { addEngineRows(); }
    void everyKindOfBadRowIsListedAndNothingWritten();
    void cardsComeInWithTheirOpeningRows();
    void theSameFileTwiceAddsNothing();
    void onlyAManagerOrAnAdminImports();
};

void tst_import::everyKindOfBadRowIsListedAndNothingWritten()
{
    KAVURO_ENGINE_FIXTURE(fx);
    // Card 5001 already exists, so file row 7 collides with it.
    addCard(fx.main(), fx.dialect(), {.serial = QStringLiteral("5001")});
    // Rows of a card deleted since: its number stays out of use.
    addTrans(fx.main(), fx.dialect(), {.serial = QStringLiteral("6001"), .amount = cents(100)});
    setCompany(fx.main(), fx.dialect(), {.includeNip = 1});
    QTemporaryDir dir;
    QList<HolderLine> lines;
    // The good row: with a comma as the decimal sign, "10,50" becomes 1050 cents and "3" points
    // becomes cents(300), as checked further down.
    HolderLine good = holder(QStringLiteral("7001"), QStringLiteral("10,50"), QStringLiteral("3"));
    good.nip = QStringLiteral("1234");
    lines << good;                                                               // row 2
    HolderLine noNumber = good;
    noNumber.number.clear();
    lines << noNumber;                                                           // row 3
    HolderLine noNames = good;
    noNames.number = QStringLiteral("7003");
    noNames.first.clear();
    noNames.last.clear();
    lines << noNames;                                                            // row 4
    HolderLine badMail = good;
    badMail.number = QStringLiteral("7004");
    badMail.email = QStringLiteral("lupita arroba example");
    lines << badMail;                                                            // row 5
    HolderLine badAmounts = good;
    badAmounts.number = QStringLiteral("7005");
    // Both amounts are written in forms the check refuses: the first uses a dot where this file
    // uses a comma, and the second has three decimals.
    badAmounts.wallet = QStringLiteral("10.50");
    badAmounts.points = QStringLiteral("1,234");
    lines << badAmounts;                                                         // row 6
    HolderLine inUse = good;
    // The spaces around 5001 still produce the duplicate message, so the number is matched after
    // trimming.
    inUse.number = QStringLiteral(" 5001 ");
    lines << inUse;                                                              // row 7
    HolderLine withHistory = good;
    // 6001 has a transaction row but no card, which gives the history message instead of the
    // duplicate one.
    withHistory.number = QStringLiteral("6001");
    lines << withHistory;                                                        // row 8
    HolderLine twice = good;
    twice.number = QStringLiteral("7008");
    lines << twice << twice;                                                     // rows 9, 10
    HolderLine noNip = good;
    noNip.number = QStringLiteral("7010");
    noNip.nip.clear();
    lines << noNip;                                                              // row 11
    HolderLine apostrophe = good;
    // This row passes the check; it is the second ready row, with its number rewritten.
    apostrophe.number = QStringLiteral("12'3");                                  // read as 12-3
    lines << apostrophe;                                                         // row 12

    const int cardsBefore = count(fx.main(), QStringLiteral("Card"));
    const QString path = writeCsv(dir, QStringLiteral("clientes.csv"), lines);
    const SheetRead read = readSheet(path);
    QVERIFY2(read.table, qPrintable(read.error));
    const CardImportService service({fx.main(), fx.dialect()}, cashierAs(QStringLiteral("Manager")));
    // The third rule is set to true directly rather than taken from service.nipAsked(), so row 11
    // is refused for its missing NIP.
    const ImportRules rules{ColumnMapping::guess(read.table->header), read.table->decimalSeparator, true};
    const ImportCheckResult check = checkRows(*read.table, rules, service.knownCards());

    // The header is file row 1 and is not counted: 11 data rows, of which 2 are ready and 9
    // refused.
    QCOMPARE(check.rowsRead, 11);
    QCOMPARE(check.ready.size(), 2);
    QCOMPARE(check.ready.at(0).card.CardSerial, QStringLiteral("7001"));
    QCOMPARE(check.ready.at(0).card.AvailableAmount, cents(1050));
    // Points are kept in the same hundredths as money, so 3 points are stored as 300.
    QCOMPARE(check.ready.at(0).card.LoyaltyPoint, cents(300));
    QCOMPARE(check.ready.at(1).card.CardSerial, QStringLiteral("12-3"));
    QCOMPARE(check.refusedRows, 9);
    QCOMPARE(problemsOf(check, 3), QStringList{"El campo Tarjeta de Usuario es un dato necesario"});
    QCOMPARE(problemsOf(check, 4),
             (QStringList{"El campo Nombre es un dato necesario", "El campo Apellido es un dato necesario"}));
    QCOMPARE(problemsOf(check, 5).size(), 1);
    QVERIFY(problemsOf(check, 5).at(0).contains("no es una dirección de correo válida"));
    QCOMPARE(problemsOf(check, 6).size(), 2);
    QVERIFY(problemsOf(check, 6).at(0).contains("Saldo Monedero no es una cantidad exacta"));
    QVERIFY(problemsOf(check, 6).at(1).contains("Puntos no es una cantidad exacta"));
    QCOMPARE(problemsOf(check, 7), QStringList{CardService::duplicateMessage().trimmed()});
    QCOMPARE(problemsOf(check, 8), QStringList{CardService::historyMessage(QStringLiteral("6001"))});
    // Both copies of 7008 are refused, and each gets the same message naming both rows.
    QCOMPARE(problemsOf(check, 9), QStringList{"El Numero de Tarjeta 7008 se repite en las filas 9, 10 del archivo"});
    QCOMPARE(problemsOf(check, 10), problemsOf(check, 9));
    QCOMPARE(problemsOf(check, 11), QStringList{"El campo Nip es un dato necesario"});
    // The check wrote nothing.
    QCOMPARE(count(fx.main(), QStringLiteral("Card")), cardsBefore);
    // CardImport is empty too, because only an import run writes to it.
    QCOMPARE(count(fx.main(), QStringLiteral("CardImport")), 0);

    // The saved list opens in a spreadsheet: one line per problem, by row.
    const QString saved = QString::fromUtf8(problemsCsv(check.problems)).remove(QChar(0xFEFF));
    QVERIFY(saved.startsWith(QStringLiteral("Fila;Tarjeta;Problema\r\n3;\"\";")));
    // One line per problem plus the header line; rows 4 and 6 each add two lines, so problems are
    // counted, not rows.
    QCOMPARE(saved.count(QStringLiteral("\r\n")), int(check.problems.size()) + 1);
}

void tst_import::cardsComeInWithTheirOpeningRows()
{
    KAVURO_ENGINE_FIXTURE(fx);
    setCompany(fx.main(), fx.dialect(), {.includeNip = 1});
    QTemporaryDir dir;
    // Uses a comma separator with dot decimals, so "150.25" is read as 15025 cents.
    HolderLine first = holder(QStringLiteral("8001"), QStringLiteral("150.25"), QStringLiteral("40"));
    first.nip = QStringLiteral("4321");
    HolderLine second = holder(QStringLiteral("8002"), QStringLiteral("0"), QStringLiteral("0"));
    second.nip = QStringLiteral("1111");
    // An empty wallet cell is accepted, and "0.5" points become 50.
    HolderLine third = holder(QStringLiteral("8003"), QStringLiteral(""), QStringLiteral("0.5"));
    third.nip = QStringLiteral("2222");
    const QString path = writeCsv(dir, QStringLiteral("programa anterior.csv"), {first, second, third}, u',');
    const CurrentUserInfo manager = cashierAs(QStringLiteral("Manager"));
    // A 12-month expiry rule, which is why the point lot's ExpiresOn lands 12 months after today.
    CompanyRepository(fx.main()).setPointExpiryRule({12});
    const ImportOutcome outcome = importFile({fx.main(), fx.dialect()}, manager, path);
    QVERIFY2(outcome.error.isEmpty(), qPrintable(outcome.error));
    QCOMPARE(outcome.summary.added, 3);
    // Opening points expire as points given on the day of the import.
    QCOMPARE(scalar(fx.main(), QStringLiteral("SELECT ExpiresOn FROM PointLot WHERE CardSerial = '8001'")).toDate(),
             QDate::currentDate().addMonths(12));

    // 40 points are stored as 4000 and a 150.25 wallet as 15025.
    QCOMPARE(balancesOf(fx.main(), QStringLiteral("8001")), (CardBalances{cents(4000), cents(15025), Money()}));
    QCOMPARE(balancesOf(fx.main(), QStringLiteral("8003")).points, cents(50));
    QCOMPARE(cardsOffTheirRows(fx.main()), 0);
    // A card that brings nothing has no row.
    QCOMPARE(scalar(fx.main(), QStringLiteral("SELECT COUNT(*) FROM TransTab WHERE CardSerial = '8002'")).toInt(), 0);
    // Card 8001 brings both a wallet and points, yet it gets exactly one opening row, carrying
    // both amounts.
    QSqlQuery row = runSql(fx.main(), QStringLiteral("SELECT TransKind, Reason, Cashier, CashierID, RetailerNum, "
                                                     "Amount, Point FROM TransTab WHERE CardSerial = '8001'"));
    QVERIFY(row.next());
    QCOMPARE(row.value(0).toInt(), int(TransKind::OpeningBalance));
    QCOMPARE(transStatusText(row.value(0).toInt(), false), QStringLiteral("Saldo inicial"));
    // The reason field holds the file name without its folder.
    QCOMPARE(row.value(1).toString(), QStringLiteral("programa anterior.csv"));
    QCOMPARE(row.value(2).toString(), QStringLiteral("Administrador General"));
    QCOMPARE(row.value(3).toInt(), 1);
    QCOMPARE(row.value(4).toString(), QStringLiteral("Centro"));
    QVERIFY(!row.next());
    // "Saldos pendientes" counts the opening balances, at the importing user's branch.
    ReportRows owed = ReportQueries(fx.main(), fx.dialect()).liabilities(QDate::currentDate());
    QVERIFY(owed.next());
    QCOMPARE(owed.value(0).toString(), QStringLiteral("Centro"));
    QCOMPARE(owed.value(1).toInt(), 2);
    QCOMPARE(Money::fromVariant(owed.value(2)), cents(15025));
    QCOMPARE(Money::fromVariant(owed.value(3)), cents(4050));
    QVERIFY(!owed.next());
    // The NIP is stored as enrolment stores it: hashed, and the till's check accepts it.
    const QString stored = scalar(fx.main(), QStringLiteral("SELECT CustomerNum FROM Card WHERE CardSerial = '8001'"))
                               .toString();
    // The stored NIP is a hash, not the plain "4321", and it still verifies against that text.
    QVERIFY(password::isHash(stored));
    QVERIFY(password::verify(stored, QStringLiteral("4321")));
    // The user log holds the run's summary.
    QSqlQuery log = runSql(fx.main(), QStringLiteral("SELECT LibrarianID, Detail FROM tblUsersLog WHERE Detail IS NOT NULL"));
    QVERIFY(log.next());
    QCOMPARE(log.value(0).toString(), QStringLiteral("admin"));
    QCOMPARE(log.value(1).toString(),
             QStringLiteral("Importación de clientes de programa anterior.csv: 3 agregadas, 0 rechazadas, 0 ya importadas"));
}

void tst_import::theSameFileTwiceAddsNothing()
{
    KAVURO_ENGINE_FIXTURE(fx);
    QTemporaryDir dir;
    QList<HolderLine> lines;
    // Wallet i is written as "i,ii"; for i = 5 that is "5,05", which is 505 cents, the value
    // checked at the end of the test.
    for (int i = 0; i < 1200; ++i)
        lines << holder(QString::number(900000 + i), QStringLiteral("%1,%2").arg(i).arg(i % 100, 2, 10, QChar(u'0')),
                        QString::number(i % 7));
    const QString path = writeCsv(dir, QStringLiteral("clientes.csv"), lines);
    const CurrentUserInfo admin = cashierAs(QStringLiteral("Admin"));
    const DataAccess data(fx.main(), fx.dialect());
    const ImportOutcome first = importFile(data, admin, path);
    QVERIFY2(first.error.isEmpty(), qPrintable(first.error));
    QCOMPARE(first.summary.added, 1200);
    // The row count after the first run, used as the baseline for the later runs.
    const int rows = count(fx.main(), QStringLiteral("TransTab"));

    const ImportOutcome again = importFile(data, admin, path);
    // Every row is recognised as already imported, with no problem reported and nothing added.
    QCOMPARE(again.check.alreadyImported, 1200);
    QCOMPARE(again.check.problems.size(), 0);
    QCOMPARE(again.summary.added, 0);
    QCOMPARE(count(fx.main(), QStringLiteral("TransTab")), rows);

    // The file saved again with more rows (and one balance changed): only the new cards come in.
    lines[5].wallet = QStringLiteral("999");
    lines << holder(QStringLiteral("990001"), QStringLiteral("5")) << holder(QStringLiteral("990002"));
    const QString longer = writeCsv(dir, QStringLiteral("clientes-2.csv"), lines);
    const ImportOutcome third = importFile(data, admin, longer);
    QCOMPARE(third.check.alreadyImported, 1200);
    QCOMPARE(third.summary.added, 2);
    // That changed row is reported as a problem naming the earlier file and row, while the count
    // of already-imported rows stays at 1200.
    QCOMPARE(third.check.problems.size(), 1);
    QCOMPARE(third.check.problems.at(0).fileRow, 7);
    QVERIFY(third.check.problems.at(0).message.contains(QStringLiteral("ya se importó de clientes.csv (fila 7)")));
    QCOMPARE(count(fx.main(), QStringLiteral("Card")), 1202);
    // Only one row is added, because 990002 brings no amounts and so gets no transaction row.
    QCOMPARE(count(fx.main(), QStringLiteral("TransTab")), rows + 1);
    QCOMPARE(cardsOffTheirRows(fx.main()), 0);
    // The earlier balance is kept, and the 999 in the newer file is ignored.
    QCOMPARE(balancesOf(fx.main(), QStringLiteral("900005")).wallet, cents(505));
}

void tst_import::onlyAManagerOrAnAdminImports()
{
    KAVURO_ENGINE_FIXTURE(fx);
    // Includes an empty role, which is also refused.
    for (const QString& role : {QStringLiteral("Cashier"), QStringLiteral("Company"), QStringLiteral("")}) {
        const CardImportService service({fx.main(), fx.dialect()}, cashierAs(role));
        QVERIFY(!service.allowed());
        ImportRow row;
        row.fileRow = 2;
        row.card.CardSerial = QStringLiteral("1");
        row.card.AvailableAmount = cents(100000);
        // importBatch throws even when called directly without asking allowed() first.
        QVERIFY_THROWS_EXCEPTION(AppError, service.importBatch({row}, QStringLiteral("x.csv")));
    }
    // None of the refused attempts wrote a card.
    QCOMPARE(count(fx.main(), QStringLiteral("Card")), 0);
    QVERIFY(CardImportService({fx.main(), fx.dialect()}, cashierAs(QStringLiteral("Manager"))).allowed());
}

// Runs without a GUI, so no window system is needed.
QTEST_GUILESS_MAIN(tst_import)
#include "tst_import.moc"
