#pragma once

#include "EditScreen.h"
#include "UserService.h"

#include <memory>

namespace Ui {
class frmUsuariosAlta;
}

namespace kavuro {

// The user screen: adds a system user (new mode) or edits the one whose ID
// it was opened with. Its own "Cerrar" and "No" after an insert bring the
// user list back; closed by the main window, it leaves the work area alone.
class frmUsuariosAlta : public EditScreen
{
    Q_OBJECT

public:
    // id 0: new mode.
    frmUsuariosAlta(ScreenContext& context, qint64 id, QWidget* parent = nullptr);
    ~frmUsuariosAlta() override;

    void load(const OperatorRow& row);
    UserEntry form() const;
    bool editMode() const { return m_editMode; }

private:
    void Fillcombo();
    void showRecord(qint64 id);
    bool checkEntry();
    void save();
    void afterSaved(const SaveOutcome& outcome) override;
    void closeToList();

    std::unique_ptr<Ui::frmUsuariosAlta> m_ui;
    bool m_editMode = false;
};

} // namespace kavuro
