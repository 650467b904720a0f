/*
 * Holds report rows in one flat row-major vector, plus a lower-cased name-to-index map built once,
 * so column lookups ignore case. append rejects rows of the wrong width.
 */
#include "RowSet.h"

#include <stdexcept>

namespace kavuro::reports {

RowSet::RowSet(QStringList columns) : m_columns(std::move(columns))
{
    for (int i = 0; i < m_columns.size(); ++i)
        m_index.insert(m_columns[i].toLower(), i);
}

int RowSet::column(const QString& name) const
{
    return m_index.value(name.toLower(), -1);
}

void RowSet::append(std::vector<ReportValue> row)
{
    if (row.size() != std::size_t(m_columns.size()))
        throw std::invalid_argument("a report row must hold one value per column");
    for (ReportValue& v : row)
        m_rows.push_back(std::move(v));
}

const ReportValue& RowSet::value(std::size_t row, int column) const
{
    static const ReportValue null;
    if (column < 0 || column >= m_columns.size())
        return null;
    // Row r, column c sits at r × columns + c: with 4 columns, row 2, column 1 is element 9.
    return m_rows[row * std::size_t(m_columns.size()) + std::size_t(column)];
}

} // namespace kavuro::reports
