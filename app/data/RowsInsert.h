#pragma once

#include <QSqlDatabase>
#include <QString>
#include <QVariantMap>
#include <functional>

namespace kavuro {

// Inserts many rows with few statements: `head` ("INSERT INTO T (a, b)")
// followed by up to kRowsPerStatement copies of `row` ("(:a#, :b#, 7)"), each
// '#' replaced by the row's number in the statement. `valuesOf(i, n, values)`
// adds the values of row i under the names of statement row n (":a3"). Every
// statement of full size is the same text, prepared once for the connection.
// Throws AppError; run it inside the caller's transaction.
void insertRows(const QSqlDatabase& db, const QString& head, const QString& row, qsizetype count,
                const std::function<void(qsizetype i, int n, QVariantMap& values)>& valuesOf,
                const QVariantMap& shared = {});

constexpr int kRowsPerStatement = 100;

} // namespace kavuro
