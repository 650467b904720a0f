#include "HolderPrivacyRepository.h"
#include "OperationsService.h"
#include "PointExpiry.h"
#include "Schema.h"
#include "Sql.h"
#include "TestDatabases.h"
#include "TillService.h"
#include "TillTestData.h"
#include "TransKind.h"

#include <QDir>
#include <QTest>

using namespace kavuro;
using namespace kavuro::test;

namespace {

// What the first version of the program created: the base script, its seed
// rows, a card with history and the history of a card deleted since.
void createVersionOne(const QSqlDatabase& db, const SqlDialect& dialect)
{
    TransactionGuard transaction(db, dialect);
    schema::runScript(db, dialect.mainSchemaResource());
    runSql(db,
           QStringLiteral("INSERT INTO Company (ID, CompanyName, PointAddPer) VALUES (1, 'Mi Empresa', 0)"));
    runSql(db, QStringLiteral("INSERT INTO Operator (OperatorNum, Type, FirstName, LastName, Active) "
                              "VALUES ('admin', 'Admin', 'Administrador', '', 1)"));
    runSql(db, QStringLiteral("INSERT INTO SchemaVersion (Version) VALUES (1)"));
    transaction.commit();
    addCard(db, dialect, {.points = cents(250), .wallet = cents(10000)});
    for (const char* serial : {"1001", "9999"})
        runSql(db,
               QStringLiteral(
                   "INSERT INTO TransTab (RetailerNum, CardSerial, Point, SumAmount, Amount, Cashier) "
                   "VALUES ('S1', :s, 2.50, 100, 100, 'Ana')"),
               {{QStringLiteral("s"), QString::fromLatin1(serial)}});
}

} // namespace

// A database of the first version, with rows, opened by this program: the
// steps run once, older rows read as till operations, a deleted card's
// history shows, and the till and the new operations work on it.
class tst_upgrade : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase_data() { addEngineRows(); }
    void stepsAreNumberedToTheVersion();
    void versionOneDatabaseIsUpgraded();
};

void tst_upgrade::stepsAreNumberedToTheVersion()
{
    KAVURO_ENGINE_FIXTURE(fx);
    const QList<int> numbers = schema::mainSteps(fx.dialect()).keys();
    QList<int> expected;
    for (int n = schema::kMainBaseVersion + 1; n <= schema::kMainVersion; ++n)
        expected << n;
    QCOMPARE(numbers, expected);
    QCOMPARE(schema::mainVersion(fx.main()), schema::kMainVersion); // a new database takes every step
}

void tst_upgrade::versionOneDatabaseIsUpgraded()
{
    KAVURO_ENGINE_FIXTURE(fx);
    if (fx.dialect().engine() == Engine::Sqlite) {
        const QString path = fx.folder().file(QStringLiteral("Old.mdb"));
        {
            QSqlDatabase raw = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("v1"));
            raw.setDatabaseName(path);
            QVERIFY(raw.open());
            createVersionOne(raw, fx.dialect());
            raw.close();
        }
        QSqlDatabase::removeDatabase(QStringLiteral("v1"));
        QVERIFY(fx.database().openMainFile(path));
    } else {
        runSql(fx.main(), QStringLiteral("DROP SCHEMA public CASCADE"));
        runSql(fx.main(), QStringLiteral("CREATE SCHEMA public"));
        createVersionOne(fx.main(), fx.dialect());
        QCOMPARE(scalar(fx.main(), QStringLiteral("SELECT COUNT(*) FROM vTransTab")).toInt(), 1);
        const PgServer server = *fx.server();
        QVERIFY(fx.database().openMainServer(server.hostAndPort(), fx.main().databaseName(), server.user,
                                             server.password));
    }
    const QSqlDatabase db = fx.main();
    QCOMPARE(schema::mainVersion(db), schema::kMainVersion);
    QCOMPARE(scalar(db, QStringLiteral("SELECT COUNT(*) FROM SchemaVersion")).toInt(), 1);
    // The deleted card's row is in the view now; older rows are till operations.
    QCOMPARE(scalar(db, QStringLiteral("SELECT COUNT(*) FROM vTransTab")).toInt(), 2);
    QCOMPARE(scalar(db, QStringLiteral("SELECT COUNT(*) FROM vTransTab WHERE TransKind = 0")).toInt(), 2);
    // Imports remember their cards, and the user log takes an import's summary.
    QCOMPARE(scalar(db, QStringLiteral("SELECT COUNT(*) FROM CardImport")).toInt(), 0);
    QCOMPARE(scalar(db, QStringLiteral("SELECT COUNT(*) FROM tblUsersLog WHERE Detail IS NOT NULL")).toInt(), 0);
    // Running the start-up again changes nothing.
    schema::ensureMain(db, fx.dialect(), {});
    QCOMPARE(schema::mainVersion(db), schema::kMainVersion);

    // The points held become one lot without a date; with the rule at 0
    // nothing lapses, however far on the card is read.
    QCOMPARE(scalar(db, QStringLiteral("SELECT COUNT(*) FROM PointLot WHERE CardSerial = '1001' AND ExpiresOn IS "
                                       "NULL AND Perpetual = 0 AND TransID IS NULL"))
                 .toInt(),
             1);
    QCOMPARE(Money::fromVariant(scalar(db, QStringLiteral("SELECT SUM(PointLeft) FROM PointLot"))), cents(250));
    QCOMPARE(CompanyRepository(db).pointExpiryRule().months, 0);
    const QDate farOn = QDate::currentDate().addYears(30);
    LookupResult later = CardLookup(db, CompanyRules::read(db), TillKind::Points).findCard(QStringLiteral("1001"), {}, farOn);
    QVERIFY(later.shown());
    QVERIFY(!later.card->PointsLapsed);
    QCOMPARE(PointExpiry({db, fx.dialect()}, cashier()).expireAll(farOn).cards, 0);
    QCOMPARE(balancesOf(db, QStringLiteral("1001")).points, cents(250));

    // The till works on it, and an old row can be voided.
    const CompanyRules rules = CompanyRules::read(db);
    const LookupResult found = CardLookup(db, rules, TillKind::Wallet).findCard(QStringLiteral("1001"), {});
    QVERIFY(found.shown());
    const TillResult paid =
        TillService({db, fx.dialect()}, rules, cashier()).pay({found.card, QStringLiteral("20"), {}});
    QVERIFY(paid.isStored());
    QCOMPARE(balancesOf(db, QStringLiteral("1001")).wallet, cents(8000));
    CurrentUserInfo admin = cashier();
    admin.Role = QStringLiteral("Admin");
    const qint64 oldRow = scalar(db, QStringLiteral("SELECT MIN(TransID) FROM TransTab")).toLongLong();
    const OperationsService operations({db, fx.dialect()}, admin);
    // 20.00 of the old load were spent since: its void is refused until they are back.
    QVERIFY(!operations.voidOperation(oldRow, QStringLiteral("Carga repetida")).stored);
    QVERIFY(
        operations.adjust(QStringLiteral("1001"), cents(2000), Money(), QStringLiteral("Devolución")).stored);
    const OperationOutcome voided = operations.voidOperation(oldRow, QStringLiteral("Carga repetida"));
    QVERIFY2(voided.stored, qPrintable(voided.message));
    QCOMPARE(balancesOf(db, QStringLiteral("1001")).wallet, Money());
    QCOMPARE(balancesOf(db, QStringLiteral("1001")).points, Money());
    // The old award, stored before lots, was taken back from the undated lot.
    QCOMPARE(Money::fromVariant(scalar(db, QStringLiteral("SELECT SUM(PointLeft) FROM PointLot"))), Money());

    // A card from before consent was asked: not accepted until the company
    // chooses, once, what such cards get.
    const HolderPrivacyRepository privacy(db, fx.dialect());
    QVERIFY(privacy.existingCardsToChoose().has_value());
    QCOMPARE(scalar(db, QStringLiteral("SELECT PromoConsent FROM Card WHERE CardSerial = '1001'")).toInt(), 0);
    {
        TransactionGuard transaction(db, fx.dialect());
        QCOMPARE(privacy.applyExistingCardsChoice(true, QDateTime(QDate(2026, 6, 1), QTime(9, 0)),
                                                  QStringLiteral("admin")),
                 1);
        transaction.commit();
    }
    QVERIFY(!privacy.existingCardsToChoose());
    QCOMPARE(scalar(db, QStringLiteral("SELECT PromoConsent FROM Card WHERE CardSerial = '1001'")).toInt(), 1);
    QCOMPARE(scalar(db, QStringLiteral("SELECT UnsubscribeToken FROM Card WHERE CardSerial = '1001'"))
                 .toString()
                 .size(),
             32);
    QCOMPARE(scalar(db, QStringLiteral("SELECT COUNT(*) FROM CardConsent WHERE Accepted = 1")).toInt(), 1);
}

QTEST_GUILESS_MAIN(tst_upgrade)
#include "tst_upgrade.moc"
