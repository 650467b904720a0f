/*
 * Keeps the record of bulk mailings: one run row with subject, message and attachments, plus one
 * numbered recipient row per address with a status. start writes both in one transaction. toSend
 * sets status 3 on recipients who may no longer be mailed and returns those still at 0 or 2.
 * recordOutcome marks each recipient as sent or failed, and summary counts the outcomes.
 * unfinished reopens the latest open run, or closes it when nothing is left to send.
 */
#include "MailRunRepository.h"

#include "FieldValues.h"
#include "Sql.h"
#include "SqlDialect.h"
#include "StoredDate.h"

namespace kavuro {

MailRunRepository::MailRunRepository(const QSqlDatabase& main, const SqlDialect& dialect)
    : m_db(main), m_dialect(dialect)
{
}

qint64 MailRunRepository::start(const QDateTime& started, const QString& subject, const QString& message,
                                const QString& attachments,
                                const QList<MailRunRecipientRow>& recipients) const
{
    // commit is reached only after the run row and every recipient row have been inserted.
    TransactionGuard transaction(m_db, m_dialect);
    const qint64 runId = insertReturningKey(
        m_db,
        QStringLiteral("INSERT INTO MailRun (Started, Subject, Message, Attachments, Closed) "
                       "VALUES (:started, :subject, :message, :attachments, 0) RETURNING RunID"),
        {{QStringLiteral("started"), m_dialect.dateTimeValue(started)},
         {QStringLiteral("subject"), subject},
         {QStringLiteral("message"), message},
         {QStringLiteral("attachments"), attachments}});
    const QString insert = QStringLiteral("INSERT INTO MailRunRecipient (RunID, Position, CardID, Name, Email, "
                                          "Status) VALUES (:run, :position, :card, :name, :email, 0)");
    // Positions start at 1 and follow list order; recordOutcome finds a row by RunID and Position.
    // A recipient without a card is stored with a typed Null CardID.
    for (int i = 0; i < recipients.size(); ++i) {
        const MailRunRecipientRow& row = recipients[i];
        runPrepared(m_db, insert,
                    {{QStringLiteral("run"), runId},
                     {QStringLiteral("position"), i + 1},
                     {QStringLiteral("card"), row.cardId ? QVariant(*row.cardId) : QVariant(QMetaType::fromType<qint64>())},
                     {QStringLiteral("name"), row.name},
                     {QStringLiteral("email"), row.email}});
    }
    transaction.commit();
    return runId;
}

std::optional<MailRunSummary> MailRunRepository::summary(qint64 runId) const
{
    QSqlQuery run = runSql(m_db,
                           QStringLiteral("SELECT RunID, Started, Subject, Message, Attachments FROM MailRun "
                                          "WHERE RunID = :run"),
                           {{QStringLiteral("run"), runId}});
    if (!run.next())
        return std::nullopt;
    MailRunSummary summary;
    summary.runId = run.value(0).toLongLong();
    summary.started = storedDateTime(run.value(1));
    summary.subject = FieldText(run.value(2));
    // The message is kept untrimmed, unlike the other texts, so its own leading and trailing
    // blanks survive.
    summary.message = run.value(3).toString();
    summary.attachments = FieldText(run.value(4));
    QSqlQuery counts = runSql(m_db,
                              QStringLiteral("SELECT Status, COUNT(*) FROM MailRunRecipient WHERE RunID = :run "
                                             "GROUP BY Status"),
                              {{QStringLiteral("run"), runId}});
    // Withdrawn rows are left out of total. For example, counts of 5 at status 0, 10 sent, 2
    // failed and 3 withdrawn give a total of 17, with 10 sent and 2 failed.
    while (counts.next()) {
        const int count = counts.value(1).toInt();
        if (counts.value(0).toInt() == MailRunRecipientRow::Withdrawn)
            continue;
        summary.total += count;
        if (counts.value(0).toInt() == MailRunRecipientRow::Sent)
            summary.sent = count;
        else if (counts.value(0).toInt() == MailRunRecipientRow::Failed)
            summary.failed = count;
    }
    return summary;
}

std::optional<MailRunSummary> MailRunRepository::unfinished() const
{
    QSqlQuery latest = runSql(
        m_db, QStringLiteral("SELECT RunID FROM MailRun WHERE Closed = 0 ORDER BY RunID DESC LIMIT 1"));
    if (!latest.next())
        return std::nullopt;
    const std::optional<MailRunSummary> run = summary(latest.value(0).toLongLong());
    // When the latest open run has nothing left to send, it is closed here so it is not offered
    // again.
    if (!run || run->toSend() == 0) {
        if (run)
            close(run->runId);
        return std::nullopt;
    }
    return run;
}

QList<MailRunRecipientRow> MailRunRepository::recipients(qint64 runId, const QString& condition) const
{
    // condition is pasted after "r." in the SQL text, for example "Status = 2". The LEFT JOIN
    // keeps recipients whose card is Null or deleted, with an empty token.
    QSqlQuery query = runSql(m_db,
                             QStringLiteral("SELECT r.Position, r.CardID, r.Name, r.Email, r.Status, "
                                            "r.Explanation, c.UnsubscribeToken FROM MailRunRecipient r LEFT JOIN "
                                            "Card c ON c.ID = r.CardID WHERE r.RunID = :run AND r.") +
                                 condition + QStringLiteral(" ORDER BY r.Position"),
                             {{QStringLiteral("run"), runId}});
    QList<MailRunRecipientRow> rows;
    while (query.next()) {
        MailRunRecipientRow row;
        row.position = query.value(0).toInt();
        // A Null CardID leaves cardId empty rather than 0.
        if (!query.value(1).isNull())
            row.cardId = query.value(1).toLongLong();
        row.name = FieldText(query.value(2));
        row.email = FieldText(query.value(3));
        row.status = query.value(4).toInt();
        row.explanation = FieldText(query.value(5));
        row.token = FieldText(query.value(6));
        rows.append(row);
    }
    return rows;
}

QList<MailRunRecipientRow> MailRunRepository::toSend(qint64 runId) const
{
    // Before each sending pass, recipients at status 0 or 2 whose card has withdrawn consent, a
    // bounced address or an anonymisation are set to 3. This applies consent changes made after
    // the run started; recipients without a card never match the IN and are kept.
    runSql(m_db,
           QStringLiteral("UPDATE MailRunRecipient SET Status = 3 WHERE RunID = :run AND Status IN (0, 2) AND "
                          "CardID IN (SELECT ID FROM Card WHERE PromoConsent = 0 OR EmailBounced IS NOT NULL OR "
                          "Anonymised IS NOT NULL)"),
           {{QStringLiteral("run"), runId}});
    return recipients(runId, QStringLiteral("Status IN (0, 2)"));
}

QList<MailRunRecipientRow> MailRunRepository::failures(qint64 runId) const
{
    // Only status 2, without the consent check that toSend makes first.
    return recipients(runId, QStringLiteral("Status = 2"));
}

void MailRunRepository::recordOutcome(qint64 runId, int position, bool sent, const QString& explanation,
                                      const QDateTime& when) const
{
    // Overwrites any earlier outcome, so a retried failure that succeeds becomes sent. An empty
    // explanation is stored as Null.
    runPrepared(m_db,
                QStringLiteral("UPDATE MailRunRecipient SET Status = :status, Explanation = :why, Tried = :when "
                               "WHERE RunID = :run AND Position = :position"),
                {{QStringLiteral("status"), sent ? int(MailRunRecipientRow::Sent) : int(MailRunRecipientRow::Failed)},
                 {QStringLiteral("why"), NullIfEmpty(explanation)},
                 {QStringLiteral("when"), m_dialect.dateTimeValue(when)},
                 {QStringLiteral("run"), runId},
                 {QStringLiteral("position"), position}});
}

void MailRunRepository::close(qint64 runId) const
{
    // Closed runs are no longer returned by unfinished.
    runSql(m_db, QStringLiteral("UPDATE MailRun SET Closed = 1 WHERE RunID = :run"), {{QStringLiteral("run"), runId}});
}

} // namespace kavuro
