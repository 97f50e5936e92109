#include "app/SelfTestsPointer.h"

#include "app/PointerKit.h"
#include "app/SelfTestSteps.h"
#include "store/Loc.h"
#include "ui/timeline/TimelineProbe.h"

#include "store/PrintfFormat.h"
#include <QStringList>
#include <algorithm>
#include <cmath>
#include <functional>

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

// A click on the film strip at dx: down, a pause, up, a pause.
void clickFilm(QWidget* window, double dx)
{
    pointerkit::sendMouseEvent(window, Kind::leftDown, pointerkit::filmPoint(dx));
    pumpMainRunLoop(kStepPump);
    pointerkit::sendMouseEvent(window, Kind::leftUp, pointerkit::filmPoint(dx));
    pumpMainRunLoop(kStepPump);
}

// A press at `from`, `steps` drags `stride` apart and the release at the last.
void dragFilm(QWidget* window, double from, double stride, int steps, double pump)
{
    const auto send = [window, pump](Kind kind, double dx) {
        pointerkit::sendMouseEvent(window, kind, pointerkit::filmPoint(dx));
        pumpMainRunLoop(pump);
    };
    send(Kind::leftDown, from);
    for (int k = 1; k <= steps; ++k)
        send(Kind::leftDragged, from + stride * k);
    send(Kind::leftUp, from + stride * steps);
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
        model.zoomTimeline(zoom, d / 2);
        pumpMainRunLoop(0.25);
        const View view = readView(model);

        clickFilm(window, 0.3 * view.width);
        const double err30 = std::abs(model.playhead() - (view.start + 0.3 * view.width / view.pps));
        clickFilm(window, 0.7 * view.width);
        const double err70 = std::abs(model.playhead() - (view.start + 0.7 * view.width / view.pps));

        const double edge = (oldOut - view.start) * view.pps;
        if (edge > 8 && edge < view.width - 8) {
            dragFilm(window, edge, 8, 10, kStepPump);
            const std::optional<SourceItem> now = model.currentItem();
            const double newOut = now ? now->outPoint() : oldOut;
            const double expected = oldOut + 80 / view.pps;
            harness.out(formatPrintf(QStringLiteral("MOUSETEST %.1f× 拖 OUT：%.3f → %.3f（期望 %.3f，差 %.3f）"), {zoom, oldOut,
                                          newOut, expected, std::abs(newOut - expected)}));
            editCurrentSource(model, [oldOut](SourceItem& item) {
                if (!item.segments.isEmpty())
                    item.segments[item.clampedActiveIndex()].outPoint = oldOut;
            });
        }
        harness.out(formatPrintf(QStringLiteral("MOUSETEST %.1f× 点击误差：%.3fs / %.3fs（1帧=%.3fs）"), {zoom, err30, err70,
                                      fps > 0 ? 1 / fps : 0.0}));
    }

    model.zoomToFit();
    model.setPlayhead(d / 2);
    model.splitAtPlayhead();
    pumpMainRunLoop(0.3);
    model.zoomTimeline(2.5, d / 2);
    pumpMainRunLoop(0.3);
    const View view = readView(model);
    const std::optional<SourceItem> split = model.currentItem();
    // The boundary needs a second segment; a clip too short to split has none.
    if (split && split->segments.size() >= 2) {
        const double b = split->segments[1].inPoint;
        dragFilm(window, (b - view.start) * view.pps, 6, 12, kStepPump);
        const std::optional<SourceItem> now = model.currentItem();
        const double newB = now && now->segments.size() >= 2 ? now->segments[1].inPoint : b;
        const double expected = b + 72 / view.pps;
        harness.out(formatPrintf(QStringLiteral("MOUSETEST 2.5× 拖边界：%.3f → %.3f（期望 %.3f，差 %.3f）"), {b, newB, expected,
                                      std::abs(newB - expected)}));
    }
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

    model.setPlayhead(4);
    model.splitAtPlayhead();
    model.setPlayhead(8);
    model.splitAtPlayhead();
    pumpMainRunLoop(0.3);
    model.activateSegment(0, false);
    model.setPlayhead(5.5);
    pumpMainRunLoop(0.2);

    const double before = model.playhead();
    harness.out(formatPrintf(QStringLiteral("RCTL 右键前：播放头 %.2fs · 当前第 %d 段"), {before, activeNumber()}));
    pointerkit::sendMouseEvent(scene->window, Kind::rightDown, pointerkit::filmPoint(9.5 / d * probeWidth()));
    pumpMainRunLoop(0.3);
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

    model.setPlayhead(4);
    model.splitAtPlayhead();
    model.setPlayhead(8);
    model.splitAtPlayhead();
    pumpMainRunLoop(0.3);
    printSegmentDump(harness, L(QStringLiteral("切成三段")), model);

    const auto drag = [window](double from, double stride) {
        sendFilmMouseEvent(Kind::leftDown, from, window);
        for (int j = 1; j <= 20; ++j)
            sendFilmMouseEvent(Kind::leftDragged, from + stride * j, window);
        sendFilmMouseEvent(Kind::leftUp, from + stride * 20, window);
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
