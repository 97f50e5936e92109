#pragma once

// The segment chips' sideways scrolling, as plain arithmetic. A chip is
// 104 points wide and chips stand 5 points apart.
namespace ChipScroll {

inline constexpr double chipWidth = 104;
inline constexpr double gap = 5;
inline constexpr double stride = chipWidth + gap;

// The width of `count` chips side by side.
double contentWidth(int count);
// How far the strip can scroll in a strip `viewWidth` wide.
double maxOffset(int count, double viewWidth);

// The offset that shows chip `index` whole: its left edge at the strip's left
// edge when it starts left of the visible part, its right edge at the strip's
// right edge (never beyond maxOffset) when it ends right of it; else unchanged.
double revealOffset(int index, double width, double offset, double viewWidth, double maxOffset);

// The offset snapped to the nearest chip boundary, or to the end when that
// is nearer.
double snapOffset(double offset, double maxOffset);

} // namespace ChipScroll
