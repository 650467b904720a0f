#pragma once

#include "ConnectionSettings.h"

#include <QDialog>
#include <memory>

namespace Ui {
class frmConecta;
}

namespace kavuro {

class Database;
class Dialogs;

// The connection settings screen: where the main database is. Saving ends
// the program, since the new settings only take effect at the next start.
class frmConecta : public QDialog
{
    Q_OBJECT

public:
    frmConecta(Database& database, Dialogs& dialogs, QWidget* parent = nullptr);
    ~frmConecta() override;

    // For a new PC that works on the shop's server: the server option is
    // chosen, and "Guardar" stores and closes without ending the program
    // ("Cancelar" only closes).
    void startFirstStart();

private:
    void loadSettings();
    void setServerMode(bool server);
    // Shows the network share warning while the file path is on one.
    void checkNetworkShare();
    void browse();
    void showHelp();
    void save();
    void cancel();
    ConnectionForm form() const;
    ConnectionSettings settings() const;
    void endProgram();

    std::unique_ptr<Ui::frmConecta> m_ui;
    Database& m_database;
    Dialogs& m_dialogs;
    bool m_storedServer = false;
    bool m_firstStart = false;
};

// At start-up and after the relocation question's "No": modal; "Cancelar"
// ends the program while no main database is connected.
void showConnectionScreenModal(Database& database, Dialogs& dialogs);

// On the first start of a PC that works on the shop's server: modal; true
// once the server's place is stored.
bool showFirstStartConnectionScreen(Database& database, Dialogs& dialogs);

// From the main window's "Conexion a datos": a separate window that deletes
// itself when closed. The caller shows it.
QWidget* createConnectionScreen(Database& database, Dialogs& dialogs, QWidget* parent);

} // namespace kavuro
