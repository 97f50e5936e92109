#pragma once

#include <QPalette>

// The windows' look: Qt's Fusion style with a dark palette in the current
// theme's colours, the theme's background behind every window.
namespace windowstyle {

QPalette themePalette();
// The application palette and every existing top-level window.
void applyToAllWindows();

} // namespace windowstyle
