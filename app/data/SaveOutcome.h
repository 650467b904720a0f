#pragma once

#include "Errors.h"

#include <QString>
#include <optional>

namespace kavuro {

// What a service's save did, for the edit form to show: the row was added
// or changed (with the text that says so), refused (with the reason, the
// row stays on the screen) or failed (with the error to report).
struct SaveOutcome
{
    enum class Status
    {
        Added,
        Updated,
        Refused,
        Failed
    };

    Status status = Status::Failed;
    QString message;
    std::optional<AppError> error;
    qint64 id = 0; // the row's key once stored

    bool saved() const { return status == Status::Added || status == Status::Updated; }

    static SaveOutcome added(qint64 id, QString message)
    {
        return {Status::Added, std::move(message), {}, id};
    }
    static SaveOutcome updated(qint64 id, QString message)
    {
        return {Status::Updated, std::move(message), {}, id};
    }
    static SaveOutcome refused(QString message) { return {Status::Refused, std::move(message), {}, 0}; }
    static SaveOutcome failed(AppError error) { return {Status::Failed, {}, std::move(error), 0}; }
};

} // namespace kavuro
