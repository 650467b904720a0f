#pragma once

#include <QHash>
#include <QMainWindow>
#include <QPointer>
#include <QVariantMap>
#include <functional>

class QAction;
class QLabel;
class QMdiArea;

namespace kavuro {

class NavigationBar;
class ScreenContext;
class ScreenRegistry;
struct ScreenEntry;

// The main window of a working run: the navigation bar that opens every
// other screen (filtered by the user's role), the toolbar whose commands go
// to the active child screen, the status bar, and the end of the run.
class MDIForm1 : public QMainWindow
{
    Q_OBJECT

public:
    static constexpr int PanelCount = 14;

    // Opens the screens of the registry for the context; recordLogout writes
    // the log-out when the run ends.
    MDIForm1(ScreenContext& context, const ScreenRegistry& registry, std::function<void()> recordLogout,
             QWidget* parent = nullptr);
    ~MDIForm1() override;

    // The load steps; run again after the company data or "ETYPE" changed.
    void MDIForm_Load();
    void getInstitution();
    void CloseChildForms();
    void SetToolbarButtons(bool add, bool edit, bool del, bool print, bool close);

    // What a navigation item click does.
    void vbalExplorerBarCtl1_ItemClick(const QString& key);
    // Opens a registered screen by its key with its arguments (entry screens
    // opened by lists too); false when none is registered under the key.
    bool openScreen(const QString& key, const QVariantMap& args = {});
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
    void openWindow(const QString& key, const ScreenEntry& entry, const QVariantMap& args);
    // Answers a screen's requests (toolbar, close all, open another screen).
    QWidget* adopt(QWidget* screen);
    void openManual();
    void showAbout();
    void destroyScreens();

    ScreenContext& m_context;
    const ScreenRegistry& m_registry;
    std::function<void()> m_recordLogout;
    NavigationBar* m_navigation = nullptr;
    QMdiArea* m_mdi = nullptr;
    QList<QAction*> m_commands; // Agregar … Cerrar
    QList<QLabel*> m_panels;
    QHash<QString, QPointer<QWidget>> m_windows; // the latest window of each key
    QList<QPointer<QWidget>> m_earlierWindows;   // still open beside a later one
    bool m_closing = false;
};

} // namespace kavuro
