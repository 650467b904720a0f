#pragma once

#include "Money.h"
#include "SqlDialect.h"
#include "XlsWriter.h"

#include <QDate>
#include <QDateTime>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QStringList>
#include <memory>
#include <optional>

namespace kavuro {

// A period of whole days: from the start of the first day to the end of the last.
struct RecordPeriod
{
    QDate first;
    QDate last;

    static RecordPeriod day(QDate date) { return {date, date}; }
};

// One line of the records list: a TransTab row with its card holder's names
// (empty when the card no longer exists).
struct RecordRow
{
    qint64 TransID = 0;
    QString RetailerNum;
    QString FirstName;
    QString LastName;
    QDateTime sDate;
    std::optional<Money> SumAmount;
    std::optional<Money> Amount;
    std::optional<Money> Point;
    QString PosReceiptNum;
    QString Cashier;
    int TransKind = 0;   // kavuro::TransKind
    bool Voided = false; // a void row reverses this one
};

// The columns of the list, as shown and as exported; the row's mark
// ("Anulada", "Anulación", …) comes last, after the ten older ones.
namespace recordColumns {
constexpr int kCount = 11;
QStringList headers();
// The text the list shows in a column.
QString text(const RecordRow& row, int column);
// The exported cell: numbers for the key, amounts and points, the shown text otherwise.
XlsWriter::Cell cell(const RecordRow& row, int column);
} // namespace recordColumns

// A forward cursor over the rows of a period, read in chunks so a list can
// show the first rows at once and fetch the rest as it scrolls or in the
// background. It reads through a connection of its own, so statements run on
// the main connection meanwhile cannot cut it short; dropping the cursor
// drops the rest of the result. Build and use it on one thread.
class RecordCursor
{
public:
    // Throws AppError when the connection or the query fails.
    RecordCursor(const QSqlDatabase& main, const SqlDialect& dialect, const RecordPeriod& period);
    ~RecordCursor();
    RecordCursor(const RecordCursor&) = delete;
    RecordCursor& operator=(const RecordCursor&) = delete;

    // Up to `count` further rows; fewer only at the end. Throws AppError.
    QList<RecordRow> fetch(int count);
    bool atEnd() const { return m_atEnd; }

private:
    void open(const QSqlDatabase& main, const SqlDialect& dialect, const RecordPeriod& period);
    void close();

    QString m_connection;
    std::unique_ptr<QSqlQuery> m_query;
    bool m_atEnd = false;
};

// The statement of the records list, for those who run it themselves.
QString recordsQuery();
// The values bound into recordsQuery() for a period.
QVariantMap recordsQueryValues(const SqlDialect& dialect, const RecordPeriod& period);

} // namespace kavuro

// Moved in memory as it is: a growing list of a month's rows is not copied row by row.
Q_DECLARE_TYPEINFO(kavuro::RecordRow, Q_RELOCATABLE_TYPE);
