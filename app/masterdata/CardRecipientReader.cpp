/*
 * Builds the recipient list for a promotion mailing on a worker thread. That thread clones the
 * main connection under a fresh name and reads cards in ID-ordered pages. It posts progress after
 * each page, then either the recipients or the error. Cancelling is a shared flag that the loop
 * checks between pages; a cancelled read reports nothing.
 */
#include "CardRecipientReader.h"

#include "Errors.h"
#include "ScreenKeys.h"
#include "Sql.h"

#include <QAtomicInteger>
#include <QSqlError>

namespace kavuro {

namespace {

constexpr int kPageSize = 2000;

QString newConnectionName()
{
    static QAtomicInteger<quint64> next;
    // The counter makes each clone's name unique, so readers started together never share a
    // connection.
    return QStringLiteral("kavuro-recipients-%1").arg(++next);
}

QVariantMap recipientOf(const Card& card)
{
    // A card without ID gives a null id.
    return {{screenkeys::idArg(), card.ID ? QVariant(*card.ID) : QVariant()},
            {screenkeys::toNameArg(), card.FirstName.trimmed() + u' ' + card.LastName.trimmed()},
            {screenkeys::toArg(), card.Email.trimmed()}};
}

} // namespace

CardRecipientReader::CardRecipientReader(const DataAccess& data, const CardListFilter& filter,
                                         QObject* parent)
    : QObject(parent), m_mainConnection(data.main().connectionName()), m_dialect(data.dialect()),
      m_filter(filter)
{
}

CardRecipientReader::~CardRecipientReader()
{
    cancel();
    if (m_thread)
        m_thread->wait();
}

void CardRecipientReader::start()
{
    m_thread.reset(QThread::create([this] { read(); }));
    m_thread->setObjectName(QStringLiteral("CardRecipientReader"));
    m_thread->start();
}

void CardRecipientReader::cancel()
{
    m_cancelled->store(true);
}

// On the reader's thread: its own connection, cloned from the main one by
// name (the thread-safe form), closed before the thread ends.
void CardRecipientReader::read()
{
    const QString name = newConnectionName();
    // The thread holds its own reference to the flag it checks.
    const auto cancelled = m_cancelled;
    QVariantList recipients;
    int count = 0;
    std::exception_ptr error;
    try {
        QSqlDatabase db = QSqlDatabase::cloneDatabase(m_mainConnection, name);
        if (!db.open())
            throw AppError::fromSql(db.lastError());
        const CardRepository cards(db, m_dialect);
        std::optional<qint64> after;
        // Keyset paging: each page starts after the last ID read. 4,500 cards read as pages of
        // 2000, 2000 and 500, and the short page ends the loop. With exactly 4,000 a third, empty
        // page ends it.
        while (!cancelled->load()) {
            // A promotion goes only to those who accept it, at an address that did not bounce.
            const QList<Card> page = cards.promotionPage(m_filter, after, kPageSize);
            for (const Card& card : page)
                if (!card.Email.trimmed().isEmpty())
                    recipients << recipientOf(card);
            // Counts every card read, including those skipped for having no address.
            count += int(page.size());
            QMetaObject::invokeMethod(this, [this, count] { emit progress(count); }, Qt::QueuedConnection);
            if (page.size() < kPageSize)
                break;
            after = page.last().ID;
        }
    } catch (...) {
        error = std::current_exception();
    }
    // Runs after success, failure or cancel alike, so the cloned connection is always removed
    // before the thread ends.
    releasePreparedQueries(name);
    QSqlDatabase::database(name, false).close();
    QSqlDatabase::removeDatabase(name);
    if (cancelled->load())
        return;
    if (error)
        QMetaObject::invokeMethod(this, [this, error] { emit failed(error); }, Qt::QueuedConnection);
    else
        QMetaObject::invokeMethod(
            this, [this, recipients, count] { emit finished(recipients, count); }, Qt::QueuedConnection);
}

} // namespace kavuro
