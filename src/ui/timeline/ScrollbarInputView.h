#pragma once

#include <QWidget>
#include <functional>

// The mouse side of the slim scrollbars: an invisible widget over the bar
// that turns drags into a progress 0...1, relative to where the press landed
// (a press never moves the thumb). Horizontal under the timeline; vertical for
// the lists. Presses within 6 points of the window's edge pass to the window.
class ScrollbarInputView : public QWidget {
    Q_OBJECT

public:
    explicit ScrollbarInputView(QWidget* parent = nullptr);

    bool vertical = false;
    double trackLength = 1;
    double thumbLength = 1;
    double progress = 0;
    std::function<void()> onBegan;
    std::function<void()> onEnded;
    std::function<void(double)> onDrag;

    bool isDragging() const { return dragging_; }

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    double along(const QMouseEvent* event) const;

    double startPos_ = 0;
    double startProgress_ = 0;
    bool dragging_ = false;
};
