#pragma once

#include "Money.h"

#include <QAbstractTableModel>
#include <QDate>
#include <QList>
#include <functional>
#include <vector>

namespace kavuro {

// The width a list gives a column, read from the header. Not Qt::SizeHintRole:
// the header view takes that role's height for its own, and a width-only hint
// hid the column captions.
constexpr int ColumnWidthRole = Qt::UserRole + 1;

// One column of a list: its header, width in pixels, alignment and the text
// it shows for a row.
template <typename Row> struct ListColumn
{
    QString header;
    int width = 100;
    std::function<QString(const Row&)> text;
    Qt::Alignment alignment = Qt::AlignLeft | Qt::AlignVCenter;
};

// The shared column formats, so every list shows dates and amounts alike.
namespace columnformat {
inline QString date(const QDate& value)
{
    return value.isValid() ? value.toString(QStringLiteral("dd/MM/yyyy")) : QString();
}
// "0.00" with the PC's decimal separator, no thousands separator.
inline QString money(const Money& value)
{
    return value.format();
}
inline QString number(qint64 value)
{
    return QString::number(value);
}
} // namespace columnformat

// A read-only table model over a list of rows, driven by a column table.
// Screens hand it repository rows; the view shows them, the screen reads the
// selected row back with rowAt().
template <typename Row> class RowTableModel : public QAbstractTableModel
{
public:
    explicit RowTableModel(std::vector<ListColumn<Row>> columns, QObject* parent = nullptr)
        : QAbstractTableModel(parent), m_columns(std::move(columns))
    {
    }

    void setRows(QList<Row> rows)
    {
        beginResetModel();
        m_rows = std::move(rows);
        endResetModel();
    }
    // Adds rows after the last one.
    void appendRows(QList<Row> rows)
    {
        if (rows.isEmpty())
            return;
        const int first = int(m_rows.size());
        this->beginInsertRows(QModelIndex(), first, first + int(rows.size()) - 1);
        m_rows.append(std::move(rows));
        this->endInsertRows();
    }
    const QList<Row>& rows() const { return m_rows; }
    const Row& rowAt(int row) const { return m_rows.at(row); }
    const std::vector<ListColumn<Row>>& columns() const { return m_columns; }

    int rowCount(const QModelIndex& parent = QModelIndex()) const override
    {
        return parent.isValid() ? 0 : int(m_rows.size());
    }
    int columnCount(const QModelIndex& parent = QModelIndex()) const override
    {
        return parent.isValid() ? 0 : int(m_columns.size());
    }

    QVariant data(const QModelIndex& index, int role) const override
    {
        if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
            return {};
        const ListColumn<Row>& column = m_columns.at(std::size_t(index.column()));
        switch (role) {
        case Qt::DisplayRole:
            return column.text(m_rows.at(index.row()));
        case Qt::TextAlignmentRole:
            return QVariant::fromValue(column.alignment);
        default:
            return {};
        }
    }

    QVariant headerData(int section, Qt::Orientation orientation, int role) const override
    {
        if (orientation != Qt::Horizontal || section < 0 || section >= columnCount())
            return QAbstractTableModel::headerData(section, orientation, role);
        const ListColumn<Row>& column = m_columns.at(std::size_t(section));
        if (role == Qt::DisplayRole)
            return column.header;
        if (role == ColumnWidthRole)
            return column.width;
        return {};
    }

private:
    std::vector<ListColumn<Row>> m_columns;
    QList<Row> m_rows;
};

} // namespace kavuro
