/*
 * Table model over the records of a period. It fills m_rows from a RecordCursor in chunks and
 * tells the views about new rows only after each read. While the cursor exists more rows can come.
 * The cursor is dropped at the end of the result, on a failed read, or by stop(), and that ends
 * fetching. Views pull chunks through fetchMore, where a failure goes to the failure handler; open
 * and readMore throw to their caller instead.
 */
#include "RecordsListModel.h"

#include "Errors.h"

#include <QScopedValueRollback>
#include <array>

namespace kavuro {

namespace {

// Width in pixels of each column, in the list's order.
constexpr std::array<int, recordColumns::kCount> kWidths{60, 90, 120, 120, 85, 85,  85,
                                                         70, 80, 110, 120, 90, 180, 130};

// The three amount columns are right-aligned in the view.
bool isAmount(int column)
{
    return column == 5 || column == 6 || column == 7;
}

} // namespace

RecordsListModel::RecordsListModel(QObject* parent) : QAbstractTableModel(parent) {}

RecordsListModel::~RecordsListModel() = default;

void RecordsListModel::open(const DataAccess& data, const RecordPeriod& period)
{
    // The reset happens before the cursor is built, so if building it or the first read throws,
    // the views already see an empty list.
    beginResetModel();
    m_cursor.reset();
    m_rows.clear();
    m_shown = 0;
    endResetModel();
    m_cursor = std::make_unique<RecordCursor>(data.main(), data.dialect(), period);
    readMore(kFirstChunk);
}

void RecordsListModel::readMore(int count)
{
    // Nothing is read after the end of the result or while new rows are being announced.
    if (!m_cursor || m_announcing)
        return;
    try {
        m_cursor->fetchInto(m_rows, count);
    } catch (...) {
        // Rows appended but not yet announced are dropped and the cursor is released, so
        // canFetchMore turns false before the error goes up.
        m_rows.truncate(m_shown);
        m_cursor.reset();
        throw;
    }
    if (m_cursor->atEnd())
        m_cursor.reset();
    if (m_rows.size() == m_shown)
        return;
    const QScopedValueRollback announcing(m_announcing, true);
    // For example, with 200 rows shown and 2200 held, rows 200 to 2199 are announced.
    beginInsertRows(QModelIndex(), int(m_shown), int(m_rows.size()) - 1);
    m_shown = m_rows.size();
    endInsertRows();
}

void RecordsListModel::stop()
{
    m_cursor.reset();
}

int RecordsListModel::rowCount(const QModelIndex& parent) const
{
    // Only announced rows count, even while the cursor has appended more.
    return parent.isValid() ? 0 : int(m_shown);
}

int RecordsListModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : recordColumns::kCount;
}

QVariant RecordsListModel::data(const QModelIndex& index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    if (role == Qt::DisplayRole)
        return recordColumns::text(m_rows, index.row(), index.column());
    if (role == Qt::TextAlignmentRole && isAmount(index.column()))
        return QVariant::fromValue(Qt::AlignRight | Qt::AlignVCenter);
    return {};
}

QVariant RecordsListModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || section < 0 || section >= recordColumns::kCount)
        return QAbstractTableModel::headerData(section, orientation, role);
    if (role == Qt::DisplayRole)
        return recordColumns::headers().at(section);
    return {};
}

int RecordsListModel::columnWidth(int column)
{
    // at() throws for a column outside the list.
    return kWidths.at(std::size_t(column));
}

bool RecordsListModel::canFetchMore(const QModelIndex& parent) const
{
    return !parent.isValid() && m_cursor != nullptr && !m_announcing;
}

void RecordsListModel::fetchMore(const QModelIndex& parent)
{
    if (parent.isValid())
        return;
    // Called by the view while it paints or scrolls: a failure cannot leave here.
    try {
        // Only AppError is caught. Without a handler the failure is silently dropped, and the rows
        // already shown remain.
        readMore(kChunk);
    } catch (const AppError& error) {
        if (m_onFailure)
            m_onFailure(error);
    }
}

} // namespace kavuro
