#pragma once

#include "MailRequest.h"

#include <QList>
#include <QObject>
#include <atomic>
#include <memory>

namespace kavuro {

// Shared between the component and its worker: which runs are to stop
// between messages, and whether everything is to end at once.
struct MailRunControl
{
    std::atomic<quint64> stopUpTo{0};
    std::atomic<bool> abandoned{false};
};

// Lives on the component's worker thread and runs one send or one run of
// sends after another. Its signals cross to the component's thread queued,
// so each status line shows up as soon as the server's reply is in.
class MailWorker : public QObject
{
    Q_OBJECT
public:
    explicit MailWorker(std::shared_ptr<MailRunControl> control);

    // One message per row (or one message to the request's own recipients
    // when rows is empty), in row order, each row exactly once.
    void run(quint64 runId, const MailRequest& request, const QList<MailRecipient>& rows);

signals:
    void progress(int percent);
    void status(const QString& line);
    void messageSent();
    // The server refused the recipient's address for good (a 5xx to RCPT),
    // just before messageFailed.
    void addressRefused();
    void messageFailed(const QString& explanation);
    void rowStarted(int row, int total);
    void runFinished(quint64 runId, int sent, int failed, bool stopped);

private:
    bool sendOne(const MailRequest& request);

    std::shared_ptr<MailRunControl> m_control;
};

} // namespace kavuro
