#pragma once

#include <functional>
#include <optional>

#include <QList>
#include <QString>

namespace kavuro {

class Database;
class Dialogs;
struct DatabaseChoice;
struct ProviderError;

// Connects the main database the configuration names, at start-up: asks for
// the server's password, offers to look for a moved file in this folder,
// shows the errors and, when nothing else helps, the connection screen.
class MainDatabaseConnector
{
public:
    // connectionScreen is modal and may end the program.
    MainDatabaseConnector(Database& database, Dialogs& dialogs, std::function<void()> connectionScreen);

    void connect();
    // The provider's errors in one message, as the connection errors show them.
    static void showErrors(Dialogs& dialogs, const QList<ProviderError>& errors);

private:
    bool connectFile();
    void connectServer();
    // The relocation question: Yes stores the default path (true, try
    // again); No shows the connection screen (false).
    bool relocate();
    std::optional<QString> passwordFor(const DatabaseChoice& row, bool askAgain);
    void showProviderErrors() const;
    void showConnectionScreen() const;

    Database& m_database;
    Dialogs& m_dialogs;
    std::function<void()> m_connectionScreen;
};

} // namespace kavuro
