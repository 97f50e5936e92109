#pragma once

#include "model/ModelRecords.h"
#include "ui/controls/QueuedRefresh.h"

#include <QAbstractButton>
#include <QList>
#include <QWidget>

class AppState;
class SegScrollbar;

// One numbered segment chip: "01" and the segment's length as a timecode,
// gold-tinted while its segment is active.
class SegmentChip : public QAbstractButton {
    Q_OBJECT

public:
    SegmentChip(int index, QWidget* parent = nullptr);

    int index() const { return index_; }
    void setFace(const QString& lengthText, bool active);
    bool isActiveChip() const { return active_; }
    QString lengthText() const { return length_; }

    QSize sizeHint() const override { return QSize(104, 26); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    int index_;
    QString length_;
    bool active_ = false;
};

// The strip of segment chips at the left of the timeline toolbar. It
// scrolls sideways with its own slim scrollbar (shown only when the chips
// overflow by more than a point); a click on a chip activates its segment,
// moves the playhead to its In point and scrolls the chip into full view.
// The scroll offset lives as long as the strip: a new current source keeps
// it, clamped for the new chips only when shown.
class ChipStrip : public QWidget {
    Q_OBJECT

public:
    explicit ChipStrip(AppState& state, QWidget* parent = nullptr);

    // The offset as stored, and as shown (no larger than the strip can scroll).
    double storedOffset() const { return offset_; }
    double shownOffset() const;
    double maxOffset() const;
    void setStoredOffset(double offset);

    const QList<SegmentChip*>& chips() const { return chips_; }
    SegScrollbar* scrollbar() const { return scrollbar_; }
    bool fadeShown() const;

    // Reads the current source again.
    void refresh();

protected:
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void clicked(int index);
    void place();

    AppState& state_;
    QWidget* row_;
    QWidget* fade_;
    SegScrollbar* scrollbar_;
    QList<SegmentChip*> chips_;
    double offset_ = 0;
    QueuedRefresh refreshLater_{this, [this] { refresh(); }};
};
