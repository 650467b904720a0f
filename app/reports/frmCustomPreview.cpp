/*
 * Shows one report in a window and keeps the navigation toolbar and status bar in step with it
 * through pagesChanged, called on viewer and report signals. setReport hands the report to the
 * viewer and starts its layout. Printing and export run synchronously inside runWithProgress,
 * whose progress callback pumps the event loop and stops the output once m_outputCancelled is set.
 * The Cancel button, setReport and closeEvent use the flags m_outputRunning, m_outputCancelled and
 * m_closeAfterOutput, together with m_retired, to stop an output without destroying the report it
 * reads.
 */
#include "frmCustomPreview.h"

#include "Dialogs.h"
#include "Report.h"
#include "ReportViewer.h"
#include "ScreenContext.h"
#include "ui_frmCustomPreview.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QCoreApplication>
#include <QFileInfo>
#include <QLabel>
#include <QPrinter>
#include <QPushButton>
#include <QSpinBox>
#include <QStatusBar>

namespace kavuro::reports {

namespace {

// Caption of the overwrite question asked in chooseTarget.
const QString kTitle = QStringLiteral("Vista Previa de Reportes");

struct ZoomChoice
{
    const char* caption;
    ReportViewer::Zoom zoom;
    int percent;
};

// The order of the entries is the combo box's item order: zoomChosen uses the chosen index to look
// its entry up.
const ZoomChoice kZooms[] = {{"Ajustar al ancho", ReportViewer::Zoom::FitWidth, 100},
                             {"Página completa", ReportViewer::Zoom::FitPage, 100},
                             {"50%", ReportViewer::Zoom::Percent, 50},
                             {"75%", ReportViewer::Zoom::Percent, 75},
                             {"100%", ReportViewer::Zoom::Percent, 100},
                             {"150%", ReportViewer::Zoom::Percent, 150},
                             {"200%", ReportViewer::Zoom::Percent, 200}};

} // namespace

frmCustomPreview::frmCustomPreview(ScreenContext& context, QWidget* parent)
    : QMainWindow(parent, Qt::Window), m_context(context), m_ui(std::make_unique<Ui::frmCustomPreview>())
{
    // The menu actions and the viewer come from the form, so it is set up before anything below
    // uses them.
    m_ui->setupUi(this);
    // The separators keep the names the menu gives them.
    int separator = 0;
    for (QAction* action : m_ui->mnuFile->actions())
        if (action->isSeparator())
            action->setObjectName(QStringLiteral("miFSep%1").arg(++separator));
    // This must come before the connections below, because it creates m_pageBox, m_zoomBox and
    // m_cancel.
    buildToolbar();

    connect(m_ui->miFERTF, &QAction::triggered, this, &frmCustomPreview::exportRtf);
    connect(m_ui->miFEPDF, &QAction::triggered, this, &frmCustomPreview::exportPdf);
    connect(m_ui->miFPrint, &QAction::triggered, this, &frmCustomPreview::printReport);
    connect(m_ui->miFPrinterSetup, &QAction::triggered, this, &frmCustomPreview::printerSetup);
    connect(m_ui->miFClose, &QAction::triggered, this, &QWidget::close);
    connect(m_ui->actPrimera, &QAction::triggered, viewer(), &ReportViewer::firstPage);
    connect(m_ui->actAnterior, &QAction::triggered, viewer(), &ReportViewer::previousPage);
    connect(m_ui->actSiguiente, &QAction::triggered, viewer(), &ReportViewer::nextPage);
    connect(m_ui->actUltima, &QAction::triggered, viewer(), &ReportViewer::lastPage);
    connect(viewer(), &ReportViewer::pageCountChanged, this, &frmCustomPreview::pagesChanged);
    connect(viewer(), &ReportViewer::currentPageChanged, this, &frmCustomPreview::pagesChanged);
    connect(m_pageBox, &QSpinBox::editingFinished, this,
            [this] { viewer()->showPage(m_pageBox->value() - 1); });
    connect(m_zoomBox, &QComboBox::activated, this, &frmCustomPreview::zoomChosen);
    connect(m_cancel, &QPushButton::clicked, this, &frmCustomPreview::cancelWork);
    // With no report yet, the box shows 0 in a 0–0 range, the label reads " de 0 " and page moves
    // that need an earlier page are disabled.
    pagesChanged();
}

frmCustomPreview::~frmCustomPreview() = default;

ReportViewer* frmCustomPreview::viewer() const
{
    return m_ui->arvPreview;
}

void frmCustomPreview::buildToolbar()
{
    QToolBar* bar = m_ui->tbNavegacion;
    m_pageBox = new QSpinBox(bar);
    m_pageBox->setObjectName(QStringLiteral("txtPagina"));
    m_pageBox->setToolTip(QStringLiteral("Número de página"));
    m_pageBox->setKeyboardTracking(false);
    m_pagesLabel = new QLabel(bar);
    m_pagesLabel->setObjectName(QStringLiteral("lblPaginas"));
    bar->addWidget(m_pageBox);
    bar->addWidget(m_pagesLabel);
    bar->addAction(m_ui->actSiguiente);
    bar->addAction(m_ui->actUltima);
    bar->addSeparator();
    m_zoomBox = new QComboBox(bar);
    m_zoomBox->setObjectName(QStringLiteral("cboZoom"));
    m_zoomBox->setToolTip(QStringLiteral("Zoom"));
    for (const ZoomChoice& choice : kZooms)
        m_zoomBox->addItem(QString::fromUtf8(choice.caption));
    bar->addWidget(m_zoomBox);

    m_progress = new QLabel(this);
    m_progress->setObjectName(QStringLiteral("lblProgreso"));
    m_cancel = new QPushButton(QStringLiteral("Cancelar"), this);
    m_cancel->setObjectName(QStringLiteral("cmdCancelar"));
    m_cancel->hide();
    statusBar()->addWidget(m_progress, 1);
    statusBar()->addPermanentWidget(m_cancel);
}

void frmCustomPreview::setReport(std::unique_ptr<Report> report)
{
    // The running output still holds a raw pointer to the current report. Parking it in m_retired
    // keeps it alive until runWithProgress resets m_retired.
    if (m_outputRunning) {
        // The running output still reads the old report: stop it first.
        m_outputCancelled = true;
        m_retired = std::move(m_report);
    }
    // The viewer lets go of the old report before the assignment below can destroy it.
    viewer()->setReport(nullptr);
    m_report = std::move(report);
    if (!m_report) {
        pagesChanged();
        return;
    }
    // Connected before start(), so pagesChanged runs when the layout finishes, dropping the "+"
    // from the page label and updating the status text.
    connect(m_report.get(), &Report::finished, this, &frmCustomPreview::pagesChanged);
    viewer()->setReport(m_report.get());
    m_report->start();
    pagesChanged();
}

bool frmCustomPreview::isBusy() const
{
    // A cancelled report counts as idle, even when it was stopped before its last page.
    return m_outputRunning || (m_report && !m_report->isComplete() && !m_report->isCancelled());
}

void frmCustomPreview::pagesChanged()
{
    const int pages = viewer()->pageCount();
    const bool complete = m_report && m_report->isComplete();
    // Five pages laid out gives a range of 1–5; none gives 0–0.
    m_pageBox->setRange(pages > 0 ? 1 : 0, std::max(pages, 0));
    m_pageBox->setValue(pages > 0 ? viewer()->currentPage() + 1 : 0);
    // The "+" marks a layout still running: " de 5+ " means more pages may follow.
    m_pagesLabel->setText(complete || pages == 0 ? QStringLiteral(" de %1 ").arg(pages)
                                                 : QStringLiteral(" de %1+ ").arg(pages));
    m_ui->actPrimera->setEnabled(viewer()->currentPage() > 0);
    m_ui->actAnterior->setEnabled(viewer()->currentPage() > 0);
    // Next and Last stay enabled on the last page laid out while the report is incomplete. Going
    // on from page 3 of 3 makes the viewer lay out page 4.
    const bool more = viewer()->currentPage() + 1 < pages || (m_report && !m_report->isComplete());
    m_ui->actSiguiente->setEnabled(more);
    m_ui->actUltima->setEnabled(more);
    // While an output runs, the progress label and Cancel button belong to runWithProgress's
    // callback, so the status text is not overwritten here.
    if (m_outputRunning)
        return;
    if (!m_report) {
        m_progress->clear();
        m_cancel->hide();
    } else if (m_report->isCancelled()) {
        m_progress->setText(QStringLiteral("Reporte cancelado: %1 páginas preparadas.").arg(pages));
        m_cancel->hide();
    } else if (!complete) {
        m_progress->setText(QStringLiteral("Preparando el reporte... %1 páginas").arg(pages));
        m_cancel->show();
    } else {
        m_progress->setText(QStringLiteral("%1 páginas").arg(pages));
        m_cancel->hide();
    }
}

void frmCustomPreview::zoomChosen(int index)
{
    // The range check also drops an index of -1.
    if (index < 0 || index >= int(std::size(kZooms)))
        return;
    viewer()->setZoom(kZooms[index].zoom, kZooms[index].percent);
}

void frmCustomPreview::cancelWork()
{
    // The one Cancel button stops whichever is running: an output when there is one, otherwise the
    // report's layout.
    if (m_outputRunning)
        m_outputCancelled = true;
    else if (m_report)
        m_report->cancel();
    pagesChanged();
}

void frmCustomPreview::exportRtf()
{
    exportTo(Format::Rtf);
}

void frmCustomPreview::exportPdf()
{
    exportTo(Format::Pdf);
}

// An empty path means nothing is to be written: the user cancelled the save dialog, or declined to
// replace an existing file.
QString frmCustomPreview::chooseTarget(Format format)
{
    const bool rtf = format == Format::Rtf;
    QString path =
        m_context.dialogs().saveFileName(QString(),
                                         rtf ? QStringLiteral("Rich Text Format (*.rtf)| *.rtf")
                                             : QStringLiteral("Portable Document Format (*.pdf)| *.pdf"),
                                         QString());
    if (path.isEmpty())
        return {};
    // A name without an extension gets an upper-case one: "ventas" becomes "ventas.RTF".
    if (QFileInfo(path).suffix().isEmpty())
        path += rtf ? QStringLiteral(".RTF") : QStringLiteral(".PDF");
    if (QFileInfo::exists(path) &&
        !m_context.dialogs().askYesNo(QStringLiteral("El archivo \"%1\" ya existe.\n¿Desea reemplazarlo?")
                                          .arg(QFileInfo(path).fileName()),
                                      MessageIcon::Question, kTitle))
        return {};
    return path;
}

void frmCustomPreview::exportTo(Format format)
{
    // Only one output runs at a time.
    if (m_outputRunning)
        return;
    const QString path = chooseTarget(format);
    // Nothing to write before the report has its first page.
    if (path.isEmpty() || !m_report || m_report->pageCount() == 0)
        return;
    // The raw pointer, not m_report, is what the output reads. If setReport replaces the report
    // meanwhile, m_retired keeps it alive.
    Report* report = m_report.get();
    // The callable captures by reference. This holds only because runWithProgress calls it before
    // returning.
    showOutcome(runWithProgress([&](const ReportProgress& progress) {
        return format == Format::Rtf ? ReportOutput::exportRtf(*report, path, progress)
                                     : ReportOutput::exportPdf(*report, path, progress);
    }));
}

void frmCustomPreview::printReport()
{
    if (m_outputRunning || !m_report)
        return;
    const std::optional<QString> chosen = m_context.dialogs().choosePrinter(m_report->printerName());
    if (!chosen)
        return;
    // The choice is stored on the report first, so the next printer dialog starts from it.
    m_report->setPrinterName(*chosen);
    Report* report = m_report.get();
    showOutcome(runWithProgress([&](const ReportProgress& progress) {
        QPrinter printer;
        // An empty printer name leaves QPrinter on the system's default printer.
        if (!chosen->isEmpty())
            printer.setPrinterName(*chosen);
        return ReportOutput::print(*report, printer, progress);
    }));
}

void frmCustomPreview::printerSetup()
{
    if (m_outputRunning || !m_report)
        return;
    // Set-up only records the chosen printer on the report; nothing is printed.
    if (const std::optional<QString> chosen = m_context.dialogs().choosePrinter(m_report->printerName())) {
        m_report->setPrinterName(*chosen);
        statusBar()->showMessage(QStringLiteral("Impresora: %1").arg(*chosen), 5000);
    }
}

OutputResult
frmCustomPreview::runWithProgress(const std::function<OutputResult(const ReportProgress&)>& output)
{
    // The flags are reset and the menu and navigation are disabled first, so the events the
    // callback lets through can only reach Cancel or a close.
    m_outputRunning = true;
    m_outputCancelled = false;
    menuBar()->setEnabled(false);
    m_ui->tbNavegacion->setEnabled(false);
    m_cancel->show();
    // The callback shows, for example, "Escribiendo página 3 (120 de 500 filas)...". It processes
    // pending events so clicks on Cancel and closes arrive, and asks the output to stop by
    // returning false.
    const OutputResult result = output([this](int pages, std::size_t rowsDone, std::size_t rowCount) {
        m_progress->setText(QStringLiteral("Escribiendo página %1 (%2 de %3 filas)...")
                                .arg(pages)
                                .arg(qulonglong(rowsDone))
                                .arg(qulonglong(rowCount)));
        QCoreApplication::processEvents();
        return !m_outputCancelled;
    });
    // m_outputRunning is cleared before pagesChanged and close(). Otherwise pagesChanged would
    // skip the status text and closeEvent would refuse the close again.
    m_outputRunning = false;
    // Frees a report replaced during the output, now that nothing reads it.
    m_retired.reset();
    menuBar()->setEnabled(true);
    m_ui->tbNavegacion->setEnabled(true);
    pagesChanged();
    if (m_closeAfterOutput)
        close();
    return result;
}

void frmCustomPreview::showOutcome(const OutputResult& result)
{
    // Failures get a warning dialog and cancellations a five-second status message; any other
    // status shows nothing.
    if (result.status == OutputResult::Failed)
        m_context.dialogs().warning(result.message);
    else if (result.status == OutputResult::Cancelled)
        statusBar()->showMessage(result.message, 5000);
}

void frmCustomPreview::closeEvent(QCloseEvent* event)
{
    if (m_outputRunning) {
        // Closing stops the output; the window closes once it has stopped.
        m_outputCancelled = true;
        m_closeAfterOutput = true;
        event->ignore();
        return;
    }
    // Stops a layout that may still be running before the window goes.
    if (m_report)
        m_report->cancel();
    QMainWindow::closeEvent(event);
}

frmCustomPreview* showReportPreview(ScreenContext& context, frmCustomPreview* existing,
                                    std::unique_ptr<Report> report)
{
    // Reusing the existing window means only one preview shows at a time. A new window is deleted
    // when closed.
    frmCustomPreview* preview = existing;
    if (!preview) {
        preview = new frmCustomPreview(context);
        preview->setAttribute(Qt::WA_DeleteOnClose);
    }
    preview->setReport(std::move(report));
    preview->showMaximized();
    preview->raise();
    preview->activateWindow();
    return preview;
}

} // namespace kavuro::reports
