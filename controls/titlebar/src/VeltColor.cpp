#include "VeltColor.h"

#include <QGuiApplication>
#include <QPalette>

namespace VeltColor {

namespace {

struct SystemRole
{
    QPalette::ColorGroup group;
    QPalette::ColorRole role;
};

// System colour indices in their conventional order (scroll bar, desktop,
// active caption, … info background), mapped onto the nearest palette role.
constexpr SystemRole SystemRoles[SystemColourCount] = {
    {QPalette::Active, QPalette::Button},            // scroll bar
    {QPalette::Active, QPalette::Dark},              // desktop
    {QPalette::Active, QPalette::Highlight},         // active caption
    {QPalette::Inactive, QPalette::Highlight},       // inactive caption
    {QPalette::Active, QPalette::Window},            // menu
    {QPalette::Active, QPalette::Base},              // window background
    {QPalette::Active, QPalette::Shadow},            // window frame
    {QPalette::Active, QPalette::WindowText},        // menu text
    {QPalette::Active, QPalette::Text},              // window text
    {QPalette::Active, QPalette::HighlightedText},   // caption text
    {QPalette::Active, QPalette::Window},            // active border
    {QPalette::Inactive, QPalette::Window},          // inactive border
    {QPalette::Active, QPalette::Mid},               // application workspace
    {QPalette::Active, QPalette::Highlight},         // highlight
    {QPalette::Active, QPalette::HighlightedText},   // highlighted text
    {QPalette::Active, QPalette::Button},            // button face
    {QPalette::Active, QPalette::Dark},              // button shadow
    {QPalette::Disabled, QPalette::Text},            // grey text
    {QPalette::Active, QPalette::ButtonText},        // button text
    {QPalette::Inactive, QPalette::HighlightedText}, // inactive caption text
    {QPalette::Active, QPalette::Light},             // button highlight
    {QPalette::Active, QPalette::Shadow},            // dark 3D shadow
    {QPalette::Active, QPalette::Midlight},          // light 3D
    {QPalette::Active, QPalette::ToolTipText},       // tooltip text
    {QPalette::Active, QPalette::ToolTipBase},       // tooltip background
};

} // namespace

Value resolveSystemColor(Value colour)
{
    if (!isSystemColor(colour))
        return colour;
    const Value index = colour & 0x00FFFFFFu;
    if (index >= Value(SystemColourCount))
        return colour;
    const SystemRole& entry = SystemRoles[index];
    return fromQColor(QGuiApplication::palette().color(entry.group, entry.role));
}

QColor toQColor(Value colour)
{
    const Value actual = resolveSystemColor(colour);
    if (isSystemColor(actual))
        return QColor(Qt::black);
    return QColor(red(actual), green(actual), blue(actual));
}

Value fromQColor(const QColor& colour)
{
    const QColor rgbColour = colour.toRgb();
    return rgb(rgbColour.red(), rgbColour.green(), rgbColour.blue());
}

} // namespace VeltColor
