/*
 * Loads the stored connection settings into the form, switches the boxes between the file option
 * and the server option, and saves the typed form back through ConnectionSettings. Loading and
 * saving run inside runGuarded under the screen's name, and a save whose guarded step fails stops
 * there. After a save, the screen either closes so start-up can go on (first start) or tells the
 * user to restart and shuts the databases down. The free functions open it modal, modal in
 * first-start mode, or as a window that deletes itself.
 */
#include "frmConecta.h"

#include "Database.h"
#include "Dialogs.h"
#include "ErrorReports.h"
#include "WindowPlacement.h"
#include "frmAyudaConecta.h"
#include "ui_frmConecta.h"

namespace kavuro {

namespace {

const QString kScreen = QStringLiteral("frmConecta");
// SQLite files keep the .mdb name of the program's files; other SQLite names are accepted too.
const QString kFileFilter = QStringLiteral(
    "Base de datos SQLite (*.mdb *.sqlite *.db)|*.mdb;*.sqlite;*.db|Todos los archivos (*)|*|");
const QString kRestartMessage =
    QStringLiteral("Para que los cambios tengan efecto el sistema se cerrara, Favor de reiniciarlo");
const QString kNoSecretStore = QStringLiteral(
    "No hay un almacén de contraseñas disponible en este equipo: la contraseña del servidor no se "
    "guardó y se pedirá al conectar.");

} // namespace

frmConecta::frmConecta(Database& database, Dialogs& dialogs, QWidget* parent)
    : QDialog(parent), m_ui(std::make_unique<Ui::frmConecta>()), m_database(database), m_dialogs(dialogs)
{
    m_ui->setupUi(this);
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    // The dialog takes its layout's size hint and cannot be resized by the user, so showing or
    // hiding the network warning resizes it.
    layout()->setSizeConstraint(QLayout::SetFixedSize);

    connect(m_ui->optJet4, &QRadioButton::clicked, this, [this] { setServerMode(false); });
    connect(m_ui->optSQL, &QRadioButton::clicked, this, [this] { setServerMode(true); });
    connect(m_ui->cmdBrowse, &QPushButton::clicked, this, &frmConecta::browse);
    connect(m_ui->cmdHelp, &QToolButton::clicked, this, &frmConecta::showHelp);
    connect(m_ui->cmdAyuda, &QPushButton::clicked, this, &frmConecta::showHelp);
    connect(m_ui->cmdOk, &QPushButton::clicked, this, &frmConecta::save);
    connect(m_ui->cmdCancel, &QPushButton::clicked, this, &frmConecta::cancel);
    // The path is re-checked on every edit, so the warning follows the box as it changes.
    connect(m_ui->txtPath, &QLineEdit::textChanged, this, &frmConecta::checkNetworkShare);

    keepFrameAtTopLeft(this);
    loadSettings();
}

frmConecta::~frmConecta() = default;

ConnectionSettings frmConecta::settings() const
{
    // A new ConnectionSettings over the database's config and secrets is built on each call; the
    // screen caches nothing.
    return ConnectionSettings(m_database.config(), m_database.secrets());
}

void frmConecta::loadSettings()
{
    runGuarded(m_dialogs, kScreen, QStringLiteral("Form_Load"), [this] {
        const ConnectionSettings store = settings();
        const ConnectionForm stored = store.load();
        m_storedServer = stored.SQLSERVER;
        m_ui->txtPath->setText(stored.AccessPath);
        m_ui->txtServer->setText(stored.SQLDB);
        m_ui->txtSQLBase->setText(stored.SQLCATALOG);
        m_ui->txtSQLUser->setText(stored.SQLUSER);
        // The stored password is never shown; an empty box keeps it.
        if (!stored.SQLDB.isEmpty() && store.hasStoredPassword(stored))
            m_ui->txtSQLPass->setPlaceholderText(QStringLiteral("(guardada)"));
    });
    // The stored choice: opening a server till on the file option would let
    // one "Guardar" move it to a local file and split the shop's data.
    (m_storedServer ? m_ui->optSQL : m_ui->optJet4)->setChecked(true);
    // This also refreshes the network warning for the loaded path. If the guarded load failed,
    // m_storedServer is still false and the file option is shown.
    setServerMode(m_storedServer);
}

void frmConecta::checkNetworkShare()
{
    const QString path = m_ui->txtPath->text().trimmed();
    // The warning applies only to the file option; with the server option chosen it is hidden
    // whatever the path.
    const bool shared = !m_ui->optSQL->isChecked() && onNetworkFileSystem(path);
    m_ui->lblAvisoRed->setText(shared ? networkShareWarning(path) : QString());
    m_ui->lblAvisoRed->setVisible(shared);
}

void frmConecta::setServerMode(bool server)
{
    m_ui->txtPath->setEnabled(!server);
    m_ui->cmdBrowse->setEnabled(!server);
    // The four server boxes take the opposite state of the path box and its browse button.
    for (QLineEdit* box : {m_ui->txtServer, m_ui->txtSQLBase, m_ui->txtSQLUser, m_ui->txtSQLPass})
        box->setEnabled(server);
    checkNetworkShare();
}

void frmConecta::browse()
{
    // The file dialog starts in the program folder, the same folder the help dialog names.
    const QString chosen =
        m_dialogs.openFileName(QStringLiteral("Buscar"), kFileFilter, m_database.folder().path());
    // A cancelled dialog leaves the path as it was.
    if (!chosen.isEmpty())
        m_ui->txtPath->setText(chosen);
}

void frmConecta::showHelp()
{
    // The help is modal on the stack: exec() returns when it closes, and it is destroyed at the
    // end of this scope.
    frmAyudaConecta help(m_database.folder().path(), this);
    help.exec();
}

ConnectionForm frmConecta::form() const
{
    ConnectionForm typed;
    typed.SQLSERVER = m_ui->optSQL->isChecked();
    typed.AccessPath = m_ui->txtPath->text();
    typed.SQLDB = m_ui->txtServer->text();
    typed.SQLCATALOG = m_ui->txtSQLBase->text();
    typed.SQLUSER = m_ui->txtSQLUser->text();
    typed.SQLPASS = m_ui->txtSQLPass->text();
    return typed;
}

void frmConecta::save()
{
    ConnectionSettings::Outcome outcome = ConnectionSettings::Outcome::EmptyPath;
    if (!runGuarded(m_dialogs, kScreen, QStringLiteral("cmdOk_Click"),
                    [&] { outcome = settings().save(form()); }))
        return;
    // EmptyPath means nothing was stored, so the screen stays open for the path to be filled in.
    if (outcome == ConnectionSettings::Outcome::EmptyPath)
        return;
    Dialogs& dialogs = m_dialogs;
    if (outcome == ConnectionSettings::Outcome::SavedWithoutPassword)
        dialogs.warning(kNoSecretStore);
    // A network share is only warned about, not refused: by this point the settings are already
    // stored.
    if (!m_ui->optSQL->isChecked() && onNetworkFileSystem(m_ui->txtPath->text().trimmed()))
        dialogs.warning(networkShareWarning(m_ui->txtPath->text().trimmed()));
    if (m_firstStart) {
        // Nothing was connected yet: start-up goes on with what was stored.
        accept();
        return;
    }
    // Outside the first start, the new settings need a restart: after the message the dialog
    // closes and both databases are shut down.
    dialogs.information(kRestartMessage);
    accept();
    endProgram();
}

void frmConecta::cancel()
{
    // Closes with Rejected, which showFirstStartConnectionScreen reports as false.
    reject();
    // Opened because no main database could be reached: nothing to go back to.
    if (!m_database.MainConnected() && !m_firstStart)
        endProgram();
}

void frmConecta::startFirstStart()
{
    // Must be called before exec(): it sets the flag that save and cancel read, and overrides the
    // option loaded from the settings with the server option.
    m_firstStart = true;
    m_ui->optSQL->setChecked(true);
    setServerMode(true);
    m_ui->txtServer->setFocus();
}

void frmConecta::endProgram()
{
    // The same two steps, in the same order, as the log-in's reject when no end-program hook is
    // set.
    m_database.CloseConfigDatabase();
    m_database.ShutDownDatabase();
}

void showConnectionScreenModal(Database& database, Dialogs& dialogs)
{
    frmConecta screen(database, dialogs);
    screen.exec();
}

bool showFirstStartConnectionScreen(Database& database, Dialogs& dialogs)
{
    frmConecta screen(database, dialogs);
    screen.startFirstStart();
    // True only for Accepted, which save gives once a non-empty form is stored; cancel and the
    // close button give false.
    return screen.exec() == QDialog::Accepted;
}

QWidget* createConnectionScreen(Database& database, Dialogs& dialogs, QWidget* parent)
{
    auto* screen = new frmConecta(database, dialogs, parent);
    // The window frees itself when closed, so the caller keeps no ownership; being non-modal, it
    // leaves the main window usable.
    screen->setAttribute(Qt::WA_DeleteOnClose);
    screen->setModal(false);
    return screen;
}

} // namespace kavuro
