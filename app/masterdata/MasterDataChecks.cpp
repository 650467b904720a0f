/*
 * Turns the first text a column cannot take into a message for the user: fields are checked in the
 * order given, and within each field storability is checked before length.
 */
#include "MasterDataChecks.h"

#include "Sql.h"

namespace kavuro {

std::optional<QString> refusedText(std::initializer_list<TextField> fields)
{
    for (const TextField& field : fields) {
        if (!isStorableText(field.text))
            return QStringLiteral("El campo %1 contiene caracteres que no se pueden guardar. "
                                  "Corrija el texto e intente de nuevo.")
                .arg(field.label);
        // toUcs4 counts code points, so an emoji counts as one character, not as the two UTF-16
        // units QString::size would count.
        if (field.maxLength > 0 && field.text.toUcs4().size() > field.maxLength)
            return QStringLiteral("El campo %1 admite como máximo %2 caracteres.")
                .arg(field.label)
                .arg(field.maxLength);
    }
    return std::nullopt;
}

} // namespace kavuro
