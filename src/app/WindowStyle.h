#pragma once

#include <QColor>
#include <QPalette>

class QStyle;

// The windows' look: Qt's Fusion style with a dark palette in the current
// theme's colours, the theme's background behind every window.
namespace windowstyle {

QPalette themePalette();
// Fusion with menu separators that show on the dark menus; the caller (the
// application) owns it.
QStyle* makeStyle();
// The line between groups of menu items, in the current theme.
QColor menuSeparatorColor();
// The application palette and every existing top-level window.
void applyToAllWindows();

} // namespace windowstyle
