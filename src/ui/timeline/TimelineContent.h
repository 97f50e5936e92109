#pragma once

#include "ui/controls/QueuedRefresh.h"
#include "ui/timeline/ScrubGate.h"
#include "ui/timeline/TimelineLayout.h"

#include <QUuid>
#include <QWidget>
#include <functional>
#include <optional>

class AppState;
class RegionSlot;
class ThumbCache;
class PlayheadLineView;
class TimelineCanvasView;
class TimelineGuidesView;
class TimelineInputView;
class TimelineTracksView;
struct TimelineInput;

// Where the last layout put the timeline, for the self-tests: the content's
// origin in global coordinates, the active segment's In and Out, the width
// and the film track.
struct TimelineProbe {
    static inline double originX = 0;
    static inline double originY = 0;
    static inline double inX = 0;
    static inline double outX = 0;
    static inline double width = 0;
    static inline double filmTop = 37;
    static inline double filmHeight = 0;
    static inline double inset = 0;
};

// The timeline body's content for the current source: at every layout it
// works out the visible stretch, the scale and the track heights from the
// model (timelinelayout::compute), writes the model's width fields, stacks
// its layers over one another and hands the pointer input its segments,
// edges, bands and callbacks, which it turns into model calls.
//
// Layers, bottom to top, each framed w × H at the top-left corner:
//   tracks (the ruler, and the film strip and waveform from y 46, drawn by
//   the canvas or, with it off, by the track view), the guides, the playhead
//   line and the handles (each in its slot), the pointer input over everything.
//
// One ScrubPacer lives as long as the content: scrub steps reach the model
// at most every 1/30 s, and the last step the gate held back still lands
// (after the interval, or at once on release).
class TimelineContent : public QWidget {
    Q_OBJECT

public:
    TimelineContent(AppState& state, ThumbCache& thumbs, QWidget* parent = nullptr);
    ~TimelineContent() override;

    // Lays out at once; model changes ask for one on the next turn of the loop.
    void relayout();

    const timelinelayout::Geometry& geometry() const { return geometry_; }
    const timelinelayout::WaveSlice& waveSlice() const { return waveSlice_; }
    TimelineInputView* inputView() const { return input_; }
    // The tracks' canvas child; none while the canvas is off.
    TimelineCanvasView* canvas() const;
    TimelineTracksView* tracksLayer() const { return tracks_; }
    RegionSlot* guidesSlot() const { return guides_; }
    RegionSlot* playheadLineSlot() const { return playheadLine_; }
    RegionSlot* handlesSlot() const { return handles_; }
    TimelineGuidesView* guidesView() const { return guidesView_; }
    TimelineGuidesView* handlesView() const { return handlesView_; }
    PlayheadLineView* playheadLineView() const { return playheadLineView_; }
    AppState& state() const { return state_; }
    const ScrubPacer& scrubPacer() const { return pacer_; }

    // The timeline snapshot's capture request, 0.5 s after the visible range
    // last changed (none installed: nothing is asked for). Arguments: the
    // generation, which only the latest request carries, and this content.
    using SnapshotRequest = std::function<void(int64_t generation, TimelineContent& content)>;
    static void setSnapshotRequest(SnapshotRequest request);
    static int64_t snapshotGeneration();

    // The In and Out callbacks of the pointer input (set at the pointer's
    // time, or at the playhead when that is within reach).
    void setPointFromTimeline(double t, bool isIn);

signals:
    // After every layout, once the model's width fields hold its numbers.
    void laidOut();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void writeDiagnostics(const SourceItem& item);
    void scheduleSnapshot(const SourceItem& item);
    void wireCallbacks(TimelineInput& input, const SourceItem& item);

    AppState& state_;
    ScrubPacer pacer_;
    timelinelayout::Geometry geometry_;
    timelinelayout::WaveSlice waveSlice_;
    TimelineTracksView* tracks_;
    RegionSlot* guides_;
    RegionSlot* playheadLine_;
    RegionSlot* handles_;
    TimelineGuidesView* guidesView_;
    TimelineGuidesView* handlesView_;
    PlayheadLineView* playheadLineView_;
    TimelineInputView* input_;
    QueuedRefresh layoutLater_{this, [this] { relayout(); }};
    bool dev_ = false;
};
