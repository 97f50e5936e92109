/*
 * Turns pointer presses, drags, hovers and right clicks into calls on the callbacks held in
 * `input`, and keeps the gesture's state between them. Each event that takes an x first subtracts
 * the inset, and the helpers work on the resulting x′. A press decides the mode and perhaps a
 * grabbed edge, applyDrag reports times according to that choice, and release clears both. The
 * menu actions work from the segment and time stored by the last right press that hit a segment,
 * so that press has to come first. A callback that is not set is skipped.
 */
#include "ui/timeline/TimelineInputLogic.h"

#include <QElapsedTimer>
#include <QStringList>
#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace {

using timelinelayout::Band;
using timelinelayout::EdgePosition;

bool switchOn(const char* name)
{
    const char* value = std::getenv(name);
    // The null test comes first because a string_view must not be built from a null pointer, which
    // is what getenv returns for an unset variable.
    return value != nullptr && std::string_view(value) == "1";
}

// The shortest decimal that reads back as the same value, always with a
// fractional part ("0.0").
QString shortestNumber(double value)
{
    // Infinities and NaN have no decimal point, so they leave here before the ".0" step could be
    // added to their names.
    if (!std::isfinite(value))
        return QString::number(value);
    std::array<char, 64> buffer{};
    // The fixed format rules out exponents. 12 is written as "12" and gains ".0" below, while 0.1
    // stays "0.1".
    const auto result = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value, std::chars_format::fixed);
    QString text = QString::fromLatin1(buffer.data(), static_cast<qsizetype>(result.ptr - buffer.data()));
    if (!text.contains(u'.'))
        text += QStringLiteral(".0");
    return text;
}

QString yesNo(bool value)
{
    return value ? QStringLiteral("true") : QStringLiteral("false");
}

} // namespace

QString TimelineInputLogic::modeName(Mode mode)
{
    switch (mode) {
    case Mode::none:
        return QStringLiteral("none");
    case Mode::inPoint:
        return QStringLiteral("inPoint");
    case Mode::outPoint:
        return QStringLiteral("outPoint");
    case Mode::scrub:
        return QStringLiteral("scrub");
    }
    // Reached only by a value outside the enumerators; the result is then a null string.
    return {};
}

TimelineInputLogic::Diagnostics TimelineInputLogic::Diagnostics::fromEnvironment()
{
    Diagnostics diagnostics;
    diagnostics.dev = switchOn("QUENBY_DEV");
    diagnostics.trace = switchOn("TARNELL_TRACE");
    diagnostics.notMenu = switchOn("TARNELL_NOTMENU");
    diagnostics.err = [](const QString& line) {
        const QByteArray bytes = (line + u'\n').toUtf8();
        std::fwrite(bytes.constData(), 1, static_cast<size_t>(bytes.size()), stderr);
    };
    diagnostics.out = [](const QString& line) {
        const QByteArray bytes = (line + u'\n').toUtf8();
        std::fwrite(bytes.constData(), 1, static_cast<size_t>(bytes.size()), stdout);
        // Standard output is usually buffered when it goes to a pipe or a file, so the flush makes
        // each line readable as soon as it is written.
        std::fflush(stdout);
    };
    return diagnostics;
}

TimelineInputLogic::TimelineInputLogic() : TimelineInputLogic(Diagnostics::fromEnvironment()) {}

TimelineInputLogic::TimelineInputLogic(Diagnostics diagnostics) : diagnostics_(std::move(diagnostics)) {}

void TimelineInputLogic::err(const QString& line) const
{
    if (diagnostics_.err)
        diagnostics_.err(line);
}

void TimelineInputLogic::out(const QString& line) const
{
    if (diagnostics_.out)
        diagnostics_.out(line);
}

double TimelineInputLogic::timeAtX(double xPrime) const
{
    // With a width of 820, an inset of 10, 100 px per second and a view start of 5, x′ 250 gives
    // 7.5 s, and x′ 900 is first cut to 800 and gives 13 s, or the duration if that is shorter.
    // The lower limits keep both clamps' bounds in order for a very narrow view or a negative
    // duration, and keep the division away from zero.
    const double limit = std::max(boundsWidth - 2 * input.inset, 1.0);
    const double x = std::clamp(xPrime, 0.0, limit);
    const double t = x / std::max(input.pxPerSec, 0.0001) + input.viewStart;
    return std::clamp(t, 0.0, std::max(input.duration, 0.0));
}

double TimelineInputLogic::snapTime(double t, double xPrime)
{
    // A held lock overrides t. With an edge at 100, the pointer locks on at 109, still reports the
    // edge's time at 113 and lets go at 115. The gap between catching at 10 and releasing beyond
    // 14 stops flicker at the border. After letting go, the search below runs in the same call and
    // may lock onto another edge at once.
    if (lockedEdgeX_) {
        if (std::abs(xPrime - *lockedEdgeX_) <= snapMagnet + snapRelease)
            return timeAtX(*lockedEdgeX_);
        lockedEdgeX_.reset();
    }
    const double usable = boundsWidth - 2 * input.inset;
    std::optional<double> bestX;
    double bestDistance = 0;
    double bestListed = 0;
    for (const EdgePosition& edge : input.edges) {
        // An edge outside the visible stretch pulls at the border: one at -50 counts as 0, so x′ 5
        // snaps to the view's start.
        const double cx = std::min(usable, std::max(edge.x, 0.0));
        const double d = std::abs(cx - xPrime);
        // The strict comparison lets the edge listed first win when two are equally far.
        if (d <= snapMagnet && (!bestX || d < bestDistance)) {
            bestX = cx;
            bestDistance = d;
            bestListed = edge.x;
        }
    }
    if (!bestX)
        return t;
    // The lock holds the clamped x′, not a time; timeAtX converts it again on each call with the
    // scale and view start of that moment.
    lockedEdgeX_ = *bestX;
    const double snapped = timeAtX(*bestX);
    if (diagnostics_.dev)
        err(QString::asprintf("SNAP edgeX=%.1f t=%.3f", bestListed, snapped));
    return snapped;
}

bool TimelineInputLogic::takesMouseAtY(double y) const
{
    for (const Band& band : input.skipBands)
        if (band.contains(y))
            return false;
    // A bottom inset of 0 turns this test off. With a height of 200 and an inset of 20, y 180 is
    // still taken and 181 is not.
    if (input.bottomInset > 0 && y > boundsHeight - input.bottomInset)
        return false;
    return input.enabled;
}

void TimelineInputLogic::writeEdgesLine() const
{
    if (!diagnostics_.dev)
        return;
    QStringList xs;
    for (const EdgePosition& edge : input.edges)
        xs.append(QString::asprintf("%.1f", edge.x));
    err(QStringLiteral("EDGES [") + xs.join(u',') + QStringLiteral("] inset=") + shortestNumber(input.inset)
        + QStringLiteral(" w=") + shortestNumber(boundsWidth));
}

std::optional<int64_t> TimelineInputLogic::segmentAt(double xPrime) const
{
    // Both ends count as inside, so where two segments meet at one x the one listed first is
    // returned.
    for (const auto& segment : input.segments)
        if (segment.x0 <= xPrime && xPrime <= segment.x1)
            return segment.idx;
    return std::nullopt;
}

std::optional<EdgePosition> TimelineInputLogic::pressCandidate(double xPrime) const
{
    const int64_t active = input.activeIndex;
    // The nearest edge; the active segment's or an In edge only between
    // edges within half a point of each other.
    return firstEdgeInReach(xPrime, [active](const EdgeInReach& a, const EdgeInReach& b) {
        // Distances of 3.0 and 3.4 count as equal and the rules below decide; with 3.0 and 3.6 the
        // nearer edge wins. This matters where one segment's Out lies on the next one's In.
        if (std::abs(a.distance - b.distance) > 0.5)
            return a.distance < b.distance;
        const bool aActive = a.edge.idx == active;
        const bool bActive = b.edge.idx == active;
        if (aActive != bActive)
            return aActive;
        return a.edge.isIn && !b.edge.isIn;
    });
}

std::optional<EdgePosition> TimelineInputLogic::hoverCandidate(double xPrime) const
{
    const int64_t active = input.activeIndex;
    // The active segment's edge whenever one lies within reach.
    return firstEdgeInReach(xPrime, [active](const EdgeInReach& a, const EdgeInReach& b) {
        // Distance decides only between edges of equal standing: an active edge 12 away comes
        // before another segment's edge 1 away.
        const bool aActive = a.edge.idx == active;
        const bool bActive = b.edge.idx == active;
        if (aActive != bActive)
            return aActive;
        return a.distance < b.distance;
    });
}

std::optional<EdgePosition> TimelineInputLogic::firstEdgeInReach(
    double xPrime, const std::function<bool(const EdgeInReach&, const EdgeInReach&)>& before) const
{
    QList<EdgeInReach> candidates;
    for (const EdgePosition& edge : input.edges) {
        // Edges beyond the view are reachable at its border: in a width of 800 an edge at 1200
        // counts as 799.5, so x′ 790 finds it at 9.5. A distance of exactly edgeReach still
        // counts.
        const double d = std::abs(std::min(boundsWidth - 0.5, std::max(edge.x, 0.0)) - xPrime);
        if (d <= edgeReach)
            candidates.append({edge, d});
    }
    if (candidates.isEmpty())
        return std::nullopt;
    // Stable: where the order ties two edges, the one listed first wins.
    std::stable_sort(candidates.begin(), candidates.end(), before);
    return candidates.first().edge;
}

std::optional<EdgePosition> TimelineInputLogic::lastEdgeNearRight(double xPrime) const
{
    // With a width of 800 the stretch starts at 776. A pointer at 799 then gets a last edge at
    // 776, although 23 is beyond edgeReach. The edge's unclamped x is compared, so one past the
    // right border qualifies too.
    const double from = boundsWidth - rightFallback;
    if (xPrime < from || input.edges.isEmpty())
        return std::nullopt;
    const EdgePosition* last = &input.edges.first();
    for (const EdgePosition& edge : input.edges)
        if (edge.x > last->x)
            last = &edge;
    if (last->x < from)
        return std::nullopt;
    return *last;
}

void TimelineInputLogic::grab(const EdgePosition& edge)
{
    // The mode tells release that an edge was held, and the key tells applyDrag which edge to
    // move. Both are set before the callback runs. The grab itself moves nothing; the edge first
    // moves with the next drag.
    mode_ = edge.isIn ? Mode::inPoint : Mode::outPoint;
    activeEdge_ = EdgeKey{edge.idx, edge.isIn};
    if (input.onPickSegment)
        input.onPickSegment(edge.idx, false);
}

void TimelineInputLogic::applyDrag(double xPrime)
{
    const double t = timeAtX(xPrime);
    // A grabbed edge takes precedence over the mode, and the return holds even when no callback is
    // set, so an edge drag never reaches the switch below.
    if (activeEdge_) {
        // Unsnapped: the model snaps an edge to the playhead and the frame grid.
        if (input.onDragEdge)
            input.onDragEdge(activeEdge_->idx, activeEdge_->isIn, t);
        return;
    }
    switch (mode_) {
    case Mode::scrub: {
        const double snapped = snapTime(t, xPrime);
        if (input.onScrub)
            input.onScrub(snapped);
        break;
    }
    case Mode::inPoint:
        if (input.onIn)
            input.onIn(t);
        break;
    case Mode::outPoint:
        if (input.onOut)
            input.onOut(t);
        break;
    case Mode::none:
        break;
    }
}

void TimelineInputLogic::press(double x, double y, int clickCount)
{
    const double xPrime = x - input.inset;
    writeEdgesLine();

    // A double click that hits no segment goes on as an ordinary press.
    if (clickCount == 2 && inPickBand(y)) {
        if (const std::optional<int64_t> idx = segmentAt(xPrime)) {
            if (input.onPlaySegment)
                input.onPlaySegment(*idx);
            return;
        }
    }
    if (diagnostics_.dev)
        err(QString::asprintf("CLICK x=%.0f y=%.0f pickBand=%.0f-%.0f shouldPick=%d", xPrime, y, input.pickBand.lo,
                              input.pickBand.hi, inPickBand(y) ? 1 : 0));

    const bool inEdgeBand = input.edgeBand.contains(y);
    // Inside the edge band only edges within reach can be grabbed; the right-hand fallback below
    // serves the part of the pick band that lies outside it.
    if (inEdgeBand) {
        if (const std::optional<EdgePosition> edge = pressCandidate(xPrime)) {
            grab(*edge);
            if (diagnostics_.trace)
                out(QString::asprintf("INPUT edge idx=%d isIn=%s x=%.1f", static_cast<int>(edge->idx),
                                      edge->isIn ? "Y" : "N", xPrime));
            return;
        }
    } else if (inPickBand(y)) {
        if (const std::optional<EdgePosition> edge = lastEdgeNearRight(xPrime)) {
            grab(*edge);
            return;
        }
    }

    // From here no edge is held. A leftover key would make applyDrag move that edge instead of
    // scrubbing.
    activeEdge_.reset();
    if (inPickBand(y)) {
        if (const std::optional<int64_t> idx = segmentAt(xPrime); idx && input.onPickSegment)
            input.onPickSegment(*idx, false);
        if (diagnostics_.dev)
            err(QStringLiteral("FILMCLICK no-scrub y=") + QString::number(static_cast<int64_t>(y)));
        // With no mode and no edge, the drags that follow this press change nothing.
        mode_ = Mode::none;
        return;
    }
    mode_ = Mode::scrub;
    if (diagnostics_.dev)
        err(QStringLiteral("SCRUB y=") + QString::number(static_cast<int64_t>(y)));
    if (diagnostics_.trace)
        out(QString::asprintf("INPUT down x=%.1f bounds=%.0fx%.0f", xPrime, boundsWidth, boundsHeight));
    // The scrub lands on the press itself, without waiting for the pointer to move.
    applyDrag(xPrime);
}

void TimelineInputLogic::drag(double x)
{
    const double xPrime = x - input.inset;
    writeEdgesLine();
    if (diagnostics_.trace)
        out(QString::asprintf("INPUT drag x=%.1f mode=%s", xPrime, qPrintable(modeName(mode_))));
    // The callbacks run inside applyDrag, so the time measured includes the work they do before
    // returning.
    QElapsedTimer timer;
    timer.start();
    applyDrag(xPrime);
    const double milliseconds = static_cast<double>(timer.nsecsElapsed()) / 1e6;
    if (diagnostics_.dev && milliseconds > 20)
        err(QString::asprintf("DRAGSLOW %.1fms mode=%s", milliseconds, qPrintable(modeName(mode_))));
}

void TimelineInputLogic::release()
{
    // The mode is remembered because the state is cleared before the callbacks run; one that asks
    // for the mode sees none. A scrub or a plain pick ends with onRelease alone, an edge drag with
    // onEnd as well.
    const Mode previous = mode_;
    mode_ = Mode::none;
    activeEdge_.reset();
    if (input.onRelease)
        input.onRelease();
    // The snap lock stays: a scrub starting near the same edge lands on it.
    if ((previous == Mode::inPoint || previous == Mode::outPoint) && input.onEnd)
        input.onEnd();
}

bool TimelineInputLogic::rightPress(double x, double y)
{
    const double xPrime = x - input.inset;
    writeEdgesLine();
    if (!inPickBand(y))
        return false;
    const std::optional<int64_t> idx = segmentAt(xPrime);
    if (!idx)
        return false;
    if (input.onPickSegment)
        input.onPickSegment(*idx, false);
    // Kept for the menu, which acts on the place of the click wherever the pointer goes
    // afterwards. A right press that misses returns earlier and leaves the previous target in
    // place.
    pendingSegment_ = *idx;
    pendingTime_ = timeAtX(xPrime);
    return true;
}

std::optional<EdgeKey> TimelineInputLogic::hover(double x, double y)
{
    // The last hover key is left alone here, so hovering resumes afterwards without repeating a
    // report for the same edge.
    if (input.isZoomDragging)
        return std::nullopt;
    const double xPrime = x - input.inset;
    writeEdgesLine();
    if (diagnostics_.dev)
        err(QString::asprintf("HOVER x=%.0f y=%.0f", xPrime, y));

    std::optional<EdgePosition> hovered;
    if (input.edgeBand.contains(y))
        hovered = hoverCandidate(xPrime);
    if (!hovered)
        hovered = lastEdgeNearRight(xPrime);

    // An In edge of segment 3 gives "3-true", and no edge gives the empty key, which no real edge
    // can produce. Comparing keys limits onHover to changes, with -1 reporting that the edge was
    // left.
    const QString key = hovered ? QString::number(hovered->idx) + u'-' + yesNo(hovered->isIn) : QString();
    if (key != lastHoverKey_) {
        lastHoverKey_ = key;
        if (input.onHover) {
            if (hovered)
                input.onHover(hovered->idx, hovered->isIn);
            else
                input.onHover(-1, false);
        }
    }
    if (!hovered)
        return std::nullopt;
    return EdgeKey{hovered->idx, hovered->isIn};
}

void TimelineInputLogic::exit()
{
    if (lastHoverKey_.isEmpty())
        return;
    // Clearing the key makes a return to the same edge count as a change, so it is reported again.
    lastHoverKey_.clear();
    if (input.onHover)
        input.onHover(-1, false);
}

void TimelineInputLogic::deleteAction()
{
    // Needs a right press that returned true beforehand: until then the stored segment is 0, which
    // cannot be told from a real index.
    if (input.onDeleteSegment)
        input.onDeleteSegment(pendingSegment_);
}

void TimelineInputLogic::splitAtPlayheadAction()
{
    // Uses neither the stored segment nor the stored time, so it needs no right press before it.
    if (input.onSplitAtPlayhead)
        input.onSplitAtPlayhead();
}

void TimelineInputLogic::splitAction()
{
    // The time is the one under the right click, clamped to the duration but not snapped to an
    // edge.
    if (input.onSplitAt)
        input.onSplitAt(pendingSegment_, pendingTime_);
}

void TimelineInputLogic::deleteOthersAction()
{
    if (input.onDeleteOthers)
        input.onDeleteOthers(pendingSegment_);
}
