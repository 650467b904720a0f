/*
 * Converts between column values and screen text: Null and empty map to each other, and reads are
 * trimmed.
 */
#include "FieldValues.h"

namespace kavuro {

QString FieldText(const QVariant& value)
{
    if (value.isNull() || !value.isValid())
        return QString();
    return value.toString().trimmed();
}

QVariant NullIfEmpty(const QString& text)
{
    if (text.isEmpty())
        return QVariant(QMetaType::fromType<QString>());
    return text;
}

} // namespace kavuro
