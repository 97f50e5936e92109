#pragma once

#include <QPointF>
#include <QRectF>
#include <QString>
#include <optional>

// Where the timeline was last laid out, for the pointer self-tests: all in
// points, in the main window's coordinates (top-left origin, y downwards).
// One record for the process, written by the views on the main thread and
// read by the tests there; it takes no lock.
class TimelineProbe {
public:
    // Below the timeline area's top, where the tests aim at the film strip.
    static constexpr double kFilmTop = 37;

    static TimelineProbe& shared();

    QPointF origin{0, 0};      // the timeline area's top-left corner
    double inX = 0;            // the active segment's In edge, from the track start
    double outX = 0;           // its Out edge
    double width = 1;          // the content's width
    double filmTop = 0;
    double filmHeight = 1;
    QRectF headerFrame;        // the timeline header
    QRectF zoomClusterFrame;   // the zoom buttons and slider
    QRectF plusButtonFrame;    // the zoom-in button
    double inset = 0;          // the content's horizontal inset in the area

    // Records one layout of the area framed `frame` (window coordinates).
    // A film height of 0 or less stands for "not known": the record then
    // takes the area's height less 140, at least 46. The frames are left as
    // they are. Answers the "PROBE" line to write when `announce` is set and
    // the film height is known, none otherwise.
    std::optional<QString> update(const QRectF& frame, double inX, double outX, double width, double inset,
                                  double filmHeight, bool announce);
};
