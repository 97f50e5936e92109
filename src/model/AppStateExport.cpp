// Export start: planning, naming and the pre-export check.
#include "model/AppState.h"

#include "engine/ExportControl.h"
#include "model/ExportPlanner.h"
#include "store/PrefsStore.h"

#include <QHash>

void AppState::exportCurrent()
{
    if (const std::optional<SourceItem> current = currentItem())
        exportItems({*current});
}

void AppState::exportAll()
{
    exportItems(sources_);
}

void AppState::exportSelected()
{
    QList<SourceItem> chosen = selectedItems();
    if (chosen.isEmpty()) {
        if (const std::optional<SourceItem> current = currentItem())
            chosen.append(*current);
    }
    exportItems(chosen);
}

void AppState::exportItems(QList<SourceItem> chosen)
{
    if (chosen.isEmpty())
        return;
    // An import still adding sources or a batch already running: the start
    // waits for the user to press it again.
    if (isExporting() || isImporting())
        return;

    sanitizeSegments();
    QHash<QUuid, qsizetype> positions;
    for (qsizetype i = 0; i < sources_.size(); ++i)
        positions.insert(sources_[i].id(), i);
    QList<SourceItem> normalised;
    for (const SourceItem& item : chosen) {
        const auto found = positions.constFind(item.id());
        if (found != positions.constEnd())
            normalised.append(sources_[*found]);
    }

    // One record for the whole batch: the jobs must not see a setting change
    // half-way through.
    const Prefs prefs = PrefsStore::shared().prefs();
    const QList<Job> jobs = exportplan::planJobs(normalised, sources_, prefs, scheduler_.clock());
    if (jobs.isEmpty())
        return;

    if (const std::optional<QString> problem = preflightExport(jobs)) {
        setExportProblem(problem);
        return;
    }

    setExportRunning(true);
    ExportControl::shared().begin();
    const int64_t total = jobs.size();
    setExportTotal(total);
    setExportDone(0);
    if (total == 1)
        setStatus(QStringLiteral("正在导出 ") + jobs.first().label + QStringLiteral("…"));
    else
        setStatus(QStringLiteral("导出 0/") + QString::number(total) + QStringLiteral("…"));
    QSet<QUuid> exporting;
    for (const Job& job : jobs)
        exporting.insert(job.sourceID);
    updateSources([&exporting](QList<SourceItem>& list) {
        for (SourceItem& item : list) {
            if (exporting.contains(item.id()))
                item.status = SourceItem::Status::exporting;
        }
    });

    // The previous batch's runner has posted its end already; it is at most
    // a few instructions from finishing.
    if (exportRunner_.joinable())
        exportRunner_.join();
    exportRunner_ = std::thread(&AppState::runExportJobs, this, exportEngine,
        exportplan::clampConcurrency(prefs.concurrency), jobs, prefs.verifyAfterExport, prefs.preserveCreationDate);
}

std::optional<QString> AppState::uniqueOutputURL(const QString& url)
{
    return exportplan::uniqueOutputURL(url);
}

std::optional<QString> AppState::uniqueOutputURL(const QString& url, const std::function<bool(const QString&)>& isTaken)
{
    return exportplan::uniqueOutputURL(url, isTaken);
}

bool AppState::isSameFile(const QString& first, const QString& second)
{
    return exportplan::isSameFile(first, second);
}

std::optional<QString> AppState::preflightExport(const QList<Job>& jobs) const
{
    const bool forced = qEnvironmentVariable("TARNELL_FORCE_EXPORT_PROBLEM") == QLatin1String("1");
    return exportpreflight::check(jobs, sources_, exportFileSystem, forced);
}
