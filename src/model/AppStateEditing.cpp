#include "model/AppState.h"

#include "model/EdgeDragStore.h"
#include "store/Loc.h"
#include "store/TC.h"

#include <algorithm>
#include <cmath>

namespace {

// Two edges this close are one joint and move together.
constexpr double jointSeconds = 0.002;

bool linked(double earlierOut, double laterIn)
{
    return std::abs(earlierOut - laterIn) < jointSeconds;
}

bool inside(int64_t index, const SourceItem& item)
{
    return index >= 0 && index < item.segments.size();
}

// "片段 2/3 · 00:00:04:12": which segment and how long it is.
QString segmentSummary(const SourceItem& item, int64_t index)
{
    const Segment& segment = item.segments[index];
    return QStringLiteral("片段 ") + QString::number(index + 1) + QStringLiteral("/")
           + QString::number(item.segments.size()) + QStringLiteral(" · ")
           + TC::timecode(item.frameRate(), std::max(0.0, segment.outPoint - segment.inPoint));
}

} // namespace

void AppState::activateSegment(int64_t index, bool movePlayhead)
{
    const std::optional<qsizetype> at = currentIndex();
    if (!at || !inside(index, sources_[*at]))
        return;
    updateSources([&](QList<SourceItem>& list) { list[*at].activeIndex = index; });
    const SourceItem& item = sources_[*at];
    const Segment segment = item.segments[index];
    if (movePlayhead)
        setPlayhead(segment.inPoint);
    setStatus(segmentSummary(item, index));
}

void AppState::splitAtPlayhead()
{
    const std::optional<qsizetype> at = currentIndex();
    if (!at)
        return;
    const SourceItem& item = sources_[*at];
    const FrameGrid grid = item.frameGrid();
    const double f = grid.oneFrame();
    const double t = grid.time(playhead());

    qsizetype k = -1;
    for (qsizetype i = 0; i < item.segments.size(); ++i) {
        if (item.segments[i].inPoint < t && t < item.segments[i].outPoint) {
            k = i;
            break;
        }
    }
    if (k < 0) {
        setStatus(L(QStringLiteral("播放头不在任何片段内，先把播放头移到要切的位置")));
        return;
    }
    const Segment old = item.segments[k];
    // An In or Out off the frame grid can sit less than a frame from the
    // playhead's frame; a cut there would leave a sliver.
    if (!(old.inPoint + f / 2 < t && t < old.outPoint - f / 2)) {
        setStatus(L(QStringLiteral("切点太靠近片段边缘，先移动播放头再剪切")));
        return;
    }

    pushUndo(QStringLiteral("剪切片段"), false);
    // One change of the list, so that no observer ever sees the two halves
    // overlapping between the insertion and the shortening.
    updateSources([&](QList<SourceItem>& list) {
        SourceItem& edited = list[*at];
        edited.segments.insert(k + 1, Segment(t, old.outPoint));
        edited.segments[k].outPoint = t;
        edited.activeIndex = k + 1;
    });
    setPlayhead(t);
    cleanSegments(*at);
    autosaveAndSay(QStringLiteral("已剪成 ") + QString::number(sources_[*at].segments.size())
                   + QStringLiteral(" 段 · 切点 ") + TC::timecode(grid, t) + QStringLiteral("（帧级精确）"));
}

void AppState::splitSegmentAt(int64_t index, double time)
{
    const std::optional<qsizetype> at = currentIndex();
    if (!at || !inside(index, sources_[*at]))
        return;
    updateSources([&](QList<SourceItem>& list) { list[*at].activeIndex = index; });
    setPlayhead(time);
    splitAtPlayhead();
}

void AppState::deleteActiveSegment()
{
    const std::optional<qsizetype> at = currentIndex();
    if (!at)
        return;
    pushUndo(QStringLiteral("删除片段"), false);
    const SourceItem& item = sources_[*at];
    if (item.segments.size() <= 1) {
        // The list is never empty: the last segment gives way to the whole
        // clip, from the first keyframe as a new source starts.
        const MediaInfo& info = item.info();
        const double first = info.syncSamples.empty() ? 0.0 : info.syncSamples.front();
        const double out = first <= info.duration ? info.duration : first;
        updateSources([&](QList<SourceItem>& list) {
            list[*at].segments = {Segment(first, out)};
            list[*at].activeIndex = 0;
        });
        setStatus(L(QStringLiteral("已还原为完整时长")));
    } else {
        const int64_t stored = item.activeIndex;
        const int64_t removed = item.clampedActiveIndex();
        updateSources([&](QList<SourceItem>& list) {
            SourceItem& edited = list[*at];
            edited.segments.removeAt(removed);
            edited.activeIndex = std::min<int64_t>(stored, edited.segments.size() - 1);
        });
        setStatus(QStringLiteral("已删除片段 · 剩 ") + QString::number(sources_[*at].segments.size())
                  + QStringLiteral(" 段"));
    }
    autosave();
}

void AppState::deleteSegmentAt(int64_t index)
{
    const std::optional<qsizetype> at = currentIndex();
    if (!at || !inside(index, sources_[*at]))
        return;
    updateSources([&](QList<SourceItem>& list) { list[*at].activeIndex = index; });
    deleteActiveSegment();
}

void AppState::deleteOtherSegments(int64_t index)
{
    const std::optional<qsizetype> at = currentIndex();
    if (!at || !inside(index, sources_[*at]) || sources_[*at].segments.size() < 2)
        return;
    pushUndo(QStringLiteral("删除全部其他片段"), false);
    const Segment kept = sources_[*at].segments[index];
    updateSources([&](QList<SourceItem>& list) {
        list[*at].segments = {kept};
        list[*at].activeIndex = 0;
    });
    setPlayhead(kept.inPoint);
    cleanSegments(*at);
    autosaveAndSay(L(QStringLiteral("已只保留 1 段")));
}

std::optional<AppState::EdgeRange> AppState::edgeRange(int64_t idx, bool isIn) const
{
    const std::optional<SourceItem> item = currentItem();
    if (!item || !inside(idx, *item))
        return std::nullopt;
    const QList<Segment>& list = item->segments;
    const FrameGrid grid = item->frameGrid();
    const double f = grid.oneFrame();
    const Segment& segment = list[idx];
    double lo = 0;
    double hi = 0;
    if (isIn) {
        if (idx > 0) {
            const Segment& previous = list[idx - 1];
            // A joint may travel back to one frame after the previous In; a
            // free edge keeps a frame clear of the previous Out.
            lo = (linked(previous.outPoint, segment.inPoint) ? previous.inPoint : previous.outPoint) + f;
        }
        hi = segment.outPoint - f;
    } else {
        lo = segment.inPoint + f;
        if (idx + 1 < list.size()) {
            const Segment& next = list[idx + 1];
            hi = (linked(segment.outPoint, next.inPoint) ? next.outPoint : next.inPoint) - f;
        } else {
            hi = item->duration();
        }
    }
    // Inward onto the pictures; with none inside, a range that admits nothing.
    const int64_t last = grid.frameAtOrBefore(hi);
    lo = grid.seconds(grid.frameAtOrAfter(lo));
    hi = last < 0 ? lo - f : grid.seconds(last);
    return EdgeRange{lo, hi};
}

std::optional<double> AppState::updateEdgeDrag(int64_t idx, bool isIn, double time, double playheadSnap,
                                               double frameSnap)
{
    if (edgeDragAbandoned)
        return std::nullopt;
    const std::optional<SourceItem> item = currentItem();
    if (!item || !inside(idx, *item))
        return std::nullopt;
    const std::optional<EdgeRange> range = edgeRange(idx, isIn);
    if (!range || range->lo > range->hi)
        return std::nullopt;

    const double t = TC::clamp(0, item->duration(), time);
    const double head = playhead();
    double value = t;
    if (playheadSnap > 0 && std::abs(t - head) <= playheadSnap) {
        value = head;
    } else if (frameSnap > 0) {
        const FrameGrid grid = item->frameGrid();
        const int64_t n = grid.frame(t);
        double best = frameSnap;
        const double below = grid.seconds(n);
        if (std::abs(below - t) < best) {
            value = below;
            best = std::abs(below - t);
        }
        const double above = grid.seconds(n + 1);
        if (std::abs(above - t) < best)
            value = above;
    }
    value = std::min(std::max(value, range->lo), range->hi);
    EdgeDragStore::shared().update(idx, isIn, value);
    return value;
}

void AppState::commitEdgeDrag()
{
    edgeDragAbandoned = false;
    EdgeDragStore& store = EdgeDragStore::shared();
    const std::optional<EdgeDragStore::Drag> drag = store.drag();
    if (!drag)
        return;
    store.end();
    // No playhead distance: the drag itself decided whether to sit on it.
    applyEdgeEdit(drag->idx, drag->isIn, drag->value, 0);
}

void AppState::cancelEdgeDrag()
{
    edgeDragAbandoned = false;
    EdgeDragStore::shared().end();
}

void AppState::applyEdgeEdit(int64_t idx, bool isIn, double time, double playheadSnap)
{
    const std::optional<qsizetype> at = currentIndex();
    if (!at || !inside(idx, sources_[*at]))
        return;
    const std::optional<EdgeRange> range = edgeRange(idx, isIn);
    if (!range || range->hi < range->lo)
        return;

    const SourceItem& item = sources_[*at];
    const double t = TC::clamp(0, item.duration(), time);
    const double head = playhead();
    double v = (playheadSnap > 0 && playheadSnap >= std::abs(t - head)) ? head : item.frameGrid().time(t);
    v = std::min(std::max(v, range->lo), range->hi);

    // Linking is judged on the edges as they were before the change.
    QList<Segment> list = item.segments;
    const bool joint = isIn ? (idx > 0 && linked(list[idx - 1].outPoint, list[idx].inPoint))
                            : (idx + 1 < list.size() && linked(list[idx].outPoint, list[idx + 1].inPoint));
    const bool changes = isIn ? (list[idx].inPoint != v || (joint && list[idx - 1].outPoint != v))
                              : (list[idx].outPoint != v || (joint && list[idx + 1].inPoint != v));
    // A handle let go where it was picked up is no edit: recording it would
    // throw away the redo history for nothing.
    if (changes)
        pushUndo(QStringLiteral("调整片段边缘"), true);
    if (isIn) {
        list[idx].inPoint = v;
        if (joint)
            list[idx - 1].outPoint = v;
    } else {
        list[idx].outPoint = v;
        if (joint)
            list[idx + 1].inPoint = v;
    }
    updateSources([&](QList<SourceItem>& sources) {
        sources[*at].segments = list;
        sources[*at].activeIndex = idx;
    });
    cleanSegments(*at);
    // The line that described the segment before the drag would now tell
    // its old length.
    if (changes) {
        const SourceItem& edited = sources_[*at];
        if (inside(edited.activeIndex, edited))
            setStatus(segmentSummary(edited, edited.activeIndex));
    }
    scheduleAutosave();
}

double AppState::clampEdgeToNeighbours(int64_t idx, bool isIn, double value) const
{
    const std::optional<SourceItem> item = currentItem();
    if (!item || !inside(idx, *item))
        return value;
    const QList<Segment>& list = item->segments;
    // Touching a neighbour is allowed (the two then form a joint); crossing
    // into it is not.
    if (isIn)
        return idx > 0 ? std::max(value, list[idx - 1].outPoint) : std::max(value, 0.0);
    return idx + 1 < list.size() ? std::min(value, list[idx + 1].inPoint) : std::min(value, item->duration());
}

void AppState::setInPoint(double t, bool movePlayhead)
{
    setEdgeAtKeyframe(t, movePlayhead, true);
}

void AppState::setOutPoint(double t, bool movePlayhead)
{
    setEdgeAtKeyframe(t, movePlayhead, false);
}

void AppState::setEdgeAtKeyframe(double t, bool movePlayhead, bool isIn)
{
    const std::optional<qsizetype> at = currentIndex();
    if (!at || !inside(sources_[*at].activeIndex, sources_[*at]))
        return;
    const SourceItem item = sources_[*at];
    const int64_t idx = item.activeIndex;
    const FrameGrid grid = item.frameGrid();
    const double snapped = grid.time(item.nearestKeyframe(t));

    pushUndo(isIn ? QStringLiteral("设置入点") : QStringLiteral("设置出点"), false);
    const Segment& segment = item.segments[idx];
    double v = snapped;
    // A picture away from the other edge: the one before the Out, the one
    // after the In.
    if (isIn && segment.outPoint <= v)
        v = grid.seconds(grid.frameAtOrAfter(segment.outPoint) - 1);
    if (!isIn && segment.inPoint >= v)
        v = std::min(grid.seconds(grid.frameAtOrBefore(segment.inPoint) + 1), item.duration());
    // A keyframe beyond a neighbouring segment's edge would make the two
    // overlap, or put them out of order.
    v = clampEdgeToNeighbours(idx, isIn, v);

    updateSources([&](QList<SourceItem>& list) {
        for (SourceItem& edited : list) {
            if (edited.id() != item.id())
                continue;
            if (isIn)
                edited.segments[idx].inPoint = v;
            else
                edited.segments[idx].outPoint = v;
        }
    });
    if (movePlayhead)
        setPlayhead(v);
    QString text = (isIn ? QStringLiteral("入点 ") : QStringLiteral("出点 ")) + TC::timecode(grid, v);
    if (std::abs(snapped - t) > 0.001)
        text += L(QStringLiteral("（已吸附关键帧）"));
    setStatus(text);
}
