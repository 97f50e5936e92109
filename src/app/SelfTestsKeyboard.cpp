// The keyboard and frame-stepping tests: cut jumps and panning on the model,
// the shuttle keys typed through the application's key monitor, keyframe
// steps with an export behind them, and frame steps at the segment's ends.
#include "app/SelfTestsKeyboard.h"

#include "app/AppDelegate.h"
#include "app/HookOutput.h"
#include "app/SelfTestSteps.h"
#include "store/PrintfFormat.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QWidget>
#include <QWindow>
#include <cmath>

namespace selftests {
namespace {

using devhooks::plainNumber;
using steps::later;
using steps::modelOf;

constexpr double kHugeScrollSeconds = 1'000'000;
constexpr double kKeyTestZoom = 4;
constexpr double kCutSlackSeconds = 0.05;
constexpr double kPanSlackSeconds = 0.01;

constexpr double kShuttleIn = 2.0;
constexpr double kShuttleOut = 9.0;
// K pauses only once forward play has carried the playhead this far past the
// In (on an idle machine under a second after the doubled rate's line), so
// that J's half second of backward play cannot reach the In: a J that stands
// there is a fault, not a slow start.
constexpr double kShuttleLeadSeconds = 3.0;
constexpr double kShuttleLeadCapSeconds = 6.0;
constexpr double kKeyframeStart = 0.4;
constexpr double kExportWaitSeconds = 4.0;

QString verdict(bool pass)
{
    return pass ? QStringLiteral("PASS") : QStringLiteral("FAIL");
}

QString playingMark(const AppState& model)
{
    return model.isPlaying() ? QStringLiteral("Y") : QStringLiteral("n");
}

// The player's rate as the player holds it, a single-precision number.
double playerRate(const AppState& model)
{
    return model.player ? static_cast<double>(static_cast<float>(model.player->rate())) : 0.0;
}

// One shuttle key as a typed key carries it.
struct ShuttleKey {
    Qt::Key key;
    char16_t character;
};
constexpr ShuttleKey kKeyL{Qt::Key_L, u'l'};
constexpr ShuttleKey kKeyK{Qt::Key_K, u'k'};
constexpr ShuttleKey kKeyJ{Qt::Key_J, u'j'};
constexpr ShuttleKey kKeySpace{Qt::Key_Space, u' '};

// The window a typed key goes to: the key window, else the main window.
QWindow* keyTarget()
{
    if (qobject_cast<QApplication*>(QCoreApplication::instance()) == nullptr)
        return nullptr;
    QWidget* window = QApplication::activeWindow();
    if (window == nullptr)
        window = AppDelegate::findMainWindow();
    return window != nullptr ? window->windowHandle() : nullptr;
}

// A key press with no modifier, queued behind whatever the application has
// still to do, so that it reaches the key monitor as a typed key does. With
// no window to type into nothing is sent and the test goes on.
void postKey(const ShuttleKey& key)
{
    QWindow* target = keyTarget();
    if (target == nullptr)
        return;
    const QString text(QChar(key.character));
    // The character is also the key's X11 keysym for these four keys.
    auto* event = new QKeyEvent(QEvent::KeyPress, key.key, Qt::NoModifier, 0, key.character, 0, text, false, 1);
    // Milliseconds of the monotonic clock, which counts from system start-up.
    QElapsedTimer uptime;
    uptime.start();
    event->setTimestamp(static_cast<quint64>(uptime.msecsSinceReference()));
    QCoreApplication::postEvent(target, event);
}

} // namespace

void cutJumpAndPanTest(const Harness& harness)
{
    AppState* model = modelOf(harness);
    if (model == nullptr)
        return;
    const std::optional<SourceItem> item = model->currentItem();
    if (!item) {
        harness.out(QStringLiteral("KEYTEST no-item"));
        harness.terminate();
        return;
    }
    const QList<double> cuts = model->cutBoundaries();
    model->setPlayhead(0);
    model->jumpToNextCut();
    const double next = model->playhead();
    model->jumpToPreviousCut();
    const double previous = model->playhead();
    const bool cutsPass =
        cuts.size() >= 2 && std::abs(next - cuts[1]) < kCutSlackSeconds && previous < kCutSlackSeconds;

    model->zoomTimeline(kKeyTestZoom);
    const double visible = model->visibleDuration();
    model->scrollTimeline(kHugeScrollSeconds);
    const double right = model->timelineStart;
    model->scrollTimeline(-kHugeScrollSeconds);
    const double left = model->timelineStart;
    const double room = item->duration() - visible;
    const double limit = room >= 0 ? room + kPanSlackSeconds : kPanSlackSeconds;
    const bool panPass = right <= limit && left >= -kPanSlackSeconds;

    harness.out(formatPrintf(QStringLiteral("KEYTEST cuts=%@ (n1=%.2f p1=%.2f) pan=%@ (%.2f…%.2f) %@"),
                             {verdict(cutsPass), next, previous, verdict(panPass), right, left,
                              verdict(cutsPass && panPass)}));
    harness.terminate();
}

void keyTest(const Harness& harness)
{
    // Both entries of the hook fall due at the same moment, before the
    // first one's quit comes round: one run per launch, one line.
    static bool taken = false;
    if (taken)
        return;
    taken = true;
    cutJumpAndPanTest(harness);
}

void shuttleKeyTest(const Harness& harness)
{
    AppState* model = modelOf(harness);
    if (model == nullptr)
        return;
    model->setInPoint(kShuttleIn, true);
    model->setOutPoint(kShuttleOut, true);
    model->setPlayhead(kShuttleIn);
    postKey(kKeyL);
    later(harness, 0.6, [harness](AppState& state) {
        harness.out(formatPrintf(QStringLiteral("L → playing=%@ t=%.2f rate=%.1f"),
                                 {playingMark(state), state.playhead(), playerRate(state)}));
        postKey(kKeyL);
        later(harness, 0.4, [harness](AppState& state) {
            harness.out(formatPrintf(QStringLiteral("L L → rate=%.1f"), {playerRate(state)}));
            const auto farEnough = [](const AppState& model) {
                return !model.isPlaying() || model.playhead() >= kShuttleIn + kShuttleLeadSeconds;
            };
            steps::whenReady(harness, farEnough, kShuttleLeadCapSeconds, [harness](AppState&) {
                postKey(kKeyK);
                later(harness, 0.4, [harness](AppState& state) {
                    harness.out(QStringLiteral("K → playing=") + playingMark(state));
                    postKey(kKeyJ);
                    later(harness, 0.5, [harness](AppState& state) {
                        harness.out(formatPrintf(QStringLiteral("J → playing=%@ rate=%.1f t=%.2f"),
                                                 {playingMark(state), playerRate(state), state.playhead()}));
                        postKey(kKeySpace);
                        later(harness, 0.3, [harness](AppState& state) {
                            harness.out(QStringLiteral("Space → playing=") + playingMark(state));
                            harness.terminate();
                        }, true);
                    }, true);
                }, true);
            }, true);
        }, true);
    }, true);
}

void keyframeStepTest(const Harness& harness)
{
    AppState* model = modelOf(harness);
    if (model == nullptr)
        return;
    model->setPlayhead(kKeyframeStart);
    model->jumpToKeyframe(1);
    harness.out(formatPrintf(QStringLiteral("→ 下一关键帧: %.2f"), {model->playhead()}));
    model->jumpToKeyframe(1);
    harness.out(formatPrintf(QStringLiteral("→ 下一关键帧: %.2f"), {model->playhead()}));
    model->jumpToKeyframe(-1);
    harness.out(formatPrintf(QStringLiteral("← 上一关键帧: %.2f"), {model->playhead()}));
    model->exportAll();
    later(harness, kExportWaitSeconds, [harness](AppState& state) {
        harness.out(QStringLiteral("RESULT: ") + state.status());
        harness.terminate();
    }, true);
}

void frameStepTest(const Harness& harness)
{
    AppState* model = modelOf(harness);
    if (model == nullptr)
        return;
    const std::optional<SourceItem> item = model->currentItem();
    const double fps = item ? item->fps() : 0.0;
    // Both steps divide by the rate: a clip without a usable one has no
    // frame to step by.
    if (!item || item->segments.isEmpty() || !std::isfinite(fps) || fps <= 0) {
        harness.err(QStringLiteral("STEPTEST no-item"));
        harness.terminate();
        return;
    }
    const double out = item->outPoint();
    model->setPlayhead(out - 1.0 / fps);
    const double start = model->playhead();
    for (int i = 0; i < 3; ++i)
        model->stepFrames(1);
    harness.err(QStringLiteral("STEPTEST 出点=") + plainNumber(out) + QStringLiteral(" 起点=") + plainNumber(start)
                + QStringLiteral(" 连走3帧后=") + plainNumber(model->playhead()));
    model->setPlayhead(0.5 / fps);
    const double back = model->playhead();
    model->stepFrames(-1);
    harness.err(QStringLiteral("STEPTEST 反向：") + plainNumber(back) + QStringLiteral(" → ")
                + plainNumber(model->playhead()) + QStringLiteral("（应为 0.0）"));
    harness.terminate();
}

} // namespace selftests
