#include "Errors.h"
#include "FieldValues.h"
#include "Sql.h"
#include "TransKind.h"
#include "TransactionRepository.h"

#include <QSqlError>
#include <atomic>

namespace kavuro {

namespace {

// The card is joined leniently: a transaction of a card deleted since is
// still a transaction of the period. A row has at most one void (a unique
// index), so joining it adds no rows.
const QString kRecordsQuery = QStringLiteral(
    "SELECT t.TransID, t.RetailerNum, c.FirstName, c.LastName, t.sDate, t.SumAmount, t.Amount, t.Point, "
    "t.PosReceiptNum, t.Cashier, t.TransKind, v.TransID "
    "FROM TransTab t LEFT JOIN Card c ON c.CardSerial = t.CardSerial "
    "LEFT JOIN TransTab v ON v.LinkedTransID = t.TransID AND v.TransKind = 1 "
    "WHERE t.sDate >= :first AND t.sDate < :after "
    "ORDER BY t.sDate, t.TransID");

QString newConnectionName()
{
    static std::atomic<int> counter{0};
    return QStringLiteral("RecordCursor-%1").arg(++counter);
}

std::optional<Money> moneyOf(const QVariant& value)
{
    if (value.isNull() || !value.isValid())
        return std::nullopt;
    return Money::fromVariant(value);
}

int digits(QStringView text, qsizetype from, qsizetype count)
{
    int value = 0;
    for (qsizetype i = from; i < from + count && i < text.size(); ++i)
        value = value * 10 + (text[i].unicode() - u'0');
    return value;
}

// The stored "yyyy-MM-dd HH:mm:ss" read by hand: QDateTime::fromString with a
// format costs more than the rest of a row together.
QDateTime dateTimeOf(const QVariant& value)
{
    if (value.metaType().id() == QMetaType::QDateTime)
        return value.toDateTime();
    const QString text = value.toString();
    if (text.size() < 10)
        return {};
    // The wall-clock time as stored, kept out of time zone arithmetic (it is only shown).
    return QDateTime(QDate(digits(text, 0, 4), digits(text, 5, 2), digits(text, 8, 2)),
                     QTime(digits(text, 11, 2), digits(text, 14, 2), digits(text, 17, 2)), Qt::UTC);
}

QString moneyText(const std::optional<Money>& value)
{
    return value ? value->toDecimal().toPlainString() : QString();
}

// FieldText without its conversions for a value the driver already holds as
// text and that needs no trimming, as nearly every one does.
QString textOf(const QVariant& value)
{
    if (value.typeId() != QMetaType::QString)
        return FieldText(value);
    const QString& text = *static_cast<const QString*>(value.constData());
    if (text.isEmpty() || (!text.front().isSpace() && !text.back().isSpace()))
        return text;
    return text.trimmed();
}

// The branch and the cashier repeat from row to row: an equal text shares the
// previous row's, so a month's list does not keep a copy of it per row.
QString repeatedText(const QVariant& value, const TransTabRow* previous, QString TransTabRow::*column)
{
    QString text = textOf(value);
    if (previous && text == previous->*column)
        return previous->*column;
    return text;
}

void readRow(const QSqlQuery& q, TransTabRow& row, const TransTabRow* previous)
{
    row.TransID = q.value(0).toLongLong();
    row.RetailerNum = repeatedText(q.value(1), previous, &TransTabRow::RetailerNum);
    row.FirstName = textOf(q.value(2));
    row.LastName = textOf(q.value(3));
    row.sDate = dateTimeOf(q.value(4));
    row.SumAmount = moneyOf(q.value(5));
    row.Amount = moneyOf(q.value(6));
    row.Point = moneyOf(q.value(7));
    row.PosReceiptNum = textOf(q.value(8));
    row.Cashier = repeatedText(q.value(9), previous, &TransTabRow::Cashier);
    row.TransKind = q.value(10).toInt();
    row.Voided = !q.value(11).isNull();
}

} // namespace

namespace recordColumns {

QStringList headers()
{
    return {QStringLiteral("Id"),         QStringLiteral("Sucursal"), QStringLiteral("Nombre"),
            QStringLiteral("Apellido"),   QStringLiteral("Fecha"),    QStringLiteral("Compras X"),
            QStringLiteral("V.Monedero"), QStringLiteral("Puntos"),   QStringLiteral("No.Recibo"),
            QStringLiteral("Cajero"),     QStringLiteral("Estado")};
}

QString text(const TransTabRow& row, int column)
{
    switch (column) {
    case 0:
        return QString::number(row.TransID);
    case 1:
        return row.RetailerNum;
    case 2:
        return row.FirstName;
    case 3:
        return row.LastName;
    case 4:
        return row.sDate.toString(QStringLiteral("dd/MM/yyyy"));
    case 5:
        return moneyText(row.SumAmount);
    case 6:
        return moneyText(row.Amount);
    case 7:
        return moneyText(row.Point);
    case 8:
        return row.PosReceiptNum;
    case 9:
        return row.Cashier;
    case 10:
        return transStatusText(row.TransKind, row.Voided);
    default:
        return QString();
    }
}

} // namespace recordColumns

QString recordsQuery()
{
    return kRecordsQuery;
}

QVariantMap recordsQueryValues(const SqlDialect& dialect, const RecordPeriod& period)
{
    return {{QStringLiteral("first"), dialect.dateTimeValue(period.first.startOfDay())},
            {QStringLiteral("after"), dialect.dateTimeValue(period.last.addDays(1).startOfDay())}};
}

RecordCursor::RecordCursor(const QSqlDatabase& main, const SqlDialect& dialect, const RecordPeriod& period)
    : m_connection(newConnectionName())
{
    try {
        open(main, dialect, period);
    } catch (...) {
        close();
        throw;
    }
}

void RecordCursor::open(const QSqlDatabase& main, const SqlDialect& dialect, const RecordPeriod& period)
{
    QSqlDatabase db = QSqlDatabase::cloneDatabase(main, m_connection);
    if (!db.open())
        throw AppError::fromSql(db.lastError());
    if (dialect.engine() == Engine::Access) {
        runSql(db, QStringLiteral("PRAGMA query_only=1"));
        runSql(db, QStringLiteral("PRAGMA mmap_size=268435456"));
        runSql(db, QStringLiteral("PRAGMA cache_size=-16000"));
    }
    m_query = std::make_unique<QSqlQuery>(db);
    m_query->setForwardOnly(true);
    // The server's NUMERIC as exact text; SQLite's doubles hold amounts rounded to hundredths when stored.
    if (dialect.engine() == Engine::SqlServer)
        m_query->setNumericalPrecisionPolicy(QSql::HighPrecision);
    if (!m_query->prepare(kRecordsQuery))
        throw AppError::fromSql(m_query->lastError());
    const QVariantMap values = recordsQueryValues(dialect, period);
    for (auto it = values.cbegin(); it != values.cend(); ++it)
        m_query->bindValue(u':' + it.key(), it.value());
    if (!m_query->exec())
        throw AppError::fromSql(m_query->lastError());
}

RecordCursor::~RecordCursor()
{
    close();
}

void RecordCursor::close()
{
    m_query.reset();
    {
        QSqlDatabase db = QSqlDatabase::database(m_connection, false);
        db.close();
    }
    QSqlDatabase::removeDatabase(m_connection);
}

QList<TransTabRow> RecordCursor::fetch(int count)
{
    QList<TransTabRow> rows;
    rows.reserve(count);
    fetchInto(rows, count);
    return rows;
}

qsizetype RecordCursor::fetchInto(QList<TransTabRow>& rows, int count)
{
    const qsizetype before = rows.size();
    while (!m_atEnd && rows.size() - before < count) {
        if (!m_query->next()) {
            m_atEnd = true;
            if (m_query->lastError().isValid())
                throw AppError::fromSql(m_query->lastError());
            m_query->finish();
            break;
        }
        // Read in place: a month's rows are neither moved nor copied one by one.
        TransTabRow& row = rows.emplaceBack();
        readRow(*m_query, row, rows.size() > 1 ? &rows.at(rows.size() - 2) : nullptr);
    }
    return rows.size() - before;
}

} // namespace kavuro
