#pragma once

#include "system/Scheduler.h"
#include "ui/timeline/SegScrollGeometry.h"

#include <QString>
#include <QWidget>
#include <functional>
#include <optional>

class ScrollbarInputView;

// The slim horizontal scrollbar of the timeline: a gold capsule track and
// thumb on a line `lineShift` below the control's middle, dragged relative
// to where the press lands. Invisible and letting clicks through while there
// is no more than one point to scroll.
//
// The offset is a binding (getter and setter) into its owner's state. Without
// `onDragMoved` a drag writes the offset itself, at most once per 1/24 s; the
// step a drag's release would otherwise leave held back is written then.
class SegScrollbar : public QWidget {
    Q_OBJECT

public:
    SegScrollbar(QString tag, const Clock& clock, QWidget* parent = nullptr);

    QString tag() const { return tag_; }
    void setContent(double contentWidth, double viewportWidth);
    double contentWidth() const { return contentWidth_; }
    double viewportWidth() const { return viewportWidth_; }
    double lineShift = 9;
    double thickness = 6;

    std::function<double()> offsetGet;
    std::function<void(double)> offsetSet;

    std::function<void()> onDragBegan;
    std::function<void(double)> onDragMoved;
    std::function<void()> onDragEnded;

    // The geometry for the current width and offset.
    SegScrollGeometry scrollGeometry() const;
    // The thumb's shown position: the drag's progress while dragging.
    double shownProgress() const;
    bool isDragging() const { return dragging_; }
    ScrollbarInputView* input() const { return input_; }

    // Reads the bound offset again (after the owner changed it).
    void refresh();

    static constexpr double kGateSeconds = 1.0 / 24.0;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void began();
    void dragged(double progress);
    void ended();
    double offset() const { return offsetGet ? offsetGet() : 0.0; }

    QString tag_;
    double contentWidth_ = 0;
    double viewportWidth_ = 0;
    Throttle gate_;
    ScrollbarInputView* input_;
    bool dragging_ = false;
    double dragProgress_ = 0;
    // A drag step the gate held back, written at the release.
    std::optional<double> heldProgress_;
};
