#pragma once

#include "ui/controls/QueuedRefresh.h"

#include <QPointer>
#include <QUuid>
#include <QWidget>
#include <optional>

class AppState;
class Panel;
class PerfHUD;
class RegionSlot;
class SnapshotView;
class ThumbCache;
class TimelineContent;
class TimelineScrollRow;

// The bottom region of the main window: a panel (corner radius 13, with its
// border) stacking, top to bottom,
//   the toolbar slot, 52 points high;
//   with a current source: the timeline body, 8 points in from the left
//     and right and 4 below the toolbar, and the scroll row slot, 16 points
//     high, 8 points from the body, the bottom and the sides;
//   without one: nothing more.
// The body holds the TimelineContent of the current source; a new source
// brings a new content (and with it a new scrub gate), a new layout of the
// same source does not. While the timeline snapshot is shown, its picture
// lies over the body without taking the mouse. The scroll row slot holds the
// timeline's scrollbar, read again after every layout of the content.
class TimelinePane : public QWidget {
    Q_OBJECT

public:
    static constexpr int toolbarHeight = 52;
    static constexpr int bodyInset = 8;
    static constexpr int bodyTopGap = 4;
    static constexpr int scrollRowHeight = 16;
    static constexpr int scrollRowGap = 8;

    explicit TimelinePane(AppState& state, QWidget* parent = nullptr);
    TimelinePane(AppState& state, ThumbCache& thumbs, QWidget* parent = nullptr);
    ~TimelinePane() override;

    Panel* panel() const { return panel_; }
    RegionSlot* toolbarSlot() const { return toolbar_; }
    RegionSlot* scrollRowSlot() const { return scrollRow_; }
    TimelineScrollRow* scrollRow() const;
    // The snapshot's picture over the body; null while it is not shown.
    SnapshotView* snapshotOverlay() const { return snapshotOverlay_; }
    // The performance line, over everything, 4 points below the top and 8
    // in from the trailing edge; shows nothing unless switched on.
    PerfHUD* perfHUD() const { return perfHUD_; }
    static constexpr int hudTop = 4;
    static constexpr int hudTrailing = 8;
    // The body's content; null without a current source.
    TimelineContent* content() const { return content_; }

    // Writes the header's, the zoom cluster's and its zoom-in button's
    // frames, in window coordinates, to the shared timeline probe. Done at
    // every layout; the pointer self-tests call it again before they aim,
    // since a move of an enclosing view moves the header without a layout.
    void publishHeaderFrames();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void syncToModel();
    void layoutParts();
    void syncSnapshotOverlay();
    void placeHUD();

    AppState& state_;
    ThumbCache& thumbs_;
    Panel* panel_;
    QWidget* column_;
    RegionSlot* toolbar_;
    QWidget* body_;
    RegionSlot* scrollRow_;
    TimelineContent* content_ = nullptr;
    SnapshotView* snapshotOverlay_ = nullptr;
    PerfHUD* perfHUD_ = nullptr;
    std::optional<QUuid> contentSource_;
    QueuedRefresh syncLater_{this, [this] { syncToModel(); }};
};
