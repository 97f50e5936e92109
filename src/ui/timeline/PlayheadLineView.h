#pragma once

#include "model/PlayheadStore.h"

#include <QWidget>

class QPainter;

// What the timeline content gives the playhead line at every layout.
struct PlayheadLine {
    // Time at the track area's left edge and its points per second.
    double start = 0;
    double pps = 1;
    // y of the line's top (its head starts 1 point above) and its length.
    double lineTop = 0;
    double height = 0;
};

// The playhead: a white line fading downwards with a rounded head, at
// x = (playhead − start) × pps. Follows PlayheadStore by itself, so a
// playhead tick repaints this view alone. Takes no mouse input: a click on
// the line reaches whatever lies under it.
class PlayheadLineView : public QWidget {
    Q_OBJECT
public:
    explicit PlayheadLineView(QWidget* parent = nullptr);
    PlayheadLineView(PlayheadStore& store, QWidget* parent = nullptr);

    void apply(const PlayheadLine& input);
    double playhead() const { return playhead_; }
    double lineX() const { return (playhead_ - input_.start) * input_.pps; }

    static void paint(QPainter& painter, double x, double lineTop, double height);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    PlayheadLine input_;
    double playhead_ = 0;
};
