#pragma once

#include "CardImportRun.h"
#include "SheetFile.h"
#include "Sql.h"

#include <QFileInfo>

#include <QSignalSpy>
#include <QTest>

namespace kavuro::test {

// A whole import as the screen runs it: the file read, its columns guessed,
// every row checked, the rows that passed imported on the run's own thread
// and connection. `check` receives the check's result.
struct ImportOutcome
{
    ImportCheckResult check;
    ImportSummary summary;
    QString error;
};

inline ImportOutcome importFile(const DataAccess& data, const CurrentUserInfo& user, const QString& path)
{
    ImportOutcome outcome;
    const SheetRead read = readSheet(path);
    if (!read.table) {
        outcome.error = read.error;
        return outcome;
    }
    const CardImportService service(data, user);
    ImportRules rules{ColumnMapping::guess(read.table->header), read.table->decimalSeparator, service.nipAsked()};
    outcome.check = checkRows(*read.table, rules, service.knownCards());
    ImportSummary summary;
    summary.fileName = QFileInfo(path).fileName();
    summary.refused = outcome.check.refusedRows;
    summary.alreadyImported = outcome.check.alreadyImported;
    CardImportRun run(data, user, outcome.check.ready, summary);
    QSignalSpy finished(&run, &CardImportRun::finished);
    run.start();
    if (!finished.wait(120000)) {
        outcome.error = QStringLiteral("the import did not finish");
        return outcome;
    }
    outcome.summary = finished.at(0).at(0).value<ImportSummary>();
    outcome.error = finished.at(0).at(1).toString();
    return outcome;
}

// Cards whose balances are not the sums of their rows (0 when all are).
inline int cardsOffTheirRows(const QSqlDatabase& db)
{
    return scalar(db, QStringLiteral(
                          "SELECT COUNT(*) FROM Card c LEFT JOIN (SELECT CardSerial, SUM(Amount) AS a, SUM(Point) AS p "
                          "FROM TransTab GROUP BY CardSerial) t ON t.CardSerial = c.CardSerial "
                          "LEFT JOIN (SELECT CardSerial, SUM(PointLeft) AS p FROM PointLot GROUP BY CardSerial) l "
                          "ON l.CardSerial = c.CardSerial "
                          "WHERE COALESCE(t.a, 0) <> c.AvailableAmount OR COALESCE(t.p, 0) <> c.LoyaltyPoint "
                          "OR COALESCE(l.p, 0) <> c.LoyaltyPoint"))
        .toInt();
}

} // namespace kavuro::test
