/*
 * Keeps single values and announces each change before storing it: a directly connected slot gets
 * the new value as its argument while the member still holds the old one. The edge drag store also
 * overlays a drag on a source's segments, working on a copy so that the source itself stays as it
 * was.
 */
#include "model/EdgeDragStore.h"
#include "model/PlayheadStore.h"
#include "model/ZoomTick.h"

#include <cmath>

void ZoomTick::setV(int64_t value)
{
    emit vWillChange(value);
    v_ = value;
}

PlayheadStore& PlayheadStore::shared()
{
    // Allocated once and never deleted, so it is not torn down with the other statics at exit.
    static PlayheadStore* store = new PlayheadStore;
    return *store;
}

void PlayheadStore::setValue(double newValue)
{
    emit valueWillChange(newValue);
    value_ = newValue;
}

EdgeDragStore& EdgeDragStore::shared()
{
    static EdgeDragStore* store = new EdgeDragStore;
    return *store;
}

void EdgeDragStore::setDrag(const std::optional<Drag>& newValue)
{
    emit dragWillChange(newValue);
    drag_ = newValue;
}

void EdgeDragStore::update(int64_t idx, bool isIn, double value)
{
    const Drag next{idx, isIn, value};
    // Repeating the same drag emits nothing.
    if (drag_ && *drag_ == next)
        return;
    setDrag(next);
}

void EdgeDragStore::end()
{
    if (drag_)
        setDrag(std::nullopt);
}

QList<Segment> EdgeDragStore::liveSegments(const SourceItem& item, const std::optional<Drag>& given) const
{
    // A drag passed in takes precedence over the stored one.
    const std::optional<Drag> d = given ? given : drag_;
    const QList<Segment>& old = item.segments;
    const int64_t count = old.size();
    if (!d || d->idx < 0 || d->idx >= count)
        return old;

    // Edges closer than 2 ms count as one seam and move together.
    constexpr double seam = 0.002;
    // The seam test reads `old`, because `copy` already holds the dragged value. With an outPoint
    // of 5.000 and a next inPoint of 5.001, dragging the out edge to 6 moves both to 6.
    QList<Segment> copy = old;
    const int64_t i = d->idx;
    if (d->isIn) {
        copy[i].inPoint = d->value;
        if (i > 0 && std::abs(old[i - 1].outPoint - old[i].inPoint) < seam)
            copy[i - 1].outPoint = d->value;
    } else {
        copy[i].outPoint = d->value;
        if (i < count - 1 && std::abs(old[i].outPoint - old[i + 1].inPoint) < seam)
            copy[i + 1].inPoint = d->value;
    }
    return copy;
}

int64_t EdgeDragStore::activeIndex(int64_t fallback) const
{
    return drag_ ? drag_->idx : fallback;
}
