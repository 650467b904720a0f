#pragma once

#include "ReportValue.h"

#include <QMarginsF>
#include <QPageSize>
#include <QRectF>
#include <QString>
#include <functional>
#include <vector>

namespace kavuro::reports {

class BandFormat;

enum class ControlKind
{
    Label,
    TextBox,
    Line
};

// What a text box sums: nothing, its column over the rows of a named group
// (since that group last started), or over the whole report.
enum class SummaryKind
{
    None,
    Group,
    Report
};

// A label, a text box bound to a column (or filled by a hook), or a rule.
// Positions are in points from the band's top left corner.
struct ReportControl
{
    QString name;
    ControlKind kind = ControlKind::Label;
    QRectF rect;
    QString caption;   // a label's text
    QString dataField; // a text box's column; empty for one filled by a hook
    ReportFormat format = ReportFormat::None;
    SummaryKind summary = SummaryKind::None;
    QString summaryGroup; // the group header's name for SummaryKind::Group
    double fontSize = 9;
    bool bold = false;
    Qt::Alignment alignment = Qt::AlignLeft;
    bool visible = true;
};

struct ReportBand
{
    QString name;
    double height = 0; // points
    std::vector<ReportControl> controls;
};

// A group: its header starts a new group when the value of groupColumn
// changes (never by itself when it has none: then it starts with the
// report and with every group that holds it); its footer ends it.
struct ReportGroup
{
    ReportBand header;
    ReportBand footer;
    QString groupColumn;
};

// A report layout as data: bands from top to bottom, with groups listed from
// the outermost in, and the format hooks.
struct ReportLayout
{
    QString name;
    QPageSize pageSize = QPageSize(QPageSize::Letter);
    QMarginsF margins = QMarginsF(36, 36, 36, 36); // points
    QString fontFamily = QStringLiteral("Liberation Sans");
    QLocale locale = QLocale();

    ReportBand pageHeader;
    std::vector<ReportGroup> groups;
    ReportBand detail;
    // An optional line under a detail, drawn only for a row with a value in
    // one of its bound text boxes (a reason, who allowed it), on the same page.
    ReportBand detailNote;
    ReportBand pageFooter;

    // Raised before each page header, detail and detail note is drawn.
    std::function<void(BandFormat&)> PageHeader_Format;
    std::function<void(BandFormat&)> Detail_Format;
    std::function<void(BandFormat&)> DetailNote_Format;
    // Raised before any group footer is drawn.
    std::function<void(BandFormat&)> GroupFooter_Format;

    // The printable width between the margins, in points.
    double contentWidth() const;
    double contentHeight() const;
};

// A band about to be drawn, as the format hooks see it: every control's
// current text, by control name.
class BandFormat
{
public:
    BandFormat(const ReportBand& band, std::vector<QString>& texts) : m_band(band), m_texts(texts) {}

    // A label's caption or a text box's text; unknown names are ignored.
    void setCaption(const QString& control, const QString& text) { setText(control, text); }
    void setText(const QString& control, const QString& text);
    // The current text of a control, "" for an unknown name.
    QString text(const QString& control) const;

private:
    int indexOf(const QString& control) const;
    const ReportBand& m_band;
    std::vector<QString>& m_texts;
};

} // namespace kavuro::reports
