#pragma once

#include <QRect>
#include <QWidget>
#include <functional>

// The thin horizontal slider of the zoom cluster, also the player bar's
// progress and volume slider: a 3-point track, a fill up to the knob and a
// round knob. A press anywhere moves the knob under the pointer; the whole
// rectangle takes the mouse, except within 6 points of the window's edge.
class ZoomSlider : public QWidget {
    Q_OBJECT

public:
    explicit ZoomSlider(QWidget* parent = nullptr);

    double value() const { return value_; }
    // Clamped only when drawn.
    void setValue(double position);
    double knobDiameter() const { return knobDiameter_; }
    void setKnobDiameter(double points);

    std::function<void()> onBegin;
    std::function<void()> onEnd;
    std::function<void(double)> onChange;

    // Where the knob's centre is drawn, in the slider's coordinates.
    double knobCentreX() const;

    // The bounds, in window coordinates, of the slider laid out last; the
    // slider-drag self-test aims its synthetic mouse events there.
    static QRect lastWindowFrame();

    QSize sizeHint() const override { return QSize(130, 16); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void moveEvent(QMoveEvent* event) override;

private:
    void dragTo(double x);
    void noteWindowFrame();

    double value_ = 0;
    double knobDiameter_ = 11;
    bool dragging_ = false;
};
