/*
 * Lays out a time ruler for a visible span and zoom. layout() first picks the major step, then the
 * minor interval that divides it, and then walks the major ticks from left to right, placing
 * labels where they fit. Steps are whole frame counts, so ticks stay on one grid while the view
 * scrolls.
 */
#include "ui/timeline/RulerLayout.h"

#include <algorithm>
#include <cmath>

namespace rulerlayout {

namespace {

// Rates of one frame a second or less are treated as 1 fps for choosing
// ticks; their positions still follow the clip's own frame times.
double tickFps(const FrameRate& rate)
{
    const double fps = rate.fps();
    return fps <= 1 ? 1.0 : fps;
}

} // namespace

int64_t stepFrames(const FrameRate& rate, double pps)
{
    const double rawFps = rate.fps();
    const double fps = tickFps(rate);
    QList<int64_t> candidates;
    // At 25 fps this gives 1, 2, 5 and 10 frames; 15 is dropped as 0.6 s. With pps 100 a step must
    // then last 1.2 s, so the 2 s candidate wins with 50 frames, 200 points apart.
    if (rawFps > 1) {
        for (int64_t frames : {1, 2, 5, 10, 15})
            if (static_cast<double>(frames) / fps < 0.5)
                candidates.append(frames);
    }
    static constexpr int kSeconds[] = {1, 2, 3, 5, 10, 15, 30, 60, 120, 300, 600, 900, 1800, 3600, 7200, 10800, 21600};
    for (int seconds : kSeconds) {
        const int64_t frames = static_cast<int64_t>(std::llround(seconds * fps));
        if (frames > 0 && (candidates.isEmpty() || candidates.last() != frames))
            candidates.append(frames);
    }
    if (candidates.isEmpty())
        return 1800;
    for (int64_t frames : candidates)
        if (static_cast<double>(frames) / fps * pps >= kMinTickSpacing)
            return frames;
    return candidates.last();
}

int64_t minorFrames(int64_t step, const FrameRate& rate, double pps)
{
    const double ppf = pps / tickFps(rate);
    if (ppf >= 6)
        return 1;
    // Small divisors come first, so the widest interval that fits is taken: step 50 at 4 points a
    // frame gives 25.
    for (int64_t divisor : {2, 3, 4, 5, 6}) {
        if (step % divisor != 0)
            continue;
        const int64_t interval = step / divisor;
        if (static_cast<double>(interval) * ppf >= 3.5)
            return interval;
    }
    return 0;
}

QString labelText(int64_t frame, int64_t step, const FrameRate& rate)
{
    const bool inFrames = rate.fps() <= 1 ? step < 1 : static_cast<double>(step) / rate.fps() < 0.5;
    if (inFrames)
        return QString::number(frame) + QLatin1Char('f');
    // Frames before 0 are labelled as time zero here, while the frame form above keeps its minus
    // sign.
    const auto s = static_cast<int64_t>(std::floor(rate.seconds(std::max<int64_t>(frame, 0))));
    const auto two = [](int64_t v) { return QStringLiteral("%1").arg(v, 2, 10, QLatin1Char('0')); };
    if (s < 3600)
        return two((s % 3600) / 60) + QLatin1Char(':') + two(s % 60);
    return QString::number(s / 3600) + QLatin1Char(':') + two((s % 3600) / 60) + QLatin1Char(':') + two(s % 60);
}

Ruler layout(double start, double span, double pps, double width, const FrameRate& rate)
{
    Ruler ruler;
    const double fpsR = std::max(rate.fps(), 1.0);
    ruler.step = stepFrames(rate, pps);
    ruler.minor = minorFrames(ruler.step, rate, pps);
    // A step of one frame can come with a minor interval of 1 too; minorCount then stays 0, as
    // nothing fits between.
    if (ruler.minor > 0 && ruler.minor < ruler.step) {
        // Step 10 with minor 1 leaves 9 minor ticks between two major ones.
        ruler.minorCount = static_cast<int>(std::max<int64_t>(ruler.step / ruler.minor, 2)) - 1;
        ruler.minorSpacing = static_cast<double>(ruler.minor) / fpsR * pps;
    }
    const auto first = static_cast<int64_t>(std::floor(fpsR * start));
    const auto last = static_cast<int64_t>(std::ceil((start + span) * fpsR));
    // Floor division, so ticks before time 0 line up on the same grid.
    int64_t frame = first / ruler.step;
    // Integer division truncates towards zero: first -3 with step 10 gives 0, lowered here to -1,
    // so the walk starts at frame -10.
    if (first % ruler.step != 0 && first < 0)
        --frame;
    frame *= ruler.step;
    double lastEnd = -10000;
    // A bound on the count guards against absurd inputs (a zero pps, a span
    // of days at a frame step).
    for (int guard = 0; frame <= last + ruler.step && guard < 100000; frame += ruler.step, ++guard) {
        Tick tick;
        tick.frame = frame;
        tick.x = (rate.seconds(frame) - start) * pps;
        const QString text = labelText(frame, ruler.step, rate);
        const double labelWidth = text.size() * kCharWidth + kLabelPadding;
        // A five-character label is estimated at 28 points. With width 600 and a tick at 590 it
        // would end at 621, so it moves left to 572.
        double x = tick.x + kLabelInset;
        if (x + labelWidth > width)
            x = std::max(width - labelWidth, 0.0);
        // A dropped label leaves lastEnd alone, so the next one is measured against the last label
        // kept; the tick itself is still added.
        if (lastEnd + kLabelGap <= x) {
            tick.label = text;
            tick.labelX = x;
            lastEnd = x + labelWidth;
        }
        ruler.ticks.append(tick);
    }
    return ruler;
}

} // namespace rulerlayout
