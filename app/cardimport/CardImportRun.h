#pragma once

#include "CardImportService.h"

#include <QElapsedTimer>
#include <QObject>
#include <QThread>
#include <atomic>
#include <memory>

namespace kavuro {

// Runs an import on a thread and a database connection of its own, a batch
// at a time, so the screen stays responsive over a hundred thousand rows and
// can stop it between two batches. Reports arrive on the thread that started it.
class CardImportRun : public QObject
{
    Q_OBJECT

public:
    // `summary` carries the file's name and the check's counts.
    CardImportRun(const DataAccess& data, CurrentUserInfo user, QList<ImportRow> rows, ImportSummary summary,
                  QObject* parent = nullptr);
    // Stops a run still going after its batch and waits for its thread.
    ~CardImportRun() override;

    void start();
    // Ends the run after the batch being written; the rest can be imported later.
    void stop();

Q_SIGNALS:
    void progress(int rowsDone, int rowsTotal, int rowsPerSecond);
    // The run ended: all rows done, stopped, or failed (`error` says why,
    // empty otherwise). The user log has its row.
    void finished(const kavuro::ImportSummary& summary, const QString& error);

private:
    void run();
    // Reports from the run's thread, queued to the starter's.
    void report(int done, const QElapsedTimer& clock);

    QString m_sourceConnection;
    const SqlDialect& m_dialect;
    CurrentUserInfo m_user;
    QList<ImportRow> m_rows;
    ImportSummary m_summary;
    std::shared_ptr<std::atomic<bool>> m_stop = std::make_shared<std::atomic<bool>>(false);
    std::unique_ptr<QThread> m_thread;
};

} // namespace kavuro

Q_DECLARE_METATYPE(kavuro::ImportSummary)
