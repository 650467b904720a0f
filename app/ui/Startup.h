#pragma once

#include "ProgramFolder.h"

#include <QStringList>
#include <functional>
#include <memory>
#include <optional>

namespace kavuro {

class Database;
class Dialogs;
class InstanceLock;

// The program's start: one copy per program folder, the configuration
// database, the main database, then the log-in screen.
class Startup
{
public:
    enum class Outcome
    {
        AlreadyRunning,
        ConfigFailed,
        Ended, // the connection screen saved or was cancelled without a database, or the first
               // start's question was cancelled
        Started
    };

    Startup(ProgramFolder folder, Dialogs& dialogs, Database& database);
    ~Startup();

    // Shows the connection screen for a new PC that works on the shop's
    // server; true once the server's place is stored. Without it the server
    // is not offered on a first start.
    void setServerSetUp(std::function<bool()> setUp) { m_serverSetUp = std::move(setUp); }
    // Shows the connection screen, modal, when the main database cannot be
    // found; it may end the program.
    void setConnectionScreen(std::function<void()> show) { m_connectionScreen = std::move(show); }

    // Runs the start-up steps; showLoginScreen is the last one.
    Outcome run(const std::function<void()>& showLoginScreen);

    // Said instead of "already running" when the lock file cannot be created.
    static QString unwritableFolderMessage(const QString& folder);
    // The first start's question: where this PC's data lives.
    static QString firstStartTitle();
    static QString firstStartQuestion(const QString& folder);
    static QStringList firstStartOptions();

private:
    enum class Place
    {
        ThisPc,
        Server
    };
    bool claimSingleInstance();
    bool isNewFolder() const;
    // The first start's choice, asked before anything is created: Started
    // with the configuration open, or Ended when the user gave up (nothing
    // is left behind).
    Outcome setUpNewFolder();
    std::optional<Place> askPlace();
    bool prepareFolder();
    // Opens DBase.mdb; says why when it cannot.
    bool openConfig();

    ProgramFolder m_folder;
    Dialogs& m_dialogs;
    Database& m_database;
    std::unique_ptr<InstanceLock> m_instanceLock;
    std::function<bool()> m_serverSetUp;
    std::function<void()> m_connectionScreen;
};

} // namespace kavuro
