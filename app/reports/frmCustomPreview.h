#pragma once

#include "ReportOutput.h"

#include <QMainWindow>
#include <functional>
#include <memory>

class QComboBox;
class QLabel;
class QPushButton;
class QSpinBox;

namespace Ui {
class frmCustomPreview;
}

namespace kavuro {
class ScreenContext;
}

namespace kavuro::reports {

class Report;
class ReportViewer;

// The report preview: a separate, maximised window showing the report the
// catalogue handed it last, with printing, printer set-up and export to
// RTF or PDF. It lays the report out in the event loop and shows the first
// pages while later ones are still being made; long work shows its
// progress and can be cancelled.
class frmCustomPreview : public QMainWindow
{
    Q_OBJECT

public:
    explicit frmCustomPreview(ScreenContext& context, QWidget* parent = nullptr);
    ~frmCustomPreview() override;

    // Takes the report over, replacing the one shown, and starts laying it out.
    void setReport(std::unique_ptr<Report> report);
    Report* report() const { return m_report.get(); }
    ReportViewer* viewer() const;

    // The menu's actions.
    void exportRtf();
    void exportPdf();
    void printReport();
    void printerSetup();

    // True while the report or an export is still at work.
    bool isBusy() const;

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    enum class Format
    {
        Rtf,
        Pdf
    };
    void buildToolbar();
    void exportTo(Format format);
    QString chooseTarget(Format format);
    // Runs a long output with the cancel button shown; false when cancelled.
    OutputResult runWithProgress(const std::function<OutputResult(const ReportProgress&)>& output);
    void showOutcome(const OutputResult& result);
    void pagesChanged();
    void zoomChosen(int index);
    void cancelWork();

    ScreenContext& m_context;
    std::unique_ptr<Ui::frmCustomPreview> m_ui;
    std::unique_ptr<Report> m_report;
    // A replaced report an output still reads, kept until the output stops.
    std::unique_ptr<Report> m_retired;
    QSpinBox* m_pageBox = nullptr;
    QLabel* m_pagesLabel = nullptr;
    QComboBox* m_zoomBox = nullptr;
    QLabel* m_progress = nullptr;
    QPushButton* m_cancel = nullptr;
    bool m_outputRunning = false;
    bool m_outputCancelled = false;
    bool m_closeAfterOutput = false;
};

// Opens (or reuses) the preview window for a report: maximised, above the others.
frmCustomPreview* showReportPreview(ScreenContext& context, frmCustomPreview* existing,
                                    std::unique_ptr<Report> report);

} // namespace kavuro::reports
