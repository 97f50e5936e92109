/*
 * Steps the playhead between the current source's start, end and segment edges. Each jump rebuilds
 * a sorted, merged list of these cuts, offsets the playhead time by a margin in the direction of
 * travel and takes the nearest cut beyond it. With no current source the list is empty, so a
 * forward jump does nothing and a backward one goes to 0.
 */
#include "model/AppState.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace {

void logCut(const char* direction, double playhead)
{
    if (qEnvironmentVariable("QUENBY_DEV") == QLatin1String("1"))
        std::fprintf(stderr, "KEYCUT %s → %.2f\n", direction, playhead);
}

} // namespace

QList<double> AppState::cutBoundaries() const
{
    const std::optional<qsizetype> index = currentIndex();
    if (!index)
        return {};
    const SourceItem& item = sources_[*index];
    QList<double> all{0.0, item.duration()};
    for (const Segment& segment : item.segments) {
        all.append(segment.inPoint);
        all.append(segment.outPoint);
    }
    // The merge below compares only with the last kept time, so it needs ascending order.
    std::sort(all.begin(), all.end());
    // Cuts within 1 ms of the last one kept are the same cut.
    QList<double> kept;
    for (double t : all)
        if (kept.isEmpty() || std::abs(t - kept.last()) > 0.001)
            kept.append(t);
    return kept;
}

namespace {

double cutStepMargin(const std::optional<SourceItem>& item)
{
    // At 25 fps the margin is 0.02 s: from 10.00 a cut at 10.01 counts as already reached and is
    // skipped.
    return item ? std::max(0.5 * item->frameRate().oneFrame(), 0.001) : 0.015;
}

} // namespace

void AppState::jumpToNextCut()
{
    const std::optional<SourceItem> item = currentItem();
    const double threshold = playhead() + cutStepMargin(item);
    const QList<double> cuts = cutBoundaries();
    const auto next = std::find_if(cuts.begin(), cuts.end(), [threshold](double t) { return t > threshold; });
    if (next != cuts.end())
        setPlayhead(*next);
    else if (item)
        setPlayhead(item->duration());
    logCut("next", playhead());
}

void AppState::jumpToPreviousCut()
{
    const std::optional<SourceItem> item = currentItem();
    const double threshold = playhead() - cutStepMargin(item);
    const QList<double> cuts = cutBoundaries();
    // Searching backwards finds the latest cut before the threshold, not the earliest.
    const auto previous = std::find_if(cuts.rbegin(), cuts.rend(), [threshold](double t) { return t < threshold; });
    setPlayhead(previous != cuts.rend() ? *previous : 0.0);
    logCut("prev", playhead());
}
