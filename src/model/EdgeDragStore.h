#pragma once

#include "model/ModelRecords.h"

#include <QList>
#include <QObject>
#include <cstdint>
#include <optional>

// The segment edge being dragged on the timeline and its live time. While a
// drag is set the timeline draws it without touching the model; the model
// changes once, when the drag is committed.
class EdgeDragStore : public QObject {
    Q_OBJECT
public:
    struct Drag {
        int64_t idx = 0;
        bool isIn = true;
        double value = 0;

        bool operator==(const Drag&) const = default;
    };

    static EdgeDragStore& shared();

    const std::optional<Drag>& drag() const { return drag_; }
    // Plain assignment: notifies even when unchanged. Writers use update()
    // and end(), which compare first.
    void setDrag(const std::optional<Drag>& newValue);

    // Stores (idx, isIn, value) unless exactly that is stored already; a NaN
    // value never compares equal and is always stored.
    void update(int64_t idx, bool isIn, double value);
    // Clears the drag; nothing happens when there is none.
    void end();

    // The item's segments as they look with the drag applied; without a
    // given drag the store's own is used.
    QList<Segment> liveSegments(const SourceItem& item, const std::optional<Drag>& given = std::nullopt) const;
    // The dragged segment's index while a drag is set, else the fallback.
    int64_t activeIndex(int64_t fallback) const;

signals:
    // Sent before the value is stored; also the change stream the timeline
    // canvas subscribes to.
    void dragWillChange(const std::optional<EdgeDragStore::Drag>& newValue);

private:
    EdgeDragStore() = default;
    std::optional<Drag> drag_;
};
