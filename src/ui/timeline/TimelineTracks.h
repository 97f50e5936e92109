#pragma once

#include "model/ModelRecords.h"
#include "system/Scheduler.h"
#include "ui/timeline/TimelineCanvasView.h"

#include <QImage>
#include <QList>
#include <QObject>
#include <QPainterPath>
#include <QString>
#include <QWidget>
#include <functional>
#include <optional>

class QPainter;
class ThumbCache;
class TimelineCanvasView;
class TimelineRulerView;

// What the timeline layout (and the snapshot) give the track view: one clip
// at one zoom and scroll position. Below, F = contentH − contentInset is the
// film track's height and T = rulerH + gapTop its top; the waveform track
// lies 5 points below the film area.
struct TimelineTracks {
    std::optional<SourceItem> item;
    double start = 0;
    double span = 0;
    double pps = 1;
    double w = 0;
    double rulerH = 22;
    double gapTop = 24;
    double contentH = 0;
    double contentInset = 18;
    double waveH = 0;
    // Waveform bar values for the visible width.
    QList<double> waveSlice;
    // Compared only: a change of scrolling state redraws.
    bool isScrolling = false;
    bool isResizing = false;
    // Draw the tracks with TimelineCanvasView; off (QUENBY_CANVAS=off): the
    // film strip and waveform drawn here.
    bool canvas = CanvasMode::enabled();
    QString theme;

    double filmH() const { return contentH - contentInset; }
    double filmTop() const { return rulerH + gapTop; }
    double waveTop() const { return filmTop() + filmH() + 5; }

    // Equal when nothing the tracks draw differs: the clip's id, segments,
    // active index and thumbnail count, every geometry value exactly, the
    // waveform slice, the scrolling, resizing and mode flags and the theme.
    bool operator==(const TimelineTracks& other) const;
};

// Counts film-strip redraws and tells, 0.25 s after the strip last moved,
// that it has settled: only a settled strip asks for new thumbnails.
class RedrawTicker : public QObject {
    Q_OBJECT
public:
    explicit RedrawTicker(Scheduler& scheduler, QObject* parent = nullptr);
    int n() const { return n_; }
    bool settled() const { return settled_; }
    // The strip moved: unsettled now, settled 0.25 s after the last poke.
    void poke();
    // A thumbnail arrived or the clip changed: draw again.
    void bump();

signals:
    void changed();

private:
    Scheduler& scheduler_;
    int n_ = 0;
    bool settled_ = true;
    Scheduler::TaskId work_ = 0;
};

namespace tracksdraw {

inline constexpr double kCellWidth = 96;

// The waveform bars as rounded rectangles in `rect`: one slot per value,
// each bar a little narrower than its slot, at least 2 × 0.02 × 0.62 of the
// height tall around the middle.
QPainterPath waveformPath(const QList<double>& peaks, const QRectF& rect);

// Picture sources for the film cells, in order of preference.
struct FilmSource {
    // The fast cached lookup (may queue a decode when asked to); none when
    // nothing is cached.
    std::function<std::optional<QImage>(double seconds)> thumbnail;
    std::function<std::optional<QImage>(double seconds)> nearest;
};

// The tracks without the canvas, into a painter whose origin is the track
// view's top-left corner; the ruler over the film area unless left out.
void paintLegacy(QPainter& painter, const TimelineTracks& tracks, const FilmSource& film, bool withRuler = true);

// The snapshot's picture: the tracks drawn without the canvas into an image
// `width` × `height` points at `scale` pixels per point.
QImage renderImage(const TimelineTracks& tracks, double height, double scale, ThumbCache& thumbs);

} // namespace tracksdraw

// The timeline's track view: the ruler over the film area, and the film strip
// and waveform drawn either by a TimelineCanvasView child (canvas on) or by
// this view itself. apply() repaints only when the tracks differ.
class TimelineTracksView : public QWidget {
    Q_OBJECT
public:
    explicit TimelineTracksView(QWidget* parent = nullptr);
    TimelineTracksView(Scheduler& scheduler, ThumbCache& thumbs, QWidget* parent = nullptr);

    void apply(const TimelineTracks& tracks);
    const TimelineTracks& tracks() const { return tracks_; }
    // Called with a segment's index when its outline is clicked (drawn
    // without the canvas only; the canvas takes no clicks).
    void setOnSelectSegment(std::function<void(int64_t)> action) { onSelectSegment_ = std::move(action); }
    TimelineCanvasView* canvasView() const { return canvasView_; }
    const RedrawTicker& ticker() const { return ticker_; }
    int evaluations() const { return evaluations_; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void placeChildren();

    Scheduler& scheduler_;
    ThumbCache& thumbs_;
    TimelineTracks tracks_;
    bool applied_ = false;
    RedrawTicker ticker_;
    TimelineRulerView* ruler_ = nullptr;
    TimelineCanvasView* canvasView_ = nullptr;
    std::function<void(int64_t)> onSelectSegment_;
    int evaluations_ = 0;
};
