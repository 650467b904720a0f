/*
 * Tests UserService, BranchService, CompanyService and the role name mapping directly, without
 * screens. Each save or remove returns a SaveOutcome, and its status, message and id are checked
 * against the repositories, LoginService and MainWindowService. initTestCase_data adds the engine
 * rows, so QTest runs every test once for each engine; tests needing a database open one with
 * KAVURO_ENGINE_FIXTURE. Entries carry typed text, so amounts and percentages are parsed with the
 * QLocale each service is built with.
 */
#include "BranchService.h"
#include "CompanyService.h"
#include "ConfigStore.h"
#include "LoginService.h"
#include "MainWindowService.h"
#include "TestDatabases.h"
#include "UserService.h"

#include <QTest>

using namespace kavuro;
using namespace kavuro::test;

namespace {

// A cashier entry as the user screen would send it: the Spanish role "Cajero", branch "Centro" by
// name, and the given user name and password. Tests change single fields from here.
UserEntry cashier(const QString& name, const QString& password)
{
    UserEntry entry;
    entry.row.OperatorNum = name;
    entry.row.Type = QStringLiteral("Cajero");
    entry.row.FirstName = QStringLiteral("José");
    entry.row.LastName = QStringLiteral("Muñoz");
    entry.row.RetailerNum = QStringLiteral("Centro");
    entry.row.POSNum = QStringLiteral("1");
    entry.password = password;
    return entry;
}

} // namespace

class MasterDataServices : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // QTest runs each test function once per row added here, so the same checks cover every
    // engine.
    void initTestCase_data() { addEngineRows(); }

    // A user saved here is stored with the English role and a hash, logs
    // in with the typed password, and keeps it through an edit with an
    // empty password pair.
    void userCreatedHereLogsIn()
    {
        KAVURO_ENGINE_FIXTURE(fx);
        // Spanish locale, so "1500,50" below reads as 1500.50, stored as 150050 hundredths.
        const UserService service({fx.main(), fx.dialect()}, QLocale(QLocale::Spanish, QLocale::Spain));
        UserEntry entry = cashier(QStringLiteral("caj01"), QStringLiteral("s3cr'et"));
        entry.maxPoint = QStringLiteral("1500,50");
        const SaveOutcome added = service.save(entry, UserService::Mode::Add);
        QCOMPARE(added.status, SaveOutcome::Status::Added);
        QCOMPARE(added.message, QStringLiteral("La Usuario se agrego con exito"));
        const auto stored = OperatorRepository(fx.main()).findById(added.id);
        QVERIFY(stored);
        QCOMPARE(stored->Type, QStringLiteral("Cashier"));
        QVERIFY(stored->Password != QStringLiteral("s3cr'et"));
        QCOMPARE(stored->MaxPoint.hundredths(), 150050);

        const LoginService login(DataAccess::of(fx.database()));
        // Login checks the typed password against what the save stored.
        QVERIFY(login.authenticate(QStringLiteral("caj01"), QStringLiteral("s3cr'et")));
        QVERIFY(!login.authenticate(QStringLiteral("caj01"), QStringLiteral("otra")));

        entry.row.ID = added.id;
        // An empty password on update keeps the stored one, as the login after it shows.
        entry.password.clear();
        entry.row.Type = QStringLiteral("Gerente");
        QCOMPARE(service.save(entry, UserService::Mode::Update).status, SaveOutcome::Status::Updated);
        const auto user = login.authenticate(QStringLiteral("caj01"), QStringLiteral("s3cr'et"));
        QVERIFY(user);
        // The shown "Gerente" was stored as "Manager".
        QCOMPARE(user->Role, QStringLiteral("Manager"));
        // A role typed outside the list keeps the stored one.
        entry.row.Type = QStringLiteral("Jefe");
        // The save still succeeds; only the role is left unchanged.
        QVERIFY(service.save(entry, UserService::Mode::Update).saved());
        QCOMPARE(OperatorRepository(fx.main()).findById(added.id)->Type, QStringLiteral("Manager"));
    }

    void rolesBothWays()
    {
        const QStringList shown = roles::shownNames();
        // Order matters: the shown and stored lists pair up by index.
        QCOMPARE(shown, (QStringList{"Admin", "Gerente", "Cajero", QStringLiteral("Compañia")}));
        const QStringList stored{"Admin", "Manager", "Cashier", "Company"};
        for (int i = 0; i < shown.size(); ++i) {
            QCOMPARE(roles::storedFor(shown[i]), stored[i]);
            QCOMPARE(roles::shownFor(stored[i]), shown[i]);
        }
        // shownFor matches stored names exactly, so a lowercase "cashier" has no shown name.
        QCOMPARE(roles::shownFor(QStringLiteral("cashier")), QString());
        // storedFor takes shown names only, so an English stored name gives no value.
        QVERIFY(!roles::storedFor(QStringLiteral("Manager")));
    }

    void administratorProtected()
    {
        KAVURO_ENGINE_FIXTURE(fx);
        const UserService service({fx.main(), fx.dialect()});
        // Id 1 is the administrator.
        const SaveOutcome deleted = service.remove(1);
        QCOMPARE(deleted.status, SaveOutcome::Status::Refused);
        QCOMPARE(deleted.message, QStringLiteral(" El Administrador del sistema no puede ser eliminado!!"));
        UserEntry admin = cashier(QStringLiteral("admin"), QString());
        admin.row.ID = 1;
        // Saving the administrator as Cajero is refused, while Compañia below is accepted and
        // stored as "Company".
        const SaveOutcome demoted = service.save(admin, UserService::Mode::Update);
        QCOMPARE(demoted.status, SaveOutcome::Status::Refused);
        admin.row.Type = QStringLiteral("Compañia");
        QVERIFY(service.save(admin, UserService::Mode::Update).saved());
        QCOMPARE(OperatorRepository(fx.main()).findById(1)->Type, QStringLiteral("Company"));
        // Any other user goes.
        const qint64 other =
            service.save(cashier(QStringLiteral("c2"), QStringLiteral("x")), UserService::Mode::Add).id;
        // Any other id is removed with the standard message and its row is gone.
        QCOMPARE(service.remove(other).message, QStringLiteral("El registo fue eliminado con exito!"));
        QVERIFY(!OperatorRepository(fx.main()).findById(other));
    }

    // Typed input a column cannot take is refused with a Spanish message
    // and nothing is stored; anything else is stored verbatim.
    void columnLimits_data()
    {
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("message");
        QTest::newRow("user 9") << "user"
                                << "123456789"
                                << "El campo Usuario admite como máximo 8 caracteres.";
        QTest::newRow("name 21") << "name" << QString(21, u'ñ')
                                 << "El campo Nombre admite como máximo 20 caracteres.";
        QTest::newRow("nul")
            << "last" << QStringLiteral("a%1b").arg(QChar(0))
            << "El campo Apellido contiene caracteres que no se pueden guardar. Corrija el texto e "
               "intente de nuevo.";
        // A lone high surrogate with no low half cannot be stored.
        QTest::newRow("half emoji")
            << "last" << QString(QChar(0xD83D))
            << "El campo Apellido contiene caracteres que no se pueden guardar. Corrija el "
               "texto e intente de nuevo.";
        // 21474836.47 is 2147483647 hundredths, the largest signed 32-bit value, so "limit big" is
        // one hundredth over it.
        QTest::newRow("limit")
            << "max"
            << "-1"
            << "El campo MaxPuntos debe ser una cantidad entre 0 y 21474836.47 (0 = sin límite).";
        QTest::newRow("limit big")
            << "max"
            << "21474836.48"
            << "El campo MaxPuntos debe ser una cantidad entre 0 y 21474836.47 (0 = sin "
               "límite).";
        // Each emoji is two UTF-16 units, 16 QChars in all, yet the entry is accepted, so the user
        // limit counts characters rather than units.
        QTest::newRow("8 emoji fit") << "user" << QString::fromUtf8("😀😀😀😀😀😀😀😀") << "";
        // Quotes and the tab are stored as given apart from trimming, which removes the trailing
        // tab.
        QTest::newRow("long quotes") << "last" << QString(10000, u'\'') + QStringLiteral("\"\t") << "";
    }
    void columnLimits()
    {
        KAVURO_ENGINE_FIXTURE(fx);
        QFETCH(QString, field);
        QFETCH(QString, value);
        QFETCH(QString, message);
        UserEntry entry = cashier(QStringLiteral("u1"), QStringLiteral("p"));
        if (field == QLatin1String("user"))
            entry.row.OperatorNum = value;
        else if (field == QLatin1String("name"))
            entry.row.FirstName = value;
        else if (field == QLatin1String("last"))
            entry.row.LastName = value;
        else
            entry.maxPoint = value;
        const int before = OperatorRepository(fx.main()).all().size();
        const SaveOutcome outcome =
            UserService({fx.main(), fx.dialect()}, QLocale::c()).save(entry, UserService::Mode::Add);
        if (message.isEmpty()) {
            QCOMPARE(outcome.status, SaveOutcome::Status::Added);
            const auto row = OperatorRepository(fx.main()).findById(outcome.id);
            // Stored values equal the trimmed input.
            QCOMPARE(row->OperatorNum, entry.row.OperatorNum.trimmed());
            QCOMPARE(row->LastName, entry.row.LastName.trimmed());
            return;
        }
        QCOMPARE(outcome.status, SaveOutcome::Status::Refused);
        QCOMPARE(outcome.message, message);
        // A refused save adds no row.
        QCOMPARE(OperatorRepository(fx.main()).all().size(), before);
        // The branch service refuses what no column holds just the same.
        if (field == QLatin1String("last")) {
            // The same bad text, used as a branch name.
            BranchRow branch{std::nullopt, value, QStringLiteral("Ana"), QStringLiteral("1"),
                             QStringLiteral("a@b.mx")};
            QCOMPARE(BranchService({fx.main(), fx.dialect()}).save(branch, BranchService::Mode::Add).status,
                     SaveOutcome::Status::Refused);
            // Nothing is stored; the branch table starts empty here.
            QVERIFY(BranchRepository(fx.main()).all().isEmpty());
        }
    }

    // The e-mail lives in WebSite; an edit changes that branch only.
    void branchesAddAndEdit()
    {
        KAVURO_ENGINE_FIXTURE(fx);
        const BranchService service({fx.main(), fx.dialect()});
        BranchRow first{std::nullopt, QStringLiteral("Mérida Centro"), QStringLiteral("Inés Peña"),
                        QStringLiteral("999 123 4567"), QStringLiteral("merida@tienda.mx")};
        const SaveOutcome a = service.save(first, BranchService::Mode::Add);
        QCOMPARE(a.message, QStringLiteral("La Sucursal se agrego con exito"));
        // Saving the same row twice adds a second branch with its own id.
        const qint64 second = service.save(first, BranchService::Mode::Add).id;
        first.ID = a.id;
        first.RetailerNum = QStringLiteral("Mérida Norte");
        const SaveOutcome u = service.save(first, BranchService::Mode::Update);
        QCOMPARE(u.message, QStringLiteral("Los Datos de la Sucursal se actualizaron con exito"));
        const QList<BranchRow> rows = BranchRepository(fx.main()).all();
        QCOMPARE(rows.size(), 2);
        // Only the edited branch changed, and its e-mail was kept.
        QCOMPARE(rows[0].RetailerNum, QStringLiteral("Mérida Norte"));
        QCOMPARE(rows[0].WebSite, QStringLiteral("merida@tienda.mx"));
        QCOMPARE(rows[1].ID, second);
        QCOMPARE(rows[1].RetailerNum, QStringLiteral("Mérida Centro"));
    }

    void percentages_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<qint64>("hundredths"); // -1: refused
        QTest::newRow("5") << "5" << qint64(500);
        QTest::newRow("5.5") << "5.5" << qint64(550);
        QTest::newRow("5,5") << "5,5" << qint64(550);
        // A trailing percent sign is accepted.
        QTest::newRow("5 %") << "5 %" << qint64(500);
        QTest::newRow("100") << "100" << qint64(10000);
        QTest::newRow("100.01") << "100.01" << qint64(-1);
        QTest::newRow("negative") << "-1" << qint64(-1);
        QTest::newRow("3 decimals") << "5,555" << qint64(-1);
        QTest::newRow("text") << "cinco" << qint64(-1);
        // Group separators are refused.
        QTest::newRow("grouped") << "1.000,5" << qint64(-1);
    }
    void percentages()
    {
        QFETCH(QString, typed);
        QFETCH(qint64, hundredths);
        // Each typed string must give the same result under both Spanish locales, so '.' and ','
        // both work as decimal point.
        for (const QLocale& locale :
             {QLocale(QLocale::Spanish, QLocale::Spain), QLocale(QLocale::Spanish, QLocale::Mexico)}) {
            const auto value = CompanyService::parsePercent(typed, locale);
            QCOMPARE(value ? value->hundredths() : -1, hundredths);
        }
    }

    // The company row, ETYPE and the logo path together; what the till's
    // rules and the main window read back.
    void companySave()
    {
        KAVURO_ENGINE_FIXTURE(fx);
        if (!fx.database().ConfigConnection().isOpen()) { // the server case has no DBase.mdb yet
            fx.database().prepareFirstStart();
            QVERIFY(fx.database().OpenConfigDatabase());
        }
        const CompanyService service(DataAccess::of(fx.database()),
                                     QLocale(QLocale::Spanish, QLocale::Spain));
        CompanyEntry entry;
        // The trailing space and the quotes are stored verbatim, as the last check shows.
        entry.row.CompanyName = QStringLiteral("Panadería \"La Espiga\" ");
        entry.row.TaxNumber = QStringLiteral("PES850101ÑA1");
        entry.row.IncludeNip = 1;
        entry.row.PrintTicket = true;
        entry.percent = QStringLiteral("7,5");
        entry.programme = ProgrammeType::PointsOnly;
        // The logo path is kept in the config database, read back through ConfigStore, not in the
        // company row.
        entry.logoPath = QStringLiteral("/srv/logos/espiga.png");
        const SaveOutcome outcome = service.save(entry);
        QCOMPARE(outcome.status, SaveOutcome::Status::Updated);
        QCOMPARE(outcome.message,
                 QStringLiteral("Los cambios en el registro an sido guardados exitosamente."));
        const auto row = CompanyRepository(fx.main()).company();
        // "7,5" under the Spanish locale is 750 hundredths.
        QCOMPARE(row->PointAddPer.hundredths(), 750);
        QCOMPARE(row->IncludeNip, 1);
        QVERIFY(row->PrintTicket);
        // An address not set in the entry reads back empty.
        QCOMPARE(row->Address, QString());
        const MainWindowService main({fx.main(), fx.dialect()});
        // The programme choice is read back by the main window service.
        QVERIFY(main.pointsOnly());
        QCOMPARE(main.readCompany().CompanyName, entry.row.CompanyName);
        QCOMPARE(ConfigStore(fx.database().ConfigConnection()).readChoice()->RutaLogo, entry.logoPath);

        // An empty percentage and logo path keep the stored ones; a bad
        // percentage stores nothing.
        entry.percent.clear();
        entry.logoPath.clear();
        entry.programme = ProgrammeType::WalletAndPoints;
        QVERIFY(service.save(entry).saved());
        QCOMPARE(CompanyRepository(fx.main()).company()->PointAddPer.hundredths(), 750);
        QVERIFY(!main.pointsOnly());
        QCOMPARE(ConfigStore(fx.database().ConfigConnection()).readChoice()->RutaLogo,
                 QStringLiteral("/srv/logos/espiga.png"));
        // An invalid percentage refuses the whole save.
        entry.percent = QStringLiteral("abc");
        entry.row.CompanyName = QStringLiteral("Otra");
        QCOMPARE(service.save(entry).message, CompanyService::percentRefused());
        // The name change to "Otra" in that refused save was not stored either.
        QCOMPARE(main.readCompany().CompanyName, QStringLiteral("Panadería \"La Espiga\" "));
    }
};

QTEST_GUILESS_MAIN(MasterDataServices)
#include "tst_services.moc"
