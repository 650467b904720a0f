/*
 * Computes a layout's printable area in points and lets format hooks read and write a band's
 * control texts by control name, matched without regard to case, through a text vector indexed
 * like the band's controls.
 */
#include "ReportLayout.h"

namespace kavuro::reports {

double ReportLayout::contentWidth() const
{
    return pageSize.size(QPageSize::Point).width() - margins.left() - margins.right();
}

double ReportLayout::contentHeight() const
{
    return pageSize.size(QPageSize::Point).height() - margins.top() - margins.bottom();
}

int BandFormat::indexOf(const QString& control) const
{
    // The first matching control wins, so a later control with the same name is never reached; the
    // texts vector must hold at least one entry per control.
    for (std::size_t i = 0; i < m_band.controls.size(); ++i)
        if (m_band.controls[i].name.compare(control, Qt::CaseInsensitive) == 0)
            return int(i);
    return -1;
}

void BandFormat::setText(const QString& control, const QString& text)
{
    const int i = indexOf(control);
    if (i >= 0)
        m_texts[std::size_t(i)] = text;
}

QString BandFormat::text(const QString& control) const
{
    const int i = indexOf(control);
    return i >= 0 ? m_texts[std::size_t(i)] : QString();
}

} // namespace kavuro::reports
