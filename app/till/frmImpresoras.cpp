#include "frmImpresoras.h"

#include "Dialogs.h"
#include "Errors.h"
#include "Product.h"
#include "Session.h"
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

void plainMessage(const QString& text)
{
    Session::current().dialogs().message(text, MessageIcon::None, appTitle(), MessageButtons::Ok);
}

// A small printer pictogram for the two printer buttons; icon themes are not
// everywhere.
QIcon printerIcon()
{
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

frmImpresoras::frmImpresoras(QSqlDatabase config, QString tillCode, QWidget* parent)
    : QWidget(parent, Qt::Window), m_ui(std::make_unique<Ui::frmImpresoras>()), m_config(std::move(config)),
      m_tillCode(std::move(tillCode))
{
    m_ui->setupUi(this);
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    layout()->setSizeConstraint(QLayout::SetFixedSize);
    for (QWidget* hidden :
         std::initializer_list<QWidget*>{m_ui->txtID, m_ui->txtIdSuc, m_ui->cboSucursal, m_ui->lblSucursal})
        hidden->setVisible(false);
    // The till code is not for typing: make it look so.
    QPalette readOnly = m_ui->txtCaja->palette();
    readOnly.setColor(QPalette::Base, readOnly.color(QPalette::Window));
    m_ui->txtCaja->setPalette(readOnly);
    m_ui->cmdPOS->setIcon(printerIcon());
    m_ui->cmdFacturas->setIcon(printerIcon());
    m_ui->DTPicker1->setDate(QDate::currentDate());

    connect(m_ui->cmdPOS, &QToolButton::clicked, this, [this] { choosePrinter(m_ui->txtPos); });
    connect(m_ui->cmdFacturas, &QToolButton::clicked, this, [this] { choosePrinter(m_ui->txtFacturas); });
    connect(m_ui->cmdSave, &QPushButton::clicked, this, &frmImpresoras::save);
    connect(m_ui->cmdCancel, &QPushButton::clicked, this, &QWidget::close);
}

frmImpresoras::~frmImpresoras() = default;

void frmImpresoras::setCaja(const QString& tillCode)
{
    m_ui->txtCaja->setText(tillCode);
}

void frmImpresoras::showEvent(QShowEvent* event)
{
    if (!m_opened) {
        m_opened = true;
        opening();
    }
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
    m_tillMode = 0;
    m_printerChanged = false;
    m_opened = false;
    QWidget::closeEvent(event);
}

void frmImpresoras::opening()
{
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().topLeft());
    // Typed names are completed from the installed printers.
    for (QLineEdit* box : {m_ui->txtPos, m_ui->txtFacturas}) {
        auto* completer = new QCompleter(QPrinterInfo::availablePrinterNames(), box);
        completer->setCaseSensitivity(Qt::CaseInsensitive);
        box->setCompleter(completer);
    }
    if (!m_ui->txtID->text().isEmpty())
        return;
    runGuarded(kScreen, QStringLiteral("Form_Load"), [this] {
        const auto row = repository().findByCode(m_tillCode);
        if (!row) {
            plainMessage(kFirstUse);
            return;
        }
        fill(*row);
    });
}

void frmImpresoras::reload()
{
    if (m_printerChanged)
        return;
    if (m_ui->txtID->text().isEmpty()) {
        m_tillMode = 0;
        return;
    }
    runGuarded(kScreen, QStringLiteral("readTill"), [this] {
        const auto row = repository().findById(m_ui->txtID->text().toLongLong());
        if (!row)
            return;
        fill(*row);
        m_tillMode = 1;
    });
}

void frmImpresoras::fill(const TillRow& row)
{
    m_ui->txtID->setText(row.cajaId ? QString::number(*row.cajaId) : QString());
    m_ui->txtCaja->setText(row.cajaNombre);
    m_ui->txtPos->setText(row.impresoraPos);
    m_ui->txtFacturas->setText(row.impresoraFacturas);
    if (row.fechaInicio.isValid())
        m_ui->DTPicker1->setDate(row.fechaInicio);
}

void frmImpresoras::choosePrinter(QLineEdit* box)
{
    const auto chosen = Session::current().dialogs().choosePrinter(box->text());
    box->clear();
    // A cancelled dialog gives the current (default) printer.
    box->setText(chosen ? *chosen : QPrinterInfo::defaultPrinterName());
    m_printerChanged = true;
}

bool frmImpresoras::requireFields()
{
    const struct
    {
        QLineEdit* box;
        QString message;
    } required[] = {
        {m_ui->txtCaja, QStringLiteral("El campo Sucursal Nombre es un dato necesario")},
        {m_ui->txtPos, QStringLiteral("El campo Impresora POS es un dato necesario")},
        {m_ui->txtFacturas, QStringLiteral("El campo Impresora Facturas es un dato necesario")},
    };
    for (const auto& field : required) {
        if (field.box->text().isEmpty()) {
            plainMessage(field.message);
            field.box->setFocus();
            return false;
        }
    }
    return true;
}

TillRow frmImpresoras::rowFromScreen() const
{
    TillRow row;
    if (!m_ui->txtID->text().isEmpty())
        row.cajaId = m_ui->txtID->text().toLongLong();
    row.cajaNombre = m_ui->txtCaja->text();
    row.idSucursal = m_ui->txtIdSuc->text();
    row.sucursalNombre = m_ui->cboSucursal->currentText();
    row.impresoraPos = m_ui->txtPos->text();
    row.impresoraFacturas = m_ui->txtFacturas->text();
    row.fechaInicio = m_ui->DTPicker1->date();
    return row;
}

void frmImpresoras::save()
{
    if (!requireFields())
        return;
    const TillRow row = rowFromScreen();
    if (m_tillMode == 0)
        addRow(row);
    else
        updateRow(row);
}

void frmImpresoras::addRow(const TillRow& row)
{
    if (!runGuarded(kScreen, QStringLiteral("cmdSave_Click"), [&] { repository().insert(row); }))
        return;
    Session::current().dialogs().information(QStringLiteral("Las Impresoras se agregaron con exito"));
    close();
    emit tillAdded();
}

void frmImpresoras::updateRow(const TillRow& row)
{
    const bool updated = runGuarded(kScreen, QStringLiteral("cmdSave_Click"), [&] {
        if (!repository().update(row))
            throw AppError(3021, QStringLiteral("No existe la caja ") + m_ui->txtID->text(),
                           ownErrorSource());
    });
    if (!updated)
        return;
    Session::current().dialogs().information(QStringLiteral("Las Impresoras se actualizaron con exito"));
    emit tillUpdated();
}

frmImpresoras* openTillsScreen(const QSqlDatabase& config, const QString& tillCode, bool fillCaja,
                               std::function<void()> onAdded, QWidget* parent)
{
    auto* screen = new frmImpresoras(config, tillCode, parent);
    screen->setAttribute(Qt::WA_DeleteOnClose);
    if (fillCaja)
        screen->setCaja(tillCode);
    if (onAdded)
        QObject::connect(screen, &frmImpresoras::tillAdded, screen, std::move(onAdded));
    screen->show();
    return screen;
}

} // namespace kavuro
