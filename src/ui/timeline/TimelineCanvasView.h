#pragma once

#include "model/EdgeDragStore.h"
#include "model/ModelRecords.h"
#include "system/Scheduler.h"

#include <QImage>
#include <QList>
#include <QPainterPath>
#include <QString>
#include <QUuid>
#include <QWidget>
#include <functional>
#include <optional>

class QPainter;
class ThumbCache;

// What the timeline's track view hands the canvas at every layout. The
// canvas covers the film track and, 5 points below it, the waveform track:
// its container places it `width` × (filmHeight + 5 + waveHeight) at the film
// track's top-left corner (ruler height + gap above the film track).
struct TimelineCanvas {
    // The clip shown; none draws empty tracks.
    std::optional<SourceItem> item;
    // Time in seconds at the view's left edge.
    double start = 0;
    // Points per second.
    double pps = 1;
    // View width in points.
    double width = 0;
    // Film track and waveform track heights in points.
    double filmHeight = 61;
    double waveHeight = 32;
    // The clip's normalised waveform peaks (0…1) spread evenly over the clip:
    // its coarse peaks when it has them, else the normalised ones.
    QList<double> waveSrc;
    // Clip duration in seconds.
    double duration = 0;
    // The window is being resized live: a placeholder is drawn and the
    // bitmaps are left alone until it ends.
    bool isResizing = false;
};

// Whether the timeline draws its tracks with TimelineCanvasView (the default)
// or the older per-cell views: off when QUENBY_LEGACY is "1" or QUENBY_CANVAS
// is "0", "legacy", "off" or "old" (trimmed, any case). Read once.
namespace CanvasMode {
bool enabled();
// The rule on given values (for tests).
bool enabledFor(const QByteArray& legacy, const QByteArray& canvas);
} // namespace CanvasMode

// The timeline's film strip and waveform. Each track is laid out once into
// bitmaps wider than the view (ARGB32 premultiplied at the device pixel
// ratio), which a scroll only shifts; they are laid out again when the zoom,
// size, clip, theme or pixel ratio changes or a scroll leaves the prepared
// margin, and 0.15 s after scrolling pauses. Arriving thumbnails rebuild the
// film bitmap alone, at most once per 0.12 s. Segment cut-outs and outlines
// are drawn over the bitmaps at every paint, so a live edge drag (followed
// through EdgeDragStore) rebuilds nothing. Takes no mouse input.
class TimelineCanvasView : public QWidget {
    Q_OBJECT
public:
    struct CacheKey {
        QUuid id;
        double pps = 0;
        double width = 0;
        double filmH = 0;
        double waveH = 0;
        qsizetype waveCount = 0;
        double scale = 0;
        double leftPad = 0;
        QString theme;
        bool operator==(const CacheKey&) const = default;
    };
    // Counters for tests and the benchmark.
    struct Stats {
        int filmBuilds = 0;
        int waveBuilds = 0;
        int draws = 0;
        double lastDrawMilliseconds = 0;
    };
    // The performance probe's entries, when one is installed: called after
    // every bitmap built and after every draw with its milliseconds.
    struct Probe {
        std::function<void()> noteRebuild;
        std::function<void(double)> noteDraw;
    };
    static void setProbe(Probe probe);

    explicit TimelineCanvasView(QWidget* parent = nullptr);
    TimelineCanvasView(Scheduler& scheduler, ThumbCache& thumbs, QWidget* parent = nullptr);
    ~TimelineCanvasView() override;

    // Takes the container's values and decides about the bitmaps.
    void apply(const TimelineCanvas& input);
    // The live edge drag (none: the committed segments).
    void applyEdgeDrag(const std::optional<EdgeDragStore::Drag>& drag);
    // Coalesces thumbnail arrivals: one film rebuild 0.12 s after the first.
    void scheduleThumbRedraw();

    // Device pixels per point; 0 (the default) follows the widget's screen.
    void setScaleOverride(double scale) { scaleOverride_ = scale; }
    double scale() const;

    // Paints the canvas into an image at its own size and scale, as a paint
    // event would (bitmaps are built when missing).
    QImage renderImage();

    const Stats& stats() const { return stats_; }
    double cacheBaseStart() const { return cacheBaseStart_; }
    double leftPad() const { return leftPad_; }
    double bitmapWidth() const { return bitmapW_; }
    bool hasFilmBitmap() const { return !filmBright_.isNull(); }
    bool filmSettled() const { return filmSettled_; }
    const QList<Segment>& segments() const { return segments_; }
    int64_t activeIndex() const { return activeIndex_; }
    // Where the bitmaps are drawn now (film track row).
    QRectF filmBitmapRect() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void draw(QPainter& painter);
    void drawFilmTrack(QPainter& painter, double viewWidth, double filmH);
    void drawWaveTrack(QPainter& painter, double y, double viewWidth, double h);
    void drawResizingPlaceholder(QPainter& painter, double viewWidth, double filmH, double waveY, double waveH);
    void drawOutlines(QPainter& painter, double filmH);
    QPainterPath segmentClip(double y, double h, double bottomInset, double radius) const;
    const QImage& filmBitmap();
    const QImage& waveBitmap(bool bright);
    const QImage& waveMask();
    QImage makeBitmap(double widthPoints, double heightPoints) const;
    void noteViewport(const QString& key);
    void resetBitmaps(double start, double pad);
    CacheKey keyFor(double pad) const;
    void scheduleSettleRebuild();
    void settleRebuild();
    void thumbRedraw();
    void noteRebuild();

    Scheduler& scheduler_;
    ThumbCache& thumbs_;
    double scaleOverride_ = 0;

    std::optional<SourceItem> item_;
    double start_ = 0;
    double pps_ = 1;
    double width_ = 0;
    double filmHeight_ = 61;
    double waveHeight_ = 32;
    QList<double> waveSrc_;
    double duration_ = 0;
    bool isResizing_ = false;
    QList<Segment> segments_;
    int64_t activeIndex_ = -1;
    int64_t baseActiveIndex_ = -1;

    std::optional<CacheKey> cacheKey_;
    double cacheBaseStart_ = 0;
    double leftPad_ = 0;
    double bitmapW_ = 0;
    QImage filmBright_;
    // The film bitmap was dropped for arriving thumbnails, not for a new
    // layout: the next paint rebuilds it where it was.
    bool filmAwaitsThumbs_ = false;
    QImage waveBase_;
    QImage waveBright_;
    // The bars, shared by both waveform bitmaps.
    QImage waveMask_;
    int waveBarCount_ = 0;
    double lastScale_ = 0;
    Scheduler::TaskId settleWork_ = 0;
    QString loggedKey_;
    bool filmSettled_ = false;
    QString viewportKey_;
    Scheduler::TaskId thumbSettleWork_ = 0;
    bool thumbRedrawPending_ = false;
    Stats stats_;
};
