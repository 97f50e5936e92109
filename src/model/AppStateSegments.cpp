#include "model/AppState.h"

#include "store/Loc.h"

#include <algorithm>

void AppState::sanitizeSegments()
{
    const qsizetype count = sources_.size();
    // Shares the present list until a source actually changes: after an
    // import nearly every source is already clean, and copying all of them
    // for nothing cost the main thread more than the clean-up itself.
    QList<SourceItem> next = sources_;
    for (qsizetype s = 0; s < count; ++s) {
        const SourceItem& item = sources_.at(s); // at(): no detach
        QList<Segment> sorted = item.segments;
        std::stable_sort(sorted.begin(), sorted.end(),
                         [](const Segment& a, const Segment& b) { return a.inPoint < b.inPoint; });
        // Kept segments are strictly longer than 1.5 frames (1.5 s below 1 fps).
        const double shortest = 1.5 / std::max(1.0, item.fps());
        QList<Segment> kept;
        for (Segment segment : sorted) {
            // Pulled-up In points chain through a run of overlapping segments,
            // since each is compared with the last one kept.
            if (!kept.isEmpty() && kept.last().outPoint > segment.inPoint)
                segment.inPoint = kept.last().outPoint;
            if (segment.outPoint > segment.inPoint + shortest)
                kept.append(segment);
        }
        if (kept.isEmpty())
            kept.append(Segment(0, item.duration()));
        const int64_t activeIndex = std::min<int64_t>(item.activeIndex, kept.size() - 1);
        if (kept == item.segments && activeIndex == item.activeIndex)
            continue;
        SourceItem& changed = next[s];
        changed.segments = kept;
        changed.activeIndex = activeIndex;
    }
    // Published even when nothing changed, as before: views hear of the
    // clean-up either way.
    setSources(next);
}

void AppState::cleanSegments(qsizetype index)
{
    if (index < 0 || index >= sources_.size())
        return;
    SourceItem item = sources_.at(index);
    const double threshold = 0.999 * item.frameRate().oneFrame();
    const qsizetype before = item.segments.size();
    item.segments.removeIf([threshold](const Segment& s) { return s.outPoint - s.inPoint < threshold; });
    if (item.segments.isEmpty())
        item.segments.append(Segment(0, item.duration()));
    item.activeIndex = std::min<int64_t>(item.activeIndex, item.segments.size() - 1);
    // Writing back an untouched source would copy the whole list for nothing,
    // which the import pays once per source.
    if (item.segments != sources_.at(index).segments || item.activeIndex != sources_.at(index).activeIndex)
        updateSources([&](QList<SourceItem>& list) { list[index] = item; });
    const qsizetype after = item.segments.size();
    if (after == before)
        return;
    setStatus(L(QStringLiteral("已清理 ") + QString::number(before - after) + QStringLiteral(" 个异常片段")));
    zoomTick_->bump();
}
