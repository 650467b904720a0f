/*
 * Runs the main window: a navigation bar on the left, an MDI work area, a menu, a toolbar and a
 * fourteen-panel status bar. Navigation clicks open screens from the ScreenRegistry, either as MDI
 * children or as separate windows tracked by key. Toolbar captions are passed to the active child
 * through CommandPass, and children drive the toolbar state and reloads through signals connected
 * in adopt. The load step rebuilds navigation, the status bar, the company header and the caption,
 * and it can run again on request. Closing asks for confirmation, records the logout, deletes the
 * screens and then closes both databases.
 */
#include "MDIForm1.h"

#include "AboutBox.h"
#include "ChildScreen.h"
#include "Database.h"
#include "Dialogs.h"
#include "ErrorReports.h"
#include "MainWindowService.h"
#include "NavigationBar.h"
#include "NavigationMenu.h"
#include "ScreenContext.h"
#include "ScreenKeys.h"
#include "ScreenRegistry.h"
#include "Settings.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenuBar>
#include <QScreen>
#include <QStatusBar>
#include <QStyle>
#include <QToolBar>

namespace kavuro {

namespace {

// The window title is this prefix followed by the company name read during the load.
const QString kCaption = QStringLiteral("Kavuro vr. 1.0 - ");
const QString kDefaultManual = QStringLiteral("https://www.kavuro.mx/manual/");

// Fixed texts of the 14 status bar panels, before the load fills them.
const QStringList kPanelTexts = {QString(),
                                 QStringLiteral("User Name:"),
                                 QStringLiteral("Esperando..."),
                                 QString(),
                                 QStringLiteral("Ingreso:"),
                                 QStringLiteral("Esperando..."),
                                 QString(),
                                 QStringLiteral("Fecha:"),
                                 QString(),
                                 QStringLiteral("Caja"),
                                 QStringLiteral("Esperando.."),
                                 QString(),
                                 QString(),
                                 QString()};

// Our icons for the navigation bar's icon numbers.
QIcon navigationIcon(int index, bool group)
{
    // Indexes missing from either table fall back to SP_FileIcon; for example, group icon 2 gets
    // the file icon.
    static const QHash<int, QStyle::StandardPixmap> groupIcons = {{1, QStyle::SP_FileDialogDetailedView},
                                                                  {3, QStyle::SP_ComputerIcon},
                                                                  {4, QStyle::SP_DriveHDIcon},
                                                                  {5, QStyle::SP_DialogHelpButton},
                                                                  {6, QStyle::SP_FileDialogListView},
                                                                  {12, QStyle::SP_DirHomeIcon}};
    static const QHash<int, QStyle::StandardPixmap> itemIcons = {{0, QStyle::SP_FileIcon},
                                                                 {3, QStyle::SP_DialogSaveButton},
                                                                 {12, QStyle::SP_DriveHDIcon},
                                                                 {15, QStyle::SP_DriveNetIcon},
                                                                 {18, QStyle::SP_FileDialogContentsView},
                                                                 {19, QStyle::SP_FileDialogInfoView},
                                                                 {22, QStyle::SP_FileDialogNewFolder},
                                                                 {25, QStyle::SP_DialogHelpButton},
                                                                 {37, QStyle::SP_DirHomeIcon},
                                                                 {39, QStyle::SP_DriveNetIcon},
                                                                 {41, QStyle::SP_DialogYesButton}};
    const auto& icons = group ? groupIcons : itemIcons;
    return QApplication::style()->standardIcon(icons.value(index, QStyle::SP_FileIcon));
}

} // namespace

// The widgets, menu, toolbar and status bar are built before MDIForm_Load, because the load fills
// m_panels and the navigation bar.
MDIForm1::MDIForm1(ScreenContext& context, const ScreenRegistry& registry, std::function<void()> recordLogout,
                   QWidget* parent)
    : QMainWindow(parent), m_context(context), m_registry(registry), m_recordLogout(std::move(recordLogout))
{
    setObjectName(QStringLiteral("MDIForm1"));
    // No close box: the run ends through "Salir".
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowMinMaxButtonsHint);

    m_navigation = new NavigationBar(this);
    m_navigation->setFixedWidth(250);
    m_mdi = new QMdiArea(this);
    m_mdi->setObjectName(QStringLiteral("mdiArea"));
    QLinearGradient background(0, 0, 1, 1);
    // Spread over the whole area: a bounding-box gradient restarts in every repainted strip.
    background.setCoordinateMode(QGradient::StretchToDeviceMode);
    background.setColorAt(0, QColor(214, 224, 245));
    background.setColorAt(1, QColor(120, 144, 196));
    m_mdi->setBackground(background);

    auto* central = new QWidget(this);
    auto* layout = new QHBoxLayout(central);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(m_navigation);
    // Stretch factor 1 gives the work area all the width left after the fixed 250-pixel navigation
    // bar.
    layout->addWidget(m_mdi, 1);
    setCentralWidget(central);

    buildMenu();
    buildToolbar();
    buildStatusBar();
    connect(m_navigation, &NavigationBar::ItemClick, this, &MDIForm1::vbalExplorerBarCtl1_ItemClick);
    MDIForm_Load();
}

MDIForm1::~MDIForm1() = default;

void MDIForm1::buildMenu()
{
    QAction* exit = menuBar()->addAction(QStringLiteral("Salir"));
    exit->setObjectName(QStringLiteral("mnuExit"));
    connect(exit, &QAction::triggered, this, &QWidget::close);
    QAction* about = menuBar()->addAction(QStringLiteral("Acerca"));
    about->setObjectName(QStringLiteral("mnuAcerca"));
    connect(about, &QAction::triggered, this, &MDIForm1::showAbout);
}

void MDIForm1::buildToolbar()
{
    QToolBar* toolbar = addToolBar(QStringLiteral("Toolbar1"));
    toolbar->setObjectName(QStringLiteral("Toolbar1"));
    toolbar->setMovable(false);
    toolbar->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    const struct
    {
        const char* name;
        const char* caption;
        QStyle::StandardPixmap icon;
    } commands[] = {{"cmdAdd", "Agregar", QStyle::SP_FileDialogNewFolder},
                    {"CMDEDIT", "Editar", QStyle::SP_FileDialogDetailedView},
                    {"cmddelete", "Eliminar", QStyle::SP_TrashIcon},
                    {"cmdPrint", "Imprimir", QStyle::SP_DialogSaveButton},
                    {"cmdClose", "Cerrar", QStyle::SP_DialogCloseButton}};
    for (const auto& command : commands) {
        const QString caption = QString::fromUtf8(command.caption);
        QAction* action = toolbar->addAction(style()->standardIcon(command.icon), caption);
        action->setObjectName(QString::fromLatin1(command.name));
        // Every command starts disabled until a child screen sets the toolbar.
        action->setEnabled(false);
        // The caption itself is the command string the child receives.
        connect(action, &QAction::triggered, this, [this, caption] { commandPass(caption); });
        m_commands << action;
    }
    toolbar->addSeparator();
    QAction* exit =
        toolbar->addAction(style()->standardIcon(QStyle::SP_DialogCancelButton), QStringLiteral("Salir"));
    exit->setObjectName(QStringLiteral("lcmdCloseApp"));
    connect(exit, &QAction::triggered, this, &QWidget::close);
}

void MDIForm1::buildStatusBar()
{
    statusBar()->setObjectName(QStringLiteral("StatusBar1"));
    for (int i = 0; i < PanelCount; ++i) {
        // kPanelTexts.at(i) requires that PanelCount is no larger than the list's fourteen
        // entries.
        auto* panel = new QLabel(kPanelTexts.at(i), this);
        panel->setObjectName(QStringLiteral("Panel%1").arg(i + 1));
        panel->setFrameShape(QFrame::Panel);
        panel->setFrameShadow(QFrame::Sunken);
        // The last three panels (index 11 and up) are at least 40 pixels wide; the others are at
        // least 16.
        panel->setMinimumWidth(i >= 11 ? 40 : 16);
        statusBar()->addPermanentWidget(panel);
        m_panels << panel;
    }
    // The lock-key panels (12 to 14) stay blank: Qt does not report the
    // state of Num, Caps and Scroll Lock on every platform.
}

void MDIForm1::MDIForm_Load()
{
    // Clearing first lets a reload through mainWindowReloadRequested rebuild the groups without
    // duplicating them.
    m_navigation->clearGroups();
    int number = 0;
    QString description;
    bool pointsOnly = false;
    try {
        pointsOnly = MainWindowService(m_context.data()).pointsOnly();
    } catch (const AppError& e) {
        number = e.number();
        description = e.description();
    }
    // An unreadable "ETYPE" is reported below, but the user still gets the
    // role's screens (both card programmes), the status bar the till screens
    // read, and the caption.
    buildNavigation(pointsOnly);
    fillStatusBar();
    getInstitution();
    // The caption runs after getInstitution, so it shows the company name that was just read.
    setWindowTitle(kCaption + m_context.session().companyHeader.CompanyName);
    // Role filtering runs after buildNavigation, because it removes groups that must already
    // exist.
    applyRole();
    if (number != 0)
        m_context.dialogs().message(
            QStringLiteral("Error %1 (%2)  MDIForm_Load de Formulario MDIForm1").arg(number).arg(description),
            MessageIcon::None, appTitle(), MessageButtons::Ok);
}

void MDIForm1::buildNavigation(bool pointsOnly)
{
    for (const NavigationGroup& group : navigationContents(pointsOnly)) {
        m_navigation->addGroup(group.key, group.title, group.hint, navigationIcon(group.icon, true));
        for (const NavigationItem& item : group.items)
            m_navigation->addItem(group.key, item.key, item.caption, item.hint,
                                  navigationIcon(item.icon, false));
    }
}

void MDIForm1::fillStatusBar()
{
    const QDateTime now = m_context.now();
    // Indexes are zero-based: panel 3 follows the "User Name:" label, panel 6 follows "Ingreso:",
    // panel 9 follows "Fecha:" and panel 11 follows "Caja".
    m_panels[2]->setText(m_context.session().user.LoginName);
    // The default locale: Spanish where the system gives no language.
    m_panels[5]->setText(QLocale().toString(now, QLocale::ShortFormat));
    // A fixed day/month/year pattern with two-digit day and month, independent of the locale used
    // in panel 6.
    m_panels[8]->setText(now.toString(QStringLiteral("dd/MM/yyyy")));
    m_panels[10]->setText(m_context.session().tillCode);
}

void MDIForm1::applyRole()
{
    for (const QString& key : groupsRemovedFor(m_context.session().user.Role))
        m_navigation->removeGroup(key);
}

void MDIForm1::getInstitution()
{
    try {
        // setSession replaces the whole session, so a copy is edited and then stored back.
        Session session = m_context.session();
        session.companyHeader = MainWindowService(m_context.data()).readCompany();
        m_context.setSession(std::move(session));
    } catch (const std::exception&) {
        // The header keeps its previous values.
    }
}

QString MDIForm1::panelText(int panel) const
{
    // Panel numbers are one-based; 0 or any number above PanelCount gives an empty string.
    return panel >= 1 && panel <= PanelCount ? m_panels.at(panel - 1)->text() : QString();
}

void MDIForm1::SetToolbarButtons(bool add, bool edit, bool del, bool print, bool close)
{
    const bool states[] = {add, edit, del, print, close};
    // Iterates over the five actions built in buildToolbar, matching the five entries of states.
    for (int i = 0; i < m_commands.size(); ++i)
        m_commands[i]->setEnabled(states[i]);
}

void MDIForm1::commandPass(const QString& caption)
{
    QMdiSubWindow* active = m_mdi->currentSubWindow();
    // A hidden active subwindow, or one whose widget is not a ChildScreen, receives no command.
    auto* child = active && active->isVisible() ? qobject_cast<ChildScreen*>(active->widget()) : nullptr;
    if (!child)
        return;
    try {
        child->CommandPass(caption);
    } catch (...) {
        // A child's failure is its own to report.
    }
}

void MDIForm1::vbalExplorerBarCtl1_ItemClick(const QString& key)
{
    runGuarded(m_context.dialogs(), QStringLiteral("MDIForm1"),
               QStringLiteral("vbalExplorerBarCtl1_ItemClick"), [&] {
                   // The manual opens without closing the open child screens.
                   if (key == screenkeys::manual()) {
                       openManual();
                       return;
                   }
                   // Every MDI child is closed before the new screen opens; separate windows in
                   // m_windows stay open.
                   CloseChildForms();
                   openScreen(key);
               });
}

bool MDIForm1::openScreen(const QString& key, const QVariantMap& args)
{
    const ScreenEntry* entry = m_registry.find(key);
    if (!entry) {
        // An unregistered key shows a five-second status message and returns false, so
        // requestedScreenOpened is not signalled.
        statusBar()->showMessage(QStringLiteral("Esta pantalla aún no está disponible."), 5000);
        return false;
    }
    if (entry->kind == ScreenKind::Window)
        openWindow(key, *entry, args);
    else
        showChild(adopt(entry->create(m_context, args, this)));
    return true;
}

QWidget* MDIForm1::adopt(QWidget* screen)
{
    // Widgets that are not ChildScreen are returned without connections and leave the toolbar as
    // it was.
    auto* child = qobject_cast<ChildScreen*>(screen);
    if (!child)
        return screen;
    const auto applyToolbar = [this](const ToolbarButtons& buttons) {
        SetToolbarButtons(buttons.add, buttons.edit, buttons.del, buttons.print, buttons.close);
    };
    // A child that already chose its buttons has them applied immediately; later changes arrive
    // through toolbarButtonsChanged.
    if (child->toolbarButtons())
        applyToolbar(*child->toolbarButtons());
    connect(child, &ChildScreen::toolbarButtonsChanged, this, applyToolbar);
    connect(child, &ChildScreen::closeChildFormsRequested, this, &MDIForm1::CloseChildForms);
    connect(child, &ChildScreen::mainWindowReloadRequested, this, &MDIForm1::MDIForm_Load);
    connect(child, &ChildScreen::openScreenRequested, this,
            [this, child](const QString& key, const QVariantMap& args) {
                // The requesting child is told only when the key was found and the screen was
                // opened.
                if (openScreen(key, args))
                    child->requestedScreenOpened(key);
            });
    return screen;
}

void MDIForm1::openWindow(const QString& key, const ScreenEntry& entry, const QVariantMap& args)
{
    // A reference into the map, so assigning it updates the entry; the QPointer becomes null once
    // WA_DeleteOnClose deletes the window.
    QPointer<QWidget>& window = m_windows[key];
    // Asked for again with arguments (another holder's statement, the rows to
    // mail): the open window takes them, or they get a window of their own.
    auto* open = qobject_cast<ChildScreen*>(window.data());
    // With empty arguments, an existing window is only raised. With arguments, it is replaced when
    // it is not a ChildScreen or when reopenWith refuses them.
    if (window && !args.isEmpty() && !(open && open->reopenWith(args))) {
        // Entries for already deleted windows are pruned so that the list does not grow with every
        // replacement.
        m_earlierWindows.removeIf([](const QPointer<QWidget>& closed) { return closed.isNull(); });
        m_earlierWindows.append(window);
        window = nullptr;
    }
    if (!window) {
        window = adopt(entry.create(m_context, args, this));
        // The Qt::Window flag makes the screen a separate top-level window even though the main
        // window is its parent.
        window->setWindowFlag(Qt::Window);
        window->setAttribute(Qt::WA_DeleteOnClose);
    }
    window->show();
    window->raise();
    window->activateWindow();
}

void MDIForm1::showChild(QWidget* screen)
{
    // The screen and its subwindow both delete on close, so closing a child frees it.
    screen->setAttribute(Qt::WA_DeleteOnClose);
    // A screen that chose its own size keeps it; the work area would
    // otherwise shrink a list to the few rows of its size hint.
    const bool sized = screen->testAttribute(Qt::WA_Resized);
    const QSize wanted = screen->size();
    QMdiSubWindow* sub = m_mdi->addSubWindow(screen);
    sub->setAttribute(Qt::WA_DeleteOnClose);
    if (sized)
        sub->resize(wanted + (sub->size() - sub->contentsRect().size()));
    sub->show();
    m_mdi->setActiveSubWindow(sub);
}

void MDIForm1::CloseChildForms()
{
    // Each close deletes the subwindow through WA_DeleteOnClose.
    for (QMdiSubWindow* sub : m_mdi->subWindowList())
        sub->close();
}

// The screens' services hold copies of the connections: they go first, so the
// databases close with nobody still using them.
void MDIForm1::destroyScreens()
{
    // Deleting through a null QPointer does nothing, so windows that were already closed are
    // skipped.
    for (const QPointer<QWidget>& window : std::as_const(m_windows))
        delete window.data();
    m_windows.clear();
    for (const QPointer<QWidget>& window : std::as_const(m_earlierWindows))
        delete window.data();
    m_earlierWindows.clear();
    for (QMdiSubWindow* sub : m_mdi->subWindowList())
        delete sub;
}

QList<QWidget*> MDIForm1::childScreens() const
{
    QList<QWidget*> screens;
    for (QMdiSubWindow* sub : m_mdi->subWindowList()) {
        // Hidden subwindows and subwindows without a widget are left out.
        if (sub->isVisible() && sub->widget())
            screens << sub->widget();
    }
    return screens;
}

void MDIForm1::openManual()
{
    // The "ManualWeb" setting overrides the default address when it is present.
    const QUrl address(settings::value(QStringLiteral("ManualWeb"), kDefaultManual));
    if (!m_context.dialogs().openWithAssociatedProgram(address))
        m_context.dialogs().warning(QStringLiteral("No se pudo abrir el manual en ") + address.toString());
}

void MDIForm1::showAbout()
{
    // Modal: exec returns when the dialog is closed, and the dialog is destroyed when this
    // function returns.
    AboutBox about(m_context.dialogs(), this);
    about.exec();
}

void MDIForm1::showMaximizedOnScreen()
{
    if (QScreen* current = screen())
        setGeometry(current->availableGeometry());
    showMaximized();
}

void MDIForm1::closeEvent(QCloseEvent* event)
{
    // Once shutdown has been confirmed, any further close is accepted without asking again.
    if (m_closing) {
        event->accept();
        return;
    }
    if (!m_context.dialogs().askYesNo(QStringLiteral("Esto cerrara la aplicación ¿Desea continuar?"),
                                      MessageIcon::Warning, appTitle())) {
        event->ignore();
        return;
    }
    m_closing = true;
    // The logout is recorded while the databases are still open, before any screen or connection
    // is torn down.
    if (m_recordLogout)
        m_recordLogout();
    destroyScreens();
    Database& database = m_context.database();
    // The configuration database closes before the main database shuts down.
    database.CloseConfigDatabase();
    database.ShutDownDatabase();
    event->accept();
}

} // namespace kavuro
