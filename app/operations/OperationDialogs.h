#pragma once

#include "CashierLimits.h"
#include "OperationsService.h"

#include <QString>
#include <optional>

class QWidget;

namespace kavuro {

class ScreenContext;

// How an offered operation ended; `result` holds the stored rows.
struct OfferOutcome
{
    enum class Status
    {
        Cancelled,
        Refused,
        Stored
    };
    Status status = Status::Cancelled;
    OperationOutcome result;

    bool stored() const { return status == Status::Stored; }
};

// One call from a screen each: asks what is needed in a small dialog, runs
// the operation as the logged-in user and says how it went through the
// context's Dialogs. A refusal stores nothing. `details` (the row or the
// card as the screen shows it) is shown under the explanation.
OfferOutcome offerVoid(ScreenContext& context, qint64 transId, QWidget* parent = nullptr,
                       const QString& details = QString());
OfferOutcome offerAdjustment(ScreenContext& context, const QString& cardSerial, QWidget* parent = nullptr,
                             const QString& details = QString());
OfferOutcome offerReplacement(ScreenContext& context, const QString& cardSerial, QWidget* parent = nullptr);

// Asks an Admin or a Manager other than the logged-in user to log in on
// the spot; nullopt when cancelled.
std::optional<Approver> askApprover(ScreenContext& context, const QString& why, QWidget* parent = nullptr);

} // namespace kavuro
