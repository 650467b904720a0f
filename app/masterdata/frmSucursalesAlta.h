#pragma once

#include "BranchService.h"
#include "EditScreen.h"

#include <memory>

namespace Ui {
class frmSucursalesAlta;
}

namespace kavuro {

// The branch screen: adds a branch (new mode) or edits the one whose ID it
// was opened with. Closing it leaves the work area empty.
class frmSucursalesAlta : public EditScreen
{
    Q_OBJECT

public:
    // id 0: new mode.
    frmSucursalesAlta(ScreenContext& context, qint64 id, QWidget* parent = nullptr);
    ~frmSucursalesAlta() override;

    void load(const BranchRow& row);
    BranchRow form() const;
    bool editMode() const { return m_editMode; }
    void CommandPass(const QString& srcPerformWhat) override;

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void showRecord(qint64 id);
    void save();
    void afterSaved(const SaveOutcome& outcome) override;

    std::unique_ptr<Ui::frmSucursalesAlta> m_ui;
    bool m_editMode = false;
};

} // namespace kavuro
