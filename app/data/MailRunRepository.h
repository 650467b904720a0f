#pragma once

#include "DataAccess.h"

#include <QDateTime>
#include <QList>
#include <QSqlDatabase>
#include <QString>
#include <optional>

namespace kavuro {

class SqlDialect;

// One recipient of a promotional run and what became of its message.
struct MailRunRecipientRow
{
    enum Status
    {
        NotSent = 0,
        Sent = 1,
        Failed = 2,
        // Left the run: the holder withdrew, was anonymised or his address bounced since it began.
        Withdrawn = 3,
    };
    int position = 0;
    std::optional<qint64> cardId;
    QString name;
    QString email;
    // The card's unsubscribe token as it is now (read, never stored with the run).
    QString token;
    int status = NotSent;
    QString explanation;
};

// A run as it stands: its text and how many of its messages went.
struct MailRunSummary
{
    qint64 runId = 0;
    QDateTime started;
    QString subject;
    QString message;
    QString attachments;
    int total = 0;
    int sent = 0;
    int failed = 0;
    int notSent() const { return total - sent - failed; }
    int toSend() const { return total - sent; }
};

// The promotional runs and each recipient's outcome (MailRun,
// MailRunRecipient), so a run cut short is continued with only those it
// has not reached.
class MailRunRepository
{
public:
    MailRunRepository(const QSqlDatabase& main, const SqlDialect& dialect);
    explicit MailRunRepository(const DataAccess& data) : MailRunRepository(data.main(), data.dialect()) {}

    // Stores a new run with every recipient (cardId, name, email) not sent
    // yet, positioned in list order, in one transaction.
    qint64 start(const QDateTime& started, const QString& subject, const QString& message,
                 const QString& attachments, const QList<MailRunRecipientRow>& recipients) const;
    // The latest run not finished with, when it still has messages to send.
    std::optional<MailRunSummary> unfinished() const;
    std::optional<MailRunSummary> summary(qint64 runId) const;
    // Those still to be sent (not sent yet and failed), in list order; the
    // holders who may no longer get a promotion leave the run first.
    QList<MailRunRecipientRow> toSend(qint64 runId) const;
    QList<MailRunRecipientRow> failures(qint64 runId) const;
    void recordOutcome(qint64 runId, int position, bool sent, const QString& explanation,
                       const QDateTime& when) const;
    // Done with: never offered for continuing again.
    void close(qint64 runId) const;

private:
    QList<MailRunRecipientRow> recipients(qint64 runId, const QString& condition) const;

    QSqlDatabase m_db;
    const SqlDialect& m_dialect;
};

} // namespace kavuro
