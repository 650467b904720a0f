#pragma once

#include "ReportValue.h"

#include <QHash>
#include <QStringList>
#include <vector>

namespace kavuro::reports {

// The rows a report reads, in memory and in the order given: what a layout's
// data source holds. Column names match without regard to case.
class RowSet
{
public:
    RowSet() = default;
    explicit RowSet(QStringList columns);

    const QStringList& columns() const { return m_columns; }
    // The column's index, or -1.
    int column(const QString& name) const;
    std::size_t rowCount() const
    {
        return m_rows.size() / std::size_t(std::max<qsizetype>(m_columns.size(), 1));
    }
    bool isEmpty() const { return m_rows.empty(); }

    // Appends one row; the values follow columns().
    void append(std::vector<ReportValue> row);
    void reserve(std::size_t rows) { m_rows.reserve(rows * std::size_t(m_columns.size())); }
    const ReportValue& value(std::size_t row, int column) const;

private:
    QStringList m_columns;
    QHash<QString, int> m_index;
    std::vector<ReportValue> m_rows; // row-major, one block per row
};

} // namespace kavuro::reports
