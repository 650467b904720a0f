/*
 * Connects the main database at start-up by reading the stored choice and branching on it. A
 * server choice goes to connectServer and a file choice to connectFile; a file choice with no path
 * shows the connection screen first. Both connect loops retry after relocate, which on Yes points
 * the choice at the default location and on No shows the connection screen and ends the loop.
 * Errors from reading or opening are shown in one message through showErrors.
 */
#include "MainDatabaseConnector.h"

#include "Database.h"
#include "Dialogs.h"
#include "Product.h"

#include <QLoggingCategory>

Q_LOGGING_CATEGORY(lcConnector, "kavuro.startup")

namespace kavuro {

namespace {

const QString kConnectTitle = QStringLiteral("Conectar a Base de Datos");
const QString kRelocationQuestion = QStringLiteral(
    "Información:La base de datos a cambiado de ubicación! Oprima Si para que el sistema la busque "
    "automaticamente y No Para buscarla Manualmente");
const QString kLoginRefused = QStringLiteral(
    "El servidor de base de datos rechazó el usuario o la contraseña. Escriba la contraseña otra vez.");

} // namespace

void MainDatabaseConnector::showErrors(Dialogs& dialogs, const QList<ProviderError>& errors)
{
    dialogs.message(Database::providerErrorsText(errors), MessageIcon::None, appTitle(), MessageButtons::Ok);
}

MainDatabaseConnector::MainDatabaseConnector(Database& database, Dialogs& dialogs,
                                             std::function<void()> connectionScreen)
    : m_database(database), m_dialogs(dialogs), m_connectionScreen(std::move(connectionScreen))
{
}

void MainDatabaseConnector::connect()
{
    // Read errors end the attempt once they are shown. A read with no choice ends it without a
    // message.
    const ChoiceRead read = m_database.readDatabaseChoice();
    if (!read.errors.isEmpty())
        return showErrors(m_dialogs, read.errors);
    if (!read.choice)
        return;
    if (read.choice->SQLSERVER)
        return connectServer();
    // An empty path means no file was chosen. The connection screen comes first, and the file is
    // tried only if the program is not ending.
    if (read.choice->AccessPath.isEmpty()) {
        showConnectionScreen();
        if (!m_database.programEnding())
            connectFile();
        return;
    }
    connectFile();
}

bool MainDatabaseConnector::connectFile()
{
    // Loops until the chosen file opens or the user declines relocation. After each Yes the
    // default path is stored, so the next pass reads the row again.
    for (;;) {
        const auto row = m_database.chosenFileRow();
        if (row && m_database.openMainFile(row->AccessPath)) {
            // A file on a network file system still counts as connected; the user only gets a
            // warning.
            if (onNetworkFileSystem(row->AccessPath))
                m_dialogs.warning(networkShareWarning(row->AccessPath));
            return true;
        }
        if (!relocate())
            return false;
    }
}

void MainDatabaseConnector::connectServer()
{
    // False on the first pass, so a stored password is tried first. It is set after a refused
    // login, so every later pass asks the user.
    bool askAgain = false;
    for (;;) {
        const auto row = m_database.chosenServerRow();
        // An open main connection ends the loop, whichever pass opened it.
        if (m_database.MainConnection().isOpen())
            return;
        if (row) {
            const auto password = passwordFor(*row, askAgain);
            // Cancelling the password prompt leaves the server untried and shows the connection
            // screen.
            if (!password)
                return showConnectionScreen();
            const ServerOpen opened = m_database.openChosenServer(*row, *password);
            if (opened == ServerOpen::Opened)
                return;
            if (opened == ServerOpen::LoginRefused) {
                m_dialogs.message(kLoginRefused, MessageIcon::Warning, kConnectTitle, MessageButtons::Ok);
                askAgain = true;
                continue;
            }
            // A failure other than a refused login shows the provider's errors and then the
            // connection screen, without the relocation question.
            if (opened == ServerOpen::Failed) {
                showProviderErrors();
                return showConnectionScreen();
            }
        }
        // With no chosen server row, or an open result not handled above, the relocation question
        // is asked.
        if (!relocate())
            return;
    }
}

std::optional<QString> MainDatabaseConnector::passwordFor(const DatabaseChoice& row, bool askAgain)
{
    // The stored password is used only while askAgain is false. Once a login is refused, it is not
    // offered again in this loop.
    if (!askAgain)
        if (auto stored = m_database.storedServerPassword(row))
            return stored;
    auto typed = m_dialogs.askText(
        kConnectTitle,
        QStringLiteral("Contraseña del usuario %1 en el servidor %2:").arg(row.SQLUSER, row.SQLDB), true);
    // The typed password is remembered before the server has accepted it. A cancelled prompt
    // stores nothing.
    if (typed)
        m_database.rememberServerPassword(row, *typed);
    return typed;
}

bool MainDatabaseConnector::relocate()
{
    // Any errors that explain the relocation are shown before the question.
    if (const QList<ProviderError> errors = m_database.relocationErrors(); !errors.isEmpty())
        showErrors(m_dialogs, errors);
    if (!m_dialogs.askYesNo(kRelocationQuestion, MessageIcon::Question, kConnectTitle)) {
        showConnectionScreen();
        return false;
    }
    m_database.relocateToDefault();
    return true;
}

void MainDatabaseConnector::showProviderErrors() const
{
    showErrors(m_dialogs, m_database.lastErrors());
}

void MainDatabaseConnector::showConnectionScreen() const
{
    // Without a connection screen, the failure is only logged and the caller carries on.
    if (m_connectionScreen)
        m_connectionScreen();
    else
        qCWarning(lcConnector) << "no connection screen to show";
}

} // namespace kavuro
