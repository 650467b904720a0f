#pragma once

#include "Dialogs.h"
#include "Errors.h"

#include <QString>
#include <exception>
#include <functional>
#include <initializer_list>
#include <utility>

class QLineEdit;

namespace kavuro {

// The ways a screen reports a failure or a missing entry, in one place:
//  - ShowUnexpectedError: the unexpected-error box (contact, number,
//    description, location), for failures a screen did not foresee;
//  - runGuarded: runs a screen procedure and reports any error that way;
//  - requireFields: the required-field check, with its message per field;
//  - reportUncaughtError, runReportingErrors, installLastResortHandler: the
//    same box for an error nothing else caught, in main() and start-up;
//  - MDIForm1's load and the till's operations show their own texts.

// The unexpected-error box. Never raises.
void ShowUnexpectedError(Dialogs& dialogs, int number, const QString& description, const QString& location);

// The screens' error pattern: run the body; on any error leave it and report
// the error with this screen's and procedure's names. Returns false on error.
template <typename Body>
bool runGuarded(Dialogs& dialogs, const QString& screen, const QString& procedure, Body&& body)
{
    int number = 0;
    QString description;
    QString source;
    try {
        std::forward<Body>(body)();
        return true;
    } catch (const AppError& e) {
        number = e.number();
        description = e.description();
        source = e.source();
    } catch (const std::exception& e) {
        number = 1;
        description = QString::fromLocal8Bit(e.what());
        source = QStringLiteral("C++");
    }
    const QString location = ErrorLocation(source, screen, procedure);
    if (number != 0)
        ShowUnexpectedError(dialogs, number, description, location);
    return false;
}

// The error report for an error nothing else caught, shown through `dialogs`;
// `where` names the step of the run.
void reportUncaughtError(Dialogs& dialogs, std::exception_ptr error, const QString& where);

// Runs a step of the program's run; any error out of it is reported and the
// result is 1 instead of the program ending abnormally.
int runReportingErrors(Dialogs& dialogs, const QString& where, const std::function<int()>& body);

// The last resort for an error that escapes where it cannot be caught (an
// event handler, a destructor): the report, then the end of the program.
// Process-wide because std::set_terminate is.
void installLastResortHandler(Dialogs& dialogs);

// One required box and what to say when it is empty.
struct RequiredField
{
    QLineEdit* box;
    QString message;
    MessageIcon icon = MessageIcon::None;
};

// The required-field check: the first box that is exactly empty (blanks
// count as text) gets its message and the focus, and the check fails.
bool requireFields(Dialogs& dialogs, std::initializer_list<RequiredField> fields);

// The same check for one box with the common text "Este campo es
// requerido." as a warning. True when the box is empty.
bool RequireText(Dialogs& dialogs, QLineEdit* box);

} // namespace kavuro
