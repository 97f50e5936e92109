/*
 * Puts the application's model into a known playback or zoom state, or reads its list geometry,
 * and reports the figures as text. Each hook first asks the harness for the model and returns at
 * once without one, so even the zoom test then leaves the application running. The two zoom hooks
 * share the playhead position and the text format, which keeps their lines comparable.
 */
#include "app/SelfTestsViewState.h"

#include "app/HookOutput.h"
#include "app/SelfTestSteps.h"

#include <cmath>
#include <cstdint>

namespace selftests {
namespace {

using devhooks::plainNumber;

constexpr double kHoldInPoint = 2.0;
constexpr double kZoomPlayhead = 6.0;

// zoom, start and visible span as the zoom hooks print them.
QString viewText(const AppState& model)
{
    return QStringLiteral("zoom=") + plainNumber(model.timelineZoom) + QStringLiteral(" start=")
           + plainNumber(model.timelineStart) + QStringLiteral(" span=") + plainNumber(model.visibleDuration());
}

} // namespace

void playAndHold(const Harness& harness)
{
    AppState* model = steps::modelOf(harness);
    if (model == nullptr)
        return;
    model->setInPoint(kHoldInPoint, true);
    model->play();
}

void zoomAndPlay(const Harness& harness)
{
    AppState* model = steps::modelOf(harness);
    if (model == nullptr)
        return;
    model->setPlayhead(kZoomPlayhead);
    model->zoomIn();
    model->zoomIn();
    harness.err(QStringLiteral("ZOOMPLAY ") + viewText(*model) + QStringLiteral(" ph=")
                + plainNumber(model->playhead()));
}

void zoomTest(const Harness& harness)
{
    AppState* model = steps::modelOf(harness);
    if (model == nullptr)
        return;
    // Printed before the playhead moves, so this line shows the view as the application had it.
    harness.out(QStringLiteral("ZOOMTEST 初始 ") + viewText(*model));
    model->setPlayhead(kZoomPlayhead);
    model->zoomIn();
    harness.out(QStringLiteral("ZOOMTEST 放大后 ") + viewText(*model));
    model->zoomIn();
    harness.out(QStringLiteral("ZOOMTEST 再放大 ") + viewText(*model));
    model->zoomToFit();
    harness.out(QStringLiteral("ZOOMTEST 适配 ") + viewText(*model));
    harness.terminate();
}

void listGeometry(const Harness& harness)
{
    AppState* model = steps::modelOf(harness);
    if (model == nullptr)
        return;
    // Whole points, cut toward zero.
    const auto whole = [](double value) {
        // Converting NaN or an infinity to an integer is undefined, so those print as 0. Otherwise
        // 12.9 gives 12 and -3.7 gives -3.
        return QString::number(std::isfinite(value) ? static_cast<int64_t>(value) : 0);
    };
    harness.err(QStringLiteral("LISTDBG content=") + whole(model->listContentHeight()) + QStringLiteral(" offset=")
                + whole(model->listOffset()) + QStringLiteral(" items=") + QString::number(model->sources().size()));
}

} // namespace selftests
