#include "ErrorReports.h"

#include "Product.h"

#include <QLineEdit>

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
    return !requireFields(dialogs, {{box, QStringLiteral("Este campo es requerido."), MessageIcon::Warning}});
}

} // namespace kavuro
