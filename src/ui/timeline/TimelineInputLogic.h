#pragma once

#include "model/ModelRecords.h"
#include "ui/timeline/TimelineLayout.h"

#include <QList>
#include <QString>
#include <cstdint>
#include <functional>
#include <optional>

// What the timeline pane hands its pointer input at every layout: the
// segments as x extents and edge positions, the bands that decide what a
// press does, and the callbacks. x values are in the view's x′ system (the
// pointer's x minus `inset`); y runs down from the view's top.
struct TimelineInput {
    using Band = timelinelayout::Band;

    double inX = 0;       // carried, not consulted
    double outX = 0;      // carried, not consulted
    double width = 1;     // carried, not consulted (the view uses its bounds)
    double duration = 1;  // the largest time reported
    double inset = 0;
    double viewStart = 0; // the time at x′ = 0
    double pxPerSec = 1;
    QList<timelinelayout::SegmentExtent> segments;
    QList<timelinelayout::EdgePosition> edges;
    int64_t activeIndex = -1;
    bool enabled = true;
    bool isZoomDragging = false; // hovering is ignored meanwhile
    QList<Band> skipBands;
    double bottomInset = 0;
    Band edgeBand{0, 10000};  // where a press may grab an edge
    Band trackBand{0, 0};     // carried, not consulted
    Band pickBand{0, 10000};  // where a press picks rather than scrubs

    std::function<void(double)> onScrub;
    std::function<void(double)> onIn;
    std::function<void(double)> onOut;
    std::function<void()> onEnd;
    // Every release, before onEnd: the pane lands a scrub step its gate
    // held back, so the playhead ends where the pointer was let go.
    std::function<void()> onRelease;
    std::function<void(int64_t, bool)> onHover;
    std::function<void(int64_t, bool)> onPickSegment;
    std::function<void(int64_t)> onPlaySegment;
    std::function<void(int64_t, bool, double)> onDragEdge;
    std::function<void(int64_t)> onDeleteSegment;
    std::function<void(int64_t)> onDeleteOthers;
    std::function<void(int64_t, double)> onSplitAt;
    std::function<void()> onSplitAtPlayhead;
};

// The pointer rules of the timeline, without widgets: hit bands, x to time,
// the scrub's edge magnet with its lock, which edge a press grabs and which
// one the hover shows, and the press state. TimelineInputView feeds it the
// mouse; tests feed it numbers.
class TimelineInputLogic {
public:
    enum class Mode { none, inPoint, outPoint, scrub };
    static QString modeName(Mode mode);

    // Distance at which a scrub snaps to an edge, and the extra distance
    // before a snapped scrub lets go.
    static constexpr double snapMagnet = 10;
    static constexpr double snapRelease = 4;
    // How far from the pointer a press or the hover finds an edge.
    static constexpr double edgeReach = 14;
    // The right-most stretch where the last edge is reachable from anywhere.
    static constexpr double rightFallback = 24;

    // Diagnostic switches (each on when its variable is exactly "1") and
    // where the lines go.
    struct Diagnostics {
        bool dev = false;     // QUENBY_DEV: standard error
        bool trace = false;   // TARNELL_TRACE: standard output
        bool notMenu = false; // TARNELL_NOTMENU: right clicks build no visible menu
        std::function<void(const QString&)> err;
        std::function<void(const QString&)> out;
        // The switches of this process, lines to the standard streams.
        static Diagnostics fromEnvironment();
    };

    TimelineInputLogic();
    explicit TimelineInputLogic(Diagnostics diagnostics);

    TimelineInput input;
    // The view's bounds.
    double boundsWidth = 1;
    double boundsHeight = 1;

    // ---- Probes ----
    // x′ to a time: x′ clamped into the usable width, clamped into 0…duration.
    double timeAtX(double xPrime) const;
    // The edge magnet: may lock onto an edge or let it go.
    double snapTime(double t, double xPrime);
    bool inPickBand(double y) const { return input.pickBand.contains(y); }
    bool scrubsAtY(double y) const { return !inPickBand(y); }
    // snapTime(timeAtX(x′), x′), moving the lock as a scrub would.
    double snappedTime(double xPrime) { return snapTime(timeAtX(xPrime), xPrime); }
    // Whether the view takes the mouse at this y (skip bands, bottom inset,
    // enabled); the window-edge rule is the widget's.
    bool takesMouseAtY(double y) const;

    // ---- Events; x and y are the pointer's in the view ----
    void press(double x, double y, int clickCount);
    void drag(double x);
    void release();
    // A right click: true when it hit a segment on the film strip, which is
    // then picked and becomes the menu's target (pendingSegment, pendingTime).
    bool rightPress(double x, double y);
    // Returns the hovered edge, if any (the view shows the resize cursor).
    std::optional<EdgeKey> hover(double x, double y);
    void exit();
    void applyDrag(double xPrime);

    // ---- Menu commands on the last right click's target ----
    void deleteAction();
    void splitAtPlayheadAction();
    void splitAction();
    void deleteOthersAction();

    // ---- State ----
    Mode mode() const { return mode_; }
    const std::optional<EdgeKey>& activeEdge() const { return activeEdge_; }
    const std::optional<double>& lockedEdgeX() const { return lockedEdgeX_; }
    const QString& lastHoverKey() const { return lastHoverKey_; }
    int64_t pendingSegment() const { return pendingSegment_; }
    double pendingTime() const { return pendingTime_; }
    const Diagnostics& diagnostics() const { return diagnostics_; }

private:
    void grab(const timelinelayout::EdgePosition& edge);
    std::optional<int64_t> segmentAt(double xPrime) const;
    std::optional<timelinelayout::EdgePosition> pressCandidate(double xPrime) const;
    std::optional<timelinelayout::EdgePosition> hoverCandidate(double xPrime) const;
    // An edge within edgeReach of x′ (clamped into the view) and how far.
    struct EdgeInReach {
        timelinelayout::EdgePosition edge;
        double distance;
    };
    // The first of the edges within reach, in the order `before` gives.
    std::optional<timelinelayout::EdgePosition> firstEdgeInReach(
        double xPrime, const std::function<bool(const EdgeInReach&, const EdgeInReach&)>& before) const;
    std::optional<timelinelayout::EdgePosition> lastEdgeNearRight(double xPrime) const;
    void writeEdgesLine() const;
    void err(const QString& line) const;
    void out(const QString& line) const;

    Diagnostics diagnostics_;
    Mode mode_ = Mode::none;
    std::optional<EdgeKey> activeEdge_;
    std::optional<double> lockedEdgeX_;
    QString lastHoverKey_;
    int64_t pendingSegment_ = 0;
    double pendingTime_ = 0;
};
