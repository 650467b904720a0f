#pragma once

#include <QString>
#include <QVariant>

namespace kavuro {

// Every column value read into a screen: Null gives "", anything else its
// text without leading and trailing blanks.
QString FieldText(const QVariant& value);

// A value the engine handed over as a whole number (not text to be parsed).
inline bool isWholeNumber(const QVariant& value)
{
    return value.typeId() == QMetaType::LongLong || value.typeId() == QMetaType::Int;
}

// Every typed text written to a column: "" gives Null, anything else the
// text unchanged (not trimmed).
QVariant NullIfEmpty(const QString& text);

} // namespace kavuro
