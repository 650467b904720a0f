/*
 * Builds multi-row INSERT statements and runs them in batches of kRowsPerStatement. Each batch's
 * values start from the shared map and are filled in by the caller's callback.
 */
#include "RowsInsert.h"

#include "Sql.h"

#include <QStringList>

namespace kavuro {

namespace {

QString statementFor(const QString& head, const QString& row, int rows)
{
    QStringList tuples;
    tuples.reserve(rows);
    // Example: row "(:a#, :b#)" with rows 2 gives "(:a0, :b0), (:a1, :b1)". Every '#' in each copy
    // is replaced.
    for (int n = 0; n < rows; ++n) {
        QString tuple = row;
        tuples << tuple.replace(u'#', QString::number(n));
    }
    return head + QStringLiteral(" VALUES ") + tuples.join(QStringLiteral(", "));
}

} // namespace

void insertRows(const QSqlDatabase& db, const QString& head, const QString& row, qsizetype count,
                const std::function<void(qsizetype i, int n, QVariantMap& values)>& valuesOf,
                const QVariantMap& shared)
{
    const QString full = statementFor(head, row, kRowsPerStatement);
    for (qsizetype first = 0; first < count; first += kRowsPerStatement) {
        // Example: count 250 runs batches of 100, 100 and 50, and only the last needs its own
        // shorter text. A count of 0 runs nothing.
        const int rows = int(std::min<qsizetype>(kRowsPerStatement, count - first));
        // Each batch starts again from the shared values, so names bound by an earlier batch do
        // not carry over.
        QVariantMap values = shared;
        for (int n = 0; n < rows; ++n)
            valuesOf(first + n, n, values);
        runPrepared(db, rows == kRowsPerStatement ? full : statementFor(head, row, rows), values).finish();
    }
}

} // namespace kavuro
