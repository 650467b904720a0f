#pragma once

#include "AppError.h"

#include <QString>

namespace kavuro {

// "Kavuro.frmLogin.Fillcombo" for our own errors; the foreign source, a line
// break and the same text for errors of a component such as the database.
QString ErrorLocation(const QString& source, const QString& screen, const QString& procedure);

// The text of the unexpected-error box: contact, number, description and
// location; the support contact is a setting.
QString unexpectedErrorText(int number, const QString& description, const QString& location);

} // namespace kavuro
