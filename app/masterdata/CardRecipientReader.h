#pragma once

#include "CardRepository.h"
#include "DataAccess.h"

#include <QObject>
#include <QThread>
#include <QVariantList>
#include <atomic>
#include <exception>
#include <memory>

namespace kavuro {

class SqlDialect;

// Reads the promotion's recipients of a card holder list (the holders who
// accept promotions, at an address that did not bounce) on a thread and a
// database connection of its own, a page at a time, so the list screen
// stays responsive over a hundred thousand cards and can cancel the read.
// The results arrive on the thread that started it.
class CardRecipientReader : public QObject
{
    Q_OBJECT

public:
    CardRecipientReader(const DataAccess& data, const CardListFilter& filter, QObject* parent = nullptr);
    // Cancels a read still going and waits for its thread.
    ~CardRecipientReader() override;

    void start();
    // Ends the read after the page being read; nothing more is reported.
    void cancel();

Q_SIGNALS:
    void progress(int cardsRead);
    // One QVariantMap per holder with an address, in list order:
    // screenkeys::idArg(), toNameArg() and toArg().
    void finished(const QVariantList& recipients, int cardsRead);
    void failed(std::exception_ptr error);

private:
    void read();

    QString m_mainConnection;
    const SqlDialect& m_dialect;
    CardListFilter m_filter;
    std::shared_ptr<std::atomic<bool>> m_cancelled = std::make_shared<std::atomic<bool>>(false);
    std::unique_ptr<QThread> m_thread;
};

} // namespace kavuro
