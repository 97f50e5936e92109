#include "app/SelfTestsPointer.h"

#include "app/PointerKit.h"
#include "app/SelfTestSteps.h"
#include "store/Loc.h"
#include "store/PrintfFormat.h"
#include "ui/timeline/TimelineProbe.h"

#include <QStringList>
#include <algorithm>
#include <cmath>
#include <functional>
#include <initializer_list>
#include <optional>

namespace selftests {
namespace {

using pointerkit::Kind;
using pointerkit::pumpMainRunLoop;
using pointerkit::sendFilmMouseEvent;

constexpr double kStepPump = 0.03;

double probeWidth()
{
    return TimelineProbe::shared().width;
}

// Rewrites the current source's record in place, outside the undo history.
void editCurrentSource(AppState& model, const std::function<void(SourceItem&)>& edit)
{
    const std::optional<qsizetype> index = model.currentIndex();
    if (!index || *index < 0 || *index >= model.sources().size())
        return;
    QList<SourceItem> sources = model.sources();
    edit(sources[*index]);
    model.setSources(sources);
}

// A click on the ruler at dx: down, a pause, up, a pause.
void clickRuler(QWidget* window, double dx)
{
    for (const Kind kind : {Kind::leftDown, Kind::leftUp}) {
        pointerkit::sendMouseEvent(window, kind, pointerkit::rulerPoint(dx));
        pumpMainRunLoop(kStepPump);
    }
}

// On the film strip: a press at `from`, `steps` drags `stride` apart and the
// release at the last, each followed by a pause of `pump`.
void dragFilm(QWidget* window, double from, double stride, int steps, double pump)
{
    sendFilmMouseEvent(Kind::leftDown, from, window, pump);
    for (int k = 1; k <= steps; ++k)
        sendFilmMouseEvent(Kind::leftDragged, from + stride * k, window, pump);
    sendFilmMouseEvent(Kind::leftUp, from + stride * steps, window, pump);
}

// Cuts the current source at each time, in turn, then lets the views catch up.
void splitAt(AppState& model, std::initializer_list<double> times)
{
    for (const double t : times) {
        model.setPlayhead(t);
        model.splitAtPlayhead();
    }
    pumpMainRunLoop(0.3);
}

struct View {
    double start = 0;
    double width = 1;
    double pps = 1;
};

View readView(const AppState& model)
{
    View view;
    view.start = model.timelineStart;
    view.width = probeWidth();
    const double visible = model.visibleDuration();
    view.pps = visible > 0 ? view.width / visible : 1;
    return view;
}

// Zooms around `anchor`, lets the timeline redraw and reads what it shows.
View zoomAndRead(AppState& model, double zoom, double anchor, double pump)
{
    model.zoomTimeline(zoom, anchor);
    pumpMainRunLoop(pump);
    return readView(model);
}

// The error of a click at `fraction` of the track's width: how far the
// playhead lies from the time under the pointer. The click goes to the
// ruler, where a click places the playhead; on the film strip it picks the
// segment there and leaves the playhead alone, so the distance would tell
// nothing about precision.
double clickError(AppState& model, QWidget* window, const View& view, double fraction)
{
    clickRuler(window, fraction * view.width);
    return std::abs(model.playhead() - (view.start + fraction * view.width / view.pps));
}

// Drags the edge at `from` seconds by `stride` × `steps` points along the
// film strip and prints where `edgeNow` finds it against where the pointer
// let go.
void measureEdgeDrag(const Harness& harness, QWidget* window, const View& view, double zoom, const QString& label,
                     double from, double stride, int steps, const std::function<std::optional<double>()>& edgeNow)
{
    dragFilm(window, (from - view.start) * view.pps, stride, steps, kStepPump);
    const double now = edgeNow().value_or(from);
    const double expected = from + stride * steps / view.pps;
    harness.out(formatPrintf(QStringLiteral("MOUSETEST %.1f× %@：%.3f → %.3f（期望 %.3f，差 %.3f）"),
                             {zoom, label, from, now, expected, std::abs(now - expected)}));
}

// The model, the window and the current source a test needs; none when one
// is missing, and the test then ends silently.
struct Scene {
    AppState* model = nullptr;
    QWidget* window = nullptr;
    SourceItem item;
};

std::optional<Scene> sceneOf(const Harness& harness)
{
    AppState* model = steps::modelOf(harness);
    if (model == nullptr)
        return std::nullopt;
    QWidget* window = pointerkit::firstVisibleWindow();
    if (window == nullptr)
        return std::nullopt;
    std::optional<SourceItem> item = model->currentItem();
    if (!item || item->duration() <= 0)
        return std::nullopt;
    return Scene{model, window, *item};
}

QString edgeText(const std::optional<EdgeKey>& edge)
{
    if (!edge)
        return L(QStringLiteral("无"));
    return QStringLiteral("段") + QString::number(edge->idx + 1) + u' '
           + (edge->isIn ? QStringLiteral("IN") : QStringLiteral("OUT"));
}

void printSegmentDump(const Harness& harness, const QString& label, const AppState& model)
{
    const std::optional<SourceItem> item = model.currentItem();
    QStringList pieces;
    if (item)
        for (const Segment& segment : item->segments)
            pieces.append(formatPrintf(QStringLiteral("[%.2f-%.2f]"), {segment.inPoint, segment.outPoint}));
    harness.out(QStringLiteral("SEGTEST ") + label + QStringLiteral("：") + QString::number(pieces.size())
                + QStringLiteral(" 段 · ") + pieces.join(u' '));
}

// Gives the first source these segments, outside the undo history.
void replaceFirstSegments(AppState& model, QList<Segment> segments, int64_t active)
{
    if (model.sources().isEmpty() || segments.isEmpty())
        return;
    QList<SourceItem> sources = model.sources();
    sources[0].segments = std::move(segments);
    sources[0].activeIndex = active;
    model.setSources(sources);
}

} // namespace

void mouseTest(const Harness& harness)
{
    const std::optional<Scene> scene = sceneOf(harness);
    if (!scene)
        return;
    AppState& model = *scene->model;
    QWidget* window = scene->window;
    const double d = scene->item.duration();
    const double fps = scene->item.fps();
    const double oldOut = scene->item.outPoint();

    for (const double zoom : {1.0, 2.5, 6.0}) {
        model.zoomToFit();
        model.setPlayhead(0);
        pumpMainRunLoop(0.25);
        const View view = zoomAndRead(model, zoom, d / 2, 0.25);

        const double err30 = clickError(model, window, view, 0.3);
        const double err70 = clickError(model, window, view, 0.7);

        const double edge = (oldOut - view.start) * view.pps;
        if (edge > 8 && edge < view.width - 8) {
            measureEdgeDrag(harness, window, view, zoom, QStringLiteral("拖 OUT"), oldOut, 8, 10,
                            [&model]() -> std::optional<double> {
                                const std::optional<SourceItem> now = model.currentItem();
                                return now ? std::optional(now->outPoint()) : std::nullopt;
                            });
            editCurrentSource(model, [oldOut](SourceItem& item) {
                if (!item.segments.isEmpty())
                    item.segments[item.clampedActiveIndex()].outPoint = oldOut;
            });
        }
        harness.out(formatPrintf(QStringLiteral("MOUSETEST %.1f× 点击误差：%.3fs / %.3fs（1帧=%.3fs）"), {zoom, err30, err70,
                                      fps > 0 ? 1 / fps : 0.0}));
    }

    model.zoomToFit();
    splitAt(model, {d / 2});
    const double boundaryZoom = 2.5;
    const View view = zoomAndRead(model, boundaryZoom, d / 2, 0.3);
    const auto secondIn = [&model]() -> std::optional<double> {
        const std::optional<SourceItem> now = model.currentItem();
        return now && now->segments.size() >= 2 ? std::optional(now->segments[1].inPoint) : std::nullopt;
    };
    // The boundary needs a second segment; a clip too short to split has none.
    if (const std::optional<double> b = secondIn())
        measureEdgeDrag(harness, window, view, boundaryZoom, QStringLiteral("拖边界"), *b, 6, 12, secondIn);
    harness.terminate();
}

void rightClickTimelineTest(const Harness& harness)
{
    const std::optional<Scene> scene = sceneOf(harness);
    if (!scene)
        return;
    AppState& model = *scene->model;
    const double d = scene->item.duration();
    const auto activeNumber = [&model] {
        const std::optional<SourceItem> item = model.currentItem();
        return item ? static_cast<int>(item->activeIndex) + 1 : 0;
    };

    splitAt(model, {4, 8});
    model.activateSegment(0, false);
    model.setPlayhead(5.5);
    pumpMainRunLoop(0.2);

    const double before = model.playhead();
    harness.out(formatPrintf(QStringLiteral("RCTL 右键前：播放头 %.2fs · 当前第 %d 段"), {before, activeNumber()}));
    sendFilmMouseEvent(Kind::rightDown, 9.5 / d * probeWidth(), scene->window, 0.3);
    const double after = model.playhead();
    harness.out(formatPrintf(QStringLiteral("RCTL 右键后：播放头 %.2fs · 当前第 %d 段"), {after, activeNumber()}));
    const std::optional<SourceItem> item = model.currentItem();
    const bool selected = item && item->activeIndex == 2;
    harness.out(QStringLiteral("RCTL 结果: ")
                + (std::abs(after - before) < 0.02 ? L(QStringLiteral("✅ 播放头没动"))
                                                   : L(QStringLiteral("❌ 播放头被挪动了")))
                + QStringLiteral(" · ")
                + (selected ? L(QStringLiteral("✅ 段选中生效")) : L(QStringLiteral("❌ 段没选中"))));
    harness.terminate();
}

void hoverTest(const Harness& harness)
{
    const std::optional<Scene> scene = sceneOf(harness);
    if (!scene)
        return;
    AppState& model = *scene->model;
    model.activateSegment(0, false);
    pumpMainRunLoop(0.2);

    const auto probeEdge = [&](const QString& prefix, double dx, bool isIn) {
        pointerkit::hoverFilmTrack(dx, scene->window);
        const std::optional<EdgeKey> edge = model.hoveredEdge();
        const bool right = edge && *edge == EdgeKey{0, isIn};
        harness.out(prefix + edgeText(edge) + u' ' + (right ? QStringLiteral("✅") : QStringLiteral("❌")));
    };
    // An Out edge at the very end of the track lies on the area's right
    // border, one point outside every widget of the area; a pointer reaches
    // it on the last point inside.
    const TimelineProbe& probe = TimelineProbe::shared();
    probeEdge(QStringLiteral("HOVERTEST 悬停 OUT："), std::min(probe.outX, probe.width - 1), false);
    probeEdge(QStringLiteral("HOVERTEST 悬停 IN："), probe.inX, true);
    harness.terminate();
}

void seamDragTest(const Harness& harness)
{
    const std::optional<Scene> scene = sceneOf(harness);
    if (!scene)
        return;
    AppState& model = *scene->model;
    QWidget* window = scene->window;
    const double d = scene->item.duration();

    splitAt(model, {4, 8});
    printSegmentDump(harness, L(QStringLiteral("切成三段")), model);

    const auto drag = [window](double from, double stride) {
        dragFilm(window, from, stride, 20, 0.02);
        pumpMainRunLoop(0.25);
    };
    drag(4 / d * probeWidth(), 6);
    printSegmentDump(harness, L(QStringLiteral("接缝右拖 120pt")), model);

    if (const std::optional<SourceItem> item = model.currentItem(); item && !item->segments.isEmpty()) {
        drag(item->segments[0].outPoint / d * probeWidth(), -10);
        printSegmentDump(harness, L(QStringLiteral("接缝左拖 200pt")), model);
    }

    replaceFirstSegments(model, {Segment(0, 6), Segment(3, 9), Segment(5, 12)},
                         model.sources().isEmpty() ? 0 : model.sources()[0].activeIndex);
    printSegmentDump(harness, L(QStringLiteral("人为重叠")), model);
    model.sanitizeSegments();
    printSegmentDump(harness, L(QStringLiteral("归一化后")), model);
    harness.terminate();
}

void manySegmentsFixture(const Harness& harness)
{
    AppState* model = steps::modelOf(harness);
    if (model == nullptr || model->sources().isEmpty())
        return;
    const double d = model->sources()[0].duration();
    QList<Segment> segments;
    for (int i = 0; i < 10; ++i) {
        const double in = i * d / 10 + 0.1;
        const double out = (i + 1) * d / 10 - 0.1;
        if (out > in)
            segments.append(Segment(in, out));
    }
    replaceFirstSegments(*model, segments, 3);
}

void gapFixture(const Harness& harness)
{
    AppState* model = steps::modelOf(harness);
    if (model == nullptr || model->sources().isEmpty())
        return;
    replaceFirstSegments(*model, {Segment(0.5, 2.5), Segment(4, 6), Segment(8, 11)}, 1);
    model->setPlayhead(5);
}

} // namespace selftests
