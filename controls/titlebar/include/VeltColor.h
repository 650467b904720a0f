#pragma once

#include "VeltControlsExport.h"

#include <QColor>

// Colour values as the controls store them: 32 bits with red in the low byte,
// then green, then blue (0x00BBGGRR). A value with the high bit set names a
// system colour; its low bits are the system colour index.
namespace VeltColor {

using Value = quint32;

constexpr Value SystemFlag = 0x80000000u;
constexpr int SystemColourCount = 25;

constexpr Value rgb(int red, int green, int blue)
{
    return Value(red & 0xFF) | (Value(green & 0xFF) << 8) | (Value(blue & 0xFF) << 16);
}
constexpr int red(Value colour)
{
    return int(colour & 0xFF);
}
constexpr int green(Value colour)
{
    return int((colour >> 8) & 0xFF);
}
constexpr int blue(Value colour)
{
    return int((colour >> 16) & 0xFF);
}
constexpr bool isSystemColor(Value colour)
{
    return (colour & SystemFlag) != 0;
}

// The actual colour of a known system colour at this moment (from the
// application palette); any other value unchanged.
VELTCONTROLS_EXPORT Value resolveSystemColor(Value colour);

// System colours are resolved first; an unknown system colour gives black.
VELTCONTROLS_EXPORT QColor toQColor(Value colour);
VELTCONTROLS_EXPORT Value fromQColor(const QColor& colour);

} // namespace VeltColor
