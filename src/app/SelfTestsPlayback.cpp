// The playback tests. A reading taken while playing comes a fixed time after
// the playing began, not after it was asked for: on a busy machine the start
// alone (the start seek, the first pictures) may take longer than the whole
// wait, and the line would then tell of the machine, not of the player. Each
// line says where the player and the playhead are then.
#include "app/SelfTestsPlayback.h"

#include "app/HookOutput.h"
#include "app/HookTable.h"
#include "app/SelfTestSteps.h"
#include "store/PrefsStore.h"
#include "store/PrintfFormat.h"

#include <QStringList>
#include <algorithm>
#include <cmath>

namespace selftests {
namespace {

using devhooks::plainNumber;
using steps::later;
using steps::modelOf;

// Counted from the moment playing began where afterPlaying does the waiting; segmentStartTest
// counts it from its startPlayback call.
constexpr double kPlaySeconds = 0.6;
// Below kBegunSeconds, so a playhead that got far enough to count as begun, and stays there, also
// counts as moved.
constexpr double kMovedSeconds = 0.05;
// Playing has begun once the playhead is this far past where it started:
// more than the player's smoothing between two pictures adds while it waits
// for the first.
constexpr double kBegunSeconds = 0.1;
// A player that has not got that far by then is read all the same.
constexpr double kBegunCapSeconds = 3.0;

QString yesNo(bool value)
{
    return value ? QStringLiteral("yes") : QStringLiteral("no");
}

// Only the range report words its state this way; the other playback lines use yesNo.
QString trueFalse(bool value)
{
    return value ? QStringLiteral("true") : QStringLiteral("false");
}

QString verdict(bool pass)
{
    return pass ? QStringLiteral("PASS") : QStringLiteral("FAIL");
}

QString movedOrStuck(double before, double after)
{
    // The distance counts in either direction, so a jump backwards is MOVED too. From 2.00 to 2.62
    // is MOVED, from 2.00 to 2.03 is STUCK.
    return std::abs(after - before) > kMovedSeconds ? QStringLiteral("MOVED") : QStringLiteral("STUCK");
}

// The line, then the ordinary end.
void endWith(const Harness& harness, const QString& line)
{
    // Callers return straight after this call: the end is asked for here, and nothing in this
    // function keeps the code behind it from running on.
    harness.out(line);
    harness.terminate();
}

// Runs `step` `seconds` after the playback just asked for began to move (or
// ended, or never got going within the cap).
void afterPlaying(const Harness& harness, double seconds, std::function<void(AppState&)> step)
{
    // The start is read at the moment of the call, so this has to follow play() directly. A call
    // made later would measure from a playhead that has already moved on.
    const AppState* model = modelOf(harness);
    const double start = model != nullptr ? model->playhead() : 0.0;
    const auto begun = [start](const AppState& state) {
        // With a start of 2.0 the wait is over at 2.1. A player that is not playing ends it as
        // well, so a playback that failed to start is still reported and does not hold the test up
        // until the cap.
        return !state.isPlaying() || state.playhead() >= start + kBegunSeconds;
    };
    // Two waits in a row: first for the playing to begin, three seconds at most, then the fixed
    // `seconds`. The step is moved into the first callback because it must outlive this function.
    steps::whenReady(harness, begun, kBegunCapSeconds,
                     [harness, seconds, step = std::move(step)](AppState&) { later(harness, seconds, step, true); },
                     true);
}

// The current source when it has at least `segments` segments.
std::optional<SourceItem> currentWith(const AppState& model, qsizetype segments)
{
    // The caller gets a copy, which later edits of the model leave as it was. Asking for at least
    // one segment is what lets callers index the list without a check of their own.
    std::optional<SourceItem> item = model.currentItem();
    if (!item || item->segments.size() < segments)
        return std::nullopt;
    return item;
}

void setFollowsHandle(bool on)
{
    // The whole set of preferences is read, changed in one field and put back, so the other
    // settings keep their values.
    PrefsStore& store = PrefsStore::shared();
    Prefs prefs = store.prefs();
    prefs.playheadFollowsHandle = on;
    store.setPrefs(prefs);
}

double activeIn(const AppState& model)
{
    // Read from the model on every call, so it gives the In as it stands after an edit, not as it
    // was asked for. Without a segment it is 0.
    const std::optional<SourceItem> item = currentWith(model, 1);
    return item ? item->inPoint() : 0.0;
}

// ---- play-all ----

void playAllFrom(const Harness& harness, AppState& model, const SourceItem& copy, qsizetype index)
{
    // One call plays one segment, and the callbacks below call it again with the next index. The
    // copy made at the start fixes the number of rounds; with no segments the done line comes at
    // once, with n=0.
    if (index >= copy.segments.size()) {
        endWith(harness, QStringLiteral("PLAYALL done n=") + QString::number(copy.segments.size()));
        return;
    }
    const Segment segment = copy.segments[index];
    // The segment is made active before the playhead goes to its In, and both come before play(),
    // so that each round starts from its own segment.
    model.activateSegment(index, true);
    model.setPlayhead(segment.inPoint);
    model.play();
    // Taken after play(), so whatever play() does to the playhead at once is not counted as
    // movement.
    const double before = model.playhead();
    afterPlaying(harness, kPlaySeconds, [harness, copy, index, segment, before](AppState& state) {
        const double after = state.playhead();
        harness.out(formatPrintf(QStringLiteral("PLAYALL seg=%d in=%.2f out=%.2f playing=%@ before=%.2f after=%.2f %@"),
                                 {static_cast<long long>(index), segment.inPoint, segment.outPoint,
                                  yesNo(state.isPlaying()), before, after, movedOrStuck(before, after)}));
        // Paused before the next round, with 0.3 seconds to settle, so that each segment is
        // started from rest and its line does not show the motion of the one before.
        state.pause();
        later(harness, 0.3, [harness, copy, index](AppState& next) { playAllFrom(harness, next, copy, index + 1); },
              true);
    });
}

// ---- multi-source ----

void multiSource(const Harness& harness, AppState& model, const QList<QUuid>& ids, qsizetype source);

// The inner loop of the multi-source test: it plays the segments of one source in turn, then hands
// back to multiSource for the next. A source without segments is passed over without a line.
void multiSegments(const Harness& harness, AppState& model, const QList<QUuid>& ids, qsizetype source,
                   const SourceItem& copy, qsizetype index)
{
    if (index >= copy.segments.size()) {
        multiSource(harness, model, ids, source + 1);
        return;
    }
    model.activateSegment(index, true);
    model.setPlayhead(copy.segments[index].inPoint);
    model.play();
    const double before = model.playhead();
    afterPlaying(harness, kPlaySeconds, [harness, ids, source, copy, index, before](AppState& state) {
        const double after = state.playhead();
        harness.out(formatPrintf(QStringLiteral("PLAYMULTI src=%d seg=%d before=%.2f after=%.2f %@"),
                                 {static_cast<long long>(source), static_cast<long long>(index), before, after,
                                  movedOrStuck(before, after)}));
        state.pause();
        // Unlike playAllFrom this goes on straight after the pause, with no settling time between
        // two segments.
        multiSegments(harness, state, ids, source, copy, index + 1);
    });
}

void multiSource(const Harness& harness, AppState& model, const QList<QUuid>& ids, qsizetype source)
{
    // The only regular end of the test; an empty list of sources comes here on the first call.
    if (source >= ids.size()) {
        endWith(harness, QStringLiteral("PLAYMULTI done"));
        return;
    }
    // The selection gets a second to take effect before the current item is read. The segments are
    // copied only then, so they belong to the source that is current at that time.
    model.select(ids[source], false, false, {});
    later(harness, 1.0, [harness, ids, source](AppState& state) {
        const std::optional<SourceItem> copy = state.currentItem();
        // No current item ends the whole test, not just this source, and the line is the same as
        // after a full run.
        if (!copy) {
            endWith(harness, QStringLiteral("PLAYMULTI done"));
            return;
        }
        multiSegments(harness, state, ids, source, *copy, 0);
    }, true);
}

// ---- play-after-cut ----

constexpr int kCutRounds = 6;

// Each round splits at a point inside the segment, then plays from the segment's In, to show
// whether playback still moves after a cut. The copy dates from before the first cut and is handed
// on unchanged, so the index, In, Out and split point are the same in every round.
void playAfterCutRound(const Harness& harness, AppState& model, const SourceItem& copy, int round)
{
    if (round >= kCutRounds) {
        endWith(harness, QStringLiteral("PLAYCUT done"));
        return;
    }
    // Brings the active index into the list: with three segments 5 becomes 2 and -1 becomes 0. The
    // list must not be empty, or the upper bound of the clamp would lie below the lower one;
    // playAfterCutTest checks that beforehand.
    const qsizetype index =
        std::clamp<qsizetype>(std::min<qsizetype>(copy.segments.size() - 1, copy.activeIndex), 0,
                              copy.segments.size() - 1);
    const Segment segment = copy.segments[index];
    // The middle of the segment, but at least 0.2 seconds past the In. From In 1.0 a segment of 4
    // seconds is split at 3.0, one of 0.3 seconds at 1.2 and not at 1.15.
    model.setPlayhead(segment.inPoint + std::max(0.5 * segment.duration(), 0.2));
    model.splitAtPlayhead();
    // The split needed the playhead at the cut; it goes back to the In so that playing runs up to
    // the cut.
    model.setPlayhead(segment.inPoint);
    model.play();
    const double before = model.playhead();
    afterPlaying(harness, kPlaySeconds, [harness, copy, round, index, segment, before](AppState& state) {
        const double after = state.playhead();
        harness.out(formatPrintf(QStringLiteral("PLAYCUT round=%d seg=%d in=%.2f out=%.2f before=%.2f after=%.2f %@"),
                                 {round, static_cast<long long>(index), segment.inPoint, segment.outPoint, before,
                                  after, movedOrStuck(before, after)}));
        state.pause();
        later(harness, 0.4, [harness, copy, round](AppState& next) { playAfterCutRound(harness, next, copy, round + 1); },
              true);
    });
}

// The segment QUENBY_PLAYTEST_SEG names: absent, empty or no number gives 0.
int64_t requestedSegment(const Harness& harness)
{
    // A negative number is passed on as it is; segmentReport turns it away.
    const QString text = harness.environment.value(QStringLiteral("QUENBY_PLAYTEST_SEG"));
    return devhooks::parseInteger(text).value_or(0);
}

} // namespace

// Checks in one go, without waiting, whether the playhead goes along with a moved In: with the
// preference on, with it off, and through a dragged edge. Before each part the playhead is set to
// 0, so that a playhead that stayed put can be told from one that followed.
void followTest(const Harness& harness)
{
    AppState* model = modelOf(harness);
    if (model == nullptr)
        return;
    const std::optional<SourceItem> item = currentWith(*model, 1);
    if (!item) {
        endWith(harness, QStringLiteral("FOLLOWTEST no-item"));
        return;
    }
    // The first of the longest.
    qsizetype longest = 0;
    // The strict comparison keeps the earlier of two equals: durations 2, 5, 5 choose index 1.
    for (qsizetype i = 1; i < item->segments.size(); ++i)
        if (item->segments[i].duration() > item->segments[longest].duration())
            longest = i;
    model->activateSegment(longest, false);
    const double in0 = item->segments[longest].inPoint;

    setFollowsHandle(true);
    model->setPlayhead(0);
    model->setInPoint(in0 + 3.0, false);
    model->scrubIfFollowing(activeIn(*model));
    const double headOn = model->playhead();
    // The In is read back instead of taking in0 + 3.0, so the comparison holds even if the model
    // settled on another value.
    const double inOn = activeIn(*model);

    setFollowsHandle(false);
    model->setPlayhead(0);
    // With following off the playhead should still be at 0 afterwards; had it followed, it would
    // be near 5.
    model->setInPoint(5.0, false);
    model->scrubIfFollowing(activeIn(*model));
    const double headOff = model->playhead();

    // On again for the drag, and it stays on when the test ends.
    setFollowsHandle(true);
    model->setPlayhead(0);
    QString segmentsText = QStringLiteral("-");
    // Read afresh, because the In was moved twice since `item` was copied.
    if (const std::optional<SourceItem> now = model->currentItem()) {
        QStringList parts;
        for (const Segment& segment : now->segments)
            parts.append(formatPrintf(QStringLiteral("%.2f-%.2f"), {segment.inPoint, segment.outPoint}));
        segmentsText = parts.join(u',');
    }
    harness.out(QStringLiteral("FOLLOWDBG before head=") + plainNumber(model->playhead()) + QStringLiteral(" segs=")
                + segmentsText);
    model->dragEdgeAndFollow(0, false, 6.0, 1.0 / 30.0, 0.05);
    // -1 stands for no drag time recorded.
    harness.out(QStringLiteral("FOLLOWDBG after head=") + plainNumber(model->playhead()) + QStringLiteral(" last=")
                + plainNumber(model->lastEdgeDragTime.value_or(-1.0)));

    const double head = model->playhead();
    // The drag aims at 6.0 and half a second either way is accepted: 6.2 passes, while a playhead
    // left at 0 fails.
    const QString drag = verdict(head > 5.5 && head < 6.5);
    harness.out(formatPrintf(QStringLiteral("FOLLOWTEST dragPath=%@ head=%.2f %@"), {drag, head, drag}));
    const bool on = std::abs(headOn - inOn) < 0.2;
    const bool off = headOff < 0.2;
    // The closing verdict covers the on and off parts only; the drag has its own verdict in the
    // line before.
    endWith(harness, formatPrintf(QStringLiteral("FOLLOWTEST on=%@ off=%@ %@"),
                                  {verdict(on), verdict(off), verdict(on && off)}));
}

// Starts segment playback, scrubs to 5.0 while it should be running, and half a second later
// checks that playback has stopped and the playhead has stayed there.
void scrubTest(const Harness& harness)
{
    AppState* model = modelOf(harness);
    if (model == nullptr)
        return;
    if (!currentWith(*model, 1)) {
        endWith(harness, QStringLiteral("SCRUBTEST no-item"));
        return;
    }
    model->setPlayMode(AppState::PlayMode::segment, false);
    model->activateSegment(0, true);
    model->startPlayback(AppState::PlayMode::segment);
    later(harness, 0.8, [harness](AppState& state) {
        // Read before the scrub, and only printed: a "no" here tells the reader that nothing was
        // playing to be stopped, but it does not change the verdict.
        const bool wasPlaying = state.isPlaying();
        state.scrub(5.0);
        later(harness, 0.5, [harness, wasPlaying](AppState& after) {
            const bool playing = after.isPlaying();
            const double head = after.playhead();
            // Still playing would fail even with the playhead in place. When stopped, 5.1 passes
            // and 5.2 fails.
            const bool pass = !playing && std::abs(head - 5.0) < 0.15;
            endWith(harness, formatPrintf(QStringLiteral("SCRUBTEST wasPlaying=%@ nowPlaying=%@ head=%.2f %@"),
                                          {yesNo(wasPlaying), yesNo(playing), head, verdict(pass)}));
        }, true);
    }, true);
}

// Two checks of where segment playback starts. The first has the playhead away from the active
// segment's In and expects playing to start at that In; the second has it five seconds past the In
// and expects playing to go on from there.
void segmentStartTest(const Harness& harness)
{
    AppState* model = modelOf(harness);
    if (model == nullptr)
        return;
    const std::optional<SourceItem> item = currentWith(*model, 2);
    if (!item) {
        endWith(harness, QStringLiteral("PLAYSEGTEST no-item"));
        return;
    }
    const qsizetype count = item->segments.size();
    // The fourth segment, or the last when there are fewer: two segments give index 1, three give
    // 2, seven give 3.
    const qsizetype target = std::min<qsizetype>(count, 4) - 1;
    model->setPlayMode(AppState::PlayMode::segment, false);
    model->activateSegment(target, false);
    // Set relative to the first segment although a later one is active, so that only a jump by the
    // player brings the playhead to the target.
    model->setPlayhead(item->segments[0].inPoint + 3.0);
    const double headBefore = model->playhead();
    // Read after the activation, so it is the In of the segment that is active now.
    const double want = currentWith(*model, 1)->inPoint();
    model->startPlayback(AppState::PlayMode::segment);
    later(harness, kPlaySeconds, [harness, target, want, headBefore](AppState& state) {
        const double headAfter = state.playhead();
        // There is a lower limit only, 0.2 seconds before the wanted In: for 12.0 a reading of
        // 11.9 passes and 11.7 fails.
        const bool pass = headAfter > want || std::abs(headAfter - want) < 0.2;
        harness.out(formatPrintf(QStringLiteral("PLAYSEGTEST target=%d want=%.2f headBefore=%.2f headAfter=%.2f playing=%@ %@"),
                                 {static_cast<long long>(target), want, headBefore, headAfter,
                                  yesNo(state.isPlaying()), verdict(pass)}));
        state.pause();

        // The list may have changed meanwhile: read it afresh.
        const std::optional<SourceItem> now = currentWith(state, 1);
        if (!now) {
            endWith(harness, QStringLiteral("PLAYSEGTEST no-item"));
            return;
        }
        // The second segment, or the first if only one is left by now.
        const qsizetype second = std::min<qsizetype>(now->segments.size(), 2) - 1;
        const Segment segment = now->segments[second];
        state.activateSegment(second, false);
        state.setPlayhead(segment.inPoint + 5.0);
        const double before = state.playhead();
        state.startPlayback(AppState::PlayMode::segment);
        later(harness, kPlaySeconds, [harness, second, segment, before](AppState& after) {
            const double head = after.playhead();
            // With In 10 and Out 20 playing starts at 15: a reading of 15.5 passes, while 10.5
            // would mean it went back to the In, and fails. The 0.2 allows for a start slightly
            // early.
            const bool pass = head >= before - 0.2 && head < segment.outPoint;
            harness.out(formatPrintf(QStringLiteral("PLAYSEGTEST2 seg=%d in=%.2f headBefore=%.2f headAfter=%.2f %@"),
                                     {static_cast<long long>(second), segment.inPoint, before, head, verdict(pass)}));
            after.pause();
            harness.terminate();
        }, true);
    }, true);
}

void playAllTest(const Harness& harness)
{
    AppState* model = modelOf(harness);
    if (model == nullptr)
        return;
    // Only a source is required here, not a segment: playAllFrom copes with an empty list.
    const std::optional<SourceItem> copy = model->currentItem();
    if (!copy) {
        endWith(harness, QStringLiteral("PLAYALL no-item"));
        return;
    }
    playAllFrom(harness, *model, *copy, 0);
}

void multiSourceTest(const Harness& harness)
{
    AppState* model = modelOf(harness);
    if (model == nullptr)
        return;
    // Ids are kept instead of items, so each source's segments are read when its turn comes and
    // not all at the start.
    QList<QUuid> ids;
    for (const SourceItem& item : model->sources())
        ids.append(item.id());
    multiSource(harness, *model, ids, 0);
}

void playAfterCutTest(const Harness& harness)
{
    AppState* model = modelOf(harness);
    if (model == nullptr)
        return;
    // At least one segment is required, since playAfterCutRound indexes the list without checking.
    const std::optional<SourceItem> copy = currentWith(*model, 1);
    if (!copy) {
        endWith(harness, QStringLiteral("PLAYCUT no-item"));
        return;
    }
    playAfterCutRound(harness, *model, *copy, 0);
}

// Plays one segment from its In for longer than it lasts, reports, toggles playback and reports
// again a second later.
void segmentReport(const Harness& harness)
{
    AppState* model = modelOf(harness);
    if (model == nullptr)
        return;
    const std::optional<SourceItem> item = currentWith(*model, 1);
    const int64_t requested = requestedSegment(harness);
    if (!item || requested < 0) {
        endWith(harness, QStringLiteral("PLAYTEST no-item"));
        return;
    }
    const int64_t count = item->segments.size();
    // A number past the end means the last segment: with three segments, 9 gives index 2. The
    // "seg0" in the line is fixed text, whichever segment is played.
    const int64_t index = std::min(count - 1, requested);
    const Segment segment = item->segments[index];
    model->activateSegment(index, true);
    harness.out(formatPrintf(QStringLiteral("PLAYTEST seg0 in=%.2f out=%.2f count=%d mode=%@"),
                             {segment.inPoint, segment.outPoint, static_cast<long long>(count),
                              AppState::rawValue(model->playMode())}));
    model->setPlayhead(segment.inPoint);
    model->play();
    // One second more than the segment lasts, so that at normal speed the Out is passed before the
    // reading: a segment of 4 seconds is read 5 seconds after playing began.
    afterPlaying(harness, segment.duration() + 1.0, [harness](AppState& state) {
        harness.out(formatPrintf(QStringLiteral("PLAYTEST after1 playing=%@ playhead=%.2f"),
                                 {yesNo(state.isPlaying()), state.playhead()}));
        state.togglePlay();
        later(harness, 1.0, [harness](AppState& after) {
            endWith(harness, formatPrintf(QStringLiteral("PLAYTEST after2 playing=%@ playhead=%.2f"),
                                          {yesNo(after.isPlaying()), after.playhead()}));
        }, true);
    });
}

// Plays a range of two seconds and shows whether the playhead stops at its end. It prints no
// verdict; the reader compares the times with the RANGE line.
void rangeStopReport(const Harness& harness)
{
    AppState* model = modelOf(harness);
    if (model == nullptr)
        return;
    model->setInPoint(2.0, true);
    model->setOutPoint(4.0, true);
    model->play();
    const std::optional<SourceItem> item = currentWith(*model, 1);
    // The range is read back from the model, so the line shows what it holds and not what was
    // asked for; -1 means there is no source with a segment.
    harness.out(formatPrintf(QStringLiteral("RANGE in=%.3f out=%.3f"),
                             {item ? item->inPoint() : -1.0, item ? item->outPoint() : -1.0}));
    const auto report = [](const QString& label, const AppState& state) {
        return formatPrintf(QStringLiteral("%@%.3f playing=%@"),
                            {label, state.playhead(), trueFalse(state.isPlaying())});
    };
    harness.out(report(QStringLiteral("PLAY START t="), *model));
    // Longer than the range from 2.0 to 4.0, so a player at normal speed has had time to reach the
    // Out.
    afterPlaying(harness, 3.5, [harness, report](AppState& state) {
        harness.out(report(QStringLiteral("PLAY AFTER 3.5s t="), state));
        // Paused whether or not the player has already stopped by itself, so the last line shows
        // the state at rest.
        state.pause();
        later(harness, 0.4, [harness, report](AppState& after) {
            endWith(harness, report(QStringLiteral("PAUSED t="), after));
        }, true);
    });
}

} // namespace selftests
