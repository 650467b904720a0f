/*
 * Builds each report's layout as plain data and attaches the format hooks that fill it in. Small
 * helpers make labels, column-bound text boxes, group totals, rules and hidden boxes at fixed
 * point positions. Each ReportLayouts function uses them to assemble a page header, groups listed
 * outermost first, a detail band and a page footer. The functions then install hooks that rewrite
 * control texts from other boxes just before a band is drawn. Hooks find boxes by name: visible
 * boxes use their column name, hidden ones "fld" plus the column, and totals "sum" plus the
 * column. setHeadingHooks is called last in every layout and fills the company name, print date
 * and period from the ReportHeading.
 */
#include "ReportLayouts.h"

#include "TransKind.h"

#include <tuple>

namespace kavuro::reports {

namespace {

// The content width for a Letter page (612 points) less two 36-point margins; rules and full-width
// boxes use it instead of ReportLayout::contentWidth.
constexpr double kWidth = 540; // Letter less half-inch margins
// Every text box and caption is this tall, and detail bands use it as their height, so one detail
// row holds one line of boxes.
constexpr double kRow = 15;
constexpr double kCaptionSize = 9;
constexpr double kTextSize = 9;
constexpr Qt::Alignment kRight = Qt::AlignRight;

// Captions that no hook rewrites are given an empty name; only labels a hook must reach, such as
// lblEmpresa or lblDate, get a real one.
ReportControl label(const QString& name, const QString& caption, QRectF rect, double size = kTextSize,
                    bool bold = false, Qt::Alignment alignment = Qt::AlignLeft)
{
    ReportControl c;
    c.name = name;
    c.kind = ControlKind::Label;
    c.caption = caption;
    c.rect = rect;
    c.fontSize = size;
    c.bold = bold;
    c.alignment = alignment;
    return c;
}

// The box is named after its column so hooks can address it by the column name. An empty column
// makes an unbound box that only a hook fills, as statusBox and the note text do.
ReportControl field(const QString& column, double x, double width, ReportFormat format = ReportFormat::None,
                    Qt::Alignment alignment = Qt::AlignLeft, double y = 0, bool bold = false)
{
    ReportControl c;
    c.name = column;
    c.kind = ControlKind::TextBox;
    c.dataField = column;
    c.format = format;
    c.rect = QRectF(x, y, width, kRow);
    c.fontSize = kTextSize;
    c.bold = bold;
    c.alignment = alignment;
    return c;
}

// The "sum" prefix keeps the total's name apart from the detail box bound to the same column. It
// is drawn bold, right-aligned and 5 points down, and sums the column since the named group header
// last started.
ReportControl sum(const QString& column, const QString& group, double x, double width, ReportFormat format)
{
    ReportControl c = field(column, x, width, format, kRight, 5, true);
    c.name = QStringLiteral("sum") + column;
    c.summary = SummaryKind::Group;
    c.summaryGroup = group;
    return c;
}

// A zero-height rectangle across the whole content width at height y.
ReportControl rule(double y)
{
    ReportControl c;
    c.kind = ControlKind::Line;
    c.rect = QRectF(0, y, kWidth, 0);
    return c;
}

// A column read by a format hook, not printed.
ReportControl hidden(const QString& column)
{
    // The width is irrelevant because the box is never drawn. The name gets the "fld" prefix, so
    // hidden("Voided") is read by hooks as "fldVoided" while staying bound to the Voided column.
    ReportControl c = field(column, 0, 10);
    c.name = QStringLiteral("fld") + column;
    c.visible = false;
    return c;
}

// The row's mark ("Anulada", "Anulación", "Ajuste", …) in the Estado box,
// from the hidden kind and voided fields of the detail band.
void markStatus(BandFormat& band)
{
    // The kind text goes through toInt, so an empty or non-numeric value becomes 0. A row counts
    // as voided only when its Voided value parses to a number above zero.
    band.setText(QStringLiteral("Estado"),
                 transStatusText(band.text(QStringLiteral("fldTransKind")).toInt(),
                                 band.text(QStringLiteral("fldVoided")).toInt() > 0));
}

ReportControl statusBox(double x, double width)
{
    // An empty column leaves the box unbound; its name must stay "Estado" because markStatus
    // writes that name.
    ReportControl c = field({}, x, width);
    c.name = QStringLiteral("Estado");
    return c;
}

// The line under a row that has a reason or an approver: a void, an
// adjustment, a replacement, a write-off or an over-limit operation.
ReportBand noteBand(double x)
{
    // The note spans from x to the right edge, so a note at x = 95 is 445 points wide. It is 12
    // points tall with an 8-point font, inside a 13-point band.
    ReportControl text = field({}, x, kWidth - x);
    text.name = QStringLiteral("txtNota");
    text.rect.setHeight(12);
    text.fontSize = 8;
    // The two hidden boxes bring the row's Reason and Approver into the note band, where writeNote
    // reads them as fldReason and fldApprover.
    return ReportBand{QStringLiteral("Nota"),
                      13,
                      {text, hidden(QStringLiteral("Reason")), hidden(QStringLiteral("Approver"))}};
}

void writeNote(BandFormat& band)
{
    // Only non-empty parts are kept and joined with four spaces: a reason R and an approver A give
    // "Motivo: R    Autorizó: A", and with neither the note text is empty.
    QStringList parts;
    const QString reason = band.text(QStringLiteral("fldReason"));
    const QString approver = band.text(QStringLiteral("fldApprover"));
    if (!reason.isEmpty())
        parts << QStringLiteral("Motivo: ") + reason;
    if (!approver.isEmpty())
        parts << QStringLiteral("Autorizó: ") + approver;
    band.setText(QStringLiteral("txtNota"), parts.join(QStringLiteral("    ")));
}

// Both the note band and its hook are set together, because writeNote only knows the names that
// noteBand creates.
void addNotes(ReportLayout& layout, double x)
{
    layout.detailNote = noteBand(x);
    layout.DetailNote_Format = writeNote;
}

struct Column
{
    QString caption;
    double x;
    double width;
    Qt::Alignment alignment = Qt::AlignLeft;
};

// The column captions band: bold captions over a rule.
ReportBand captions(const std::vector<Column>& columns)
{
    // The band is named "ghDummy", the group name that several totals pass as their summary group.
    // It is 22 points tall, with captions at y = 2 (ending at 17) and the rule at 19.
    ReportBand band{QStringLiteral("ghDummy"), 22, {}};
    for (const Column& c : columns)
        band.controls.push_back(
            label({}, c.caption, QRectF(c.x, 2, c.width, kRow), kCaptionSize, true, c.alignment));
    band.controls.push_back(rule(19));
    return band;
}

ReportBand emptyBand(const QString& name, double height)
{
    return ReportBand{name, height, {}};
}

// Company name and title, the print date under the title, and for the
// transaction reports the period line.
ReportBand pageHeader(const QString& title, const std::vector<std::pair<QString, double>>& periodLine)
{
    ReportBand band{QStringLiteral("PageHeader"), 0, {}};
    // lblEmpresa and lblDate start with empty captions that PageHeader_Format fills. The title
    // takes the right half of the content width, from 290 to 540.
    band.controls.push_back(label(QStringLiteral("lblEmpresa"), {}, QRectF(0, 0, 290, 22), 14, true));
    band.controls.push_back(
        label(QStringLiteral("lblTitle"), title, QRectF(290, 0, 250, 22), 14, true, kRight));
    band.controls.push_back(label(QStringLiteral("lblDate"), {}, QRectF(290, 23, 250, 14), 9, false, kRight));
    // The period line starts just below the print date, which ends at 23 + 14 = 37.
    double y = 40;
    if (!periodLine.empty()) {
        double x = 0;
        for (const auto& [text, width] : periodLine) {
            // Entries named lblStart or lblEnd become bold, named boxes for the hook to fill;
            // every other entry is fixed caption text with an empty name. All sit side by side,
            // each starting where the previous one ended.
            const bool isBox = text == QLatin1String("lblStart") || text == QLatin1String("lblEnd");
            band.controls.push_back(label(isBox ? text : QString(), isBox ? QString() : text,
                                          QRectF(x, y, width, kRow), 10, isBox));
            x += width;
        }
        // With a period line, y becomes 57, the rule sits at 59 and the band is 67 tall. Without
        // one, the rule is at 42 and the band is 50 tall.
        y += kRow + 2;
    }
    band.controls.push_back(rule(y + 2));
    band.height = y + 10;
    return band;
}

std::vector<std::pair<QString, double>> periodLine(const QString& from, const QString& to)
{
    // Caption widths are estimated from the character count at 5.1 points each plus 6. For
    // example, "hasta" (5 characters) gets 31.5 points and "Movimientos desde:" (18) gets 97.8;
    // the date boxes are a fixed 66.
    const double fromWidth = 6 + 5.1 * from.size();
    return {{from, fromWidth},
            {QStringLiteral("lblStart"), 66},
            {to, 6 + 5.1 * to.size()},
            {QStringLiteral("lblEnd"), 66}};
}

void setHeadingHooks(ReportLayout& layout, const ReportHeading& heading, bool withPeriod)
{
    layout.locale = heading.locale;
    // The heading and flag are captured by value, so the hook keeps its own copy for as long as
    // the layout holds it.
    layout.PageHeader_Format = [heading, withPeriod](BandFormat& band) {
        band.setCaption(QStringLiteral("lblDate"),
                        QStringLiteral("Fecha de Reporte: ") +
                            heading.locale.toString(heading.printDate, QLocale::ShortFormat));
        band.setCaption(QStringLiteral("lblEmpresa"), heading.companyName);
        if (withPeriod) {
            // Only layouts built with a period line have lblStart and lblEnd; elsewhere withPeriod
            // is false, and such names would be ignored anyway.
            band.setCaption(QStringLiteral("lblStart"), heading.period.start);
            band.setCaption(QStringLiteral("lblEnd"), heading.period.end);
        }
    };
}

// The band holds a rule, the "Totales" label, and one total per column, starting at firstX and
// moving right by step. With the defaults, totals sit at firstX, firstX + 105, and so on, each 95
// wide.
ReportBand totalsFooter(const QString& group, const std::vector<std::pair<QString, ReportFormat>>& sums,
                        double firstX, double width = 95, double step = 105)
{
    ReportBand band{QStringLiteral("gfDummy"), 26, {}};
    band.controls.push_back(rule(2));
    band.controls.push_back(label({}, QStringLiteral("Totales"), QRectF(0, 5, 100, kRow), kTextSize, true));
    double x = firstX;
    for (const auto& [column, format] : sums) {
        band.controls.push_back(sum(column, group, x, width, format));
        x += step;
    }
    return band;
}

// The cashier and branch reports share their columns but the first.
ReportLayout movementsByGroup(const ReportHeading& heading, const QString& name, const QString& title,
                              const QString& periodTo, const QString& groupHeader, const QString& groupFooter,
                              const QString& groupColumn, const QString& groupCaptionField,
                              const QString& firstCaption, const QString& firstField)
{
    ReportLayout layout;
    layout.name = name;
    // The cashier and branch reports differ in the period text only by the closing word passed as
    // periodTo.
    layout.pageHeader = pageHeader(title, periodLine(QStringLiteral("Movimientos desde:"), periodTo));
    const auto currency = ReportFormat::Currency;
    const auto number = ReportFormat::Number;

    // The outer group starts again whenever groupColumn changes. Its header shows
    // groupCaptionField in bold, 5 points down, enlarged to 11 points below.
    ReportGroup outer;
    outer.groupColumn = groupColumn;
    outer.header = ReportBand{
        groupHeader, 24, {field(groupCaptionField, 0, 400, ReportFormat::None, Qt::AlignLeft, 5, true)}};
    outer.header.controls.back().fontSize = 11;
    outer.footer = emptyBand(groupFooter, 12);

    // This group has no groupColumn, so it restarts with each outer group. The captions repeat
    // under every cashier or branch heading.
    ReportGroup dummy;
    dummy.header = captions({{firstCaption, 0, 95},
                             {QStringLiteral("Agregar Valor"), 95, 85, kRight},
                             {QStringLiteral("Restar Valor"), 185, 85, kRight},
                             {QStringLiteral("Puntos Agregar"), 275, 85, kRight},
                             {QStringLiteral("Puntos Rebajar"), 365, 85, kRight},
                             {QStringLiteral("Estado"), 458, 82}});
    // The totals are summed over the outer group's header name, so they cover one cashier or
    // branch. With width 85 and step 90, they land at 95, 185, 275 and 365, under the four detail
    // amount boxes.
    dummy.footer = totalsFooter(groupHeader,
                                {{QStringLiteral("Amount"), currency},
                                 {QStringLiteral("Amount2"), currency},
                                 {QStringLiteral("Point"), number},
                                 {QStringLiteral("Point2"), number}},
                                95, 85, 90);
    // The order matters: the outer group must come first so the captions group nests inside it.
    layout.groups = {outer, dummy};

    // The x positions and widths repeat the captions above, so each value sits under its heading.
    layout.detail =
        ReportBand{QStringLiteral("Detail"),
                   kRow,
                   {field(firstField, 0, 95), field(QStringLiteral("Amount"), 95, 85, currency, kRight),
                    field(QStringLiteral("Amount2"), 185, 85, currency, kRight),
                    field(QStringLiteral("Point"), 275, 85, number, kRight),
                    field(QStringLiteral("Point2"), 365, 85, number, kRight), statusBox(458, 82),
                    hidden(QStringLiteral("TransKind")), hidden(QStringLiteral("Voided"))}};
    // markStatus depends on the hidden TransKind and Voided boxes placed at the end of this detail
    // band.
    layout.Detail_Format = markStatus;
    // Notes start at x = 95, under the first amount column, leaving the first column clear.
    addNotes(layout, 95);
    layout.pageFooter = emptyBand(QStringLiteral("PageFooter"), 18);
    setHeadingHooks(layout, heading, true);
    return layout;
}

} // namespace

// Both dates are written as two-digit day and month and four-digit year; an invalid QDate gives an
// empty string.
ReportPeriod ReportPeriod::of(QDate from, QDate to)
{
    const QString form = QStringLiteral("dd/MM/yyyy");
    return {from.toString(form), to.toString(form)};
}

namespace ReportLayouts {

ReportLayout rptTarjetas(const ReportHeading& heading)
{
    ReportLayout layout;
    layout.name = QStringLiteral("rptTarjetas");
    layout.pageHeader =
        pageHeader(QStringLiteral("Movimientos de TarjetaHabiente"),
                   periodLine(QStringLiteral("Movimientos en la tarjeta desde:"), QStringLiteral("hasta")));
    const auto currency = ReportFormat::Currency;
    const auto number = ReportFormat::Number;

    // Rows are grouped by card, and each card's header shows the holder's first and last name side
    // by side at 11 points.
    ReportGroup card;
    card.groupColumn = QStringLiteral("CardSerial");
    card.header =
        ReportBand{QStringLiteral("ghTarjeta"),
                   24,
                   {field(QStringLiteral("firstname"), 0, 170, ReportFormat::None, Qt::AlignLeft, 5, true),
                    field(QStringLiteral("lastname"), 175, 300, ReportFormat::None, Qt::AlignLeft, 5, true)}};
    for (ReportControl& c : card.header.controls)
        c.fontSize = 11;
    card.footer = emptyBand(QStringLiteral("gfTarjeta"), 12);

    // Without a groupColumn, this group restarts with each card, so the captions and the balance
    // footer appear once per card.
    ReportGroup dummy;
    dummy.header = captions({{QStringLiteral("ID"), 0, 38, kRight},
                             {QStringLiteral("Sucursal"), 44, 78},
                             {QStringLiteral("Monedero"), 122, 78, kRight},
                             {QStringLiteral("Puntos"), 200, 66, kRight},
                             {QStringLiteral("Cajero"), 274, 110},
                             {QStringLiteral("Fecha"), 386, 62},
                             {QStringLiteral("Estado"), 452, 88}});
    // Under the balances, the points that lapse next ("Vencen 120.00 el 31/01/2027").
    ReportControl expiry = field({}, 210, 330, ReportFormat::None, Qt::AlignLeft, 21, true);
    // The box is unbound and stays empty unless GroupFooter_Format writes the expiry line into it.
    expiry.name = QStringLiteral("txtVencen");
    // These hidden boxes carry the next expiry's points and date into the footer; the hook reads
    // them as fldNextExpiryPoint and fldNextExpiryDate.
    ReportControl expiryPoints = hidden(QStringLiteral("NextExpiryPoint"));
    expiryPoints.format = number;
    ReportControl expiryDate = hidden(QStringLiteral("NextExpiryDate"));
    expiryDate.format = ReportFormat::Date;
    // The 40-point footer holds a rule at 2, the balances row at 5 and the expiry line at 21. The
    // balances are plain bound boxes, not totals.
    dummy.footer =
        ReportBand{QStringLiteral("gfDummy"),
                   40,
                   {rule(2), label({}, QStringLiteral("Saldo Actual:"), QRectF(0, 5, 80, kRow), 9, true),
                    field(QStringLiteral("AvailableAmount"), 80, 95, currency, kRight, 5, true),
                    label({}, QStringLiteral("Puntos Disponibles:"), QRectF(210, 5, 110, kRow), 9, true),
                    field(QStringLiteral("LoyaltyPoint"), 320, 95, number, kRight, 5, true), expiry,
                    expiryPoints, expiryDate}};
    layout.groups = {card, dummy};
    // The hook runs for every group footer, but only this band has fldNextExpiryDate. An empty
    // date leaves txtVencen untouched, so a card with nothing due shows no expiry line.
    layout.GroupFooter_Format = [](BandFormat& band) {
        const QString date = band.text(QStringLiteral("fldNextExpiryDate"));
        if (!date.isEmpty())
            band.setText(
                QStringLiteral("txtVencen"),
                QStringLiteral("Vencen %1 el %2").arg(band.text(QStringLiteral("fldNextExpiryPoint")), date));
    };

    // The boxes match the caption x positions: ID at 0, Sucursal at 44, Monedero at 122, Puntos at
    // 200, Cajero at 274, Fecha at 386 and Estado at 452.
    layout.detail = ReportBand{
        QStringLiteral("Detail"),
        kRow,
        {field(QStringLiteral("TransID"), 0, 38, ReportFormat::None, kRight),
         field(QStringLiteral("RetailerNum"), 44, 78),
         field(QStringLiteral("Amount"), 122, 78, currency, kRight),
         field(QStringLiteral("Point"), 200, 66, number, kRight), field(QStringLiteral("Cashier"), 274, 110),
         field(QStringLiteral("sDate"), 386, 62, ReportFormat::Date), statusBox(452, 88),
         hidden(QStringLiteral("TransKind")), hidden(QStringLiteral("Voided"))}};
    layout.Detail_Format = markStatus;
    // The note starts at 44, under Sucursal, so the ID column stays clear.
    addNotes(layout, 44);
    layout.pageFooter = emptyBand(QStringLiteral("PageFooter"), 18);
    setHeadingHooks(layout, heading, true);
    return layout;
}

ReportLayout rptCajeros(const ReportHeading& heading)
{
    // Groups by CashierID with the cashier's name as the heading, and lists the card serial in the
    // first column.
    return movementsByGroup(heading, QStringLiteral("rptCajeros"), QStringLiteral("Movimientos de Cajeros"),
                            QStringLiteral("hasta"), QStringLiteral("ghCajeros"), QStringLiteral("gfCajero"),
                            QStringLiteral("CashierID"), QStringLiteral("Cashier"), QStringLiteral("Tarjeta"),
                            QStringLiteral("CardSerial"));
}

ReportLayout rptSucursal(const ReportHeading& heading)
{
    // Groups by RetailerNum, showing it as the heading, and lists the cashier ID in the first
    // column; the period text here ends in "hasta:".
    return movementsByGroup(heading, QStringLiteral("rptSucursal"), QStringLiteral("Movimientos de Sucursal"),
                            QStringLiteral("hasta:"), QStringLiteral("ghSucursal"),
                            QStringLiteral("gfSucursal"), QStringLiteral("RetailerNum"),
                            QStringLiteral("RetailerNum"), QStringLiteral("CajeroID"),
                            QStringLiteral("CashierID"));
}

ReportLayout rptNoUsado(const ReportHeading& heading)
{
    ReportLayout layout;
    layout.name = QStringLiteral("rptNoUsado");
    // No period line, so the header is 50 points tall and setHeadingHooks below is called without
    // the period.
    layout.pageHeader = pageHeader(QStringLiteral("Saldo y Puntos "), {});
    const auto currency = ReportFormat::Currency;
    const auto number = ReportFormat::Number;

    // The only group has no groupColumn, so it starts with the report alone, and its totals,
    // summed over "ghDummy", cover the whole report.
    ReportGroup dummy;
    dummy.header = captions({{QStringLiteral("TarjetaNo."), 0, 100},
                             {QStringLiteral("Nombre"), 105, 170},
                             {QStringLiteral("Suma Compras"), 280, 85, kRight},
                             {QStringLiteral("Monedero"), 370, 85, kRight},
                             {QStringLiteral("Puntos"), 455, 85, kRight}});
    dummy.footer = ReportBand{QStringLiteral("gfDummy"), 26, {rule(2)}};
    dummy.footer.controls.push_back(label({}, QStringLiteral("Totales"), QRectF(0, 5, 100, kRow), 9, true));
    // Each total is 95 wide at an x 10 points left of its detail box, so the right edges meet: 270
    // + 95 = 280 + 85 = 365.
    dummy.footer.controls.push_back(
        sum(QStringLiteral("SumAmount"), QStringLiteral("ghDummy"), 270, 95, number));
    dummy.footer.controls.push_back(
        sum(QStringLiteral("AvailableAmount"), QStringLiteral("ghDummy"), 360, 95, currency));
    dummy.footer.controls.push_back(
        sum(QStringLiteral("LoyaltyPoint"), QStringLiteral("ghDummy"), 445, 95, number));
    layout.groups = {dummy};

    // Field8 is unbound and shows the holder's name built by the hook. The hidden first and last
    // name boxes keep the names Field2 and Field7, without the "fld" prefix.
    ReportControl name = field({}, 105, 170);
    name.name = QStringLiteral("Field8");
    ReportControl first = field(QStringLiteral("FirstName"), 0, 10);
    first.name = QStringLiteral("Field2");
    first.visible = false;
    ReportControl last = field(QStringLiteral("LastName"), 0, 10);
    last.name = QStringLiteral("Field7");
    last.visible = false;
    layout.detail = ReportBand{QStringLiteral("Detail"),
                               kRow,
                               {field(QStringLiteral("CardSerial"), 0, 100), name,
                                field(QStringLiteral("SumAmount"), 280, 85, number, kRight),
                                field(QStringLiteral("AvailableAmount"), 370, 85, currency, kRight),
                                field(QStringLiteral("LoyaltyPoint"), 455, 85, number, kRight), first, last,
                                hidden(QStringLiteral("Active"))}};
    layout.Detail_Format = [](BandFormat& band) {
        // The names are joined with one space and not trimmed, so a missing first name leaves a
        // leading space.
        QString holder = band.text(QStringLiteral("Field2")) + u' ' + band.text(QStringLiteral("Field7"));
        // A replaced card keeps its rows; the mark says why its balances are gone.
        if (band.text(QStringLiteral("fldActive")) == QLatin1String("1"))
            holder += QStringLiteral(" (Perdida)");
        // Only an Active text of exactly "1" adds the mark; any other value, including empty,
        // leaves the plain name.
        band.setText(QStringLiteral("Field8"), holder);
    };
    layout.pageFooter = emptyBand(QStringLiteral("PageFooter"), 18);
    setHeadingHooks(layout, heading, false);
    return layout;
}

ReportLayout rptSaldosPendientes(const ReportHeading& heading)
{
    ReportLayout layout;
    layout.name = QStringLiteral("rptSaldosPendientes");
    // The title carries the period's end text, and the header has no period line.
    layout.pageHeader = pageHeader(QStringLiteral("Saldos pendientes al %1").arg(heading.period.end), {});
    ReportGroup all;
    all.header = captions({{QStringLiteral("Sucursal"), 0, 200},
                           {QStringLiteral("Tarjetas"), 200, 60, kRight},
                           {QStringLiteral("Monedero"), 260, 130, kRight},
                           {QStringLiteral("Puntos"), 410, 130, kRight}});
    // What a branch's figure is, over the captions of every page.
    for (ReportControl& c : all.header.controls)
        c.rect.translate(0, 16);
    all.header.height += 16;
    all.header.controls.push_back(label(QStringLiteral("lblDefinicion"),
                                        QStringLiteral("Saldo de cada tarjeta en la sucursal de su última "
                                                       "operación de caja."),
                                        QRectF(0, 0, kWidth, 14), 8));
    all.footer = ReportBand{QStringLiteral("gfDummy"), 26, {rule(2)}};
    all.footer.controls.push_back(label({}, QStringLiteral("Totales"), QRectF(0, 5, 100, kRow), 9, true));
    // The totals use the same x and width as the detail boxes, 260 and 410 at 130 wide, and sum
    // over the whole report because this group has no groupColumn.
    all.footer.controls.push_back(
        sum(QStringLiteral("Monedero"), QStringLiteral("ghDummy"), 260, 130, ReportFormat::Currency));
    all.footer.controls.push_back(
        sum(QStringLiteral("Puntos"), QStringLiteral("ghDummy"), 410, 130, ReportFormat::Number));
    layout.groups = {all};
    layout.detail = ReportBand{QStringLiteral("Detail"),
                               kRow,
                               {field(QStringLiteral("RetailerNum"), 0, 200),
                                field(QStringLiteral("Tarjetas"), 200, 60, ReportFormat::None, kRight),
                                field(QStringLiteral("Monedero"), 260, 130, ReportFormat::Currency, kRight),
                                field(QStringLiteral("Puntos"), 410, 130, ReportFormat::Number, kRight)}};
    // Rows stored without a branch (an administrator's) still need a name.
    layout.Detail_Format = [](BandFormat& band) {
        // The visible box is named after its column, so the hook reads and writes "RetailerNum"
        // directly, with no "fld" prefix.
        if (band.text(QStringLiteral("RetailerNum")).isEmpty())
            band.setText(QStringLiteral("RetailerNum"), QStringLiteral("Sin sucursal"));
    };
    layout.pageFooter = emptyBand(QStringLiteral("PageFooter"), 18);
    setHeadingHooks(layout, heading, false);
    return layout;
}

ReportLayout rptPuntosPorVencer(const ReportHeading& heading)
{
    ReportLayout layout;
    layout.name = QStringLiteral("rptPuntosPorVencer");
    layout.pageHeader =
        pageHeader(QStringLiteral("Puntos por vencer"),
                   periodLine(QStringLiteral("Puntos que vencen desde:"), QStringLiteral("hasta")));
    ReportGroup all;
    all.header = captions({{QStringLiteral("Vencen el"), 0, 62},
                           {QStringLiteral("Tarjeta"), 66, 96},
                           {QStringLiteral("Nombre"), 166, 150},
                           {QStringLiteral("Email"), 320, 150},
                           {QStringLiteral("Puntos"), 470, 70, kRight}});
    // One total for Points: at x = 440 and 100 wide it ends at 540, like the detail box at 470 +
    // 70.
    all.footer =
        totalsFooter(QStringLiteral("ghDummy"), {{QStringLiteral("Points"), ReportFormat::Number}}, 440, 100);
    layout.groups = {all};
    // The name box is unbound; the hook below fills it from the hidden first and last name boxes.
    ReportControl holder = field({}, 166, 150);
    holder.name = QStringLiteral("txtNombre");
    layout.detail = ReportBand{QStringLiteral("Detail"),
                               kRow,
                               {field(QStringLiteral("ExpiresOn"), 0, 62, ReportFormat::Date),
                                field(QStringLiteral("CardSerial"), 66, 96), holder,
                                field(QStringLiteral("Email"), 320, 150),
                                field(QStringLiteral("Points"), 470, 70, ReportFormat::Number, kRight),
                                hidden(QStringLiteral("FirstName")), hidden(QStringLiteral("LastName"))}};
    layout.Detail_Format = [](BandFormat& band) {
        // Trimming drops the joining space when either name is missing; with both missing the box
        // is empty.
        band.setText(QStringLiteral("txtNombre"), (band.text(QStringLiteral("fldFirstName")) + u' ' +
                                                   band.text(QStringLiteral("fldLastName")))
                                                      .trimmed());
    };
    layout.pageFooter = emptyBand(QStringLiteral("PageFooter"), 18);
    setHeadingHooks(layout, heading, true);
    return layout;
}

ReportLayout rptDatosTitular(const ReportHeading& heading)
{
    ReportLayout layout;
    layout.name = QStringLiteral("rptDatosTitular");
    layout.pageHeader = pageHeader(QStringLiteral("Datos del titular"), {});
    // Each section fills only its own boxes; the others stay empty.
    const std::vector<std::tuple<QString, double, double, Qt::Alignment>> consent = {
        {QStringLiteral("K1"), 0, 90, Qt::AlignLeft},   {QStringLiteral("K2"), 92, 80, Qt::AlignLeft},
        {QStringLiteral("K3"), 174, 40, Qt::AlignLeft}, {QStringLiteral("K4"), 216, 90, Qt::AlignLeft},
        {QStringLiteral("K5"), 308, 232, Qt::AlignLeft}};
    const std::vector<std::tuple<QString, double, double, Qt::Alignment>> rows = {
        {QStringLiteral("T1"), 0, 45, kRight},          {QStringLiteral("T2"), 50, 80, Qt::AlignLeft},
        {QStringLiteral("T3"), 132, 80, Qt::AlignLeft}, {QStringLiteral("T4"), 214, 70, Qt::AlignLeft},
        {QStringLiteral("T5"), 286, 70, kRight},        {QStringLiteral("T6"), 358, 70, kRight},
        {QStringLiteral("T7"), 434, 106, Qt::AlignLeft}};

    ReportGroup section;
    // A new section starts each time Seccion changes. The 44-point header shows its title at 6,
    // the column headings at 24 and a rule at 40.
    section.groupColumn = QStringLiteral("Seccion");
    section.header = ReportBand{QStringLiteral("ghSeccion"),
                                44,
                                {field(QStringLiteral("Titulo"), 0, 540, ReportFormat::None, Qt::AlignLeft, 6, true)}};
    section.header.controls.back().fontSize = 11;
    layout.detail = ReportBand{QStringLiteral("Detail"),
                               kRow,
                               {field(QStringLiteral("P1"), 0, 130, ReportFormat::None, Qt::AlignLeft, 0, true),
                                field(QStringLiteral("P2"), 135, 405)}};
    // Each entry adds a heading box to the section header and a value box to the detail band at
    // the same x and width, so headings and values line up. Only T5 and T6 are formatted as
    // numbers.
    for (const auto* columns : {&consent, &rows}) {
        for (const auto& [name, x, width, alignment] : *columns) {
            section.header.controls.push_back(
                field(u'H' + name, x, width, ReportFormat::None, alignment, 24, true));
            const bool amount = name == QLatin1String("T5") || name == QLatin1String("T6");
            layout.detail.controls.push_back(
                field(name, x, width, amount ? ReportFormat::Number : ReportFormat::None, alignment));
        }
    }
    // The rule is added after all heading boxes, below the row at 24.
    section.header.controls.push_back(rule(40));
    section.footer = emptyBand(QStringLiteral("gfSeccion"), 12);
    layout.groups = {section};
    layout.pageFooter = emptyBand(QStringLiteral("PageFooter"), 18);
    setHeadingHooks(layout, heading, false);
    return layout;
}

} // namespace ReportLayouts

} // namespace kavuro::reports
