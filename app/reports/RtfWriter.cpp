/*
 * Turns laid-out report pages into an RTF stream, one call at a time: begin writes the header and
 * font table and opens the document group, writePage once per page, and end closes that group.
 * writePage groups a page's texts into lines by their top edge and emits each line as a paragraph
 * whose items sit on tab stops. Margins kept from begin turn page positions into tab positions.
 * The page counter decides where page breaks go.
 */
#include "RtfWriter.h"

#include <QIODevice>
#include <algorithm>
#include <cmath>
#include <map>

namespace kavuro::reports {

namespace {

int twips(double points)
{
    // Twentieths of a point, rounded: 595.28 points gives 11906.
    return int(std::lround(points * 20.0));
}

// The character a reader without Unicode shows instead: the letter without
// its accent where there is one ("ñ" gives "n"), "?" otherwise.
char fallbackFor(QChar c)
{
    // Canonical decomposition puts the base letter first and its combining accents after it, so
    // only the first unit is checked.
    const QString plain = QString(c).normalized(QString::NormalizationForm_D);
    if (!plain.isEmpty() && plain[0].unicode() < 128 && plain[0].unicode() >= 32)
        return char(plain[0].unicode());
    return '?';
}

} // namespace

QByteArray RtfWriter::escape(const QString& text)
{
    QByteArray out;
    // Any character outside printable ASCII other than a tab, such as a newline, adds nothing to
    // the output.
    out.reserve(text.size() + 8);
    for (const QChar c : text) {
        const ushort u = c.unicode();
        // Backslash and braces are RTF syntax, so each one gets a backslash in front.
        if (u == '\\' || u == '{' || u == '}') {
            out += '\\';
            out += char(u);
        } else if (u == '\t') {
            out += "\\tab ";
        } else if (u >= 32 && u < 128) {
            out += char(u);
        } else if (u >= 128) {
            // RTF numbers are signed 16-bit; surrogate pairs go as two escapes.
            // The group ends the escape where some readers would skip more.
            out += "{\\u" + QByteArray::number(qint16(u)) + fallbackFor(c) + '}';
        }
    }
    return out;
}

bool RtfWriter::write(const QByteArray& data)
{
    // Returns true only when the device took every byte; a short write counts as a failure.
    return m_out.write(data) == data.size();
}

bool RtfWriter::begin(const QPageSize& pageSize, const QMarginsF& margins, const QString& fontFamily)
{
    // The margins are kept because line() measures tab stops from the left margin, not from the
    // paper edge.
    m_margins = margins;
    const QSizeF paper = pageSize.size(QPageSize::Point);
    QByteArray head = "{\\rtf1\\ansi\\ansicpg1252\\deff0\\uc1\n{\\fonttbl{\\f0\\fswiss\\fcharset0 " +
                      escape(fontFamily) + ";}}\n";
    head += "\\paperw" + QByteArray::number(twips(paper.width())) + "\\paperh" +
            QByteArray::number(twips(paper.height())) + "\\margl" +
            QByteArray::number(twips(margins.left())) + "\\margr" +
            QByteArray::number(twips(margins.right())) + "\\margt" +
            QByteArray::number(twips(margins.top())) + "\\margb" +
            QByteArray::number(twips(margins.bottom())) + "\\viewkind1\n";
    return write(head);
}

QByteArray RtfWriter::line(const std::vector<const PageItem*>& items, double spaceBefore) const
{
    QByteArray tabs;
    QByteArray body;
    for (const PageItem* item : items) {
        const double left = item->rect.left() - m_margins.left();
        // A left-aligned text within one point of the left margin starts the paragraph directly,
        // with no tab stop or tab.
        const bool atStart = left < 1.0 && item->alignment.testFlag(Qt::AlignLeft);
        if (!atStart) {
            // Right-aligned texts get a right tab at their right edge, so amounts line up on that
            // edge. Centred texts get a centre tab at their midpoint, and all others get a plain
            // left tab.
            if (item->alignment.testFlag(Qt::AlignRight))
                tabs += "\\tqr\\tx" + QByteArray::number(twips(item->rect.right() - m_margins.left()));
            else if (item->alignment.testFlag(Qt::AlignHCenter))
                tabs += "\\tqc\\tx" + QByteArray::number(twips(item->rect.center().x() - m_margins.left()));
            else
                tabs += "\\tx" + QByteArray::number(twips(left));
            body += "\\tab";
        }
        // \fs is in half-points, so a 10-point text gives \fs20.
        body += "{\\fs" + QByteArray::number(int(std::lround(item->fontSize * 2))) +
                (item->bold ? "\\b" : "") + " " + escape(item->text) + "}";
    }
    // Negative spacing is clamped to zero, for items that overlap the line above.
    return "\\pard\\plain\\f0\\sb" + QByteArray::number(twips(std::max(0.0, spaceBefore))) + tabs + body +
           "\\par\n";
}

bool RtfWriter::writePage(const ReportPage& page)
{
    // Lines by the top of their boxes, texts by their left edge.
    std::map<int, std::vector<const PageItem*>> lines;
    std::map<int, const PageItem*> rules;
    for (const PageItem& item : page.items) {
        // Keys are tops in half-points, so texts whose tops round to the same half-point share one
        // paragraph. For rules, a later one at the same key replaces an earlier one.
        const int top = int(std::lround(item.rect.top() * 2));
        if (item.rule)
            rules[top] = &item;
        else if (!item.text.isEmpty())
            lines[top].push_back(&item);
    }
    QByteArray out;
    // Every page but the first starts with a page break.
    if (m_pages++ > 0)
        out += "\\page\n";
    // bottom is the lower edge of the previous line. The gap to the next line's top becomes its
    // space before: a line ending at 84 points and a next line at 90 gives 6 points, or \sb120.
    double bottom = m_margins.top();
    auto rule = rules.begin();
    for (auto& [top, items] : lines) {
        // Rules are written before the first line whose top is at or below theirs. Rules below
        // every line are written at the end of the page.
        for (; rule != rules.end() && rule->first <= top; ++rule)
            out += "\\pard\\plain\\brdrb\\brdrs\\brdrw10\\fs4\\par\n";
        std::sort(items.begin(), items.end(),
                  [](const PageItem* a, const PageItem* b) { return a->rect.left() < b->rect.left(); });
        double height = 0;
        for (const PageItem* item : items)
            height = std::max(height, item->rect.height());
        out += line(items, top / 2.0 - bottom);
        bottom = top / 2.0 + height;
    }
    for (; rule != rules.end(); ++rule)
        out += "\\pard\\plain\\brdrb\\brdrs\\brdrw10\\fs4\\par\n";
    return write(out);
}

bool RtfWriter::end()
{
    return write("}\n");
}

} // namespace kavuro::reports
