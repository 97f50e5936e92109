/*
 * Works out how many waveform peaks a source gets and which frame times to fetch ahead, and limits
 * peaks to 0..1; only the makers pair refers to MediaAssets.
 */
#include "model/SourceVisuals.h"

#include "model/MediaAssets.h"

#include <algorithm>
#include <cmath>

namespace sourcevisuals {

Makers Makers::mediaAssets()
{
    return {&MediaAssets::frameImages, &MediaAssets::waveformPeaks};
}

int waveformPeakCount(double durationSeconds)
{
    const double wanted = std::floor(durationSeconds * kPeaksPerSecond);
    // Infinity gives the minimum, not the maximum; NaN must stop here too, since clamp would pass
    // it on to the int cast.
    if (!std::isfinite(wanted))
        return kMinPeaks;
    return static_cast<int>(std::clamp(wanted, static_cast<double>(kMinPeaks), static_cast<double>(kMaxPeaks)));
}

QList<double> filmStripPrefetchTimes(double durationSeconds, double timelineStart)
{
    QList<double> times;
    const double duration = durationSeconds;
    if (!(duration > 0) || !std::isfinite(duration))
        return times;
    constexpr int kPerWindow = 12;
    times.reserve(3 * kPerWindow);
    for (double fraction : {1.0, 0.5, 0.25}) {
        const double span = duration * fraction;
        // A late start is pulled back so the window ends within the source: for duration 100 and
        // timelineStart 90, the quarter window spans 25 and starts at 75.
        const double start = fraction == 1.0 ? 0.0 : std::max(0.0, std::min(timelineStart, duration - span));
        for (int i = 0; i < kPerWindow; ++i)
            times.append(start + (i + 0.5) * span / kPerWindow);
    }
    return times;
}

QList<double> normalizedPeaks(const QList<double>& peaks)
{
    QList<double> out;
    out.reserve(peaks.size());
    for (double value : peaks)
        out.append(std::clamp(value, 0.0, 1.0));
    return out;
}

} // namespace sourcevisuals
