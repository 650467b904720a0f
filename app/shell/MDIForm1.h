#pragma once

#include <QHash>
#include <QMainWindow>
#include <QPointer>
#include <functional>

class QAction;
class QLabel;
class QMdiArea;

namespace kavuro {

class NavigationBar;

// The main window of a working run: the navigation bar that opens every
// other screen (filtered by the user's role), the toolbar whose commands go
// to the active child screen, the status bar, and the end of the run.
class MDIForm1 : public QMainWindow
{
    Q_OBJECT

public:
    static constexpr int PanelCount = 14;

    // recordLogout writes the log-out when the run ends.
    explicit MDIForm1(std::function<void()> recordLogout, QWidget* parent = nullptr);
    ~MDIForm1() override;

    // The open main window, if any.
    static MDIForm1* instance();

    // The load steps; run again after the company data or "ETYPE" changed.
    void MDIForm_Load();
    void getInstitution();
    void CloseChildForms();
    void SetToolbarButtons(bool add, bool edit, bool del, bool print, bool close);

    // What a navigation item click does.
    void vbalExplorerBarCtl1_ItemClick(const QString& key);
    // Opens a registered screen by its key (entry screens opened by lists too).
    void openScreen(const QString& key);
    // Puts a screen inside the main window as a child.
    void showChild(QWidget* screen);
    // The screens currently open inside the main window.
    QList<QWidget*> childScreens() const;

    // Panels 1 to 14 of the status bar (panel 11 holds the till code).
    QString panelText(int panel) const;
    NavigationBar* navigationBar() const { return m_navigation; }

    // Maximised over the whole screen, also where no window manager does it.
    void showMaximizedOnScreen();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void buildMenu();
    void buildToolbar();
    void buildStatusBar();
    void buildNavigation(bool pointsOnly);
    void fillStatusBar();
    void applyRole();
    void commandPass(const QString& caption);
    void openWindow(const QString& key, const std::function<QWidget*(QWidget*)>& create);
    void openManual();
    void showAbout();

    std::function<void()> m_recordLogout;
    NavigationBar* m_navigation = nullptr;
    QMdiArea* m_mdi = nullptr;
    QList<QAction*> m_commands; // Agregar … Cerrar
    QList<QLabel*> m_panels;
    QHash<QString, QPointer<QWidget>> m_windows;
    bool m_closing = false;
};

} // namespace kavuro
