#pragma once

#include "ReportPage.h"

#include <QMarginsF>
#include <QString>

class QIODevice;

namespace kavuro::reports {

// Writes report pages as ordinary RTF that word processors open: each line
// of a page is a paragraph whose texts sit on tab stops at their columns
// (right tabs for right-aligned amounts), pages end with a page break, and
// every character beyond ASCII is a {\uN} escape with a plain fallback.
class RtfWriter
{
public:
    explicit RtfWriter(QIODevice& out) : m_out(out) {}

    // False when the device refuses the data.
    bool begin(const QPageSize& pageSize, const QMarginsF& margins, const QString& fontFamily);
    bool writePage(const ReportPage& page);
    bool end();

    // The RTF form of a text: escapes, \uN for non-ASCII characters.
    static QByteArray escape(const QString& text);

private:
    bool write(const QByteArray& data);
    QByteArray line(const std::vector<const PageItem*>& items, double spaceBefore) const;

    QIODevice& m_out;
    QMarginsF m_margins;
    int m_pages = 0;
};

} // namespace kavuro::reports
