/*
 * Times timeline changes by making them on the model, forcing the window up to date in the same
 * call and reading the clock straight after. Three of the tests hand over to harness.terminate
 * when done, while maxZoomCost leaves the application running. Without a model or a window those
 * three return early, print nothing and do not end the application. hoverCost and zoomCost pump
 * the run loop between rounds, outside the timed part, and so check the model again after it.
 */
#include "app/SelfTestsCost.h"

#include "app/HookOutput.h"
#include "app/HookTable.h"
#include "app/PointerKit.h"
#include "app/SelfTestSteps.h"
#include "diagnostics/StallWatch.h"

#include "store/PrintfFormat.h"
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QPointer>
#include <QWidget>

namespace selftests {
namespace {

constexpr int64_t kDefaultSwitchRounds = 8;
// Pumped after a reading, so that work left over from one round is not charged to the next.
constexpr double kSettle = 0.05;

// The model's change reaches the views through queued refreshes and layout
// requests: delivering them now lays the window out, and a repaint draws it,
// both before the clock is read again.
void bringUpToDate(QWidget* window, bool display)
{
    // Queued layout has to be delivered before the repaint, or the old geometry would be drawn.
    // repaint draws at once, where update would only queue the drawing past the clock's reading.
    QCoreApplication::sendPostedEvents();
    if (display)
        window->repaint();
}

double millisecondsSince(const QElapsedTimer& clock)
{
    // Taken from nanoseconds to keep the fraction: 1,500,000 ns gives 1.5, where elapsed() would
    // give whole milliseconds.
    return static_cast<double>(clock.nsecsElapsed()) / 1e6;
}

} // namespace

int64_t switchRounds(const QProcessEnvironment& environment)
{
    if (!environment.contains(QStringLiteral("SWITCH_ROUNDS")))
        return kDefaultSwitchRounds;
    const std::optional<int64_t> rounds = devhooks::parseInteger(environment.value(QStringLiteral("SWITCH_ROUNDS")));
    if (!rounds)
        return kDefaultSwitchRounds;
    // Zero and negative numbers are raised to 1, so -3 still runs one pass, while text that is no
    // integer has already fallen back to 8.
    return std::max<int64_t>(*rounds, 1);
}

void hoverCost(const Harness& harness)
{
    QPointer<AppState> model = steps::modelOf(harness);
    QWidget* window = pointerkit::firstVisibleWindow();
    if (model == nullptr || window == nullptr)
        return;
    for (int i = 1; i <= 4; ++i) {
        QElapsedTimer clock;
        clock.start();
        // Odd rounds set the edge and even rounds clear it, so the hover state alternates and no
        // round repeats the state of the one before.
        model->setHoveredEdge(i % 2 == 1 ? std::optional<EdgeKey>(EdgeKey{0, true}) : std::nullopt);
        bringUpToDate(window, true);
        harness.err(formatPrintf(QStringLiteral("HOVERCOST 第%d次 %.1f ms"), {i, millisecondsSince(clock)}));
        pointerkit::pumpMainRunLoop(kSettle);
        if (model == nullptr)
            return;
    }
    for (int i = 1; i <= 4; ++i) {
        QElapsedTimer clock;
        clock.start();
        model->setPlayhead(i);
        bringUpToDate(window, true);
        harness.err(formatPrintf(QStringLiteral("PLAYHEADCOST 第%d次 %.1f ms"), {i, millisecondsSince(clock)}));
        pointerkit::pumpMainRunLoop(kSettle);
        if (model == nullptr)
            return;
    }
    harness.terminate();
}

void zoomCost(const Harness& harness)
{
    QPointer<AppState> model = steps::modelOf(harness);
    QWidget* window = pointerkit::firstVisibleWindow();
    if (model == nullptr || window == nullptr)
        return;
    for (int i = 1; i <= 5; ++i) {
        QElapsedTimer clock;
        clock.start();
        // The steps add up, so later rounds are drawn at a higher zoom; the level is printed
        // beside the time for that reason.
        model->zoomIn();
        bringUpToDate(window, true);
        harness.err(formatPrintf(QStringLiteral("ZOOMCOST 第%d次 一帧耗时 %.1f ms (zoom=%.2f)"), {i, millisecondsSince(clock),
                                      model->timelineZoom}));
        pointerkit::pumpMainRunLoop(kSettle);
        if (model == nullptr)
            return;
    }
    harness.terminate();
}

void maxZoomCost(const Harness& harness)
{
    AppState* model = steps::modelOf(harness);
    if (model == nullptr)
        return;
    // The zoom is set before the clock starts, but its queued refreshes are delivered by the first
    // bringUpToDate. Frame 1 therefore carries the cost of the zoom as well as that of the
    // playhead.
    model->zoomTimeline(model->maxZoom());
    if (QWidget* window = pointerkit::firstVisibleWindow())
        for (int b = 1; b <= 4; ++b) {
            QElapsedTimer clock;
            clock.start();
            model->setPlayhead(b * 0.05);
            bringUpToDate(window, true);
            harness.err(formatPrintf(QStringLiteral("MAXCOST 第%d帧 %.1f ms"), {b, millisecondsSince(clock)}));
        }
    harness.err(QStringLiteral("MAXZOOM zoom=") + devhooks::plainNumber(model->timelineZoom) + QStringLiteral(" max=")
                + devhooks::plainNumber(model->maxZoom()));
}

void switchCost(const Harness& harness)
{
    AppState* model = steps::modelOf(harness);
    QWidget* window = pointerkit::firstVisibleWindow();
    if (model == nullptr || window == nullptr || model->sources().size() < 2)
        return;
    const int64_t rounds = switchRounds(harness.environment);
    for (int64_t p = 1; p <= rounds; ++p) {
        // The list may change between passes only through this loop.
        if (model->sources().size() < 2)
            return;
        // One clock runs through the whole pass and is read three times, so the steps are printed
        // as differences: readings of 30, 75 and 95 ms come out as A 30, B 45 and C 20. A covers
        // both selecting the first source and zooming it.
        QElapsedTimer clock;
        clock.start();
        model->select(model->sources()[0].id(), false, false, {});
        model->zoomTimeline(20);
        // No repaint is forced in this test, so its times are mainly about refresh and layout and
        // do not compare with those of the other tests.
        bringUpToDate(window, false);
        const double a = millisecondsSince(clock);
        model->select(model->sources()[1].id(), false, false, {});
        bringUpToDate(window, false);
        const double b = millisecondsSince(clock);
        model->zoomTimeline(20);
        bringUpToDate(window, false);
        const double c = millisecondsSince(clock);
        harness.err(formatPrintf(QStringLiteral("SWITCH 第%d轮 A放大=%.0fms B切换=%.0fms C再放大=%.0fms 内存=%.0fMB"), {static_cast<int>(p), a, b - a, c - b,
                                      static_cast<double>(StallWatch::residentMemoryMB())}));
    }
    harness.terminate();
}

} // namespace selftests
