#pragma once

#include "ui/controls/QueuedRefresh.h"

#include <QAbstractButton>
#include <QLabel>
#include <QWidget>

class AppState;
class ChipStrip;
class CutButton;
class ZoomControlsView;
class ZoomNSButton;

// The toggle that makes the playhead follow a dragged In or Out handle: a
// bar and a double arrow, gold while on. It flips the preference.
class FollowHandleToggle : public QAbstractButton {
    Q_OBJECT

public:
    explicit FollowHandleToggle(QWidget* parent = nullptr);

    bool isOn() const;
    QSize sizeHint() const override { return QSize(30, 22); }

protected:
    void paintEvent(QPaintEvent* event) override;
};

// The 52-point bar over the timeline's tracks: the segment chips, the zoom
// cluster, undo and redo, cut, the follow toggle, the playhead readout and
// the delete button of the active segment. Without a current source the chips
// give way to empty space and the readout and delete button go.
class TimelineToolbar : public QWidget {
    Q_OBJECT

public:
    static constexpr int barHeight = 52;

    explicit TimelineToolbar(AppState& state, QWidget* parent = nullptr);

    ChipStrip* chipStrip() const { return chips_; }
    ZoomControlsView* zoomControls() const { return zoom_; }
    ZoomNSButton* undoButton() const { return undo_; }
    ZoomNSButton* redoButton() const { return redo_; }
    CutButton* cutButton() const { return cut_; }
    FollowHandleToggle* followToggle() const { return follow_; }
    QLabel* readout() const { return readout_; }
    ZoomNSButton* deleteButton() const { return delete_; }

    void refresh();

private:
    AppState& state_;
    ChipStrip* chips_;
    QWidget* emptySpace_;
    ZoomControlsView* zoom_;
    ZoomNSButton* undo_;
    ZoomNSButton* redo_;
    CutButton* cut_;
    FollowHandleToggle* follow_;
    QLabel* readout_;
    ZoomNSButton* delete_;
    QueuedRefresh refreshLater_{this, [this] { refresh(); }};
};
