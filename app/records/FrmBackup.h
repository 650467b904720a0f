#pragma once

#include "BackupService.h"
#include "ChildScreen.h"

#include <memory>

namespace Ui {
class FrmBackup;
}

namespace kavuro {

// The backup screen: "Guardar" writes a copy of the main database to the
// chosen file, "Restaurar" brings one back. The chosen path is remembered
// as the "Backup" setting. A child screen of the main window, fixed in size
// and placed at its top-left corner.
class FrmBackup : public ChildScreen
{
    Q_OBJECT

public:
    explicit FrmBackup(ScreenContext& context, QWidget* parent = nullptr);
    ~FrmBackup() override;

    // The question asked before a restore replaces the data.
    static QString restoreQuestion(const BackupService::RestorePlan& plan);

    // Where a server engine's pg_dump is looked for besides PATH.
    void setServerToolsFolder(const QString& folder) { m_service.setServerToolsFolder(folder); }

protected:
    void showEvent(QShowEvent* event) override;

private:
    void choosePath();
    void backup();
    void restore();
    bool confirmRestore(const BackupService::RestorePlan& plan);
    // The success text, then the screen closes; a failure stays on the screen.
    void finish(const BackupService::Result& result);
    void closeScreen();

    std::unique_ptr<Ui::FrmBackup> m_ui;
    BackupService m_service;
};

} // namespace kavuro
