/*
 * Backup screen that sends each button press to a BackupService built on the context's database
 * and shows what comes back. The path field feeds both actions: it is converted to '/' separators
 * before the service sees it and back to native separators when shown. A restore hands the service
 * a callback, so the yes/no question is asked in the middle of the service call, after the backup
 * is checked and before anything changes. Each finished action shows its message, and only a
 * success closes the screen; a declined restore shows nothing.
 */
#include "FrmBackup.h"

#include "Database.h"
#include "Dialogs.h"
#include "ErrorReports.h"
#include "Product.h"
#include "ScreenContext.h"
#include "ui_FrmBackup.h"

#include <QDir>
#include <QFileInfo>
#include <QLocale>
#include <QMdiSubWindow>
#include <QStyle>

namespace kavuro {

namespace {

const QString kScreen = QStringLiteral("FrmBackup");

bool onServer(const ScreenContext& context)
{
    return context.database().engine() == Engine::Postgres;
}

} // namespace

FrmBackup::FrmBackup(ScreenContext& context, QWidget* parent)
    : ChildScreen(context, parent), m_ui(std::make_unique<Ui::FrmBackup>()), m_service(context.database())
{
    m_ui->setupUi(this);
    layout()->setSizeConstraint(QLayout::SetFixedSize);
    m_ui->Command3->setIcon(style()->standardIcon(QStyle::SP_DirOpenIcon));
    m_ui->Command1->setIcon(style()->standardIcon(QStyle::SP_DialogSaveButton));
    m_ui->Command4->setIcon(style()->standardIcon(QStyle::SP_BrowserReload));
    m_ui->Command2->setIcon(style()->standardIcon(QStyle::SP_DialogCloseButton));
    // The server notice appears only when the main database runs on the PostgreSQL engine.
    m_ui->lblServidor->setVisible(onServer(context));
    m_ui->lblServidor->setText(
        QStringLiteral("La base de datos está en un servidor PostgreSQL: \"Guardar\" escribe un respaldo con "
                       "pg_dump; la restauración se hace con pg_restore en el servidor."));

    connect(m_ui->Command3, &QToolButton::clicked, this, &FrmBackup::choosePath);
    connect(m_ui->Command1, &QToolButton::clicked, this, &FrmBackup::backup);
    connect(m_ui->Command4, &QToolButton::clicked, this, &FrmBackup::restore);
    connect(m_ui->Command2, &QToolButton::clicked, this, &FrmBackup::closeScreen);

    // Reading the stored "Backup" path runs under runGuarded with the screen name and the
    // "Form_Load" step, so a failure there does not escape the constructor.
    runGuarded(m_context.dialogs(), kScreen, QStringLiteral("Form_Load"),
               [this] { m_ui->Text1->setText(m_service.storedPath()); });
}

FrmBackup::~FrmBackup() = default;

void FrmBackup::showEvent(QShowEvent* event)
{
    ChildScreen::showEvent(event);
    // Runs on every show, so the frame goes back to the main window's top-left corner each time
    // the screen appears.
    if (auto* frame = qobject_cast<QMdiSubWindow*>(parentWidget()))
        frame->move(0, 0);
}

void FrmBackup::choosePath()
{
    // The filter follows the engine: .backup files for the server's pg_dump, .mdb otherwise.
    const QString filter = onServer(m_context)
                               ? QStringLiteral("Respaldo de PostgreSQL (*.backup);;Todos los archivos (*)")
                               : QStringLiteral("Base de datos (*.mdb);;Todos los archivos (*)");
    const QString current = m_ui->Text1->text();
    // The dialog opens in the folder of the current path; for example "C:\Respaldos\kavuro.mdb"
    // becomes "C:/Respaldos". An empty field passes no folder.
    const QString folder =
        current.isEmpty() ? QString() : QFileInfo(QDir::fromNativeSeparators(current)).path();
    const QString chosen =
        m_context.dialogs().saveFileName(QStringLiteral("Respaldo de Base de Datos"), filter, folder);
    // An empty answer means the dialog was cancelled, and the field keeps its path.
    if (!chosen.isEmpty())
        m_ui->Text1->setText(QDir::toNativeSeparators(chosen));
}

void FrmBackup::backup()
{
    setCursor(Qt::WaitCursor);
    // The service call runs synchronously, so the wait cursor stays up for the whole copy.
    const BackupService::Result result = m_service.backup(QDir::fromNativeSeparators(m_ui->Text1->text()));
    unsetCursor();
    finish(result);
}

void FrmBackup::restore()
{
    setCursor(Qt::WaitCursor);
    const BackupService::Result result =
        m_service.restore(QDir::fromNativeSeparators(m_ui->Text1->text()),
                          [this](const BackupService::RestorePlan& plan) { return confirmRestore(plan); });
    unsetCursor();
    // A declined restore changed nothing and has nothing to report, so the screen stays open with
    // no message.
    if (!result.cancelled)
        finish(result);
}

bool FrmBackup::confirmRestore(const BackupService::RestorePlan& plan)
{
    // This runs from inside m_service.restore. The wait cursor is dropped while the user answers
    // and put back afterwards for the rest of the restore, which restore() then clears.
    unsetCursor();
    const bool agreed = m_context.dialogs().askYesNo(restoreQuestion(plan), MessageIcon::Question,
                                                     QStringLiteral("Respaldo y Restaurar"));
    setCursor(Qt::WaitCursor);
    return agreed;
}

QString FrmBackup::restoreQuestion(const BackupService::RestorePlan& plan)
{
    // The backup time uses the "dd/MM/yyyy HH:mm" pattern. Both paths are shown with native
    // separators, matching the path field.
    return QStringLiteral("Los datos actuales se reemplazarán con el respaldo:\r\n%1\r\nguardado el %2.\r\n\r\n"
                          "Antes se guardará una copia de los datos actuales en:\r\n%3\r\n\r\n"
                          "¿Desea restaurar este respaldo?")
        .arg(QDir::toNativeSeparators(plan.backupPath),
             QLocale().toString(plan.backupTime, QStringLiteral("dd/MM/yyyy HH:mm")),
             QDir::toNativeSeparators(plan.safetyCopyPath));
}

void FrmBackup::finish(const BackupService::Result& result)
{
    // A success shows no icon and a failure shows a warning, under the program's title with only
    // an OK button.
    m_context.dialogs().message(result.message, result.ok ? MessageIcon::None : MessageIcon::Warning,
                                appTitle(), MessageButtons::Ok);
    if (result.ok)
        closeScreen();
}

void FrmBackup::closeScreen()
{
    // Inside the main window the frame closes with its screen.
    if (auto* frame = qobject_cast<QMdiSubWindow*>(parentWidget()))
        frame->close();
    else
        close();
}

} // namespace kavuro
