#pragma once

#include "DataAccess.h"
#include "RecordList.h"
#include "TransactionRepository.h"

#include <QAbstractTableModel>
#include <functional>
#include <memory>

namespace kavuro {

class AppError;

// The records list as a model: the rows of a period read through a
// RecordCursor in chunks, so a view shows the first rows at once and the
// rest arrive as it scrolls (canFetchMore/fetchMore) or as the screen asks
// for them in the background. No widgets: the benchmark drives it alone.
class RecordsListModel : public QAbstractTableModel
{
public:
    static constexpr int kFirstChunk = 200;
    static constexpr int kChunk = 2000;

    // Told when reading further rows fails; the rows read before stay.
    using FailureHandler = std::function<void(const AppError& error)>;

    explicit RecordsListModel(QObject* parent = nullptr);
    ~RecordsListModel() override;

    // Replaces the list by the period's rows and reads the first chunk.
    // Throws AppError (the list is then empty).
    void open(const DataAccess& data, const RecordPeriod& period);
    // Reads up to `count` further rows. Throws AppError after dropping the
    // rest of the result; the rows read before stay.
    void readMore(int count);
    // Drops the rows not read yet (the window closed).
    void stop();
    bool filling() const { return m_cursor != nullptr; }

    void setFailureHandler(FailureHandler handler) { m_onFailure = std::move(handler); }

    // The width in pixels of a column of the list.
    static int columnWidth(int column);

    const RecordList& rows() const { return m_rows; }
    TransTabRow rowAt(int row) const { return m_rows.at(row); }

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    bool canFetchMore(const QModelIndex& parent) const override;
    void fetchMore(const QModelIndex& parent) override;

private:
    std::unique_ptr<RecordCursor> m_cursor;
    // The cursor appends in place; rows past m_shown are told to the views
    // (and counted) only once a read has ended.
    RecordList m_rows;
    qsizetype m_shown = 0;
    // Set while rows are being announced: a view that asks for more from
    // inside the announcement waits for the next call.
    bool m_announcing = false;
    FailureHandler m_onFailure;
};

} // namespace kavuro
