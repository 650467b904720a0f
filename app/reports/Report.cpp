/*
 * Lays a ReportLayout out over a RowSet one page at a time, with a Cursor that steps through group
 * headers from a break level inward, the detail band, an optional note band, then group footers
 * outward, until Done. layOutPage fills one page from a cursor, applying each band to the running
 * sums before placing it. layoutNextPage saves each page's starting cursor in m_pageStarts, so
 * page() can rebuild any page that has dropped out of the eight-page m_recent cache. setDataSource
 * resolves group and summary columns and resets the cursor, pages and flags. run lays pages out
 * synchronously with a progress callback, while start and runSlice do it in event-loop slices that
 * emit pagesAdded and finished.
 */
#include "Report.h"

#include <QElapsedTimer>
#include <QPainter>
#include <QTimer>

namespace kavuro::reports {

namespace {

// A started run lays out pages for this long before it lets the event loop
// paint what is there.
constexpr qint64 kSliceMs = 30;

} // namespace

Report::Report(ReportLayout layout, QObject* parent) : QObject(parent), m_layout(std::move(layout))
{
    // An empty row set leaves the cursor at Done, so even an unfed report lays out one page with
    // only the page header and footer.
    setDataSource(RowSet());
}

Report::~Report() = default;

void Report::setDataSource(RowSet rows)
{
    m_rows = std::move(rows);
    m_groupColumns.clear();
    for (const ReportGroup& g : m_layout.groups)
        m_groupColumns.push_back(g.groupColumn.isEmpty() ? -1 : m_rows.column(g.groupColumn));
    indexSummaries();
    // A fresh cursor starts at Headers, level 0; with no groups it starts at Detail, and with no
    // rows at Done.
    m_cursor = Cursor();
    // One zeroed sum per summary slot, so indexSummaries has to run first.
    m_cursor.sums.assign(m_slots.size(), 0);
    if (m_rows.rowCount() == 0)
        m_cursor.step = Cursor::Done;
    else if (m_layout.groups.empty())
        m_cursor.step = Cursor::Detail;
    m_pageStarts.clear();
    m_recent.clear();
    m_complete = false;
    m_cancelled = false;
}

void Report::indexSummaries()
{
    // Slots follow band order: page header, each group's header and footer, detail, page footer;
    // bandTexts finds a control's slot by its address.
    m_slots.clear();
    indexBand(m_layout.pageHeader);
    for (const ReportGroup& g : m_layout.groups) {
        indexBand(g.header);
        indexBand(g.footer);
    }
    indexBand(m_layout.detail);
    indexBand(m_layout.pageFooter);
}

void Report::indexBand(const ReportBand& band)
{
    for (const ReportControl& control : band.controls) {
        if (control.summary == SummaryKind::None)
            continue;
        Slot slot;
        // Points into m_layout's controls, which this object owns.
        slot.control = &control;
        slot.column = m_rows.column(control.dataField);
        // Resets at the group whose header name matches summaryGroup case-insensitively; if
        // several match, the last wins, and with no match the sum is never reset.
        if (control.summary == SummaryKind::Group) {
            for (std::size_t level = 0; level < m_layout.groups.size(); ++level)
                if (m_layout.groups[level].header.name.compare(control.summaryGroup, Qt::CaseInsensitive) ==
                    0)
                    slot.resetLevel = int(level);
        }
        m_slots.push_back(slot);
    }
}

int Report::pageCount() const
{
    return int(m_pageStarts.size());
}

std::size_t Report::rowsDone() const
{
    // While running, the cursor's row is the count of rows already read.
    return m_complete ? m_rows.rowCount() : m_cursor.row;
}

// The outermost group whose value changes between row-1 and row; a group
// without a column changes only with a group that holds it.
int Report::breakLevel(std::size_t row) const
{
    // Needs row >= 1. With groups on columns A then B, rows (x,1) and (x,2) keep A and change B,
    // so the break is at level 1.
    for (std::size_t level = 0; level < m_groupColumns.size(); ++level) {
        const int column = m_groupColumns[level];
        if (column >= 0 && !(m_rows.value(row - 1, column) == m_rows.value(row, column)))
            return int(level);
    }
    // No group ends between these rows.
    return int(m_groupColumns.size());
}

Report::BandRef Report::peek(const Cursor& c) const
{
    switch (c.step) {
    case Cursor::Headers:
        // A header carries its level so that apply resets that group's sums.
        return {&m_layout.groups[std::size_t(c.level)].header, c.row, c.level};
    case Cursor::Detail:
        return {&m_layout.detail, c.row, -1};
    case Cursor::Note:
        return {&m_layout.detailNote, c.row, -1};
    case Cursor::Footers:
        // afterDetail has already moved past the group's last row, so a footer is drawn with row -
        // 1 and shows that row's values.
        return {&m_layout.groups[std::size_t(c.level)].footer, c.row - 1, -1};
    case Cursor::Done:
        break;
    }
    return {};
}

void Report::advance(Cursor& c) const
{
    const int groups = int(m_layout.groups.size());
    switch (c.step) {
    case Cursor::Headers:
        if (++c.level >= groups)
            c.step = Cursor::Detail;
        break;
    case Cursor::Detail:
        if (hasNote(c.row))
            c.step = Cursor::Note;
        else
            afterDetail(c);
        break;
    case Cursor::Note:
        afterDetail(c);
        break;
    case Cursor::Footers:
        // Footers run from the innermost group out to breakLevel, then headers reopen from
        // breakLevel; with three groups and a break at 1, that is footers 2 and 1, headers 1 and
        // 2, then the detail.
        if (--c.level < c.breakLevel) {
            if (c.row == m_rows.rowCount()) {
                c.step = Cursor::Done;
            } else {
                c.step = Cursor::Headers;
                c.level = c.breakLevel;
            }
        }
        break;
    case Cursor::Done:
        break;
    }
}

// The next row's detail, or the footers of the groups that end with this row.
void Report::afterDetail(Cursor& c) const
{
    const int groups = int(m_layout.groups.size());
    ++c.row;
    // Past the last row the level is 0, so every group's footer closes; with no groups, 0 < 0
    // fails and the cursor goes to Done.
    const int level = c.row == m_rows.rowCount() ? 0 : breakLevel(c.row);
    c.step = Cursor::Detail;
    if (level < groups) {
        c.step = Cursor::Footers;
        c.level = groups - 1;
        c.breakLevel = level;
    } else if (c.row == m_rows.rowCount()) {
        c.step = Cursor::Done;
    }
}

bool Report::hasNote(std::size_t row) const
{
    // A note shows only when some data-bound control in it has non-null, non-empty text for the
    // row.
    for (const ReportControl& control : m_layout.detailNote.controls) {
        if (control.dataField.isEmpty())
            continue;
        const ReportValue& value = m_rows.value(row, m_rows.column(control.dataField));
        if (!value.isNull() && !value.text(m_layout.locale).isEmpty())
            return true;
    }
    return false;
}

// A header restarts the sums of its group; a detail adds its row to every sum.
void Report::apply(const BandRef& ref, Cursor& c) const
{
    // Sums are kept in hundredths; other bands, such as footers and notes, neither reset nor add.
    // A slot whose column was not found is left unchanged.
    if (ref.headerLevel >= 0) {
        for (std::size_t i = 0; i < m_slots.size(); ++i)
            if (m_slots[i].resetLevel == ref.headerLevel)
                c.sums[i] = 0;
    } else if (ref.band == &m_layout.detail) {
        for (std::size_t i = 0; i < m_slots.size(); ++i)
            if (m_slots[i].column >= 0)
                c.sums[i] += m_rows.value(ref.row, m_slots[i].column).money().hundredths();
    }
}

bool Report::isGroupFooter(const ReportBand* band) const
{
    for (const ReportGroup& group : m_layout.groups)
        if (band == &group.footer)
            return true;
    return false;
}

std::vector<QString> Report::bandTexts(const BandRef& ref, const Cursor& c) const
{
    std::vector<QString> texts;
    texts.reserve(ref.band->controls.size());
    // The page footer of the last page gets row == rowCount, so its data-bound controls show empty
    // text.
    const bool hasRow = ref.row < m_rows.rowCount();
    for (const ReportControl& control : ref.band->controls) {
        if (control.kind == ControlKind::Label) {
            texts.push_back(control.caption);
        } else if (control.summary != SummaryKind::None) {
            std::size_t slot = 0;
            while (slot < m_slots.size() && m_slots[slot].control != &control)
                ++slot;
            const Money sum = Money::fromHundredths(slot < m_slots.size() ? c.sums[slot] : 0);
            texts.push_back(formatValue(ReportValue(sum), control.format, m_layout.locale));
        } else if (hasRow && !control.dataField.isEmpty()) {
            texts.push_back(formatValue(m_rows.value(ref.row, m_rows.column(control.dataField)),
                                        control.format, m_layout.locale));
        } else {
            texts.emplace_back();
        }
    }
    // At most one format handler runs, chosen in this order: page header, detail, note, group
    // footer; group headers and the page footer get none.
    BandFormat format(*ref.band, texts);
    if (ref.band == &m_layout.pageHeader && m_layout.PageHeader_Format)
        m_layout.PageHeader_Format(format);
    else if (ref.band == &m_layout.detail && m_layout.Detail_Format)
        m_layout.Detail_Format(format);
    else if (ref.band == &m_layout.detailNote && m_layout.DetailNote_Format)
        m_layout.DetailNote_Format(format);
    else if (m_layout.GroupFooter_Format && isGroupFooter(ref.band))
        m_layout.GroupFooter_Format(format);
    return texts;
}

void Report::placeBand(const BandRef& ref, const Cursor& c, ReportPage& page, double y) const
{
    const std::vector<QString> texts = bandTexts(ref, c);
    const double x = m_layout.margins.left();
    for (std::size_t i = 0; i < ref.band->controls.size(); ++i) {
        const ReportControl& control = ref.band->controls[i];
        // A hidden control still has a text, so texts[i] stays aligned with controls[i].
        if (!control.visible)
            continue;
        PageItem item;
        // Control rectangles are relative to the band; the band sits at the left margin and at y.
        item.rect = control.rect.translated(x, y);
        item.text = texts[i];
        item.fontSize = float(control.fontSize);
        item.bold = control.bold;
        item.rule = control.kind == ControlKind::Line;
        item.alignment = control.alignment;
        page.items.push_back(std::move(item));
    }
}

// A group header is not left alone at a page's foot: it needs room for the
// headers after it and one detail. A detail keeps its note with it.
double Report::keepWithNext(const Cursor& c) const
{
    if (c.step == Cursor::Detail)
        return hasNote(c.row) ? m_layout.detailNote.height : 0;
    if (c.step != Cursor::Headers)
        return 0;
    double height = m_layout.detail.height;
    // For the outer header of three groups, this reserves one detail plus the headers of levels 1
    // and 2.
    for (std::size_t level = std::size_t(c.level) + 1; level < m_layout.groups.size(); ++level)
        height += m_layout.groups[level].header.height;
    return height;
}

// On a page that goes on with open groups, their headers show again (the
// column captions and whose rows these are), without restarting any sum.
void Report::repeatHeaders(const Cursor& c, ReportPage& page, double& y) const
{
    // Detail or Note: all groups are open. Footers: the groups not yet closed, drawn with the
    // previous row. Headers: the groups outside the next header.
    int open = 0;
    std::size_t row = c.row;
    if (c.step == Cursor::Detail || c.step == Cursor::Note) {
        open = int(m_layout.groups.size());
    } else if (c.step == Cursor::Footers) {
        open = c.level + 1;
        row = c.row - 1;
    } else if (c.step == Cursor::Headers) {
        open = c.level;
    }
    for (int level = 0; level < open; ++level) {
        const ReportBand& header = m_layout.groups[std::size_t(level)].header;
        placeBand({&header, row, -1}, c, page, y);
        y += header.height;
    }
}

std::shared_ptr<ReportPage> Report::layOutPage(Cursor& c) const
{
    auto page = std::make_shared<ReportPage>();
    page->pageSize = m_layout.pageSize;
    page->fontFamily = m_layout.fontFamily;
    const double paperHeight = m_layout.pageSize.size(QPageSize::Point).height();
    // The page footer starts here; bands must end above it.
    const double bottom = paperHeight - m_layout.margins.bottom() - m_layout.pageFooter.height;
    double y = m_layout.margins.top();
    placeBand({&m_layout.pageHeader, c.row, -1}, c, *page, y);
    y += m_layout.pageHeader.height;
    repeatHeaders(c, *page, y);
    int placed = 0;
    while (c.step != Cursor::Done) {
        const BandRef ref = peek(c);
        // A band taller than a page still goes on a page of its own.
        if (placed > 0 && y + ref.band->height + keepWithNext(c) > bottom)
            break;
        // apply comes before placing, so a band's own sums already include its row or its reset.
        apply(ref, c);
        placeBand(ref, c, *page, y);
        y += ref.band->height;
        advance(c);
        ++placed;
    }
    // Drawn with the cursor after the page's last band, so its sums are those at the page's end.
    placeBand({&m_layout.pageFooter, c.row, -1}, c, *page, bottom);
    return page;
}

bool Report::layoutNextPage()
{
    if (m_complete)
        return false;
    // Saved before laying out, so m_pageStarts[i] is where page i begins; layOutPage advances
    // m_cursor itself.
    m_pageStarts.push_back(m_cursor);
    remember(pageCount() - 1, layOutPage(m_cursor));
    m_complete = m_cursor.step == Cursor::Done;
    return true;
}

bool Report::ensurePage(int index)
{
    while (index >= pageCount() && !m_complete && !m_cancelled)
        layoutNextPage();
    return index < pageCount();
}

bool Report::run(const ReportProgress& progress)
{
    while (!m_complete) {
        if (m_cancelled)
            return false;
        layoutNextPage();
        // Progress is reported after each page; false sets m_cancelled, which also stops
        // ensurePage and a started run.
        if (progress && !progress(pageCount(), rowsDone(), m_rows.rowCount())) {
            m_cancelled = true;
            return false;
        }
    }
    return true;
}

void Report::start()
{
    // Keeps a second call from starting a second chain of slices.
    if (m_running || m_complete)
        return;
    m_running = true;
    QTimer::singleShot(0, this, &Report::runSlice);
}

void Report::runSlice()
{
    if (m_cancelled) {
        m_running = false;
        return;
    }
    QElapsedTimer slice;
    slice.start();
    const int before = pageCount();
    // The clock is checked only between pages, so a slice can run over 30 ms by one page's layout.
    while (!m_complete && slice.elapsed() < kSliceMs)
        layoutNextPage();
    if (pageCount() != before)
        Q_EMIT pagesAdded(pageCount());
    if (m_complete) {
        m_running = false;
        Q_EMIT finished();
        return;
    }
    // Rescheduling through the event loop lets paint events run between slices.
    QTimer::singleShot(0, this, &Report::runSlice);
}

void Report::cancel()
{
    // runSlice sees this on its next call and stops without emitting finished.
    m_cancelled = true;
}

// Moves an existing entry to the front and drops the oldest beyond kRecentPages; it is const
// because m_recent is mutable, so page() can use it.
void Report::remember(int index, std::shared_ptr<const ReportPage> page) const
{
    for (auto it = m_recent.begin(); it != m_recent.end(); ++it)
        if (it->first == index) {
            m_recent.erase(it);
            break;
        }
    m_recent.emplace_front(index, std::move(page));
    if (m_recent.size() > kRecentPages)
        m_recent.pop_back();
}

std::shared_ptr<const ReportPage> Report::page(int index) const
{
    // Pages not yet laid out give null; page() never lays out new pages, so ensurePage has to come
    // first.
    if (index < 0 || index >= pageCount())
        return {};
    for (const auto& [i, p] : m_recent)
        if (i == index) {
            auto found = p;
            remember(index, found);
            return found;
        }
    // Lays the page out again from a copy of its saved start, leaving m_cursor untouched; the page
    // depends only on that cursor, the layout and the rows.
    Cursor c = m_pageStarts[std::size_t(index)];
    std::shared_ptr<const ReportPage> laid = layOutPage(c);
    remember(index, laid);
    return laid;
}

void Report::renderPage(int index, QPainter& painter, double scale) const
{
    // An index with no page draws nothing.
    if (const auto p = page(index))
        p->paint(painter, scale);
}

} // namespace kavuro::reports
