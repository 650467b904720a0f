#include "StoredDate.h"

namespace kavuro {

QDateTime storedDateTime(const QVariant& value)
{
    // Null or invalid values give an invalid QDateTime.
    if (value.isNull() || !value.isValid())
        return {};
    if (value.typeId() == QMetaType::QDateTime)
        return value.toDateTime();
    if (value.typeId() == QMetaType::QDate)
        return value.toDate().startOfDay();
    // Text is tried as "yyyy-MM-dd HH:mm:ss", then as ISO, and last its first ten characters as a
    // date at the start of that day.
    const QString text = value.toString().trimmed();
    QDateTime parsed = QDateTime::fromString(text, QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    if (!parsed.isValid())
        parsed = QDateTime::fromString(text, Qt::ISODate);
    if (!parsed.isValid())
        parsed = QDate::fromString(text.left(10), QStringLiteral("yyyy-MM-dd")).startOfDay();
    return parsed;
}

} // namespace kavuro
