#pragma once

#include "ListScreen.h"
#include "OperatorRepository.h"
#include "RowTableModel.h"

namespace kavuro {

// The user list: every system user with the role in Spanish. "Agregar"
// and "Editar" open the user screen in place of the list; "Eliminar"
// deletes the selected user, never the administrator.
class frmUsuariosLista : public ListScreen
{
    Q_OBJECT

public:
    explicit frmUsuariosLista(ScreenContext& context, QWidget* parent = nullptr);

    void listall();
    const RowTableModel<OperatorRow>& model() const { return *m_model; }

protected:
    void removeSelected() override;

private:
    RowTableModel<OperatorRow>* m_model;
};

} // namespace kavuro
