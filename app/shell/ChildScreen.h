#pragma once

#include <QWidget>

namespace kavuro {

// Base of the screens shown inside the main window. The main window passes
// its toolbar captions ("Agregar", "Editar", "Eliminar", "Imprimir",
// "Cerrar") to the active child through CommandPass; children also accept
// "Guardar" and "Cancelar" from their own buttons.
class ChildScreen : public QWidget
{
    Q_OBJECT

public:
    explicit ChildScreen(QWidget* parent = nullptr);

    virtual void CommandPass(const QString& srcPerformWhat) = 0;

protected:
    // Sets the main window's toolbar buttons, in the order add, edit,
    // delete, print, close. Does nothing when no main window is open.
    static void SetToolbarButtons(bool add, bool edit, bool del, bool print, bool close);
    // Closes every child screen of the main window (this one included).
    static void CloseChildForms();
};

} // namespace kavuro
