#include "model/AppState.h"

#include "store/Loc.h"

#include <algorithm>

// The history covers segment lists and active indexes only: imports,
// removals, the selection, the playhead and the zoom are never undone, and
// nothing but a new step's emptying of the redo list ever clears it.

void AppState::pushUndo(const QString& label, bool coalesce)
{
    const double now = scheduler_.clock().now();
    // A continued series of the same edit (an edge nudged again and again)
    // is one step per second. It may only join the newest step when that
    // step is of its own kind and no undo or redo has come in between;
    // otherwise the edit would be recorded nowhere and a redo could
    // silently write over it.
    if (coalesce && coalescableUndoLabel == label && now - lastUndoPush < undoCoalesceSeconds) {
        if (!redoStack_.isEmpty())
            setRedoStack({});
        return;
    }
    QList<UndoEntry> next = undoStack_;
    next.append(UndoEntry{snapshotSegments(), L(label)});
    if (next.size() > undoLimit)
        next.remove(0, next.size() - undoLimit);
    setUndoStack(next);
    setRedoStack({});
    lastUndoPush = now;
    coalescableUndoLabel = label;
}

QList<AppState::UndoItem> AppState::snapshotSegments() const
{
    QList<UndoItem> items;
    items.reserve(sources_.size());
    for (const SourceItem& item : sources_)
        items.append(UndoItem{item.id(), item.segments, item.activeIndex});
    return items;
}

void AppState::restoreSegments(QList<UndoItem> items)
{
    QList<SourceItem> next = sources_;
    bool changed = false;
    for (const UndoItem& saved : items) {
        // A source removed since the step was taken has nothing to restore;
        // one imported since keeps its segments.
        if (saved.segments.isEmpty())
            continue;
        auto found = std::find_if(next.begin(), next.end(),
                                  [&](const SourceItem& item) { return item.id() == saved.sourceID; });
        if (found == next.end())
            continue;
        found->segments = saved.segments;
        found->activeIndex = std::min<int64_t>(saved.activeIndex, saved.segments.size() - 1);
        changed = true;
    }
    if (changed)
        setSources(next);
}

void AppState::undo()
{
    stepHistory(undoStack_, &AppState::setUndoStack, redoStack_, &AppState::setRedoStack,
        QStringLiteral("没有可撤销的操作"), QStringLiteral("已撤销 · "));
}

void AppState::redo()
{
    stepHistory(redoStack_, &AppState::setRedoStack, undoStack_, &AppState::setUndoStack,
        QStringLiteral("没有可重做的操作"), QStringLiteral("已重做 · "));
}

void AppState::stepHistory(QList<UndoEntry> from, HistorySetter setFrom, QList<UndoEntry> to, HistorySetter setTo,
    const QString& nothingLeftText, const QString& doneText)
{
    if (from.isEmpty()) {
        zoomTick_->bump();
        setStatus(L(nothingLeftText));
        return;
    }
    const UndoEntry entry = from.takeLast();
    // No cap here: the step came off the other list, so the two together
    // still hold no more than the pushes allowed.
    to.append(UndoEntry{snapshotSegments(), entry.label});
    (this->*setFrom)(from);
    (this->*setTo)(to);
    coalescableUndoLabel.reset();
    restoreSegments(entry.items);
    setStatus(doneText + entry.label);
    autosave();
    zoomTick_->bump();
}
