#pragma once

#include "ProgramFolder.h"

#include <functional>
#include <memory>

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
        Ended, // the connection screen saved or was cancelled without a database
        Started
    };

    Startup(ProgramFolder folder, Dialogs& dialogs, Database& database);
    ~Startup();

    // Runs the start-up steps; showLoginScreen is the last one.
    Outcome run(const std::function<void()>& showLoginScreen);

private:
    bool claimSingleInstance();
    bool prepareFolder();

    ProgramFolder m_folder;
    Dialogs& m_dialogs;
    Database& m_database;
    std::unique_ptr<InstanceLock> m_instanceLock;
};

} // namespace kavuro
