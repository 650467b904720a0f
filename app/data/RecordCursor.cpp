/*
 * Reads a period's transaction rows through a cursor into a RecordList, each row with its card
 * holder's names, whether a void points at it and the approver to show. Dates, integers, amounts
 * and texts are parsed by hand for speed. recordColumns turns the list's rows into the 14 texts of
 * a screen's columns, and a lone TransTabRow is shown through a one-row list so both read alike.
 * fetchInto can be called repeatedly, and once the cursor runs out it stays at its end.
 */
#include "Errors.h"
#include "FieldValues.h"
#include "RecordList.h"
#include "Sql.h"
#include "TransKind.h"
#include "TransactionRepository.h"

#include <QSqlError>
#include <cmath>

namespace kavuro {

namespace {

// The card is joined leniently: a transaction of a card deleted since is
// still a transaction of the period. A row has at most one void (a unique
// index), so joining it adds no rows.
const QString kRecordsQuery =
    QStringLiteral(
        "SELECT t.TransID, t.RetailerNum, c.FirstName, c.LastName, t.sDate, t.SumAmount, t.Amount, "
        "t.Point, t.PosReceiptNum, t.Cashier, t.TransKind, v.TransID, t.CardSerial, t.Reason, %1 "
        "FROM TransTab t LEFT JOIN Card c ON c.CardSerial = t.CardSerial "
        "LEFT JOIN TransTab v ON v.LinkedTransID = t.TransID AND v.TransKind = 1 "
        "WHERE t.sDate >= :first AND t.sDate < :after "
        "ORDER BY t.sDate, t.TransID")
        .arg(shownApproverSql(u"t"));

// Adds up to `count` digits starting at `from` and stops at the text's end. In "2027-01-31
// 14:05:09", (0,4) is 2027, (5,2) is 1 and (11,2) is 14; a range past the end reads 0.
int digits(QStringView text, qsizetype from, qsizetype count)
{
    int value = 0;
    for (qsizetype i = from; i < from + count && i < text.size(); ++i)
        value = value * 10 + (text[i].unicode() - u'0');
    return value;
}

void setDateTime(RecordRow& row, QDate date, QTime time)
{
    // An invalid date leaves the row without a date, and an invalid time counts as midnight.
    row.hasDate = date.isValid();
    if (!row.hasDate)
        return;
    row.julianDay = qint32(date.toJulianDay());
    row.msecs = time.isValid() ? time.msecsSinceStartOfDay() : 0;
}

// The stored "yyyy-MM-dd HH:mm:ss" read by hand: QDateTime::fromString with a
// format costs more than the rest of a row together.
void readDateTime(const QVariant& value, RecordRow& row)
{
    if (value.metaType().id() == QMetaType::QDateTime) {
        const QDateTime when = value.toDateTime();
        return setDateTime(row, when.date(), when.time());
    }
    const QString text = value.toString();
    // Text shorter than a date leaves the row's date unset. A bare "yyyy-MM-dd" reads its missing
    // time digits as 0, which is midnight.
    if (text.size() < 10)
        return;
    setDateTime(row, QDate(digits(text, 0, 4), digits(text, 5, 2), digits(text, 8, 2)),
                QTime(digits(text, 11, 2), digits(text, 14, 2), digits(text, 17, 2)));
}

// SQLite hands integers over as qlonglong: read without QVariant's conversions.
qint64 integerOf(const QVariant& value)
{
    if (value.typeId() == QMetaType::LongLong)
        return *static_cast<const qlonglong*>(value.constData());
    return value.toLongLong();
}

void readAmount(const QVariant& value, RecordRow& row, RecordRow::Amount amount)
{
    // A NULL leaves the amount absent, with its bit clear in amountsPresent. A double becomes the
    // nearest hundredth, so 19.99, stored a hair under, gives 1999 rather than 1998.
    if (value.isNull())
        return;
    // SQLite's doubles, read as Money::fromVariant reads them (the nearest
    // hundredth), without its call per amount.
    row.hundredths[amount] = value.typeId() == QMetaType::Double
                                 ? std::llround(*static_cast<const double*>(value.constData()) * 100.0)
                                 : Money::fromVariant(value).hundredths();
    row.amountsPresent |= quint8(1u << amount);
}

// The text a screen shows for a value (FieldText), without a copy of a
// value the driver already holds as text and that needs no trimming, as
// nearly every one does. `rest` keeps a converted value alive.
QStringView textOf(const QVariant& value, QString& rest)
{
    // Trims the driver's own string without copying it. Any other type is converted into `rest`,
    // and the returned view points into it, so `rest` must outlive the view.
    if (value.typeId() == QMetaType::QString)
        return QStringView(*static_cast<const QString*>(value.constData())).trimmed();
    rest = FieldText(value);
    return rest;
}

void readText(const QVariant& value, RecordList& rows, RecordRow& row, RecordRow::Text text, bool repeats)
{
    // `rest` lives until the text is stored, which keeps the view valid.
    QString rest;
    const QStringView view = textOf(value, rest);
    // Columns whose values recur from row to row are passed as repeated; the receipt and the
    // reason are not.
    if (repeats)
        rows.setRepeatedText(row, text, view);
    else
        rows.setText(row, text, view);
}

void readRow(const QSqlQuery& q, RecordList& rows)
{
    // Indexes follow the SELECT of kRecordsQuery: the void's TransID is column 11 and the shown
    // approver is column 14.
    RecordRow& row = rows.addRow();
    row.TransID = integerOf(q.value(0));
    readText(q.value(1), rows, row, RecordRow::Branch, true);
    readText(q.value(2), rows, row, RecordRow::FirstName, true);
    readText(q.value(3), rows, row, RecordRow::LastName, true);
    readDateTime(q.value(4), row);
    readAmount(q.value(5), row, RecordRow::SumAmount);
    readAmount(q.value(6), row, RecordRow::WalletAmount);
    readAmount(q.value(7), row, RecordRow::Point);
    readText(q.value(8), rows, row, RecordRow::Receipt, false);
    readText(q.value(9), rows, row, RecordRow::Cashier, true);
    row.TransKind = int(integerOf(q.value(10)));
    // A row counts as voided when the join found a kind-1 row linked to it.
    row.Voided = !q.value(11).isNull();
    readText(q.value(12), rows, row, RecordRow::Card, true);
    readText(q.value(13), rows, row, RecordRow::Reason, false);
    readText(q.value(14), rows, row, RecordRow::Approver, true);
}

QString moneyText(const std::optional<Money>& value)
{
    // An absent amount shows as an empty cell.
    return value ? value->toDecimal().toPlainString() : QString();
}

} // namespace

namespace recordColumns {

QStringList headers()
{
    // Same order as the columns of text().
    return {QStringLiteral("Id"),         QStringLiteral("Sucursal"), QStringLiteral("Nombre"),
            QStringLiteral("Apellido"),   QStringLiteral("Fecha"),    QStringLiteral("Compras X"),
            QStringLiteral("V.Monedero"), QStringLiteral("Puntos"),   QStringLiteral("No.Recibo"),
            QStringLiteral("Cajero"),     QStringLiteral("Estado"),   QStringLiteral("Tarjeta"),
            QStringLiteral("Motivo"),     QStringLiteral("Autorizó")};
}

QString text(const RecordList& rows, qsizetype row, int column)
{
    switch (column) {
    case 0:
        return QString::number(rows.row(row).TransID);
    case 1:
        return rows.text(row, RecordRow::Branch).toString();
    case 2:
        return rows.text(row, RecordRow::FirstName).toString();
    case 3:
        return rows.text(row, RecordRow::LastName).toString();
    case 4: {
        const RecordRow& r = rows.row(row);
        // Dates show as dd/MM/yyyy whatever the locale; a row without a date shows empty.
        return r.hasDate ? QDate::fromJulianDay(r.julianDay).toString(QStringLiteral("dd/MM/yyyy"))
                         : QString();
    }
    case 5:
        return moneyText(rows.amount(row, RecordRow::SumAmount));
    case 6:
        return moneyText(rows.amount(row, RecordRow::WalletAmount));
    case 7:
        return moneyText(rows.amount(row, RecordRow::Point));
    case 8:
        return rows.text(row, RecordRow::Receipt).toString();
    case 9:
        return rows.text(row, RecordRow::Cashier).toString();
    case 10:
        return transStatusText(rows.row(row).TransKind, rows.row(row).Voided);
    case 11:
        return rows.text(row, RecordRow::Card).toString();
    case 12:
        return rows.text(row, RecordRow::Reason).toString();
    case 13:
        return rows.text(row, RecordRow::Approver).toString();
    // Any other column is empty.
    default:
        return QString();
    }
}

QString text(const TransTabRow& row, int column)
{
    // Through a list of one, so a row alone reads as the list shows it.
    RecordList one;
    one.append(row);
    return text(one, 0, column);
}

} // namespace recordColumns

QString shownApproverSql(QStringView alias)
{
    // NULLIF turns an empty Approver into NULL. Rows of any kind but 0 then show their cashier,
    // and kind 0 rows without an approver show NULL.
    return QStringLiteral(
               "COALESCE(NULLIF(%1.Approver, ''), CASE WHEN %1.TransKind <> 0 THEN %1.Cashier END)")
        .arg(alias);
}

QString recordsQuery()
{
    return kRecordsQuery;
}

QVariantMap recordsQueryValues(const SqlDialect& dialect, const RecordPeriod& period)
{
    // The period is half open. 01/01 to 31/01 binds 01/01 00:00 and 01/02 00:00, so every moment
    // of 31/01 is included.
    return {{QStringLiteral("first"), dialect.dateTimeValue(period.first.startOfDay())},
            {QStringLiteral("after"), dialect.dateTimeValue(period.last.addDays(1).startOfDay())}};
}

RecordCursor::RecordCursor(const QSqlDatabase& main, const SqlDialect& dialect, const RecordPeriod& period)
    : m_cursor("RecordCursor", main, dialect.engine(), kRecordsQuery, recordsQueryValues(dialect, period))
{
}

RecordCursor::~RecordCursor() = default;

QList<TransTabRow> RecordCursor::fetch(int count)
{
    RecordList read;
    fetchInto(read, count);
    QList<TransTabRow> rows;
    rows.reserve(read.size());
    for (qsizetype i = 0; i < read.size(); ++i)
        rows.append(read.at(i));
    return rows;
}

qsizetype RecordCursor::fetchInto(RecordList& rows, int count)
{
    const qsizetype before = rows.size();
    // Stops after `count` new rows, so a count of 0 or less reads nothing. m_atEnd spares further
    // calls to next() once the cursor has run out. Returns how many rows were appended, which is 0
    // at the end.
    while (!m_atEnd && rows.size() - before < count) {
        if (!m_cursor.next()) {
            m_atEnd = true;
            break;
        }
        readRow(m_cursor.row(), rows);
    }
    return rows.size() - before;
}

} // namespace kavuro
