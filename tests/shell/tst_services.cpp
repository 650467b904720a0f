/*
 * Exercises the log-in service, the first-start admin password setup and the main window's reads
 * against each engine row from addEngineRows, with every test starting from its own
 * KAVURO_ENGINE_FIXTURE. Helpers seed Operator rows straight into the main database and read
 * tblUsersLog back, so each assertion checks what the services actually stored. The dialog stub
 * plays the user: queued texts answer each prompt in order, std::nullopt stands for leaving a
 * prompt, and onAskText lets a test act between prompts.
 */
#include "AdminPasswordSetup.h"
#include "Errors.h"
#include "LoginService.h"
#include "MainWindowService.h"
#include "PasswordHash.h"
#include "Seed.h"
#include "Sql.h"
#include "TestDatabases.h"
#include "TillCode.h"

#include <QTest>

using namespace kavuro;
using namespace kavuro::test;

namespace {

// Every seeded user shares the padded first name, last name and branch and till '3', so
// authenticate can be checked for trimming; passwordHash may be a hash, a clear-text string or a
// null QVariant for no password.
void addUser(const QSqlDatabase& db, const QString& name, const QVariant& passwordHash, const QString& role)
{
    runSql(db,
           QStringLiteral(
               "INSERT INTO Operator (OperatorNum, Password, Type, FirstName, LastName, RetailerNum, POSNum) "
               "VALUES (:name, :password, :role, ' Ana ', 'Pérez', ' Sucursal Centro ', '3')"),
           {{QStringLiteral("name"), name},
            {QStringLiteral("password"), passwordHash},
            {QStringLiteral("role"), role}});
}

LoginService serviceOf(EngineFixture& fx)
{
    return LoginService(DataAccess::of(fx.database()));
}

// Null while the row's logout was never written.
QVariant logoutOf(EngineFixture& fx, qint64 logId)
{
    return scalar(fx.main(), QStringLiteral("SELECT LogoutSalida FROM tblUsersLog WHERE LogID = :id"),
                  {{QStringLiteral("id"), logId}});
}

} // namespace

// The log-in's and the main window's data on both engines.
class tst_shellservices : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase_data() { addEngineRows(); }
    void authenticate_data();
    void authenticate();
    void userNamesInKeyOrderTrimmed();
    void adminChoosesFirstPassword();
    void adminPasswordChosenMeanwhileOnAnotherPc();
    void adminPasswordCancelledStaysUnset();
    void logoutWritesOnlyThisRunsRow();
    void tillRow();
    void mainWindowReads();
    void tillCodeShape();
};

// Each row is a log-in attempt against the three users authenticate seeds; only an exact name with
// the matching password is accepted, so letter case, a trailing blank, a quote-based injection, an
// empty password and a clear-text stored value all fail.
void tst_shellservices::authenticate_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<bool>("accepted");
    QTest::newRow("right password") << "cajero1"
                                    << "secreto" << true;
    QTest::newRow("wrong password") << "cajero1"
                                    << "Secreto" << false;
    QTest::newRow("unknown user") << "nadie"
                                  << "secreto" << false;
    QTest::newRow("apostrophes in name and password") << "O'Brien"
                                                      << "pa'ss" << true;
    QTest::newRow("injection in the name") << "x' OR '1'='1"
                                           << "secreto" << false;
    QTest::newRow("injection in the password") << "cajero1"
                                               << "' OR ''='" << false;
    QTest::newRow("name in other letter case") << "CAJERO1"
                                               << "secreto" << false;
    QTest::newRow("name with a trailing blank") << "cajero1 "
                                                << "secreto" << false;
    QTest::newRow("user without password") << "admin"
                                           << "" << false;
    QTest::newRow("clear-text password in the table") << "legado"
                                                      << "legado" << false;
}

void tst_shellservices::authenticate()
{
    QFETCH(QString, name);
    QFETCH(QString, typed);
    QFETCH(bool, accepted);
    KAVURO_ENGINE_FIXTURE(fx);
    addUser(fx.main(), QStringLiteral("cajero1"), password::hash(QStringLiteral("secreto")),
            QStringLiteral("Cashier"));
    addUser(fx.main(), QStringLiteral("O'Brien"), password::hash(QStringLiteral("pa'ss")),
            QStringLiteral("Manager"));
    // Stored as typed rather than hashed, so the hash check must reject it even when the same text
    // is typed.
    addUser(fx.main(), QStringLiteral("legado"), QStringLiteral("legado"), QStringLiteral("Cashier"));

    const auto user = serviceOf(fx).authenticate(name, typed);
    QCOMPARE(user.has_value(), accepted);
    if (!accepted)
        return;
    // On success the padded seed fields come back trimmed, while the typed name is kept as both
    // the log-in name and the operator number.
    QCOMPARE(user->LoginName, name);
    QCOMPARE(user->OperatorNum, name);
    QCOMPARE(user->FirstName, QStringLiteral("Ana"));
    QCOMPARE(user->LastName, QStringLiteral("Pérez"));
    QCOMPARE(user->Branch, QStringLiteral("Sucursal Centro"));
    QCOMPARE(user->TillNumber, QStringLiteral("3"));
    // The seeded admin holds ID 1, so any user added here gets a larger one.
    QVERIFY(user->UserId > 1);
}

void tst_shellservices::userNamesInKeyOrderTrimmed()
{
    KAVURO_ENGINE_FIXTURE(fx);
    addUser(fx.main(), QStringLiteral(" zeta "), QVariant(), QStringLiteral("Cashier"));
    addUser(fx.main(), QStringLiteral("alfa"), QVariant(), QStringLiteral("Cashier"));
    // The seeded admin comes first and the rest follow insertion order, not alphabetical order,
    // with " zeta " trimmed.
    QCOMPARE(serviceOf(fx).userNames(), (QStringList{"admin", "zeta", "alfa"}));
}

void tst_shellservices::adminChoosesFirstPassword()
{
    KAVURO_ENGINE_FIXTURE(fx);
    const LoginService service = serviceOf(fx);
    QVERIFY(service.adminNeedsPassword());
    // Prompts take these in order: the empty first answer is refused at once, "uno" and "dos" fail
    // confirmation, and the matching pair is stored; each refusal leaves one message.
    fx.dialogs().texts << QString() << QStringLiteral("uno") << QStringLiteral("dos")
                       << QStringLiteral("clave") << QStringLiteral("clave");

    QCOMPARE(ensureAdminPassword(service, fx.dialogs()), AdminPassword::Chosen);

    QCOMPARE(fx.dialogs().messageTexts(), (QStringList{"La contraseña no puede quedar vacía.",
                                                       "Las contraseñas no coinciden. Intente de nuevo."}));
    // All five answers were consumed, so no prompt was skipped or asked again.
    QVERIFY(fx.dialogs().texts.isEmpty());
    QVERIFY(!service.adminNeedsPassword());
    const QString stored =
        scalar(fx.main(), QStringLiteral("SELECT Password FROM Operator WHERE ID = 1")).toString();
    QVERIFY(password::isHash(stored));
    QVERIFY(service.authenticate(QStringLiteral("admin"), QStringLiteral("clave")));
    // A second choice (another PC) never replaces the first.
    QVERIFY(!service.setAdminPassword(password::hash(QStringLiteral("otra"))));
    QVERIFY(service.authenticate(QStringLiteral("admin"), QStringLiteral("clave")));
    // Once chosen, the next start asks nothing.
    fx.dialogs().clear();
    QCOMPARE(ensureAdminPassword(service, fx.dialogs()), AdminPassword::AlreadySet);
    QVERIFY(fx.dialogs().messages.isEmpty());
}

void tst_shellservices::adminPasswordChosenMeanwhileOnAnotherPc()
{
    KAVURO_ENGINE_FIXTURE(fx);
    const LoginService service = serviceOf(fx);
    fx.dialogs().texts << QStringLiteral("mia") << QStringLiteral("mia");
    // The other PC stores its choice while this one is typing the confirmation.
    int asked = 0;
    // The hook runs on each text prompt; the second is the confirmation, so the other PC's
    // password lands after the first "mia" was typed and before it is confirmed.
    fx.dialogs().onAskText = [&] {
        if (++asked == 2)
            QVERIFY(service.setAdminPassword(password::hash(QStringLiteral("de la otra"))));
    };

    // Not chosen here: the company step is the other PC's.
    QCOMPARE(ensureAdminPassword(service, fx.dialogs()), AdminPassword::AlreadySet);

    // A single message, under the admin password title, tells the user to log in with the other
    // PC's password; the locally typed one was never stored.
    QCOMPARE(fx.dialogs().messages.size(), 1);
    const auto& told = fx.dialogs().messages.front();
    QVERIFY2(told.text.contains(QStringLiteral("Otra PC ya eligió la contraseña")), qPrintable(told.text));
    QVERIFY(told.text.contains(QStringLiteral("Ingrese con la contraseña")));
    QCOMPARE(told.title, QStringLiteral("Contraseña del administrador"));
    QVERIFY(!service.authenticate(QStringLiteral("admin"), QStringLiteral("mia")));
    QVERIFY(service.authenticate(QStringLiteral("admin"), QStringLiteral("de la otra")));
}

void tst_shellservices::adminPasswordCancelledStaysUnset()
{
    KAVURO_ENGINE_FIXTURE(fx);
    const LoginService service = serviceOf(fx);
    // The password is typed, then the confirmation prompt is left, which std::nullopt stands for.
    fx.dialogs().texts << QStringLiteral("clave") << std::nullopt;
    // Leaving the confirmation asks whether to choose it now; No leaves it unset.
    QCOMPARE(ensureAdminPassword(service, fx.dialogs()), AdminPassword::NotChosen);
    QCOMPARE(fx.dialogs().messages.size(), 1);
    // No answer is queued for the Yes/No question; the outcome is NotChosen, the admin still needs
    // a password and an empty password is refused.
    QCOMPARE(fx.dialogs().messages.front().buttons, MessageButtons::YesNo);
    QVERIFY(fx.dialogs().messages.front().text.contains(QStringLiteral("nadie puede ingresar")));
    QVERIFY(service.adminNeedsPassword());
    QVERIFY(!service.authenticate(QStringLiteral("admin"), QString()));
}

void tst_shellservices::logoutWritesOnlyThisRunsRow()
{
    KAVURO_ENGINE_FIXTURE(fx);
    const LoginService service = serviceOf(fx);
    // toMinute drops the seconds, so 9:07:59 is stored as 9:07.
    const QDateTime login = LoginService::toMinute(QDateTime(QDate(2026, 12, 5), QTime(9, 7, 59)));
    QCOMPARE(login.time(), QTime(9, 7));
    // An earlier run of the same user in the same minute holds the same texts.
    const qint64 earlier = service.recordLogin(QStringLiteral("admin"), login);
    const qint64 mine = service.recordLogin(QStringLiteral("admin"), login);
    // Two log-ins with the same user and minute still get separate LogIDs, which is why the logout
    // goes by LogID rather than by those texts.
    QVERIFY(mine != earlier);
    // The stored text is month/day/two-digit year with an unpadded hour.
    QCOMPARE(scalar(fx.main(), QStringLiteral("SELECT LoginEntrada FROM tblUsersLog WHERE LogID = :id"),
                    {{QStringLiteral("id"), mine}})
                 .toString(),
             QStringLiteral("12/5/26 9:07"));

    QVERIFY(service.recordLogout(mine, QDateTime(QDate(2026, 12, 5), QTime(18, 30))));

    QCOMPARE(logoutOf(fx, mine).toString(), QStringLiteral("12/5/26 18:30"));
    // The earlier run's row, with identical log-in texts, keeps a null logout.
    QVERIFY(logoutOf(fx, earlier).isNull());
    // An ID with no row writes nothing and returns false.
    QVERIFY(!service.recordLogout(mine + 100, QDateTime::currentDateTime()));
}

void tst_shellservices::tillRow()
{
    KAVURO_ENGINE_FIXTURE(fx);
    // The configuration database is a local file whatever the main engine.
    if (!fx.database().ConfigConnection().isOpen()) {
        fx.database().prepareFirstStart();
        QVERIFY(fx.database().OpenConfigDatabase());
    }
    const LoginService service = serviceOf(fx);
    // Absent before addTill and found after; it needs an exact match, so a code differing in its
    // last character and a quote-based injection both find nothing.
    QVERIFY(!service.tillRowExists(QStringLiteral("0123456789ABCDEF")));
    addTill(fx.config(), QStringLiteral("0123456789ABCDEF"));
    QVERIFY(service.tillRowExists(QStringLiteral("0123456789ABCDEF")));
    QVERIFY(!service.tillRowExists(QStringLiteral("0123456789ABCDEE")));
    QVERIFY(!service.tillRowExists(QStringLiteral("x' OR '1'='1")));
}

void tst_shellservices::mainWindowReads()
{
    KAVURO_ENGINE_FIXTURE(fx);
    // The service reads through the main connection and its dialect.
    const MainWindowService service({fx.main(), fx.dialect()});
    QVERIFY(!service.pointsOnly()); // the seed row says "1"
    // The service rereads the setting on each call, so the changed value shows on the next
    // pointsOnly().
    runSql(fx.main(), QStringLiteral("UPDATE Setting SET SettingValue = '2' WHERE SettingType = 'ETYPE'"));
    QVERIFY(service.pointsOnly());
    runSql(fx.main(), QStringLiteral("DELETE FROM Setting WHERE SettingType = 'ETYPE'"));
    QVERIFY_THROWS_EXCEPTION(AppError, service.pointsOnly()); // a missing setting is a load error

    runSql(fx.main(),
           QStringLiteral("UPDATE Company SET CompanyName = ' Abarrotes Lupita ', Address = 'Calle 5' "
                          "WHERE ID = 1"));
    // Unlike the log-in fields, the company name comes back with its blanks kept.
    const CompanyHeaderInfo company = service.readCompany();
    QCOMPARE(company.CompanyName, QStringLiteral(" Abarrotes Lupita "));
    QCOMPARE(company.Address, QStringLiteral("Calle 5"));
    runSql(fx.main(), QStringLiteral("DELETE FROM Company"));
    // With no Company row, readCompany returns an empty name rather than throwing.
    QCOMPARE(service.readCompany().CompanyName, QString());
}

void tst_shellservices::tillCodeShape()
{
    // The code is 16 characters, ignores a trailing newline on the machine ID and changes when one
    // ID character changes; computeTillCode gives the same code on repeated calls.
    const QString code = tillCodeForMachineId("5f1c0c2e9a7b4d3e8f6a1b2c3d4e5f60");
    QCOMPARE(code.size(), 16);
    QCOMPARE(code, tillCodeForMachineId("5f1c0c2e9a7b4d3e8f6a1b2c3d4e5f60\n"));
    QVERIFY(code != tillCodeForMachineId("5f1c0c2e9a7b4d3e8f6a1b2c3d4e5f61"));
    QCOMPARE(computeTillCode(), computeTillCode());
    QCOMPARE(computeTillCode().size(), 16);
}

QTEST_GUILESS_MAIN(tst_shellservices)
#include "tst_services.moc"
