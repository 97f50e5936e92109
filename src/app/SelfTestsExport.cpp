// The export tests: they start real batches through the model's export
// commands and, a fixed time later, report what the model shows. They never
// wait for a batch to end: whatever is published by then is printed.
#include "app/SelfTestSteps.h"

#include <QFileInfo>

namespace selftests {

using steps::later;
using steps::modelOf;

namespace {

QString text(bool value)
{
    return value ? QStringLiteral("true") : QStringLiteral("false");
}

QString problemText(const AppState& state)
{
    return state.exportProblem().value_or(QStringLiteral("-"));
}

QString statusName(SourceItem::Status status)
{
    switch (status) {
    case SourceItem::Status::ready: return QStringLiteral("ready");
    case SourceItem::Status::exporting: return QStringLiteral("exporting");
    case SourceItem::Status::done: return QStringLiteral("done");
    case SourceItem::Status::failed: return QStringLiteral("failed");
    }
    return QStringLiteral("ready");
}

// The export-all and split-and-export tests leave the application running
// for the window snapshot when the same launch asked for one.
void endUnlessSnapshot(const Harness& harness)
{
    if (!harness.environment.contains(QStringLiteral("TARNELL_SNAPSHOT")))
        harness.terminate();
}

// How long the cancel test waits for an import to end, and for the batch to
// finish its first job before it cancels the rest.
constexpr double kImportCapSeconds = 20.0;
constexpr double kFirstJobCapSeconds = 1.0;
// How long a cancelled batch may take to wind down before the reading.
constexpr double kWindDownCapSeconds = 15.0;

// The cancel comes while the batch runs: once its first job is finished (or a
// second after the start at the latest), so that it stops the jobs behind it.
void startAndCancel(const Harness& harness, AppState& state, const QString& folder)
{
    state.selectAll();
    state.exportAll();
    harness.err(QStringLiteral("CANCELTEST start busy=") + text(state.isBusy()) + QStringLiteral(" problem=")
                + problemText(state));
    const auto firstJobDone = [](const AppState& model) { return !model.isExporting() || model.exportDone() >= 1; };
    steps::whenReady(harness, firstJobDone, kFirstJobCapSeconds, [harness, folder](AppState& model) {
        model.cancelExport();
        // The reading waits for the batch to wind down: the job being written
        // finishes its file or removes it first.
        const auto settled = [](const AppState& state) { return !state.isBusy(); };
        steps::whenReady(harness, settled, kWindDownCapSeconds, [harness, folder](AppState& model) {
            const FolderCount count = countFolder(folder);
            harness.err(QStringLiteral("CANCELTEST status=") + model.status() + QStringLiteral(" report=")
                        + model.lastReport() + QStringLiteral(" busy=") + text(model.isBusy())
                        + QStringLiteral(" files=") + QString::number(count.files) + QStringLiteral(" zero=")
                        + QString::number(count.zero));
            harness.terminate();
        }, true);
    }, true);
}

} // namespace

void cancelTest(const Harness& harness)
{
    cancelTestIn(harness, QString::fromLatin1(kCancelFolder));
}

void cancelTestIn(const Harness& harness, const QString& folder)
{
    // The model refuses an export while an import still adds sources: the
    // batch starts once the import is over.
    steps::whenReady(harness, [](const AppState& model) { return !model.isImporting(); }, kImportCapSeconds,
                     [harness, folder](AppState& state) { startAndCancel(harness, state, folder); }, true);
}

void autoExport(const Harness& harness)
{
    AppState* state = modelOf(harness);
    if (state == nullptr)
        return;
    if (const std::optional<SourceItem> item = state->currentItem()) {
        const double duration = item->duration();
        state->setInPoint(0.25 * duration, true);
        state->setOutPoint(0.55 * duration, true);
    }
    state->exportCurrent();
    later(harness, 4.0, [harness](AppState& model) {
        harness.out(QStringLiteral("REPORT: ") + model.lastReport());
        harness.out(QStringLiteral("STATUS: ") + model.status());
        harness.terminate();
    }, true);
}

void exportAllTest(const Harness& harness)
{
    AppState* state = modelOf(harness);
    if (state == nullptr)
        return;
    state->selectAll();
    state->exportAll();
    if (const std::optional<QString> problem = state->exportProblem()) {
        harness.err(QStringLiteral("EXPORTALL-BLOCKED ") + *problem);
        // Reported here; the problem alert would only wait for a person.
        state->setExportProblem(std::nullopt);
    } else {
        harness.err(QStringLiteral("EXPORTALL-START ok busy=") + text(state->isBusy()));
    }
    later(harness, 6.0, [harness](AppState& model) {
        harness.out(QStringLiteral("EXPORTALL: ") + model.status() + QStringLiteral(" problem=") + problemText(model));
        for (const SourceItem& item : model.sources()) {
            const QString output = item.exported ? QFileInfo(*item.exported).fileName() : QStringLiteral("nil");
            harness.out(QStringLiteral("  ") + item.fileName() + QStringLiteral(" -> ") + output + QStringLiteral(" [")
                        + statusName(item.status) + QStringLiteral("]"));
        }
        endUnlessSnapshot(harness);
    }, true);
}

void splitExportTest(const Harness& harness)
{
    AppState* state = modelOf(harness);
    if (state == nullptr)
        return;
    for (const double seconds : {5.3, 8.7}) {
        state->setPlayhead(seconds);
        state->splitAtPlayhead();
    }
    if (const std::optional<SourceItem> item = state->currentItem())
        harness.out(QStringLiteral("NKTEST 段: ") + segmentList(item->segments, 3));
    state->exportAll();
    later(harness, 5.0, [harness](AppState& model) {
        harness.out(QStringLiteral("NKTEST 结果: ") + model.status());
        endUnlessSnapshot(harness);
    }, true);
}

} // namespace selftests
