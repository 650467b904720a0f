/*
 * Shows one page of a Report at a time inside a scroll area. ReportViewer keeps the report, the
 * current page index and the zoom; relayout sizes the inner PageView to the page at scale() plus a
 * grey margin, and PageView paints the paper and has the report render the current page. The
 * viewer follows the report's pagesAdded signal, so pages appear while layout is still under way.
 * Navigation goes through showPage, which first asks the report to lay out the wanted page.
 */
#include "ReportViewer.h"

#include "Report.h"

#include <QPainter>
#include <QScrollBar>

namespace kavuro::reports {

namespace {

constexpr int kMargin = 12; // grey around the paper

} // namespace

// The paper: draws the viewer's current page at the viewer's scale.
class ReportViewer::PageView : public QWidget
{
public:
    explicit PageView(ReportViewer* viewer) : QWidget(viewer), m_viewer(viewer) {}

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        Report* report = m_viewer->report();
        // Nothing is drawn until the current page exists; relayout also hides the view in that
        // case.
        if (!report || m_viewer->currentPage() >= report->pageCount())
            return;
        const QRect paper = rect().adjusted(kMargin, kMargin, -kMargin, -kMargin);
        // A dark rectangle offset 3 pixels down and right gives the paper a shadow.
        painter.fillRect(paper.translated(3, 3), QColor(90, 90, 90));
        painter.fillRect(paper, Qt::white);
        painter.translate(paper.topLeft());
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setRenderHint(QPainter::TextAntialiasing);
        report->renderPage(m_viewer->currentPage(), painter, m_viewer->scale());
    }

private:
    ReportViewer* m_viewer;
};

ReportViewer::ReportViewer(QWidget* parent) : QScrollArea(parent), m_view(new PageView(this))
{
    setBackgroundRole(QPalette::Dark);
    setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    setWidget(m_view);
    setWidgetResizable(false);
    // A scroll bar coming and going would change the width that "fit width" fits.
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    m_view->hide();
}

void ReportViewer::setReport(Report* report)
{
    // Removes every connection from the previous report to this viewer, so its later pagesAdded
    // signals no longer arrive here.
    if (m_report)
        disconnect(m_report, nullptr, this, nullptr);
    m_report = report;
    m_page = 0;
    if (m_report)
        connect(m_report, &Report::pagesAdded, this, &ReportViewer::pagesAdded);
    relayout();
    Q_EMIT pageCountChanged(pageCount());
    Q_EMIT currentPageChanged(m_page);
}

int ReportViewer::pageCount() const
{
    return m_report ? m_report->pageCount() : 0;
}

void ReportViewer::pagesAdded(int count)
{
    // The first page appears as soon as it exists.
    relayout();
    Q_EMIT pageCountChanged(count);
}

bool ReportViewer::showPage(int index)
{
    // Requests out of range return false and leave the current page as it was; previousPage on
    // page 0 asks for -1 and is refused here.
    if (!m_report || index < 0 || !m_report->ensurePage(index))
        return false;
    const int before = m_page;
    m_page = index;
    relayout();
    verticalScrollBar()->setValue(0);
    // Emitted on every successful call, because ensurePage may have laid out more pages.
    Q_EMIT pageCountChanged(pageCount());
    if (m_page != before)
        Q_EMIT currentPageChanged(m_page);
    return true;
}

void ReportViewer::firstPage()
{
    showPage(0);
}

void ReportViewer::previousPage()
{
    showPage(m_page - 1);
}

void ReportViewer::nextPage()
{
    showPage(m_page + 1);
}

void ReportViewer::lastPage()
{
    showPage(pageCount() - 1);
}

void ReportViewer::setZoom(Zoom zoom, int percent)
{
    m_zoom = zoom;
    // The percent is clamped to 10..800, e.g. 1000 becomes 800.
    m_percent = qBound(10, percent, 800);
    relayout();
}

double ReportViewer::scale() const
{
    const double pointPixels = logicalDpiX() / 72.0;
    if (!m_report || m_report->pageCount() == 0)
        return pointPixels * m_percent / 100.0;
    const QSizeF paper = m_report->layout().pageSize.size(QPageSize::Point);
    const QSize room = viewport()->size() - QSize(2 * kMargin, 2 * kMargin);
    switch (m_zoom) {
    case Zoom::FitWidth:
        // The fit modes ignore the percent and never go below 0.05 pixels per point, so a tiny
        // viewport still gives the paper a positive size.
        return std::max(0.05, room.width() / paper.width());
    case Zoom::FitPage:
        return std::max(0.05, std::min(room.width() / paper.width(), room.height() / paper.height()));
    case Zoom::Percent:
        break;
    }
    // Percent zoom: at 96 dpi and 100 %, 96 / 72 gives about 1.33 pixels per point.
    return pointPixels * m_percent / 100.0;
}

void ReportViewer::relayout()
{
    if (!m_report || m_page >= m_report->pageCount()) {
        m_view->hide();
        return;
    }
    const QSizeF paper = m_report->layout().pageSize.size(QPageSize::Point) * scale();
    m_view->resize(paper.toSize() + QSize(2 * kMargin, 2 * kMargin));
    m_view->show();
    m_view->update();
}

void ReportViewer::resizeEvent(QResizeEvent* event)
{
    QScrollArea::resizeEvent(event);
    relayout();
}

} // namespace kavuro::reports
