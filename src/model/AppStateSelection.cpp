/*
 * Keeps track of which source is current and which ones are selected, and keeps the playhead on
 * that source's frames and inside the zoomed timeline. A click goes through select(), which saves
 * the outgoing view, updates selection and primary id, then resets playhead, zoom and player for
 * the incoming source. A marquee drag borrows that path once for its first row and otherwise only
 * replaces the selection. The playhead value itself lives in the shared PlayheadStore, not here.
 */
#include "model/AppState.h"

#include "diagnostics/StallWatch.h"
#include "model/PlayheadStore.h"

#include <algorithm>
#include <cmath>

std::optional<SourceItem> AppState::currentItem() const
{
    if (sources_.isEmpty())
        return std::nullopt;
    if (primaryID_) {
        for (const SourceItem& item : sources_)
            if (item.id() == *primaryID_)
                return item;
    }
    // No primary, or one that is no longer listed: the first source.
    return sources_.first();
}

// Follows the order of the source list, not the order of clicking; selected ids that are no longer
// listed are skipped.
QList<SourceItem> AppState::selectedItems() const
{
    QList<SourceItem> items;
    for (const SourceItem& item : sources_)
        if (selection_.contains(item.id()))
            items.append(item);
    return items;
}

void AppState::select(QUuid id, bool command, bool shift, QList<QUuid> visibleOrder)
{
    // The outgoing source keeps its view for the next time it is shown.
    if (const std::optional<qsizetype> index = currentIndex())
        rememberView(*index, timelineZoom, timelineStart);

    bool handled = false;
    // Shift needs both ends in visibleOrder. If either is missing, the click falls through to the
    // command or plain case.
    if (shift && primaryID_) {
        const qsizetype from = visibleOrder.indexOf(*primaryID_);
        const qsizetype to = visibleOrder.indexOf(id);
        if (from >= 0 && to >= 0) {
            QSet<QUuid> next = selection_;
            // Works in both directions: with the primary at row 4 and a click on row 1, rows 1 to
            // 4 join the existing selection.
            for (qsizetype i = std::min(from, to); i <= std::max(from, to); ++i)
                next.insert(visibleOrder[i]);
            setSelection(next);
            setPrimaryID(id);
            handled = true;
        }
    }
    if (!handled && command) {
        QSet<QUuid> next = selection_;
        if (!next.contains(id)) {
            next.insert(id);
            setSelection(next);
            setPrimaryID(id);
        } else {
            next.remove(id);
            setSelection(next);
            if (primaryID_ == id) {
                // QSet has no order, so which of the remaining sources becomes primary is
                // arbitrary.
                if (!next.isEmpty())
                    setPrimaryID(*next.begin());
                else if (!sources_.isEmpty())
                    setPrimaryID(sources_.first().id());
                else
                    setPrimaryID(std::nullopt);
            }
        }
        handled = true;
    }
    if (!handled) {
        setSelection({id});
        setPrimaryID(id);
    }

    // Read the incoming view before the playhead moves: while the old player
    // still plays on a zoomed timeline, the playhead's follow-scroll would
    // otherwise store start 0 into the incoming source first.
    const std::optional<SourceItem> current = currentItem();
    setPlayhead(0);
    setZoom(current ? current->zoom : 1.0, current ? current->viewStart : 0.0);
    releasePlayer();
    visualsForCurrent();
    logSourceSwitch();
}

void AppState::logSourceSwitch()
{
    const std::optional<SourceItem> current = currentItem();
    const QString name = current ? current->fileName().left(28) : QStringLiteral("-");
    StallWatch::log(QStringLiteral("切换到 ") + name + QStringLiteral(" zoom=")
                    + QString::asprintf("%.1f", timelineZoom) + QStringLiteral(" 内存=")
                    + QString::number(StallWatch::residentMemoryMB()) + QStringLiteral("MB"));
}

void AppState::handleMarqueeSelect(QSet<QUuid> covered, std::optional<QUuid> firstHit)
{
    // The row a band starts on becomes current once per band.
    if (!marqueeAnchor && firstHit && covered.contains(*firstHit)) {
        marqueeAnchor = firstHit;
        select(*firstHit, false, false, {});
    }
    // Must follow select(), which shrinks the selection to the single row it was given.
    setSelection(covered);
}

void AppState::handleMarqueeCommit(QSet<QUuid> covered, std::optional<QUuid> firstHit)
{
    Q_UNUSED(firstHit);
    setSelection(covered);
    // Without this reset the next band could not make its own first row current.
    marqueeAnchor.reset();
}

double AppState::playhead() const
{
    return PlayheadStore::shared().value();
}

void AppState::setPlayhead(double t)
{
    const double snapped = snapToFrame(t);
    // Playback moves the playhead 30 times a second: only real changes are
    // stored and told. NaN never compares equal, so it is always stored.
    if (snapped == PlayheadStore::shared().value())
        return;
    PlayheadStore::shared().setValue(snapped);
    if (isPlaying_ && timelineZoom > 1.001)
        followPlayhead();
}

double AppState::snapToFrame(double t) const
{
    const std::optional<qsizetype> index = currentIndex();
    if (!index)
        return t;
    return sources_[*index].frameGrid().time(t);
}

void AppState::followPlayhead()
{
    const std::optional<qsizetype> index = currentIndex();
    if (!index || timelineZoom <= 1.001)
        return;
    const SourceItem& item = sources_[*index];
    const double d = item.duration();
    const double visible = timelineZoom >= 1 ? std::max(d / timelineZoom, 0.05) : std::max(d, 0.05);
    const double fps = item.fps();
    // At 1 fps or below, including 0, a frame counts as one second, which also avoids dividing by
    // zero.
    const double frame = fps <= 1 ? 1.0 : 1.0 / fps;
    const double margin = 0.005 * visible <= frame ? frame : 0.005 * visible;
    const double start = timelineStart;
    const double t = playhead();
    // With d = 100, zoom 4 and 25 fps, 25 s are visible and the margin is 0.125 s. From start 0, t
    // = 24.9 passes 24.875 and the start moves to 0.025; it never goes beyond 75, where the end of
    // the source meets the right edge.
    if (t > start + visible - margin)
        setTimelineStart(std::min(t - visible + margin, std::max(0.0, d - visible)));
    else if (t < start + margin)
        setTimelineStart(std::max(0.0, t - margin));
}

double AppState::oneFrame() const
{
    const std::optional<qsizetype> index = currentIndex();
    return index ? sources_[*index].frameRate().oneFrame() : 1.0;
}
