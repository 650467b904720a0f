// Secrets never land in a file in the clear. The test runs the flows that
// take a secret and write files — first start with the administrator's
// password, a user with a password, log-ins right and wrong, enrolment with
// a NIP and its use at the till, the server connection settings and the
// next start from them, the mail settings with a login, an export, a report
// PDF, backups of both engines and the program's log — each with a secret of
// its own, then reads every file under the run's home and temporary folders
// for each secret as UTF-8 and as UTF-16LE.
//
// Run plainly, secrets are kept for the session; run by with-keyring.sh
// (KAVURO_TEST_KEYRING) they go to the real desktop keyring, whose files
// are under the searched home too.
#include "BackupService.h"
#include "CardStatement.h"
#include "MDIForm1.h"
#include "MailPeer.h"
#include "MailScreens.h"
#include "OperatorRepository.h"
#include "ScreenContext.h"
#include "ScreenRegistry.h"
#include "ScreenTestHelpers.h"
#include "SecretStore.h"
#include "Sql.h"
#include "MainDatabaseConnector.h"
#include "Startup.h"
#include "TestDatabases.h"
#include "TillCode.h"
#include "TillRepository.h"
#include "TillTestData.h"
#include "frmClientesAlta.h"
#include "frmConecta.h"
#include "frmLogin.h"
#include "frmMonedero.h"
#include "frmRegistros.h"
#include "frmUsuariosAlta.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDirIterator>
#include <QLoggingCategory>
#include <QPushButton>
#include <QRadioButton>
#include <QSettings>
#include <QSignalSpy>
#include <QSqlQuery>
#include <QStandardPaths>
#include <QTest>
#include <QToolButton>
#include <QUuid>
#include <cstdio>
#include <cstdlib>

using namespace kavuro;
using namespace kavuro::test;

namespace {

struct Secret
{
    QString what;
    QString text;
};

// Distinctive enough that no file holds them by chance.
const QString kAdminPassword = QStringLiteral("Adm#7Qzk");
const QString kCashierPassword = QStringLiteral("Cj$4wXpe");
const QString kWrongPassword = QStringLiteral("Mal!9rTy");
const QString kNip = QStringLiteral("904172");
const QString kWrongNip = QStringLiteral("517380");
const QString kServerPassword = QStringLiteral("Pg-Secreto-Rv83");
const QString kMailPassword = QStringLiteral("Smtp-Secreto-Lw52");
const QString kHandTypedPassword = QStringLiteral("Pg-AMano-Tq61");
const QString kTillCode = QStringLiteral("CAJA-SECRETOS-01");

// The run's own home and temporary folder, set before anything starts.
QString g_homeRoot;
QString g_tempRoot;
QString g_logPath;

// The program's log for this run: every message of every category.
void writeLog(QtMsgType, const QMessageLogContext& context, const QString& text)
{
    static FILE* log = std::fopen(QFile::encodeName(g_logPath).constData(), "a");
    if (!log)
        return;
    std::fprintf(log, "%s: %s\n", context.category ? context.category : "default", text.toUtf8().constData());
    std::fflush(log);
}

// Every regular file under the folders, hidden ones too, links not followed.
QStringList filesUnder(const QStringList& roots)
{
    QStringList files;
    for (const QString& root : roots) {
        QDirIterator it(root, QDir::Files | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                        QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QFileInfo info(it.next());
            if (info.isFile() && !info.isSymLink())
                files << info.absoluteFilePath();
        }
    }
    files.removeDuplicates();
    return files;
}

// "file: what (form)" for every secret found in the clear.
QStringList searchFiles(const QStringList& files, const QList<Secret>& secrets, int* searched)
{
    QStringList found;
    *searched = 0;
    for (const QString& path : files) {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            continue;
        const QByteArray bytes = file.readAll();
        ++*searched;
        for (const Secret& secret : secrets) {
            const QByteArray utf8 = secret.text.toUtf8();
            const QByteArray utf16(reinterpret_cast<const char*>(secret.text.utf16()),
                                   secret.text.size() * 2); // little-endian on this machine
            if (bytes.contains(utf8))
                found << QStringLiteral("%1: %2 (UTF-8)").arg(path, secret.what);
            if (bytes.contains(utf16))
                found << QStringLiteral("%1: %2 (UTF-16LE)").arg(path, secret.what);
        }
    }
    return found;
}

// Runs one statement as the test server's administrator.
bool runAdmin(const PgServer& admin, const QString& sql)
{
    const QString name = QStringLiteral("secrets-admin");
    bool ok = false;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), name);
        db.setHostName(admin.host);
        db.setPort(admin.port);
        db.setUserName(admin.user);
        db.setPassword(admin.password);
        db.setDatabaseName(admin.adminDatabase);
        ok = db.open() && QSqlQuery(db).exec(sql);
        db.close();
    }
    QSqlDatabase::removeDatabase(name);
    return ok;
}

// A role of its own on the test server, with a known password, owning a
// fresh database; both dropped at the end.
class ServerAccount
{
public:
    ServerAccount(const PgServer& admin, const QString& password)
        : m_admin(admin),
          m_role(QStringLiteral("kv_secret_") + QUuid::createUuid().toString(QUuid::Id128).left(12))
    {
        m_ready = run(QStringLiteral("CREATE ROLE %1 LOGIN PASSWORD '%2'").arg(m_role, password));
        m_catalog = std::make_unique<TempPgDatabase>(admin);
        m_ready =
            m_ready && run(QStringLiteral("ALTER DATABASE %1 OWNER TO %2").arg(m_catalog->name(), m_role));
    }
    ~ServerAccount()
    {
        m_catalog.reset();
        run(QStringLiteral("DROP ROLE IF EXISTS %1").arg(m_role));
    }
    bool ready() const { return m_ready; }
    const QString& role() const { return m_role; }
    QString catalog() const { return m_catalog->name(); }

private:
    bool run(const QString& sql) { return runAdmin(m_admin, sql); }
    PgServer m_admin;
    QString m_role;
    std::unique_ptr<TempPgDatabase> m_catalog;
    bool m_ready = false;
};

std::unique_ptr<SecretStore> makeSecretStore()
{
    if (qEnvironmentVariableIsSet("KAVURO_TEST_KEYRING"))
        return std::make_unique<KeychainSecretStore>();
    return std::make_unique<SessionSecretStore>();
}

void typeLogin(frmLogin& login, const QString& user, const QString& password)
{
    auto* users = child<QComboBox>(&login, QStringLiteral("cboUser"));
    users->setEditText(QString());
    QTest::keyClicks(users->lineEdit(), user);
    auto* box = child<QLineEdit>(&login, QStringLiteral("txtPassword"));
    box->clear();
    QTest::keyClicks(box, password);
    QTest::mouseClick(child<QPushButton>(&login, QStringLiteral("cmdOK")), Qt::LeftButton);
}

} // namespace

class tst_secrets : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void theSearchFindsWhatIsThere();
    void noSecretInAnyWrittenFile();
};

void tst_secrets::initTestCase()
{
    QLoggingCategory::setFilterRules(QStringLiteral("kavuro.*.debug=true\nkavuro.*.info=true"));
    qInstallMessageHandler(writeLog);
}

// The search itself: a secret written as UTF-16LE and one as UTF-8 are found.
void tst_secrets::theSearchFindsWhatIsThere()
{
    QTemporaryDir dir;
    QFile wide(dir.filePath(QStringLiteral("a/wide.bin")));
    QVERIFY(QDir().mkpath(dir.filePath(QStringLiteral("a"))));
    QVERIFY(wide.open(QIODevice::WriteOnly));
    const QString canary = QStringLiteral("Canario-ñ-%1").arg(QCoreApplication::applicationPid());
    wide.write("\x01\x02");
    wide.write(reinterpret_cast<const char*>(canary.utf16()), canary.size() * 2);
    wide.close();
    QFile narrow(dir.filePath(QStringLiteral(".hidden.txt")));
    QVERIFY(narrow.open(QIODevice::WriteOnly));
    narrow.write("x" + canary.toUtf8() + "y");
    narrow.close();
    int searched = 0;
    const QStringList found =
        searchFiles(filesUnder({dir.path()}), {{QStringLiteral("canary"), canary}}, &searched);
    QCOMPARE(searched, 2);
    QCOMPARE(found.size(), 2);
}

void tst_secrets::noSecretInAnyWrittenFile()
{
    QStandardPaths::setTestModeEnabled(false);
    std::unique_ptr<SecretStore> secrets = makeSecretStore();
    QList<Secret> searchedFor{{QStringLiteral("administrator's password"), kAdminPassword},
                              {QStringLiteral("cashier's password"), kCashierPassword},
                              {QStringLiteral("mistyped password"), kWrongPassword},
                              {QStringLiteral("card NIP"), kNip},
                              {QStringLiteral("mistyped NIP"), kWrongNip},
                              {QStringLiteral("mail server password"), kMailPassword}};

    // First start: both databases, the administrator's password from set-up.
    qputenv("KAVURO_ADMIN_PASSWORD", kAdminPassword.toUtf8());
    TempProgramFolder folder;
    ScopedScriptedDialogs dialogs;
    Database database(folder.folder(), *secrets, [] {});
    {
        Startup startup(folder.folder(), *dialogs, database);
        QCOMPARE(startup.run({}), Startup::Outcome::Started);
    }
    qunsetenv("KAVURO_ADMIN_PASSWORD");
    QVERIFY(database.MainConnected());
    const QSqlDatabase main = database.MainConnection();
    ScreenContext context(database, *dialogs);
    context.setSession({.user = {}, .tillCode = kTillCode, .companyHeader = {}});

    // A cashier with a password, on the user screen.
    addBranch(main, QStringLiteral("Centro"));
    const QString cashierName = QStringLiteral("cajera1");
    {
        frmUsuariosAlta entry(context, 0);
        box(&entry, QStringLiteral("txtUser"))->setText(cashierName);
        typeInto(box(&entry, QStringLiteral("txtPassword")), kCashierPassword);
        typeInto(box(&entry, QStringLiteral("txtPassword2")), kCashierPassword);
        box(&entry, QStringLiteral("txtName"))->setText(QStringLiteral("Rosa"));
        box(&entry, QStringLiteral("txtLastName"))->setText(QStringLiteral("Pérez"));
        box(&entry, QStringLiteral("txtCajaNum"))->setText(QStringLiteral("1"));
        child<QComboBox>(&entry, QStringLiteral("cboType"))->setCurrentText(QStringLiteral("Cajero"));
        child<QComboBox>(&entry, QStringLiteral("cboSucursal"))->setCurrentIndex(0);
        dialogs->answers.enqueue(DialogAnswer::No);
        QTest::mouseClick(child<QAbstractButton>(&entry, QStringLiteral("cmdSave")), Qt::LeftButton);
        QCOMPARE(OperatorRepository(main).findByName(cashierName).size(), 1);
    }

    // NIPs in use; a card enrolled with its NIP on the enrolment screen.
    setCompany(main, database.dialect(), {.includeNip = 1});
    const QString serial = QStringLiteral("5550001");
    const QString holderMail = QStringLiteral("lupita@example.com");
    {
        frmClientesAlta enrol(context);
        box(&enrol, QStringLiteral("txtCode"))->setText(serial);
        box(&enrol, QStringLiteral("txtFirstName"))->setText(QStringLiteral("Lupita"));
        box(&enrol, QStringLiteral("txtLastName"))->setText(QStringLiteral("Ramírez"));
        box(&enrol, QStringLiteral("txtEmail"))->setText(holderMail);
        typeInto(box(&enrol, QStringLiteral("txtNip")), kNip);
        dialogs->clear();
        QTest::mouseClick(child<QAbstractButton>(&enrol, QStringLiteral("cmdSave")), Qt::LeftButton);
        QCOMPARE(dialogs->messageTexts(),
                 QStringList{QStringLiteral("Los Datos del Cliente se agregaron con exito")});
        dialogs->clear();
    }
    TillRow till;
    till.CajaNombre = kTillCode;
    till.ImpresoraPos = QStringLiteral("Impresora que no existe");
    TillRepository(database.ConfigConnection()).insert(till);
    context.setSession({.user = cashier(), .tillCode = kTillCode, .companyHeader = {}});

    // At the till: a wrong NIP is refused, the right one loads the wallet.
    {
        frmMonedero screen(context);
        showActive(&screen);
        typeInto(child<QLineEdit>(&screen, QStringLiteral("txtNip")), kWrongNip);
        readCard(&screen, serial);
        QVERIFY(!dialogs->messages.isEmpty());
        dialogs->clear();
        typeInto(child<QLineEdit>(&screen, QStringLiteral("txtNip")), kNip);
        readCard(&screen, serial);
        type(&screen, QStringLiteral("txtAdd"), QStringLiteral("50"), Qt::Key_Return);
        QVERIFY2(dialogs->messages.isEmpty(), qPrintable(dialogs->messageTexts().join(u'|')));
        QCOMPARE(transCount(main), qint64(1));
    }

    // The mail settings with a login, used for one message, stored on closing.
    {
        MailPeer peer(QStringLiteral("auth"), {QStringLiteral("--password"), kMailPassword});
        QVERIFY2(peer.start(), qPrintable(peer.error()));
        frmEmailMasivo screen(context, *secrets);
        box(&screen, QStringLiteral("txtServer"))->setText(QStringLiteral("127.0.0.1"));
        box(&screen, QStringLiteral("txtPort"))->setText(QString::number(peer.smtpPort()));
        box(&screen, QStringLiteral("txtFrom"))->setText(QStringLiteral("promociones@tienda.example"));
        box(&screen, QStringLiteral("txtUserName"))->setText(QStringLiteral("cajero"));
        typeInto(box(&screen, QStringLiteral("txtPassword")), kMailPassword);
        // The test server offers no encryption: the login in clear is chosen for it (with a warning).
        child<QCheckBox>(&screen, QStringLiteral("chkSinCifrar"))->click();
        dialogs->clear();
        screen.setRecipient(QStringLiteral("Lupita"), holderMail);
        QSignalSpy ended(&screen, &MailScreen::sendEnded);
        QTest::mouseClick(child<QPushButton>(&screen, QStringLiteral("cmdSend")), Qt::LeftButton);
        QVERIFY(ended.count() > 0 || ended.wait(30000));
        QCOMPARE(screen.sentCount(), 1);
        screen.close();
    }

    // The records' export, a statement as PDF and a backup of the file database.
    {
        frmRegistros screen(context);
        QVERIFY(QTest::qWaitFor([&] { return !screen.filling(); }, 30000));
        QTest::mouseClick(child<QToolButton>(&screen, QStringLiteral("cmdexport")), Qt::LeftButton);
        QCOMPARE(dialogs->openedUrls.size(), 1);
    }
    const QString statement = folder.file(QStringLiteral("estado-de-cuenta.pdf"));
    const QDate today = QDate::currentDate();
    writeCardStatement({main, database.dialect()}, serial, today.addDays(-1), today, today, statement);
    QVERIFY(QFileInfo(statement).size() > 0);
    const QString backup = folder.file(QStringLiteral("respaldos/Respaldo.mdb"));
    QVERIFY(QDir().mkpath(QFileInfo(backup).path()));
    QVERIFY(BackupService(database).backup(backup).ok);

    // The server: its settings saved on the connection screen of another PC
    // folder, the next start connecting from them, and a backup of it.
    std::unique_ptr<ServerAccount> account;
    std::unique_ptr<ServerAccount> handTypedAccount;
    const auto server = PgServer::fromEnvironment();
    QString dump;
    TempProgramFolder otherPc;
    TempProgramFolder handTypedPc;
    if (server) {
        searchedFor << Secret{QStringLiteral("database server password"), kServerPassword}
                    << Secret{QStringLiteral("test server's own password"), server->password};
        account = std::make_unique<ServerAccount>(*server, kServerPassword);
        QVERIFY(account->ready());
        {
            Database first(otherPc.folder(), *secrets, [] {});
            first.prepareFirstStart();
            QVERIFY(first.OpenConfigDatabase());
            frmConecta screen(first, *dialogs);
            screen.show();
            QTest::mouseClick(child<QRadioButton>(&screen, QStringLiteral("optSQL")), Qt::LeftButton);
            typeInto(child<QLineEdit>(&screen, QStringLiteral("txtServer")), server->hostAndPort());
            typeInto(child<QLineEdit>(&screen, QStringLiteral("txtSQLBase")), account->catalog());
            typeInto(child<QLineEdit>(&screen, QStringLiteral("txtSQLUser")), account->role());
            typeInto(child<QLineEdit>(&screen, QStringLiteral("txtSQLPass")), kServerPassword);
            QTest::mouseClick(child<QPushButton>(&screen, QStringLiteral("cmdOk")), Qt::LeftButton);
        }
        dialogs->clear();
        Database next(otherPc.folder(), *secrets, [] {});
        QVERIFY(next.OpenConfigDatabase());
        MainDatabaseConnector(next, *dialogs, [] {}).connect();
        QVERIFY2(next.MainConnected(), qPrintable(dialogs->messageTexts().join(u'|')));
        dump = folder.file(QStringLiteral("respaldos/servidor.backup"));
        const BackupService::Result dumped = BackupService(next).backup(dump);
        QVERIFY2(dumped.ok, qPrintable(dumped.message));

        // A third PC whose administrator typed the server password into
        // BASEDATOS by hand: the start moves it to the credential store and
        // takes it out of the file, every trace of it.
        searchedFor << Secret{QStringLiteral("hand-typed server password"), kHandTypedPassword};
        handTypedAccount = std::make_unique<ServerAccount>(*server, kHandTypedPassword);
        QVERIFY(handTypedAccount->ready());
        {
            Database first(handTypedPc.folder(), *secrets, [] {});
            first.prepareFirstStart();
        }
        {
            const QString name = QStringLiteral("administrator-edit");
            {
                QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
                db.setDatabaseName(handTypedPc.file(QStringLiteral("DBase.mdb")));
                QVERIFY(db.open());
                runSql(db,
                       QStringLiteral(
                           "UPDATE BASEDATOS SET ACCESS = 0, SQLSERVER = 1, SQLDB = :h, SQLCATALOG = :c, "
                           "SQLUSER = :u, SQLPASS = :p"),
                       {{QStringLiteral("h"), server->hostAndPort()},
                        {QStringLiteral("c"), handTypedAccount->catalog()},
                        {QStringLiteral("u"), handTypedAccount->role()},
                        {QStringLiteral("p"), kHandTypedPassword}});
                db.close();
            }
            QSqlDatabase::removeDatabase(name);
        }
        dialogs->clear();
        Database third(handTypedPc.folder(), *secrets, [] {});
        QVERIFY(third.OpenConfigDatabase());
        MainDatabaseConnector(third, *dialogs, [] {}).connect();
        QVERIFY2(third.MainConnected(), qPrintable(dialogs->messageTexts().join(u'|')));
        QVERIFY(third.config().readChoice()->SQLPASS.isEmpty());
    } else if (qEnvironmentVariableIntValue("KAVURO_TEST_PG_REQUIRED")) {
        QFAIL("the test PostgreSQL server is required but not configured");
    }

    // Log-ins last: a right one opens the main window, which ends the run.
    {
        ScreenRegistry registry;
        context.setSession({.user = {}, .tillCode = computeTillCode(), .companyHeader = {}});
        TillRow pc;
        pc.CajaNombre = context.session().tillCode;
        TillRepository(database.ConfigConnection()).insert(pc);
        frmLogin login(context, registry);
        login.show();
        dialogs->clear();
        typeLogin(login, cashierName, kWrongPassword);
        QCOMPARE(dialogs->messageTexts(), QStringList{QStringLiteral("Claves Eqivocadas intente de nuevo!")});
        typeLogin(login, cashierName, kCashierPassword);
        QVERIFY(login.mainWindow());
        QCOMPARE(scalar(main, QStringLiteral("SELECT COUNT(*) FROM tblUsersLog")).toInt(), 1);
        login.mainWindow()->hide();
    }

    // Everything the run wrote is searched, the kinds of file named above among it.
    const QStringList files =
        filesUnder({g_homeRoot, g_tempRoot, folder.path(), otherPc.path(), handTypedPc.path()});
    for (const QString& expected :
         {folder.file(QStringLiteral("Kavuro.mdb")), folder.file(QStringLiteral("DBase.mdb")), backup,
          statement, g_logPath, QSettings(QStringLiteral("Kavuro"), QStringLiteral("Kavuro")).fileName()})
        QVERIFY2(files.contains(QFileInfo(expected).absoluteFilePath()), qPrintable(expected));
    QVERIFY(!files.filter(QStringLiteral(".xls")).isEmpty());
    if (!dump.isEmpty()) {
        QVERIFY(files.contains(QFileInfo(dump).absoluteFilePath()));
        QVERIFY(files.contains(QFileInfo(otherPc.file(QStringLiteral("DBase.mdb"))).absoluteFilePath()));
    }
    // The log holds the run's messages, so its search means something.
    QFile log(g_logPath);
    QVERIFY(log.open(QIODevice::ReadOnly));
    QVERIFY(log.readAll().contains("connected to the main database"));
    if (qEnvironmentVariableIsSet("KAVURO_TEST_KEYRING"))
        QVERIFY2(!files.filter(QStringLiteral("/keyrings/")).isEmpty(),
                 "the keyring's own file was not written");
    int searched = 0;
    const QStringList found = searchFiles(files, searchedFor, &searched);
    if (qEnvironmentVariableIsSet("KAVURO_SECRETS_LIST"))
        std::fprintf(stderr, "%s\n", qPrintable(files.join(u'\n')));
    std::printf("PROOF\tFiles searched for secrets\t%d\t%d\n", searched, int(found.size()));
    std::fflush(stdout);
    QVERIFY2(found.isEmpty(), qPrintable(found.join(u'\n')));
}

// A home and a temporary folder of this run alone (the keyring run brings
// its own home), so that every file written can be searched and nothing
// else is.
int main(int argc, char** argv)
{
    char pattern[] = "/tmp/kavuro-secrets-XXXXXX";
    if (!mkdtemp(pattern))
        return 2;
    g_tempRoot = QString::fromLocal8Bit(pattern);
    QDir().mkpath(g_tempRoot + QStringLiteral("/tmp"));
    qputenv("TMPDIR", QFile::encodeName(g_tempRoot + QStringLiteral("/tmp")));
    if (qEnvironmentVariableIsSet("KAVURO_TEST_KEYRING")) {
        // with-keyring.sh's scratch folder: the home with the keyring, and its runtime folder.
        g_homeRoot = QDir::cleanPath(qEnvironmentVariable("HOME") + QStringLiteral("/.."));
    } else {
        g_homeRoot = g_tempRoot + QStringLiteral("/home");
        QDir().mkpath(g_homeRoot);
        qputenv("HOME", QFile::encodeName(g_homeRoot));
        for (const char* name : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_STATE_HOME"})
            qunsetenv(name);
    }
    g_logPath = g_tempRoot + QStringLiteral("/tmp/kavuro.log");
    qunsetenv("QT_LOGGING_RULES"); // the test's own rules: everything, into the log
    int result = 0;
    {
        QApplication app(argc, argv);
        QApplication::setApplicationName(QStringLiteral("Kavuro"));
        QApplication::setOrganizationName(QStringLiteral("Kavuro"));
        tst_secrets test;
        result = QTest::qExec(&test, argc, argv);
    }
    QDir(g_tempRoot).removeRecursively();
    return result;
}

#include "tst_secrets.moc"
