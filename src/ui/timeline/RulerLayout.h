#pragma once

#include "engine/FrameRate.h"

#include <QList>
#include <QString>
#include <cstdint>

// The arithmetic of the timeline's time ruler, without widgets: the tick step
// and minor interval for a zoom, the label texts, and which labels fit.
// Lengths in points, times in seconds.
namespace rulerlayout {

// Labels are thinned with an estimated width rather than measured text, so
// the layout is the same in every font.
inline constexpr double kCharWidth = 5.2;
inline constexpr double kLabelPadding = 2;
inline constexpr double kLabelGap = 6;
inline constexpr double kLabelInset = 3;
// Major ticks are at least this far apart when any candidate step allows it.
inline constexpr double kMinTickSpacing = 120;

// The tick step in frames: the first of a few frame counts (those under half
// a second) and of whole seconds from 1 s to 6 h whose spacing reaches 120
// points; the last when none does. Rates of one frame a second or less count
// as 1 fps and never step in frames.
int64_t stepFrames(const FrameRate& rate, double pps);
// The minor interval in frames (0: no minor ticks): 1 when a frame is at
// least 6 points wide, else the first of step/2, /3, /4, /5, /6 that divides
// the step and is at least 3.5 points wide.
int64_t minorFrames(int64_t step, const FrameRate& rate, double pps);
// "120f" while the step is under half a second; else "mm:ss", or "h:mm:ss"
// from an hour on (whole seconds, fraction dropped).
QString labelText(int64_t frame, int64_t step, const FrameRate& rate);

struct Tick {
    int64_t frame = 0;
    // Where the major tick is drawn.
    double x = 0;
    // Empty when the label was dropped for want of room.
    QString label;
    // Where the label's left edge is drawn (moved left near the right edge).
    double labelX = 0;
};

struct Ruler {
    int64_t step = 1;
    int64_t minor = 0;
    // Minor ticks between two major ones (0 when there are none).
    int minorCount = 0;
    // Points from a major tick to its first minor tick, and between minors.
    double minorSpacing = 0;
    QList<Tick> ticks;
};

// Ticks covering [start, start + span] with one step of overhang, and their
// labels: a label that would run past `width` is moved left to end there, and
// one starting less than 6 points after the previous label's estimated end is
// left out.
Ruler layout(double start, double span, double pps, double width, const FrameRate& rate);

} // namespace rulerlayout
