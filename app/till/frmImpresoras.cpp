/*
 * Edits this PC's till row: its till code, its receipt (POS) printer, its report printer and its
 * start date. On the first show after opening, opening() places the window, gives both printer
 * boxes a completer and looks up the row for the session's till code, loading it or saying that
 * this is a first use. Each later show or window activation reloads the row by the hidden ID,
 * unless a printer was chosen since the window opened. m_tillMode then makes save() add (0) or
 * update (1), and showOutcome reports the result. closeEvent clears all three flags, so the next
 * opening starts from nothing.
 */
#include "frmImpresoras.h"

#include "Database.h"
#include "Dialogs.h"
#include "ErrorReports.h"
#include "Product.h"
#include "ScreenContext.h"
#include "ScreenKeys.h"
#include "TillsService.h"
#include "WindowPlacement.h"
#include "ui_frmImpresoras.h"

#include <QCloseEvent>
#include <QCompleter>
#include <QGuiApplication>
#include <QPainter>
#include <QPrinterInfo>
#include <QScreen>

namespace kavuro {

namespace {

const QString kScreen = QStringLiteral("frmImpresoras");
const QString kFirstUse =
    QStringLiteral("Primer Ingreso al sistema! Por Favor llene los campos solicitados y agrege "
                   "la impresoras que seran usadas por el sistema");

// A small printer pictogram for the two printer buttons; icon themes are not
// everywhere.
QIcon printerIcon()
{
    // A transparent 16x16 canvas: the grey body is drawn across the middle, then the lower white
    // sheet over it, so the sheet appears to come out of the printer.
    QPixmap picture(16, 16);
    picture.fill(Qt::transparent);
    QPainter painter(&picture);
    painter.setPen(QColor(60, 60, 60));
    painter.setBrush(Qt::white);
    painter.drawRect(4, 1, 7, 5);
    painter.setBrush(QColor(150, 150, 150));
    painter.drawRect(1, 6, 13, 6);
    painter.setBrush(Qt::white);
    painter.drawRect(4, 10, 7, 5);
    return QIcon(picture);
}

} // namespace

frmImpresoras::frmImpresoras(ScreenContext& context, QWidget* parent)
    : EditScreen(context, kScreen, parent, Qt::Window), m_ui(std::make_unique<Ui::frmImpresoras>())
{
    m_ui->setupUi(this);
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    layout()->setSizeConstraint(QLayout::SetFixedSize);
    // These fields stay hidden but still hold values: txtID drives reload() and the add/update
    // choice, and form() copies the branch fields.
    for (QWidget* hidden :
         std::initializer_list<QWidget*>{m_ui->txtID, m_ui->txtIdSuc, m_ui->cboSucursal, m_ui->lblSucursal})
        hidden->setVisible(false);
    // The till code is not for typing: make it look so.
    QPalette readOnly = m_ui->txtCaja->palette();
    readOnly.setColor(QPalette::Base, readOnly.color(QPalette::Window));
    m_ui->txtCaja->setPalette(readOnly);
    m_ui->cmdPOS->setIcon(printerIcon());
    m_ui->cmdFacturas->setIcon(printerIcon());
    // Today's date is only a default; load() replaces it only when the stored row has a valid
    // date.
    m_ui->DTPicker1->setDate(QDate::currentDate());

    // Both printer buttons share choosePrinter, each passing the box it fills.
    connect(m_ui->cmdPOS, &QToolButton::clicked, this, [this] { choosePrinter(m_ui->txtPos); });
    connect(m_ui->cmdFacturas, &QToolButton::clicked, this, [this] { choosePrinter(m_ui->txtFacturas); });
    connect(m_ui->cmdSave, &QPushButton::clicked, this, &frmImpresoras::save);
    connect(m_ui->cmdCancel, &QPushButton::clicked, this, &QWidget::close);
}

frmImpresoras::~frmImpresoras() = default;

TillRepository frmImpresoras::repository() const
{
    return TillRepository(m_context.data());
}

void frmImpresoras::setCaja(const QString& tillCode)
{
    m_ui->txtCaja->setText(tillCode);
}

void frmImpresoras::showEvent(QShowEvent* event)
{
    // m_opened makes opening() run once per opening; closeEvent clears it, so the next opening
    // runs it again.
    if (!m_opened) {
        m_opened = true;
        opening();
    }
    // Runs after opening(), so a row found by code is fetched again by its ID and m_tillMode
    // becomes 1; with no row the ID stays empty and the mode stays 0.
    reload();
    QWidget::showEvent(event);
}

bool frmImpresoras::event(QEvent* event)
{
    // Coming back to the window counts as displaying it again.
    if (event->type() == QEvent::WindowActivate)
        reload();
    return QWidget::event(event);
}

void frmImpresoras::closeEvent(QCloseEvent* event)
{
    // Resetting here means the next opening looks up the row again and starts in add mode.
    m_tillMode = 0;
    m_printerChanged = false;
    m_opened = false;
    QWidget::closeEvent(event);
}

void frmImpresoras::opening()
{
    // The frame, title bar included, at the top-left corner: moving the
    // widget itself would put its title bar above the screen.
    placeFrameAtTopLeft(this);
    // Typed names are completed from the installed printers.
    for (QLineEdit* box : {m_ui->txtPos, m_ui->txtFacturas}) {
        // The list holds the printers installed when the window opens; the box owns the completer.
        auto* completer = new QCompleter(QPrinterInfo::availablePrinterNames(), box);
        completer->setCaseSensitivity(Qt::CaseInsensitive);
        box->setCompleter(completer);
    }
    // A row already loaded by ID skips the lookup by till code.
    if (!m_ui->txtID->text().isEmpty())
        return;
    runGuarded(m_context.dialogs(), kScreen, QStringLiteral("Form_Load"), [this] {
        const auto row = repository().findByCode(m_context.session().tillCode);
        if (!row) {
            // No row for this till code: the boxes stay empty, m_tillMode stays 0, and the next
            // save adds the row.
            m_context.dialogs().message(kFirstUse, MessageIcon::None, appTitle(), MessageButtons::Ok);
            return;
        }
        load(*row);
    });
}

void frmImpresoras::reload()
{
    // The printer dialog deactivates the window and its return activates it again, which would
    // reload the stored printers over the chosen one. The flag is only cleared in closeEvent, so
    // after any choice no reload touches the boxes until the window closes.
    if (m_printerChanged)
        return;
    // With no ID there is no stored row to read, so saving must add one.
    if (m_ui->txtID->text().isEmpty()) {
        m_tillMode = 0;
        return;
    }
    runGuarded(m_context.dialogs(), kScreen, QStringLiteral("readTill"), [this] {
        const auto row = repository().findById(m_ui->txtID->text().toLongLong());
        // A row that no longer exists leaves both the boxes and the mode unchanged.
        if (!row)
            return;
        load(*row);
        m_tillMode = 1;
    });
}

void frmImpresoras::load(const TillRow& row)
{
    // A row without CajaID empties the ID box, which reload() and form() then treat as a row still
    // to be added.
    m_ui->txtID->setText(row.CajaID ? QString::number(*row.CajaID) : QString());
    m_ui->txtCaja->setText(row.CajaNombre);
    m_ui->txtPos->setText(row.ImpresoraPos);
    m_ui->txtFacturas->setText(row.ImpresoraFacturas);
    if (row.FechaInicio.isValid())
        m_ui->DTPicker1->setDate(row.FechaInicio);
}

void frmImpresoras::choosePrinter(QLineEdit* box)
{
    // The box's current text is offered as the starting choice.
    const auto chosen = m_context.dialogs().choosePrinter(box->text());
    box->clear();
    // A cancelled dialog gives the current (default) printer.
    box->setText(chosen ? *chosen : QPrinterInfo::defaultPrinterName());
    m_printerChanged = true;
}

bool frmImpresoras::requireFields()
{
    // The fields are checked in this order; the first empty one gets its message and the focus,
    // and the save stops there.
    return kavuro::requireFields(
        m_context.dialogs(),
        {{m_ui->txtCaja, QStringLiteral("El campo Sucursal Nombre es un dato necesario")},
         {m_ui->txtPos, QStringLiteral("El campo Impresora POS es un dato necesario")},
         {m_ui->txtFacturas, QStringLiteral("El campo Impresora Facturas es un dato necesario")}});
}

TillRow frmImpresoras::form() const
{
    TillRow row;
    // An empty ID leaves CajaID unset, as an added row needs.
    if (!m_ui->txtID->text().isEmpty())
        row.CajaID = m_ui->txtID->text().toLongLong();
    row.CajaNombre = m_ui->txtCaja->text();
    row.IDSucursal = m_ui->txtIdSuc->text();
    row.SucursalNombre = m_ui->cboSucursal->currentText();
    row.ImpresoraPos = m_ui->txtPos->text();
    row.ImpresoraFacturas = m_ui->txtFacturas->text();
    row.FechaInicio = m_ui->DTPicker1->date();
    return row;
}

void frmImpresoras::save()
{
    if (!requireFields())
        return;
    // Example: after a first-use message m_tillMode is 0, so this is Add; after reload() found the
    // row by ID it is 1, so this is Update.
    const auto mode = m_tillMode == 0 ? TillsService::Mode::Add : TillsService::Mode::Update;
    // showOutcome shows the message, calls afterSaved and emits rowAdded or rowUpdated.
    showOutcome(TillsService(m_context.data()).save(form(), mode), QStringLiteral("cmdSave_Click"));
}

void frmImpresoras::afterSaved(const SaveOutcome& outcome)
{
    // A new row closes the screen; a changed one leaves it open.
    if (outcome.status == SaveOutcome::Status::Added)
        close();
}

frmImpresoras* createTillsScreen(ScreenContext& context, const QVariantMap& args, QWidget* parent)
{
    auto* screen = new frmImpresoras(context, parent);
    // Closing deletes the screen, so each opening through this factory builds a new one.
    screen->setAttribute(Qt::WA_DeleteOnClose);
    keepFrameAtTopLeft(screen);
    // Only a first use puts the session's till code into the box; other openings rely on the
    // lookup in opening().
    if (args.value(screenkeys::firstUseArg()).toBool())
        screen->setCaja(context.session().tillCode);
    return screen;
}

} // namespace kavuro
