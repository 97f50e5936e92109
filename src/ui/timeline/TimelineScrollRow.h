#pragma once

#include <QWidget>

class AppState;
class SegScrollbar;

// The timeline's horizontal scroller: the slim scrollbar on its centre line,
// 6 points thick, over the widths the last timeline layout wrote into the
// model. Its offset is the view start in points; a drag sets the view start
// from the thumb's progress directly (0 shows the clip's start, 1 puts the
// clip's end at the right edge) and marks the timeline as scrolling until a
// moment after the release.
class TimelineScrollRow : public QWidget {
    Q_OBJECT

public:
    explicit TimelineScrollRow(AppState& state, QWidget* parent = nullptr);

    SegScrollbar* scrollbar() const { return bar_; }
    // Reads the model's widths and view start again; the pane calls it after
    // every timeline layout.
    void refresh();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void dragMoved(double progress);

    AppState& state_;
    SegScrollbar* bar_;
};
