// The two view-level tests of the timeline's pointer input: which rows of
// the timeline pick a segment and which scrub, and the scrub's edge magnet.
// Both run synchronously on off-screen input views and then quit.
#include "app/HookOutput.h"
#include "app/SelfTests.h"
#include "store/PrintfFormat.h"
#include "ui/timeline/TimelineInputView.h"

#include <QStringList>
#include <memory>

namespace selftests {

namespace {

QString truth(bool value)
{
    return value ? QStringLiteral("true") : QStringLiteral("false");
}

void pickTestExpect(const Harness& harness, bool expected, const QString& label, double y,
                    const TimelineInputView& view, int& failures)
{
    const bool got = view.inPickBand(y);
    if (got == expected) {
        harness.out(QStringLiteral("PICKTEST ok ") + label);
        return;
    }
    ++failures;
    harness.out(QStringLiteral("PICKTEST FAIL ") + label + QStringLiteral(" y=") + devhooks::plainNumber(y)
                + QStringLiteral(" got=") + truth(got));
}

std::unique_ptr<TimelineInputView> makeSnapTestInputView()
{
    // The figures fit together: 10 s at 100 px per second plus an inset of 20 on both sides is
    // 1040, the width of the view. The two edges carry 200 and 500, the positions snapTest samples
    // around.
    auto view = std::make_unique<TimelineInputView>(QRect(0, 0, 1040, 200));
    TimelineInput& input = view->logic().input;
    input.inset = 20;
    input.duration = 10;
    input.viewStart = 0;
    input.pxPerSec = 100;
    input.edges = {{0, true, 200}, {0, false, 500}};
    input.onScrub = [](double) {};
    return view;
}

} // namespace

void pickTest(const Harness& harness)
{
    TimelineInputView view;
    view.logic().input.pickBand = {100, 200};
    int failures = 0;
    // The edge probes lie one unit inside the band of 100 to 200, so the result does not depend on
    // whether the limits themselves count.
    pickTestExpect(harness, true, QStringLiteral("缩略图条中间"), 150, view, failures);
    pickTestExpect(harness, true, QStringLiteral("缩略图条上沿"), 101, view, failures);
    pickTestExpect(harness, true, QStringLiteral("缩略图条下沿"), 199, view, failures);
    pickTestExpect(harness, false, QStringLiteral("刻度尺"), 60, view, failures);
    pickTestExpect(harness, false, QStringLiteral("音频波形"), 230, view, failures);
    // Scrubbing is the opposite case: 60 and 230 must scrub and 150 must not. This verdict stands
    // in its own line and does not enter the fails count.
    const bool film = view.scrubsAtY(150);
    const bool ruler = view.scrubsAtY(60);
    const bool wave = view.scrubsAtY(230);
    harness.out(QStringLiteral("PICKTEST scrub film=") + truth(film) + QStringLiteral(" ruler=") + truth(ruler)
                + QStringLiteral(" wave=") + truth(wave) + u' '
                + (wave && ruler && !film ? QStringLiteral("PASS") : QStringLiteral("FAIL")));
    harness.out(QStringLiteral("PICKTEST done fails=") + QString::number(failures));
    harness.terminate();
}

void snapTest(const Harness& harness)
{
    // The first six lie 12, 8, 0, 8, 12 and 20 from the edge at 200; 300 is far from both edges,
    // and 492 and 508 are 8 to either side of 500. Each gets a new view, so no sample depends on
    // the one before.
    for (int x : {188, 192, 200, 208, 212, 220, 300, 492, 508}) {
        const std::unique_ptr<TimelineInputView> view = makeSnapTestInputView();
        const double t = view->snappedTime(x);
        harness.out(formatPrintf(QStringLiteral("SNAPTEST x=%d -> t=%.3f"), {x, t}));
    }
    // One view serves the whole series here, so whatever a call leaves in it can act on the next.
    // The order matters: the positions move away from the edge at 200.
    const std::unique_ptr<TimelineInputView> view = makeSnapTestInputView();
    QStringList lines;
    for (int x : {200, 205, 210, 214, 218})
        lines.append(formatPrintf(QStringLiteral("x=%d→%.3f"), {x, view->snappedTime(x)}));
    harness.out(QStringLiteral("SNAPLOCK ") + lines.join(QStringLiteral("  ")));
    harness.terminate();
}

} // namespace selftests
