/*
 * Shows errors that nothing else caught, including those that reach std::terminate.
 * reportUncaughtError rethrows the exception to read its number, description and source, then
 * shows them. installLastResortHandler stores the dialogs and puts reportAndAbort in front of any
 * earlier terminate handler. requireFields stops at the first empty box.
 */
#include "ErrorReports.h"

#include "Product.h"

#include <QLineEdit>
#include <exception>

namespace kavuro {

void ShowUnexpectedError(Dialogs& dialogs, int number, const QString& description, const QString& location)
{
    try {
        dialogs.message(unexpectedErrorText(number, description, location), MessageIcon::Critical,
                        productName(), MessageButtons::Ok);
    } catch (...) {
        // The report itself must never raise.
    }
}

void reportUncaughtError(Dialogs& dialogs, std::exception_ptr error, const QString& where)
{
    // These defaults remain for a null pointer or for an exception that is neither an AppError nor
    // a std::exception.
    int number = 1;
    QString description = QStringLiteral("Error desconocido.");
    QString source = QStringLiteral("C++");
    try {
        if (error)
            std::rethrow_exception(error);
    } catch (const AppError& e) {
        number = e.number();
        description = e.description();
        source = e.source();
    } catch (const std::exception& e) {
        description = QString::fromLocal8Bit(e.what());
    } catch (...) {
    }
    try {
        dialogs.message(
            unexpectedErrorText(number, description, ErrorLocation(source, QStringLiteral("main"), where)),
            MessageIcon::Critical, productName(), MessageButtons::Ok);
    } catch (...) {
        // Nothing is left to report with.
    }
}

int runReportingErrors(Dialogs& dialogs, const QString& where, const std::function<int()>& body)
{
    try {
        return body();
    } catch (...) {
        reportUncaughtError(dialogs, std::current_exception(), where);
        // Any exception becomes exit status 1 after being reported.
        return 1;
    }
}

namespace {
Dialogs* g_lastResortDialogs = nullptr;
std::terminate_handler g_previousTerminate = nullptr;

[[noreturn]] void reportAndAbort()
{
    // A terminate raised while reporting re-enters here; the flag makes it skip the report and go
    // straight to abort.
    static bool reporting = false;
    if (!reporting && g_lastResortDialogs) {
        reporting = true;
        reportUncaughtError(*g_lastResortDialogs, std::current_exception(), QStringLiteral("terminate"));
    }
    // Any handler that was installed before still runs before the abort.
    if (g_previousTerminate)
        g_previousTerminate();
    std::abort();
}
} // namespace

void installLastResortHandler(Dialogs& dialogs)
{
    g_lastResortDialogs = &dialogs;
    std::terminate_handler previous = std::set_terminate(&reportAndAbort);
    // Installing twice would make the previous handler reportAndAbort itself, and it would then
    // call itself without end.
    if (previous != &reportAndAbort)
        g_previousTerminate = previous;
}

bool requireFields(Dialogs& dialogs, std::initializer_list<RequiredField> fields)
{
    for (const RequiredField& field : fields) {
        if (!field.box->text().isEmpty())
            continue;
        dialogs.message(field.message, field.icon, appTitle(), MessageButtons::Ok);
        field.box->setFocus();
        return false;
    }
    return true;
}

bool RequireText(Dialogs& dialogs, QLineEdit* box)
{
    // Returns true when the box is empty, the opposite sense of requireFields.
    return !requireFields(dialogs, {{box, QStringLiteral("Este campo es requerido."), MessageIcon::Warning}});
}

} // namespace kavuro
