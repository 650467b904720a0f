/*
 * Turns a date column's value into a QDateTime. Date and date-time values pass straight through,
 * and text first goes through a quick fixed-position reader of the plain "yyyy-MM-dd HH:mm:ss"
 * form, then through Qt's general parsers. One template reads both QString's UTF-16 text and 8-bit
 * text that ends with a NUL.
 */
#include "StoredDate.h"

#include <cstring>
#include <optional>

namespace kavuro {

namespace {

// Reads the "yyyy-MM-dd HH:mm:ss" text the file engine stores (and the
// server engine sends for TIMESTAMP(0)); the general parser costs more than
// the rest of a receipt's reading.
template <typename Char> std::optional<QDateTime> parsePlain(const Char* t, qsizetype size)
{
    // Offsets of the fourteen digits in the 19-character form. Offsets 4, 7, 10, 13 and 16 hold
    // the separators checked just below.
    static constexpr int kDigits[] = {0, 1, 2, 3, 5, 6, 8, 9, 11, 12, 14, 15, 17, 18};
    if (size != 19 || t[4] != '-' || t[7] != '-' || t[10] != ' ' || t[13] != ':' || t[16] != ':')
        return std::nullopt;
    for (int i : kDigits)
        if (t[i] < '0' || t[i] > '9')
            return std::nullopt;
    // Builds a number from the digits at [from, from+length). A month of 13 gets through here and
    // is refused by the validity check that follows.
    const auto number = [t](int from, int length) {
        int n = 0;
        for (int i = from; i < from + length; ++i)
            n = n * 10 + int(t[i] - '0');
        return n;
    };
    const QDate date(number(0, 4), number(5, 2), number(8, 2));
    const QTime time(number(11, 2), number(14, 2), number(17, 2));
    if (!date.isValid() || !time.isValid())
        return std::nullopt;
    return QDateTime(date, time);
}

std::optional<QDateTime> parseStoredText(QStringView t)
{
    return parsePlain(t.utf16(), t.size());
}

} // namespace

QDateTime storedDateTime(const QVariant& value)
{
    if (value.isNull() || !value.isValid())
        return {};
    if (value.typeId() == QMetaType::QDateTime)
        return value.toDateTime();
    if (value.typeId() == QMetaType::QDate)
        return value.toDate().startOfDay();
    const QString text = value.toString().trimmed();
    if (const auto stored = parseStoredText(text))
        return *stored;
    // Text the quick reader refused, such as ISO text with a "T", goes through Qt's parser with
    // the same format, then through ISO, then as a date at midnight from its first ten characters.
    QDateTime parsed = QDateTime::fromString(text, QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    if (!parsed.isValid())
        parsed = QDateTime::fromString(text, Qt::ISODate);
    if (!parsed.isValid())
        parsed = QDate::fromString(text.left(10), QStringLiteral("yyyy-MM-dd")).startOfDay();
    return parsed;
}

// The text must end with a NUL, because strlen measures its length.
std::optional<QDateTime> plainStoredDateTime(const char* text)
{
    return parsePlain(text, qsizetype(std::strlen(text)));
}

} // namespace kavuro
