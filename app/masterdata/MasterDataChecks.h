#pragma once

#include <QString>
#include <initializer_list>
#include <optional>

namespace kavuro {

// One typed text of a master-data form and what the column takes: at most
// `maxLength` characters (0: any length) of text the engines can store.
struct TextField
{
    QString label; // as the messages name the field: "Usuario", "Nombre", …
    QString text;
    int maxLength = 0;
};

// The first field a column could not take, as a message for the user:
// too long, or holding a character no text column stores (NUL, half an
// emoji). nullopt when every field fits.
std::optional<QString> refusedText(std::initializer_list<TextField> fields);

} // namespace kavuro
