#pragma once

#include "MailRunRepository.h"
#include "MailScreen.h"

#include <optional>

namespace kavuro {

// The promotion: prepared and tried here, then sent once per card holder of
// the list. Every run and each recipient's outcome is kept in the database:
// a run cut short (server gone, stopped, screen closed) is offered for
// continuing with only those it has not reached and those that failed, so
// nobody gets it twice; a new run is sent only after the user agrees to
// the number of holders it goes to.
class frmEmailMasivo : public MailScreen
{
    Q_OBJECT
public:
    frmEmailMasivo(ScreenContext& context, SecretStore& secrets, QWidget* parent = nullptr);

    // The card list's holders ("Enviar Emails").
    void mailTheList(const QList<MailRecipient>& rows);
    // The list handed to the screen while it is open: taken, or refused with a message.
    bool reopenWith(const QVariantMap& args) override;
    void applyArgs(const QVariantMap& args) override;
    // The run being sent now, if any.
    std::optional<qint64> currentRun() const { return m_runId; }

private:
    MailRunRepository runs() const;
    // Asks about an unfinished run: true when the user answered (continued
    // it or cancelled), false when a new run may go ahead.
    bool offerToContinue(const MailRunRepository& runs);
    bool confirmNewRun(int count);
    void startNewRun(const QList<MailRecipient>& addressed);
    void continueRun(const MailRunSummary& run);
    void send(qint64 runId, const QList<MailRunRecipientRow>& rows);
    void recordOutcome(int row, bool sent, const QString& explanation);
    void markBounced(int row);
    void finishRun();

    std::optional<qint64> m_runId;
    QList<int> m_positions; // the run positions of the rows being sent, in order
    QList<MailRecipient> m_recipients;
};

} // namespace kavuro
