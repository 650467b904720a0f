#pragma once

#include <QPointer>
#include <QScrollArea>

namespace kavuro::reports {

class Report;

// The preview's viewer: one page of a report at a time, at a zoom that fits
// the width, fits the whole page or is a fixed percentage. Pages appear as
// the report lays them out; moving past the last page laid out so far lays
// out the next one at once.
class ReportViewer : public QScrollArea
{
    Q_OBJECT

public:
    enum class Zoom
    {
        FitWidth,
        FitPage,
        Percent
    };

    explicit ReportViewer(QWidget* parent = nullptr);

    // Shows `report` (not owned) from its first page; nullptr shows nothing.
    void setReport(Report* report);
    Report* report() const { return m_report; }

    int currentPage() const { return m_page; }
    // Pages laid out so far.
    int pageCount() const;
    // Goes to page `index` (from 0), laying it out when needed; false when
    // the report has no such page.
    bool showPage(int index);
    void firstPage();
    void previousPage();
    void nextPage();
    void lastPage();

    void setZoom(Zoom zoom, int percent = 100);
    Zoom zoom() const { return m_zoom; }
    // Device pixels per point of the page shown.
    double scale() const;

Q_SIGNALS:
    void currentPageChanged(int index);
    void pageCountChanged(int count);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void pagesAdded(int count);
    void relayout();

    class PageView;
    PageView* m_view = nullptr;
    QPointer<Report> m_report;
    int m_page = 0;
    Zoom m_zoom = Zoom::FitWidth;
    int m_percent = 100;
};

} // namespace kavuro::reports
