/*
 * Sends the mails of one run on the worker thread. run builds one request per row, and sendOne
 * validates it, composes the bytes and hands them to an SMTP session, turning each outcome into
 * signals. The MailRunControl shared with the component is read between messages in run and,
 * through WorkerListener, while a session runs.
 */
#include "MailWorker.h"

#include "MailValidation.h"
#include "MimeWriter.h"
#include "SmtpSession.h"

namespace kavuro {

namespace {

// Passes the session's reports on as the worker's signals.
class WorkerListener : public MailExchangeListener
{
public:
    // Holds only references; it lives on sendOne's stack for the length of one session.
    WorkerListener(MailWorker& worker, const MailRunControl& control) : m_worker(worker), m_control(control)
    {
    }
    void progress(int percent) override { emit m_worker.progress(percent); }
    void status(const QString& line) override { emit m_worker.status(line); }
    bool abandoned() const override { return m_control.abandoned.load(); }

private:
    MailWorker& m_worker;
    const MailRunControl& m_control;
};

} // namespace

MailWorker::MailWorker(std::shared_ptr<MailRunControl> control) : m_control(std::move(control)) {}

void MailWorker::run(quint64 runId, const MailRequest& request, const QList<MailRecipient>& rows)
{
    // An empty row list still sends one message, to the request's own recipients, so total is 1.
    const int total = rows.isEmpty() ? 1 : int(rows.size());
    int sent = 0;
    int failed = 0;
    bool stopped = false;
    for (int row = 0; row < total; ++row) {
        // stopUpTo holds the highest run id to stop: runs with an id at or below it end before
        // their next message, and later runs go on. Messages already sent still count in sent.
        if (m_control->abandoned.load() || m_control->stopUpTo.load() >= runId) {
            stopped = true;
            break;
        }
        MailRequest one = request;
        if (!rows.isEmpty()) {
            one.recipient = rows[row].address;
            one.recipientDisplayName = rows[row].displayName;
            // Only rows that carry a token get the unsubscribe data; the other rows go out without
            // it.
            if (!rows[row].unsubscribeToken.isEmpty())
                addUnsubscribe(one, rows[row].unsubscribeToken);
        }
        emit rowStarted(row + 1, total);
        if (sendOne(one))
            ++sent;
        else
            ++failed;
    }
    emit runFinished(runId, sent, failed, stopped);
}

bool MailWorker::sendOne(const MailRequest& request)
{
    emit progress(0);
    const QString problem = validateMailRequest(request);
    if (!problem.isEmpty()) {
        emit status(problem);
        emit messageFailed(problem);
        return false;
    }
    const ComposedMail mail = composeMail(request);
    if (!mail.error.isEmpty()) {
        emit status(mail.error);
        emit messageFailed(mail.error);
        return false;
    }
    WorkerListener listener(*this, *m_control);
    SmtpSession session(request, listener);
    // Starts as success so the send goes ahead when no POP3 login is asked for; a failed login
    // skips the send.
    MailOutcome outcome{true, {}};
    if (request.usePopAuthentication)
        outcome = session.popLogin();
    if (outcome.ok)
        outcome = session.send(mail.bytes);
    if (!outcome.ok) {
        if (outcome.addressRefused)
            emit addressRefused();
        emit status(outcome.explanation);
        emit messageFailed(outcome.explanation);
        return false;
    }
    emit status(QStringLiteral("Mensaje enviado a %1.").arg(request.recipients().join(QStringLiteral(", "))));
    emit messageSent();
    return true;
}

} // namespace kavuro
