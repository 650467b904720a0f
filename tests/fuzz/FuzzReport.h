/*
 * Builds a small grouped Report whose texts and amounts all come from the fuzzer's bytes. texts()
 * splits the input into six texts: the first names the layout, the second is the page title, and
 * the other four become detail rows. Each row is grouped by its first three characters, with a
 * footer summing Amt as currency. The caller decides whether to run the report or export it.
 */
#pragma once

#include "FuzzText.h"
#include "Report.h"

#include <memory>

namespace kavuro::fuzz {

// A small grouped layout over three columns: the fuzzer's texts become the
// rows, a label caption and the report's title; the amounts come from the
// bytes, so sums and formats are fuzzed along.
inline std::unique_ptr<reports::Report> smallReport(const std::uint8_t* data, std::size_t size)
{
    using namespace kavuro::reports;
    const QStringList t = texts(data, size, 6);
    const auto box = [](const QString& field, double x, ReportFormat format = ReportFormat::None,
                        SummaryKind summary = SummaryKind::None) {
        ReportControl c;
        // The name joins the field and the x position, for example "Amt300". The same name appears
        // for the detail box and the group footer box, which sit in different bands.
        c.name = field + QString::number(int(x));
        c.kind = ControlKind::TextBox;
        c.dataField = field;
        c.format = format;
        c.summary = summary;
        c.rect = QRectF(x, 0, 180, 14);
        return c;
    };
    ReportLayout layout;
    layout.name = t[0];
    // The parity of the input size picks the locale: odd sizes use es_ES and even sizes use es_MX.
    // This way both decimal separators reach formatting.
    layout.locale = QLocale(size % 2 ? QStringLiteral("es_ES") : QStringLiteral("es_MX"));
    ReportControl title;
    title.name = QStringLiteral("lblTitulo");
    title.caption = t[1];
    title.rect = QRectF(0, 0, 400, 20);
    title.fontSize = 14;
    layout.pageHeader = ReportBand{QStringLiteral("PageHeader"), 24, {title}};
    ReportGroup group;
    group.groupColumn = QStringLiteral("Grp");
    group.header = ReportBand{QStringLiteral("ghGrp"), 16, {box(QStringLiteral("Grp"), 0)}};
    group.footer = ReportBand{QStringLiteral("gfGrp"),
                              16,
                              {box(QStringLiteral("Amt"), 300, ReportFormat::Currency, SummaryKind::Group)}};
    layout.groups = {group};
    layout.detail =
        ReportBand{QStringLiteral("Detail"),
                   14,
                   {box(QStringLiteral("Name"), 0), box(QStringLiteral("Amt"), 300, ReportFormat::Number)}};
    RowSet rows({QStringLiteral("Grp"), QStringLiteral("Name"), QStringLiteral("Amt")});
    // texts() always returns six entries, so this loop adds four detail rows.
    for (int i = 2; i < t.size(); ++i) {
        // The amount is in hundredths and is taken from byte i when the input is longer than i,
        // otherwise it is 0. Byte 0 gives -99 (-0.99), and byte 255 gives 314,814,486
        // (3,148,144.86), so both signs and large sums reach formatting.
        const qint64 amount = size > std::size_t(i) ? qint64(data[i]) * 1234567 - 99 : 0;
        rows.append(
            {ReportValue(t[i].left(3)), ReportValue(t[i]), ReportValue(Money::fromHundredths(amount))});
    }
    auto report = std::make_unique<Report>(layout);
    report->setDataSource(rows);
    return report;
}

} // namespace kavuro::fuzz
