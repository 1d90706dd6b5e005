#pragma once

#include <QFont>
#include <QPalette>

#include "objects/Font.h"
#include "objects/Graphics.h"

class QWidget;

namespace wortwise {

// The models' fonts and colours in Qt's terms.

// The font a widget shows for `font` at `pixels_per_inch`. The layout names
// faces of another platform; where one is not installed, the nearest
// installed face of the same kind stands in, at the same pixel size.
QFont ToQFont(const TFont& font, int pixels_per_inch);

// Sets a role of the widget's palette to `color`: an RGB value, or a system
// colour taken from the widget style's palette. A system colour without a
// counterpart there leaves the role as it is.
void SetColorRole(QWidget& widget, QPalette::ColorRole role, TColor color);

// Keeps the widget's text (its foreground role) readable over its background role
// (ReadableOn), in the active and inactive groups only, so that disabled text still looks
// disabled.
void KeepReadable(QWidget& widget);

// Sets the widget's font unless it holds that font already.
void SetFont(QWidget& widget, const QFont& font);

}  // namespace wortwise
