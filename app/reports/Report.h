#pragma once

#include "ReportLayout.h"
#include "ReportPage.h"
#include "RowSet.h"

#include <QObject>
#include <cstdint>
#include <functional>
#include <list>
#include <memory>
#include <vector>

class QPainter;

namespace kavuro::reports {

// Told after each page is laid out or written: pages so far, rows read of
// all rows. Returning false cancels the run.
using ReportProgress = std::function<bool(int pages, std::size_t rowsDone, std::size_t rowCount)>;

// One run of a layout over a row set: a new, unrun object for every request.
// Pages are laid out one at a time, on request or in the event loop, so a
// preview can show the first pages while later ones are still being made.
// The page collection keeps only where each page starts (row, group state,
// running sums) and a few recent pages; any other page is laid out again
// from its start when asked for, so memory does not grow with the pages.
class Report : public QObject
{
    Q_OBJECT

public:
    explicit Report(ReportLayout layout, QObject* parent = nullptr);
    ~Report() override;

    const ReportLayout& layout() const { return m_layout; }

    // The data source (DC1): the rows in the order the report reads them.
    void setDataSource(RowSet rows);
    const RowSet& dataSource() const { return m_rows; }

    // The printer the report goes to, by the device name the system knows;
    // empty means the system's default printer.
    void setPrinterName(const QString& deviceName) { m_printerName = deviceName; }
    const QString& printerName() const { return m_printerName; }

    // Lays out the next page; false when the report was already complete.
    bool layoutNextPage();
    bool isComplete() const { return m_complete; }
    // Lays out pages until the one at `index` exists; false when the report
    // ends before it or the run was cancelled.
    bool ensurePage(int index);
    // Runs the report to completion without a viewer; false when cancelled.
    bool run(const ReportProgress& progress = {});

    // Lays the report out in the event loop a slice at a time, emitting
    // pagesAdded as pages appear and finished at the end.
    void start();
    // Stops a started run; the pages laid out so far stay.
    void cancel();
    bool isCancelled() const { return m_cancelled; }

    // The page collection.
    int pageCount() const;
    std::size_t rowsDone() const;
    std::shared_ptr<const ReportPage> page(int index) const;
    // Draws one page at `scale` device pixels per point.
    void renderPage(int index, QPainter& painter, double scale) const;

Q_SIGNALS:
    void pagesAdded(int pageCount);
    void finished();

private:
    // Where the run stands: the next band instance and the running sums.
    struct Cursor
    {
        enum Step
        {
            Headers,
            Detail,
            Note, // the detail's note line
            Footers,
            Done
        };
        std::size_t row = 0;
        Step step = Headers;
        int level = 0;                  // the group of the next header or footer
        int breakLevel = 0;             // footers run down to this group, headers from it
        std::vector<std::int64_t> sums; // hundredths, one per summary box
    };
    // A band instance: which band, drawn with which row.
    struct BandRef
    {
        const ReportBand* band = nullptr;
        std::size_t row = 0;
        int headerLevel = -1; // the group a header starts
    };
    // A summary box: the column it sums and the group that resets it (-1: never).
    struct Slot
    {
        const ReportControl* control = nullptr;
        int column = -1;
        int resetLevel = -1;
    };

    void indexSummaries();
    void indexBand(const ReportBand& band);
    BandRef peek(const Cursor& c) const;
    void advance(Cursor& c) const;
    void afterDetail(Cursor& c) const;
    bool hasNote(std::size_t row) const;
    void apply(const BandRef& ref, Cursor& c) const;
    int breakLevel(std::size_t row) const;
    std::shared_ptr<ReportPage> layOutPage(Cursor& c) const;
    double keepWithNext(const Cursor& c) const;
    void repeatHeaders(const Cursor& c, ReportPage& page, double& y) const;
    void placeBand(const BandRef& ref, const Cursor& c, ReportPage& page, double y) const;
    std::vector<QString> bandTexts(const BandRef& ref, const Cursor& c) const;
    bool isGroupFooter(const ReportBand* band) const;
    void remember(int index, std::shared_ptr<const ReportPage> page) const;
    void runSlice();

    ReportLayout m_layout;
    RowSet m_rows;
    QString m_printerName;
    std::vector<int> m_groupColumns;
    std::vector<Slot> m_slots;
    Cursor m_cursor;
    std::vector<Cursor> m_pageStarts;
    bool m_complete = false;
    bool m_cancelled = false;
    bool m_running = false;

    // Recently laid-out pages, newest first.
    mutable std::list<std::pair<int, std::shared_ptr<const ReportPage>>> m_recent;
    static constexpr std::size_t kRecentPages = 8;
};

} // namespace kavuro::reports
