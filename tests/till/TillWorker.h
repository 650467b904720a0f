#pragma once

#include <QStringList>

namespace kavuro::test {

// A till process of the concurrency test: runs random operations on the
// shared cards and writes one line per operation to a log file.
//   <engine> <sqlite path | postgres database> <worker> <operations> <seed> <log>
// Returns the process exit code.
int runTillWorker(const QStringList& arguments);

// One line of a worker's log.
struct WorkerOperation
{
    int worker = 0;
    QString kind;   // award, redeem, load, pay
    QString status; // S stored, R refused, N nothing
    qint64 transId = 0;
    QString serial;
    qint64 point = 0; // hundredths, signed
    qint64 sum = 0;   // hundredths
    bool hasAmount = false;
    qint64 amount = 0; // hundredths
    qint64 micros = 0; // time the operation took, waiting included
    bool receiptNamesCard = false;

    QString toLine() const;
    static WorkerOperation fromLine(const QString& line);
};

} // namespace kavuro::test
