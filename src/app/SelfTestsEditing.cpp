// The editing and project tests: cuts, undo and redo, the dump of the list,
// removal and re-import, and the sample lists of recent exports.
#include "app/SelfTestSteps.h"
#include "store/PrintfFormat.h"

#include <QFileInfo>

namespace selftests {

using steps::later;
using steps::modelOf;

namespace {

QString number(qsizetype value)
{
    return QString::number(value);
}

qsizetype segmentCount(const AppState& state)
{
    const std::optional<SourceItem> item = state.currentItem();
    return item ? item->segments.size() : 0;
}

// The playhead goes through the model, which puts it on the frame grid.
void cutAt(AppState& state, double seconds)
{
    state.setPlayhead(seconds);
    state.splitAtPlayhead();
}

QString checkMark(bool passed)
{
    return passed ? QStringLiteral("✅") : QStringLiteral("❌");
}

} // namespace

void undoRedoTest(const Harness& harness)
{
    AppState* state = modelOf(harness);
    if (state == nullptr)
        return;
    // Left running, a run without a clip would wait for an end that never
    // comes.
    if (!state->currentItem()) {
        harness.out(QStringLiteral("UNDOTEST no-item"));
        harness.terminate();
        return;
    }
    const qsizetype start = segmentCount(*state);
    harness.out(QStringLiteral("UNDOTEST 初始 ") + number(start) + QStringLiteral(" 段"));
    cutAt(*state, 4.0);
    cutAt(*state, 8.0);
    const qsizetype cuts = segmentCount(*state);
    harness.out(QStringLiteral("UNDOTEST 剪两刀后 ") + number(cuts) + QStringLiteral(" 段"));
    state->undo();
    const qsizetype a = segmentCount(*state);
    state->undo();
    const qsizetype b = segmentCount(*state);
    // Against the count the test began with, so that a clip restored with
    // several segments passes when both undos worked; and only when the cuts
    // happened, so that a clip too short to cut does not pass untested.
    const bool cut = cuts > start;
    harness.out(QStringLiteral("UNDOTEST 撤销两次 ") + number(a) + QStringLiteral(" → ") + number(b)
                + QStringLiteral(" 段 ") + checkMark(cut && b == start));
    state->redo();
    const qsizetype c = segmentCount(*state);
    state->redo();
    const qsizetype d = segmentCount(*state);
    harness.out(QStringLiteral("UNDOTEST 重做两次 ") + number(c) + QStringLiteral(" → ") + number(d)
                + QStringLiteral(" 段 ") + checkMark(cut && d == cuts));
    harness.terminate();
}

void splitOnly(const Harness& harness)
{
    AppState* state = modelOf(harness);
    if (state == nullptr || !state->currentItem())
        return;
    cutAt(*state, 4.0);
    cutAt(*state, 8.0);
    state->activateSegment(1, false);
    state->setPlayhead(5.5);
}

void splitTest(const Harness& harness)
{
    AppState* state = modelOf(harness);
    if (state == nullptr)
        return;
    cutAt(*state, 4.0);
    cutAt(*state, 8.0);
    if (const std::optional<SourceItem> item = state->currentItem()) {
        harness.out(QStringLiteral("SEGMENTS ") + number(item->segments.size()) + QStringLiteral(": ")
                    + segmentList(item->segments, 2));
    }
    state->exportAll();
    later(harness, 5.0, [harness](AppState& model) {
        harness.out(QStringLiteral("RESULT: ") + model.status());
        harness.terminate();
    }, true);
}

void undoTest(const Harness& harness)
{
    AppState* state = modelOf(harness);
    if (state == nullptr || !state->currentItem())
        return;
    cutAt(*state, 3.0);
    const qsizetype before = segmentCount(*state);
    state->undo();
    const std::optional<SourceItem> item = state->currentItem();
    const double length = item ? item->segments.front().duration() : 0.0;
    const qsizetype after = segmentCount(*state);
    // printf's rounding, not Qt's: a tie goes to the even digit.
    harness.out(formatPrintf(QStringLiteral("撤销前 段数=%lld 撤销后 len=%.3f 段数=%lld"),
                             {static_cast<long long>(before), length, static_cast<long long>(after)}));
    harness.terminate();
}

void dumpSources(const Harness& harness)
{
    AppState* state = modelOf(harness);
    if (state == nullptr)
        return;
    const QString project = state->projectURL() ? QFileInfo(*state->projectURL()).fileName() : QStringLiteral("-");
    harness.out(QStringLiteral("DUMP count=") + number(state->sources().size()) + QStringLiteral(" project=") + project
                + QStringLiteral(" status=") + state->status());
    for (const SourceItem& item : state->sources()) {
        harness.out(QStringLiteral("  ") + item.fileName() + QStringLiteral(" 段数=") + number(item.segments.size())
                    + formatPrintf(QStringLiteral(" in=%.3f out=%.3f  "), {item.inPoint(), item.outPoint()})
                    + segmentList(item.segments, 2));
    }
    harness.terminate();
}

void removalTest(const Harness& harness)
{
    AppState* state = modelOf(harness);
    if (state == nullptr)
        return;
    const QStringList demo =
        harness.environment.value(QStringLiteral("TARNELL_DEMO")).split(u':', Qt::SkipEmptyParts);
    // Without a file to bring back the test would only empty the list.
    if (demo.isEmpty()) {
        harness.out(QStringLiteral("REMOVETEST 跳过：TARNELL_DEMO 没有给出文件，未移除任何来源"));
        harness.terminate();
        return;
    }
    harness.out(QStringLiteral("移除前: ") + number(state->sources().size()) + QStringLiteral(" 条"));
    state->selectAll();
    state->removeSelected();
    harness.out(QStringLiteral("全选移除后: ") + number(state->sources().size()) + QStringLiteral(" 条 · ")
                + state->status());
    state->importURLs({demo.front()}, {});
    later(harness, 3.0, [harness](AppState& model) {
        harness.out(QStringLiteral("重新导入后: ") + number(model.sources().size()) + QStringLiteral(" 条"));
        if (!model.sources().isEmpty()) {
            model.removeSource(model.sources().front().id());
            harness.out(QStringLiteral("单条移除后: ") + number(model.sources().size()) + QStringLiteral(" 条"));
        }
        harness.terminate();
    }, true);
}

namespace {

// Sample records for looking at a long recent-exports list; no file is
// written at their paths.
void fillRecents(const Harness& harness, int count, const std::function<ExportRecord(int, const QDateTime&)>& make)
{
    AppState* state = modelOf(harness);
    if (state == nullptr)
        return;
    const QDateTime now = harness.scheduler->clock().wallNow();
    QList<ExportRecord> records;
    for (int i = 1; i <= count; ++i)
        records.append(make(i, now));
    state->setRecentExports(records);
}

} // namespace

void fakeRecents(const Harness& harness)
{
    fillRecents(harness, 20, [](int i, const QDateTime& now) {
        return ExportRecord(QString::asprintf("sample_clip_%02d.mp4", i), QStringLiteral("/tmp/sample_%1.mp4").arg(i),
                            int64_t(i) * 1'048'576, true, true, now);
    });
}

void fakeRecent(const Harness& harness)
{
    fillRecents(harness, 16, [](int i, const QDateTime& now) {
        return ExportRecord(QString::asprintf("DJI_20260716091509_0007_D_cut_%02d.MP4", i),
                            QStringLiteral("/tmp/x%1").arg(i), 30'000'000 + int64_t(3'000'000) * i, true, true, now);
    });
}

} // namespace selftests
