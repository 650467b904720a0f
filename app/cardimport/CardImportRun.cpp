#include "CardImportRun.h"

#include "Errors.h"
#include "Sql.h"
#include "TillWriteTurn.h"

namespace kavuro {

namespace {

QString newConnectionName()
{
    static QAtomicInteger<quint64> next;
    return QStringLiteral("kavuro-import-%1").arg(++next);
}

} // namespace

CardImportRun::CardImportRun(const DataAccess& data, CurrentUserInfo user, QList<ImportRow> rows,
                             ImportSummary summary, QObject* parent)
    : QObject(parent), m_sourceConnection(data.main().connectionName()), m_dialect(data.dialect()), m_user(std::move(user)),
      m_rows(std::move(rows)), m_summary(std::move(summary))
{
    qRegisterMetaType<kavuro::ImportSummary>();
}

CardImportRun::~CardImportRun()
{
    stop();
    if (m_thread)
        m_thread->wait();
}

void CardImportRun::start()
{
    m_thread.reset(QThread::create([this] { run(); }));
    m_thread->setObjectName(QStringLiteral("CardImportRun"));
    m_thread->start();
}

void CardImportRun::stop()
{
    m_stop->store(true);
}

void CardImportRun::report(int done, const QElapsedTimer& clock)
{
    const qint64 ms = std::max<qint64>(clock.elapsed(), 1);
    const int perSecond = int(qint64(done) * 1000 / ms);
    const int total = int(m_rows.size());
    QMetaObject::invokeMethod(
        this, [this, done, total, perSecond] { emit progress(done, total, perSecond); }, Qt::QueuedConnection);
}

// On the run's thread: its own connection, cloned from the main one by name
// (the thread-safe form), closed before the thread ends.
void CardImportRun::run()
{
    const QString name = newConnectionName();
    ImportSummary summary = m_summary;
    QString error;
    {
        QSqlDatabase db = QSqlDatabase::cloneDatabase(m_sourceConnection, name);
        try {
            if (!db.open())
                throw AppError::fromSql(db.lastError());
            // A committed batch survives a power cut, as every write of the program does.
            if (m_dialect.engine() == Engine::Sqlite)
                runSql(db, QStringLiteral("PRAGMA synchronous=FULL"));
            const CardImportService service({db, m_dialect}, m_user);
            QElapsedTimer clock;
            clock.start();
            int done = 0;
            while (done < m_rows.size() && !m_stop->load()) {
                const QList<ImportRow> batch = m_rows.mid(done, CardImportService::kBatchSize);
                const int added = service.importBatch(batch, summary.fileName);
                summary.added += added;
                summary.alreadyImported += int(batch.size()) - added;
                done += int(batch.size());
                report(done, clock);
            }
            summary.stopped = done < m_rows.size();
        } catch (const AppError& e) {
            summary.stopped = true;
            error = e.description();
        } catch (const std::exception& e) {
            // Nothing may leave the run's thread; the batch under way was rolled back.
            summary.stopped = true;
            error = QString::fromLocal8Bit(e.what());
        }
        try {
            if (db.isOpen())
                CardImportService({db, m_dialect}, m_user).recordSummary(summary, QDateTime::currentDateTime());
        } catch (const AppError&) {
            // The log is a record, not a condition of the import: what was stored stays stored.
        }
        releasePreparedQueries(name);
        TillWriteTurn::releaseConnection(name);
        db.close();
    }
    QSqlDatabase::removeDatabase(name);
    QMetaObject::invokeMethod(
        this, [this, summary, error] { emit finished(summary, error); }, Qt::QueuedConnection);
}

} // namespace kavuro
