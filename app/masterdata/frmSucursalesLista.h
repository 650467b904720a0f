#pragma once

#include "BranchRepository.h"
#include "ListScreen.h"
#include "RowTableModel.h"

namespace kavuro {

// The branch list. "Agregar" and "Editar" open the branch screen in place
// of the list; branches are never deleted.
class frmSucursalesLista : public ListScreen
{
    Q_OBJECT

public:
    explicit frmSucursalesLista(ScreenContext& context, QWidget* parent = nullptr);

    void listall();
    const RowTableModel<BranchRow>& model() const { return *m_model; }

private:
    RowTableModel<BranchRow>* m_model;
};

} // namespace kavuro
