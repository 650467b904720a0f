#pragma once

#include "ChildScreen.h"
#include "SaveOutcome.h"

namespace kavuro {

// The base of the edit forms. A form is a Designer .ui file and a class
// deriving from this one with load(Row) (row to boxes) and Row form()
// (boxes to row); its save checks the required fields, hands form() to its
// service and shows the outcome through showOutcome().
class EditScreen : public ChildScreen
{
    Q_OBJECT

public:
    EditScreen(ScreenContext& context, const QString& screenName, QWidget* parent = nullptr,
               Qt::WindowFlags flags = {});

Q_SIGNALS:
    void rowAdded();   // a new row was stored
    void rowUpdated(); // the row being edited was changed

protected:
    // Shows what the save did: the success text as information, a refusal
    // as a plain message, a failure as the unexpected-error box of this
    // screen and procedure. Emits rowAdded or rowUpdated on success, after
    // the screen's own reaction (afterSaved).
    bool showOutcome(const SaveOutcome& outcome, const QString& procedure);
    virtual void afterSaved(const SaveOutcome&) {}
    // Call after load(): a loaded text longer than its box shows its start,
    // not its end where setText leaves the cursor.
    void showTextsFromTheStart();

    QString m_screenName;
};

} // namespace kavuro
