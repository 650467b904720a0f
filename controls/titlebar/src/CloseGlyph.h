#pragma once

#include <QPixmap>

// The title bar's 24 × 24 close glyph: the plain form and the highlighted
// form shown while the pointer hovers over it.
namespace CloseGlyph {

constexpr int Size = 24;

QPixmap plain();
QPixmap highlighted();

} // namespace CloseGlyph
