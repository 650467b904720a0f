#pragma once

#include <QSqlError>
#include <QString>
#include <exception>
#include <functional>
#include <utility>

class QLineEdit;

namespace kavuro {

// An error that a screen procedure reports through the common error box:
// a number, a description and the source that raised it.
class AppError : public std::exception
{
public:
    AppError(int number, QString description, QString source);

    // A database failure: the source names the engine, the description is
    // the driver's text after a Spanish explanation.
    static AppError fromSql(const QSqlError& error);

    int number() const { return m_number; }
    const QString& description() const { return m_description; }
    const QString& source() const { return m_source; }
    const char* what() const noexcept override { return m_what.constData(); }

private:
    int m_number;
    QString m_description;
    QString m_source;
    QByteArray m_what;
};

// "Kavuro.frmLogin.Fillcombo" for our own errors; the foreign source, a line
// break and the same text for errors of a component such as the database.
QString ErrorLocation(const QString& source, const QString& screen, const QString& procedure);

// The unexpected-error box: contact, number, description and location.
void ShowUnexpectedError(int number, const QString& description, const QString& location);

// The text ShowUnexpectedError shows; the support contact is a setting.
QString unexpectedErrorText(int number, const QString& description, const QString& location);

class Dialogs;

// The error report for an error nothing else caught, shown through `dialogs`;
// `where` names the step of the run.
void reportUncaughtError(Dialogs& dialogs, std::exception_ptr error, const QString& where);

// Runs a step of the program's run; any error out of it is reported and the
// result is 1 instead of the program ending abnormally.
int runReportingErrors(Dialogs& dialogs, const QString& where, const std::function<int()>& body);

// The last resort for an error that escapes where it cannot be caught (an
// event handler, a destructor): the report, then the end of the program.
void installLastResortHandler(Dialogs& dialogs);

// True (after a warning and with the focus put in the box) when the box is
// exactly empty; blanks count as text.
bool RequireText(QLineEdit* box);

// The screens' error pattern: run the body; on any error leave it and report
// the error with this screen's and procedure's names. Returns false on error.
template <typename Body> bool runGuarded(const QString& screen, const QString& procedure, Body&& body)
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
        ShowUnexpectedError(number, description, location);
    return false;
}

} // namespace kavuro
