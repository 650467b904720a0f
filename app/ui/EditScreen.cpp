/*
 * Reports a save's outcome in the one way all edit forms share. A failure goes to the
 * unexpected-error box, and a refusal to a plain message. A success gets an information box, then
 * the form's afterSaved hook, then the signal.
 */
#include "EditScreen.h"

#include "ErrorReports.h"
#include "ScreenContext.h"

#include <QLineEdit>

namespace kavuro {

EditScreen::EditScreen(ScreenContext& context, const QString& screenName, QWidget* parent,
                       Qt::WindowFlags flags)
    : ChildScreen(context, parent, flags), m_screenName(screenName)
{
}

void EditScreen::showTextsFromTheStart()
{
    for (QLineEdit* box : findChildren<QLineEdit*>())
        box->setCursorPosition(0);
}

bool EditScreen::showOutcome(const SaveOutcome& outcome, const QString& procedure)
{
    Dialogs& dialogs = m_context.dialogs();
    switch (outcome.status) {
    case SaveOutcome::Status::Failed:
        // A Failed outcome must carry its error, which is dereferenced here.
        ShowUnexpectedError(dialogs, outcome.error->number(), outcome.error->description(),
                            ErrorLocation(outcome.error->source(), m_screenName, procedure));
        return false;
    case SaveOutcome::Status::Refused:
        dialogs.message(outcome.message, MessageIcon::None, appTitle(), MessageButtons::Ok);
        return false;
    case SaveOutcome::Status::Added:
    case SaveOutcome::Status::Updated:
        break;
    }
    // Only Added and Updated reach this point; the other two statuses have already returned false.
    dialogs.information(outcome.message);
    // The hook runs before the signal, so frmImpresoras has already closed after an add when
    // rowAdded goes out.
    afterSaved(outcome);
    if (outcome.status == SaveOutcome::Status::Added)
        Q_EMIT rowAdded();
    else
        Q_EMIT rowUpdated();
    return true;
}

} // namespace kavuro
