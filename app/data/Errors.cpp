/*
 * Builds the texts of error reports: the place where an error arose, and the unexpected-error
 * message that joins contact, number, description and location.
 */
#include "Errors.h"

#include "Product.h"
#include "Settings.h"

namespace kavuro {

namespace {

const QString kCrLf = QStringLiteral("\r\n");

} // namespace

QString ErrorLocation(const QString& source, const QString& screen, const QString& procedure)
{
    const QString place = ownErrorSource() + u'.' + screen + u'.' + procedure;
    // Our own errors give only the place; a foreign source comes before it on its own line.
    if (source == ownErrorSource())
        return place;
    return source + kCrLf + place;
}

QString unexpectedErrorText(int number, const QString& description, const QString& location)
{
    return QStringLiteral("Error Inesperado favor de enviar email a ") + settings::supportContact() +
           QString::number(number) + kCrLf + description + kCrLf + location;
}

} // namespace kavuro
