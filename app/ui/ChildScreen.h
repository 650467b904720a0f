#pragma once

#include <QVariantMap>
#include <QWidget>
#include <optional>

namespace kavuro {

class ScreenContext;

// The toolbar buttons a child screen enables, in the toolbar's order.
struct ToolbarButtons
{
    bool add = false;
    bool edit = false;
    bool del = false;
    bool print = false;
    bool close = false;
};

// Base of the screens the main window opens. The main window passes its
// toolbar captions ("Agregar", "Editar", "Eliminar", "Imprimir", "Cerrar")
// to the active child through CommandPass; children also accept "Guardar"
// and "Cancelar" from their own buttons. A screen never reaches for the
// main window: it asks through its signals, and whoever opened it answers.
class ChildScreen : public QWidget
{
    Q_OBJECT

public:
    explicit ChildScreen(ScreenContext& context, QWidget* parent = nullptr, Qt::WindowFlags flags = {});

    // A toolbar command; screens shown as separate windows take none.
    virtual void CommandPass(const QString& srcPerformWhat);
    // The screen this one asked for (openScreenRequested) is open.
    virtual void requestedScreenOpened(const QString& key);
    // A separate window that is open already and is asked for again with
    // arguments: true when it took them (or told the user why it cannot),
    // false when they need a window of their own.
    virtual bool reopenWith(const QVariantMap& args);
    // The buttons last asked for, also before anyone listened (a screen
    // sets them in its constructor); none when the screen never set them.
    const std::optional<ToolbarButtons>& toolbarButtons() const { return m_toolbar; }

Q_SIGNALS:
    void toolbarButtonsChanged(const kavuro::ToolbarButtons& buttons);
    void closeChildFormsRequested();
    // Open the screen registered under key, with its arguments (an ID to
    // edit, the rows to mail, …).
    void openScreenRequested(const QString& key, const QVariantMap& args);
    // The company data or the programme type changed: the main window runs
    // its load steps again (caption and navigation bar).
    void mainWindowReloadRequested();

protected:
    // Sets the main window's toolbar buttons, in the order add, edit,
    // delete, print, close.
    void SetToolbarButtons(bool add, bool edit, bool del, bool print, bool close);
    // Closes every child screen of the main window (this one included).
    void CloseChildForms();
    void OpenScreen(const QString& key, const QVariantMap& args = {});
    // Closes the screen and, inside the main window, its frame with it.
    void CloseScreen();
    // Asks the main window to take up a changed company name and programme type.
    void ReloadMainWindow();

    ScreenContext& m_context;

private:
    std::optional<ToolbarButtons> m_toolbar;
};

} // namespace kavuro
