#pragma once

#include <QString>
#include <QWidget>

class PerfProbe;

// The performance probe's line over the timeline pane: gold monospaced 9 pt
// text on a black rounded plate (opacity 0.55, corners 4), padded 6 points
// left and right and 3 above and below; "perf…" until the first summary.
// Hidden, and taking no space, unless the HUD is switched on (QUENBY_PERF or
// QUENBY_DEV set to "1"). It takes no mouse input; its parent places it.
class PerfHUD : public QWidget {
    Q_OBJECT
public:
    // The process's probe and switch.
    explicit PerfHUD(QWidget* parent = nullptr);
    PerfHUD(PerfProbe& probe, bool visible, QWidget* parent = nullptr);

    // What the plate shows; empty while the HUD is off.
    QString displayedText() const;
    bool switchedOn() const { return visible_; }
    QSize sizeHint() const override;
    // Where a HUD of `size` goes in a parent of `bounds`: `top` below its top
    // and `trailing` in from its trailing edge (the left one in a
    // right-to-left layout).
    static QRect frameIn(const QRect& bounds, QSize size, int top, int trailing, Qt::LayoutDirection direction);

signals:
    // The text changed and with it the plate's size.
    void resized();

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void refresh();

    PerfProbe& probe_;
    bool visible_;
};
