/*
 * Shows the records of a period in a list window and acts on the selected row. A fill opens the
 * model for the period, then a zero-interval timer reads one chunk per tick while the event loop
 * stays free, and fillFinished ends it. An export asked for mid-fill waits for the last chunk,
 * then writeWorkbook exports every row. Voids, adjustments and replacements run through their
 * dialogs and, when stored, refill the list with its period stretched to today. Failures are shown
 * through runGuarded under the name of the procedure that started the fill.
 */
#include "frmRegistros.h"

#include "CardRepository.h"
#include "CashierLimits.h"
#include "Database.h"
#include "Dialogs.h"
#include "ErrorReports.h"
#include "OperationDialogs.h"
#include "Product.h"
#include "RecordsExport.h"
#include "RecordsListModel.h"
#include "ScreenContext.h"
#include "ui_frmRegistros.h"

#include <QCloseEvent>
#include <QDir>
#include <QItemSelectionModel>
#include <QStyle>
#include <QUrl>
#include <QVBoxLayout>
#include <exception>

namespace kavuro {

namespace {

const QString kScreen = QStringLiteral("frmRegistros");

QString amountText(const std::optional<Money>& value)
{
    return value ? value->format() : QStringLiteral("-");
}

// What the row is, as the void dialog shows it under its question.
QString voidDetails(const TransTabRow& row)
{
    return QStringLiteral("%1 %2, %3. Monedero: %4. Puntos: %5.")
        .arg(row.FirstName, row.LastName, row.sDate.toString(QStringLiteral("dd/MM/yyyy HH:mm")),
             amountText(row.Amount), amountText(row.Point))
        .trimmed();
}

// Whose card the row is and what it holds now, as the adjustment dialog shows it.
QString cardDetails(const TransTabRow& row, const std::optional<Card>& card)
{
    // Without a card the text ends after the names.
    QString details = QStringLiteral("%1 %2.").arg(row.FirstName, row.LastName).trimmed();
    if (card)
        details += QStringLiteral(" Saldo actual: monedero %1, puntos %2.")
                       .arg(card->AvailableAmount.format(), card->LoyaltyPoint.format());
    return details;
}

} // namespace

frmRegistros::frmRegistros(ScreenContext& context, QWidget* parent, VoidReceiptPrinter printVoidReceipt)
    : ListScreen(context, parent, Qt::Window), m_ui(std::make_unique<Ui::frmRegistros>()),
      m_model(new RecordsListModel(this)), m_printVoidReceipt(std::move(printVoidReceipt))
{
    setObjectName(kScreen);
    setWindowTitle(QStringLiteral("Registros"));
    auto* bar = new QWidget(this);
    bar->setObjectName(QStringLiteral("fraBuscar"));
    m_ui->setupUi(bar);
    // The search bar goes above the list; the cast relies on ListScreen's layout being a
    // QVBoxLayout.
    static_cast<QVBoxLayout*>(layout())->insertWidget(0, bar);
    resize(1060, 560); // every column, the mark included, without scrolling

    m_ui->cmdfind->setIcon(style()->standardIcon(QStyle::SP_FileDialogContentsView));
    m_ui->cmdexport->setIcon(style()->standardIcon(QStyle::SP_DialogSaveButton));
    // Equal minimum and maximum make QProgressBar show a busy indicator, used while the row count
    // is unknown.
    m_ui->prgCarga->setRange(0, 0);
    hideProgress();

    setModel(m_model);
    // Set here, not as the header's size hint: a hint would also fix the header's height.
    for (int column = 0; column < m_model->columnCount(); ++column)
        list()->setColumnWidth(column, RecordsListModel::columnWidth(column));
    // Set before the first fill, so a failure the model reports already has a handler.
    m_model->setFailureHandler([this](const AppError& error) { reportFailure(error); });
    // With interval 0 the timer fires each time the event loop is idle, so chunks are read between
    // user events.
    m_reader.setInterval(0);
    connect(&m_reader, &QTimer::timeout, this, &frmRegistros::readInBackground);
    connect(m_ui->cmdfind, &QToolButton::clicked, this, &frmRegistros::cmdfind_Click);
    connect(m_ui->cmdexport, &QToolButton::clicked, this, &frmRegistros::exportList);
    connect(m_ui->cmdCerrar, &QPushButton::clicked, this, &QWidget::close);
    connect(m_ui->cmdAnular, &QPushButton::clicked, this, &frmRegistros::cmdAnular_Click);
    connect(m_ui->cmdAjuste, &QPushButton::clicked, this, &frmRegistros::cmdAjuste_Click);
    connect(m_ui->cmdReponer, &QPushButton::clicked, this, &frmRegistros::cmdReponer_Click);
    connect(list()->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &frmRegistros::updateRowActions);
    connect(m_model, &QAbstractItemModel::modelReset, this, &frmRegistros::updateRowActions);
    // The row buttons start disabled, since nothing is selected yet.
    updateRowActions();

    // Both pickers show today before the first fill, matching the day listall loads.
    const QDate today = m_context.now().date();
    m_ui->DTPicker1->setDate(today);
    m_ui->DTPicker2->setDate(today);
    listall();
}

frmRegistros::~frmRegistros() = default;

std::optional<TransTabRow> frmRegistros::selectedRecord() const
{
    const QModelIndexList selected = list()->selectionModel()->selectedRows();
    if (selected.isEmpty())
        return std::nullopt;
    return m_model->rowAt(selected.first().row());
}

bool frmRegistros::filling() const
{
    return m_model->filling();
}

void frmRegistros::listall()
{
    fill(RecordPeriod::day(m_context.now().date()), QStringLiteral("listall"));
}

void frmRegistros::cmdfind_Click()
{
    fill({m_ui->DTPicker1->date(), m_ui->DTPicker2->date()}, QStringLiteral("cmdfind_Click"));
}

void frmRegistros::fill(const RecordPeriod& period, const QString& procedure)
{
    // Stopping the timer and clearing a pending export first means a new fill cancels an export
    // asked for during the previous one.
    m_reader.stop();
    m_exportWhenFilled = false;
    // The procedure name labels failure reports of this fill and of its background reads.
    m_procedure = procedure;
    m_period = period;
    runGuarded(m_context.dialogs(), kScreen, procedure, [&] { m_model->open(m_context.data(), period); });
    afterFill();
    // When the model has nothing left to read after opening, fillFinished runs at once.
    if (m_model->filling())
        m_reader.start();
    else
        fillFinished();
}

void frmRegistros::readInBackground()
{
    if (!m_model->filling())
        return fillFinished();
    try {
        m_model->readMore(RecordsListModel::kChunk);
    } catch (const AppError& error) {
        // A failed chunk ends the fill through reportFailure.
        return reportFailure(error);
    }
    // The total is unknown while reading, so the bar stays a busy indicator and the label shows
    // the count read so far.
    if (m_model->filling())
        showProgress(QStringLiteral("Cargando registros… %L1").arg(m_model->rowCount()), 0, 0);
    else
        fillFinished();
}

void frmRegistros::fillFinished()
{
    m_reader.stop();
    hideProgress();
    afterFill();
    // An export requested during the fill runs now, with every row of the period in the model.
    if (m_exportWhenFilled) {
        m_exportWhenFilled = false;
        writeWorkbook();
    }
}

void frmRegistros::reportFailure(const AppError& error)
{
    // The rows read before the failure stay in the list.
    m_exportWhenFilled = false;
    // Rethrown inside runGuarded so the failure is shown and reported like any other in this
    // screen, under the fill's procedure name.
    const std::exception_ptr failure = std::make_exception_ptr(error);
    runGuarded(m_context.dialogs(), kScreen, m_procedure, [&] { std::rethrow_exception(failure); });
    // fillFinished then stops the timer and hides the progress; the cleared flag keeps it from
    // exporting.
    fillFinished();
}

void frmRegistros::showProgress(const QString& text, int done, int total)
{
    m_ui->lblProgreso->setText(text);
    // A total of 0 shows the busy indicator; otherwise the bar shows done out of total.
    m_ui->prgCarga->setRange(0, total);
    m_ui->prgCarga->setValue(done);
    m_ui->lblProgreso->show();
    m_ui->prgCarga->show();
}

void frmRegistros::hideProgress()
{
    m_ui->lblProgreso->hide();
    m_ui->prgCarga->hide();
}

void frmRegistros::exportList()
{
    // The workbook holds every row of the period: the rest is read first.
    if (m_model->filling()) {
        // The export then starts from fillFinished once the last chunk is read.
        m_exportWhenFilled = true;
        return;
    }
    writeWorkbook();
}

void frmRegistros::writeWorkbook()
{
    Dialogs& dialogs = m_context.dialogs();
    setCursor(Qt::WaitCursor);
    const RecordsExport::Result result =
        RecordsExport::write(m_model->rows(), m_context.database().folder().path(), m_context.now().date(),
                             [this](qsizetype done, qsizetype total) {
                                 showProgress(QStringLiteral("Exportando… %L1 de %L2").arg(done).arg(total),
                                              int(done), int(total));
                                 // Painted now, without running other events in the middle of the write.
                                 m_ui->lblProgreso->repaint();
                                 m_ui->prgCarga->repaint();
                                 return true;
                             });
    unsetCursor();
    hideProgress();
    if (!result.ok) {
        dialogs.message(QStringLiteral("No se pudo exportar el archivo de Excel.\r\n") + result.message,
                        MessageIcon::Critical, appTitle(), MessageButtons::Ok);
        return;
    }
    dialogs.message(result.message, MessageIcon::None, appTitle(), MessageButtons::Ok);
    // The file is opened in its associated program after the success message; a missing
    // association gets a warning with the saved path.
    if (!dialogs.openWithAssociatedProgram(QUrl::fromLocalFile(result.path)))
        dialogs.message(QStringLiteral("El archivo se guardó, pero no hay un programa asociado que pueda "
                                       "abrirlo:\r\n") +
                            QDir::toNativeSeparators(result.path),
                        MessageIcon::Warning, appTitle(), MessageButtons::Ok);
}

void frmRegistros::updateRowActions()
{
    // Void, adjustment and replacement all need a role that canApprove accepts and a selected row.
    const bool enabled =
        canApprove(m_context.session().user.Role) && list()->selectionModel()->hasSelection();
    m_ui->cmdAnular->setEnabled(enabled);
    m_ui->cmdAjuste->setEnabled(enabled);
    m_ui->cmdReponer->setEnabled(enabled);
}

void frmRegistros::cmdAnular_Click()
{
    const auto record = selectedRecord();
    if (!record)
        return;
    // offerVoid gets the row's key and a summary for its dialog; nothing further happens unless
    // the outcome reports it stored.
    const OfferOutcome outcome = offerVoid(m_context, record->TransID, this, voidDetails(*record));
    if (!outcome.stored())
        return;
    // The receipt printed is that of the new void row, taken from the outcome, not that of the
    // selected row.
    if (m_printVoidReceipt)
        m_printVoidReceipt(m_context, outcome.result.TransID);
    showNewRows(QStringLiteral("cmdAnular_Click"));
}

void frmRegistros::cmdAjuste_Click()
{
    const auto record = selectedRecord();
    if (!record)
        return;
    QString serial;
    std::optional<Card> card;
    const bool read = runGuarded(m_context.dialogs(), kScreen, QStringLiteral("cmdAjuste_Click"), [&] {
        const DataAccess access = m_context.data();
        // The adjustment is made on the card the row belongs to, found by its serial; card stays
        // empty when no card has that serial any more.
        serial = TransactionRepository::cardSerialOf(access, record->TransID);
        const CardRepository cards(access);
        if (const auto id = cards.idOf(serial))
            card = cards.findById(*id);
    });
    // No dialog opens when reading the serial failed, since runGuarded then returns false.
    if (read && offerAdjustment(m_context, serial, this, cardDetails(*record, card)).stored())
        showNewRows(QStringLiteral("cmdAjuste_Click"));
}

void frmRegistros::cmdReponer_Click()
{
    const auto record = selectedRecord();
    if (!record)
        return;
    QString serial;
    const bool read = runGuarded(m_context.dialogs(), kScreen, QStringLiteral("cmdReponer_Click"), [&] {
        serial = TransactionRepository::cardSerialOf(m_context.data(), record->TransID);
    });
    if (read && offerReplacement(m_context, serial, this).stored())
        showNewRows(QStringLiteral("cmdReponer_Click"));
}

void frmRegistros::showNewRows(const QString& procedure)
{
    // The new rows are dated now: the period is stretched to today so they show.
    RecordPeriod period = m_period;
    const QDate today = m_context.now().date();
    // Example: a period of 1 to 5 March viewed on 10 March becomes 1 to 10 March and the second
    // picker shows 10 March; a period already reaching today is kept.
    if (period.last < today) {
        period.last = today;
        m_ui->DTPicker2->setDate(today);
    }
    // The refill keeps the procedure name of the previous fill; the action's own name is used only
    // when there was none.
    fill(period, m_procedure.isEmpty() ? procedure : m_procedure);
}

void frmRegistros::closeEvent(QCloseEvent* event)
{
    // Whatever is still unread is dropped with its connection.
    m_reader.stop();
    m_exportWhenFilled = false;
    m_model->stop();
    // The window that owns this one is brought back to the front as it closes.
    if (QWidget* main = parentWidget() ? parentWidget()->window() : nullptr) {
        main->raise();
        main->activateWindow();
    }
    ListScreen::closeEvent(event);
}

frmRegistros* createRecordsScreen(ScreenContext& context, const QVariantMap&, QWidget* parent,
                                  const VoidReceiptPrinter& printVoidReceipt)
{
    auto* screen = new frmRegistros(context, parent, printVoidReceipt);
    // Deleted on close, so closing the window frees the screen and its model; the screen arguments
    // are not used.
    screen->setAttribute(Qt::WA_DeleteOnClose);
    return screen;
}

} // namespace kavuro
