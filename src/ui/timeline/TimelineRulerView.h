#pragma once

#include "engine/FrameRate.h"

#include <QString>
#include <QWidget>

class QPainter;

// What the timeline's track view gives its ruler at every layout. The ruler
// fills a slot `width` × `rulerH` at the top-left corner of the track area.
struct TimelineRuler {
    // Time in seconds at the left edge.
    double start = 0;
    // Seconds across the width.
    double span = 0;
    // Points per second.
    double pps = 1;
    double width = 0;
    double rulerH = 22;
    // The clip's frame rate: ticks fall on its frames.
    FrameRate rate;
    // The theme's identifier: a change redraws the labels in its colour.
    QString theme;

    bool operator==(const TimelineRuler&) const = default;
};

// The time ruler: a faint band, minor and major ticks at its foot, and the
// labels of the ticks that have room, in the theme's fixed-pitch font. Takes
// no mouse input. apply() repaints only when a value changed, so playhead
// ticks and other window changes cost it nothing.
class TimelineRulerView : public QWidget {
    Q_OBJECT
public:
    explicit TimelineRulerView(QWidget* parent = nullptr);

    void apply(const TimelineRuler& input);
    const TimelineRuler& input() const { return input_; }
    int repaintsAsked() const { return repaintsAsked_; }

    // Draws the ruler with its top-left corner at the painter's origin (also
    // used by the snapshot and the tracks drawn without the canvas).
    static void paint(QPainter& painter, const TimelineRuler& input);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    TimelineRuler input_;
    int repaintsAsked_ = 0;
};
