#pragma once

#include "model/ModelRecords.h"
#include "system/Scheduler.h"

#include <QImage>
#include <QList>
#include <QObject>
#include <QString>
#include <cstdint>
#include <functional>
#include <optional>

// Geometry of one snapshot capture, without widgets.
namespace snapshotgeometry {

inline constexpr double kMarginPoints = 64;
// Visible widths up to this are rendered at double resolution.
inline constexpr double kDoubleScaleMaxWidth = 1600;

struct Capture {
    // Time at the bitmap's left edge: up to 64 points of earlier content,
    // less near the clip's start.
    double padStart = 0;
    // Width of that margin in points.
    double padPoints = 0;
    // Rendered width: the visible width plus the margin.
    double renderWidth = 0;
    double scale = 2;
};
Capture capture(double start, double pps, double width);

} // namespace snapshotgeometry

// A picture of the timeline's tracks (film strip and waveform) captured once
// the visible range has settled, which the timeline can show in place of the
// live tracks while `isShown` is true.
//
// Rendering a full-width picture is costly, so a capture renders only while
// something will show the result: a view holding a Demand (SnapshotView holds
// one while it exists) or the snapshot hook. Without one, a capture only
// remembers its request; the first Demand taken afterwards renders it.
class TimelineSnapshot : public QObject {
    Q_OBJECT
public:
    // What the timeline layout hands a capture: its current geometry.
    struct Request {
        std::optional<SourceItem> item;
        QList<double> waveSlice;
        double start = 0;
        double span = 0;
        double pps = 1;
        double width = 0;
        double height = 0;
        double rulerH = 22;
        double gapTop = 24;
        double contentH = 0;
        double contentInset = 18;
        double waveH = 0;
        // AppState.timelineZoom at the time of the request.
        double zoom = 1;
    };
    // What the renderer is asked for: the tracks drawn with the declarative
    // film strip and waveform from `start` (the padded start), `width` wide.
    struct RenderJob {
        Request request;
        double start = 0;
        double width = 0;
        double scale = 2;
    };
    using Renderer = std::function<QImage(const RenderJob&)>;
    // Sees every image a capture makes (diagnostics, tests).
    using Hook = std::function<void(const QImage&)>;

    // Keeps rendering on while it lives.
    class Demand {
    public:
        explicit Demand(TimelineSnapshot& snapshot);
        ~Demand();
        Demand(const Demand&) = delete;
        Demand& operator=(const Demand&) = delete;

    private:
        TimelineSnapshot& snapshot_;
    };

    explicit TimelineSnapshot(Scheduler& scheduler, QObject* parent = nullptr);
    // The program's one holder, on the main scheduler.
    static TimelineSnapshot& shared();

    void setRenderer(Renderer renderer) { renderer_ = std::move(renderer); }
    void setHook(Hook hook);
    bool isWanted() const { return demands_ > 0 || static_cast<bool>(hook_); }

    // Called 0.5 s after the layout's snapshot key changed. Does nothing when
    // `generation` is not `currentGeneration` (a newer capture is scheduled)
    // or while a snapshot is shown; otherwise renders (when wanted), stores
    // the result hidden and arms the watchdog. Returns whether an image was
    // stored.
    bool capture(uint64_t generation, uint64_t currentGeneration, const Request& request);
    // Hides and clears the snapshot.
    void reset();
    // (Re)starts the 1.2 s watchdog that resets a shown snapshot.
    void armWatchdog();

    const QImage& image() const { return image_; }
    bool hasImage() const { return !image_.isNull(); }
    bool isShown() const { return isShown_; }
    void setShown(bool shown);
    double dx() const { return dx_; }
    bool isActive() const { return hasImage() && (isShown_ || dx_ != 0); }
    double startSeconds() const { return startSeconds_; }
    double pps() const { return pps_; }
    double capturePps() const { return capturePps_; }
    double capturePadLeft() const { return capturePadLeft_; }
    double captureStart() const { return captureStart_; }
    double captureZoom() const { return captureZoom_; }
    double captureScale() const { return captureScale_; }
    Scheduler::TaskId watchdog() const { return watchdogWork_; }
    // Renders done so far (tests).
    int renders() const { return renders_; }

signals:
    void imageChanged();
    void shownChanged(bool shown);

private:
    void addDemand();
    void dropDemand();
    bool render(const Request& request);

    Scheduler& scheduler_;
    Renderer renderer_;
    Hook hook_;
    int demands_ = 0;
    std::optional<Request> deferred_;
    QImage image_;
    double dx_ = 0;
    bool isShown_ = false;
    double startSeconds_ = 0;
    double pps_ = 1;
    double capturePps_ = 1;
    double capturePadLeft_ = 0;
    double captureStart_ = 0;
    double captureZoom_ = 1;
    double captureScale_ = 2;
    Scheduler::TaskId watchdogWork_ = 0;
    int renders_ = 0;
};
