// Export runner and jobs: the parallel workers, their completions on the main
// thread, the batch end, cancellation and the short error texts.
#include "model/AppState.h"

#include "engine/ExportControl.h"
#include "engine/TarnellError.h"
#include "model/ExportPreflight.h"
#include "system/FileQueries.h"
#include "store/DisplayName.h"
#include "store/Loc.h"
#include "store/PrintfFormat.h"

#include <QFile>
#include <QFileInfo>
#include <QThreadPool>
#include <cerrno>
#include <mutex>
#include <semaphore>
#include <unistd.h>

namespace {

constexpr qsizetype kRecentExportsLimit = 100;
// Frames at the start of each output compared with the source when
// verification is on; its last frame is compared too.
constexpr int kVerifiedFrames = 3;

std::string nativePath(const QString& path)
{
    return QFile::encodeName(path).toStdString();
}

// The errno behind an engine error: the trimmer keeps either an errno value
// or a negative AVERROR, which for system errors is the negated errno.
int errnoOf(int underlying)
{
    return underlying < 0 ? -underlying : underlying;
}

// What a written output lacks of its source, as notes to its text: the
// tracks it left out and the damaged packets it skipped; empty when none.
QString lossNotes(const QStringList& leftOutTracks, int64_t droppedPackets)
{
    QString notes;
    if (droppedPackets > 0)
        notes += QStringLiteral(" · ") + L(QStringLiteral("已跳过损坏的数据包：")) + QString::number(droppedPackets);
    if (!leftOutTracks.isEmpty())
        notes += QStringLiteral(" · ") + L(QStringLiteral("未保留的轨道：")) + leftOutTracks.join(QStringLiteral("、"));
    return notes;
}

// From how many of a batch's files a note comes.
QString filesCount(int64_t files)
{
    return QStringLiteral("（") + QString::number(files) + QStringLiteral(" 个文件）");
}

} // namespace

// What the batch end reports: the counts and labels of the jobs that ended.
struct AppState::ExportTally {
    int64_t okCount = 0;
    int64_t verifiedCount = 0;
    QStringList failedLabels;
    // Written outputs whose frames the verification found different.
    QStringList mismatchLabels;
    // Written outputs the verification could not compare (the source could
    // not be read): neither verified nor different.
    QStringList unverifiedLabels;
    // Written outputs without some track of their source, and those tracks,
    // each named once: a batch must not say it copied everything.
    int64_t leftOutFiles = 0;
    QStringList leftOutTracks;
    // Written outputs from which damaged packets were skipped, and how many.
    int64_t damagedFiles = 0;
    int64_t damagedPackets = 0;
};

// Shared by the jobs of one batch; every field is guarded by `lock`, which
// is held only for the increments, the appends and the final read.
struct AppState::ExportBatch {
    std::mutex lock;
    int64_t finishedCount = 0;
    ExportTally tally;
};

struct AppState::JobOutcome {
    Job job;
    bool success = false;
    bool verified = true;
    // Why the verification could not compare; empty when it did or did not run.
    QString unverifiedReason;
    bool cancelled = false;
    int64_t finishingNumber = 0;
    int64_t total = 0;
    QString message;
    // Size of the written output; 0 for a job that wrote nothing.
    int64_t bytes = 0;
    // What the written output lacks of its source (TrimResult).
    QStringList leftOutTracks;
    int64_t droppedPackets = 0;
};

void AppState::runExportJobs(AppState* state, ExportEngine engine, int concurrency, QList<Job> jobs, bool verify,
    bool preserveCreationDate)
{
    const auto total = static_cast<int64_t>(jobs.size());
    ExportBatch batch;
    std::counting_semaphore<4> permits(concurrency);
    QThreadPool workers;
    workers.setMaxThreadCount(concurrency);
    for (const Job& job : jobs) {
        permits.acquire();
        workers.start([&, job] {
            exportJob(engine, job, batch, total, verify, preserveCreationDate, state);
            permits.release();
        });
    }
    workers.waitForDone();

    ExportTally tally;
    {
        const std::lock_guard guard(batch.lock);
        tally = batch.tally;
    }
    QMetaObject::invokeMethod(
        state, [=] { state->finishExport(total, tally, verify); }, Qt::QueuedConnection);
}

void AppState::exportJob(const ExportEngine& engine, const Job& job, ExportBatch& batch, int64_t total, bool verify,
    bool preserveCreationDate, AppState* state)
{
    if (ExportControl::shared().isCancelled()) {
        int64_t finishingNumber = 0;
        {
            const std::lock_guard guard(batch.lock);
            finishingNumber = ++batch.finishedCount;
        }
        QMetaObject::invokeMethod(
            state, [=] { state->exportJobSkipped(job, finishingNumber, total); }, Qt::QueuedConnection);
        return;
    }

    JobOutcome outcome;
    outcome.job = job;
    // The trim put a file on disk; a later step that throws does not undo it.
    bool written = false;
    outcome.total = total;
    if (!job.refusal.isEmpty()) {
        outcome.message = job.refusal;
    } else {
        std::optional<ExportEngine::Date> date;
        if (preserveCreationDate) {
            date = engine.runCaptureDate(job.url);
            if (!date)
                date = engine.runFileCreationDate(job.url);
        }
        try {
            const TrimResult result
                = engine.runTrim(job.url, job.output, job.start, job.end, date, job.keepExisting, job.outputFolder);
            // Under the rename policy the trim may have moved to a free name
            // because a file appeared at the planned one meanwhile.
            if (!result.output.empty())
                outcome.job.output = QFile::decodeName(QByteArray::fromStdString(result.output));
            written = true;
            if (date) {
                // The header first: patching it touches the file, and the
                // modification time must be the last thing written.
                engine.runWriteMovieDate(outcome.job.output, *date);
                engine.runSetFileDate(outcome.job.output, *date);
            }
            QString verifyNote;
            if (verify) {
                const VerifyReport report = engine.runCompare(job.url, outcome.job.output, job.start, job.end, kVerifiedFrames);
                // A check that could not run finds no difference: the output stays good.
                outcome.verified = report.identical || !report.checked();
                if (!report.checked())
                    outcome.unverifiedReason = QString::fromStdString(*report.unverifiedReason);
                verifyNote = QString::fromStdString(report.note);
            }
            outcome.success = true;
            outcome.message = formatPrintf(QStringLiteral("%.2f"), {result.duration}) + QStringLiteral("s · ")
                + QString::number(result.bytes / 1048576) + QStringLiteral(" MB");
            outcome.droppedPackets = result.droppedPackets;
            for (const std::string& track : result.leftOutTracks)
                outcome.leftOutTracks.append(QString::fromStdString(track));
            outcome.message += lossNotes(outcome.leftOutTracks, outcome.droppedPackets);
            if (!outcome.verified)
                outcome.message = QStringLiteral("校验失败：") + verifyNote + QStringLiteral(" · ") + outcome.message;
            else if (!outcome.unverifiedReason.isEmpty())
                outcome.message += QStringLiteral(" · ") + L(QStringLiteral("未校验：")) + outcome.unverifiedReason;
        } catch (const TarnellError& error) {
            outcome.cancelled = error.kind() == TarnellError::Kind::cancelled;
            outcome.message = exportErrorText(error, job.url, job.output);
        } catch (const std::exception& error) {
            outcome.message = exportErrorText(error, job.url, job.output);
        }
        // The folder has gone since the batch began (renamed, its drive
        // unmounted): said as the pre-export check says it. The batch never
        // makes it again, so every later job into it fails the same way.
        const QString folder = QFileInfo(job.output).absolutePath();
        if (!written && !outcome.cancelled && job.outputFolder && FileIdentity::of(folder) != job.outputFolder)
            outcome.message = exportpreflight::missingFolderText(folder);
    }
    if (written)
        outcome.bytes = files::fileSize(nativePath(outcome.job.output)).value_or(0);

    {
        const std::lock_guard guard(batch.lock);
        outcome.finishingNumber = ++batch.finishedCount;
        ExportTally& tally = batch.tally;
        if (outcome.success) {
            ++tally.okCount;
            if (!outcome.verified)
                tally.mismatchLabels.append(job.label);
            else if (!outcome.unverifiedReason.isEmpty())
                tally.unverifiedLabels.append(job.label);
            else
                ++tally.verifiedCount;
            if (!outcome.leftOutTracks.isEmpty())
                ++tally.leftOutFiles;
            for (const QString& track : outcome.leftOutTracks) {
                if (!tally.leftOutTracks.contains(track))
                    tally.leftOutTracks.append(track);
            }
            // In one order whichever job ends first.
            tally.leftOutTracks.sort();
            if (outcome.droppedPackets > 0) {
                ++tally.damagedFiles;
                tally.damagedPackets += outcome.droppedPackets;
            }
        } else if (!outcome.cancelled) {
            tally.failedLabels.append(job.label);
        }
    }
    QMetaObject::invokeMethod(state, [=] { state->exportJobFinished(outcome); }, Qt::QueuedConnection);
}

void AppState::exportJobSkipped(const Job& job, int64_t finishingNumber, int64_t total)
{
    if (total == 1)
        setStatus(L(QStringLiteral("已取消")));
    else
        setStatus(QStringLiteral("已取消 · ") + QString::number(finishingNumber) + QLatin1Char('/')
            + QString::number(total));
    updateSources([&job](QList<SourceItem>& list) {
        for (SourceItem& item : list) {
            if (item.id() == job.sourceID)
                item.status = SourceItem::Status::ready;
        }
    });
}

void AppState::exportJobFinished(const JobOutcome& outcome)
{
    const Job& job = outcome.job;
    updateSources([&outcome, &job](QList<SourceItem>& list) {
        for (SourceItem& item : list) {
            if (item.id() != job.sourceID)
                continue;
            item.exported = outcome.success ? std::optional<QString>(job.output) : std::nullopt;
            // A written output whose frames differ from the source counts as failed.
            if (outcome.cancelled)
                item.status = SourceItem::Status::ready;
            else if (outcome.success && outcome.verified)
                item.status = SourceItem::Status::done;
            else
                item.status = SourceItem::Status::failed;
        }
    });
    if (outcome.cancelled)
        return;

    QList<ExportRecord> recent = recentExports_;
    recent.prepend(ExportRecord(QFileInfo(job.output).fileName(), job.output, outcome.bytes, outcome.verified,
        outcome.success, scheduler_.clock().wallNow()));
    while (recent.size() > kRecentExportsLimit)
        recent.removeLast();
    setRecentExports(recent);
    setExportDone(outcome.finishingNumber);

    if (outcome.total == 1) {
        if (outcome.success && outcome.verified)
            setStatus(QStringLiteral("导出完成 · ") + outcome.message);
        else if (outcome.success)
            setStatus(outcome.message); // already "校验失败：…"
        else if (outcome.message.startsWith(QStringLiteral("导出失败：")))
            setStatus(outcome.message); // the engine's own text already says so
        else
            setStatus(QStringLiteral("导出失败：") + outcome.message);
    } else {
        setStatus(QStringLiteral("导出 ") + QString::number(outcome.finishingNumber) + QLatin1Char('/')
            + QString::number(outcome.total) + QStringLiteral(" · ") + job.label);
    }
}

void AppState::finishExport(int64_t total, const ExportTally& tally, bool verify)
{
    if (ExportControl::shared().isCancelled()) {
        const QString text = QStringLiteral("已取消 · 已导出 ") + QString::number(tally.okCount) + QLatin1Char('/')
            + QString::number(total);
        setStatus(text);
        setLastReport(text);
    } else if (total == 1) {
        QString report;
        if (!tally.failedLabels.isEmpty())
            report = QStringLiteral("⚠️ 失败：") + tally.failedLabels.join(QStringLiteral(", "));
        else if (!tally.mismatchLabels.isEmpty())
            report = QStringLiteral("⚠️ 校验失败：") + tally.mismatchLabels.join(QStringLiteral(", "));
        else if (!tally.unverifiedLabels.isEmpty())
            report = QStringLiteral("已完成 · ") + QString::number(tally.okCount) + QStringLiteral("/1 · 未校验");
        else if (verify && tally.verifiedCount >= 1)
            report = QStringLiteral("✅ 逐像素一致 · ") + QString::number(tally.okCount) + QStringLiteral("/1");
        else
            report = QStringLiteral("已完成 · ") + QString::number(tally.okCount) + QStringLiteral("/1");
        setLastReport(report + lossNotes(tally.leftOutTracks, tally.damagedPackets));
    } else {
        QString text = QStringLiteral("导出完成 · ") + QString::number(tally.okCount) + QLatin1Char('/')
            + QString::number(total) + QStringLiteral(" 个文件");
        if (verify)
            text += QStringLiteral(" · 逐像素校验通过 ") + QString::number(tally.verifiedCount);
        if (!tally.mismatchLabels.isEmpty())
            text += QStringLiteral(" · 校验失败 ") + QString::number(tally.mismatchLabels.size());
        if (!tally.unverifiedLabels.isEmpty())
            text += QStringLiteral(" · 未校验 ") + QString::number(tally.unverifiedLabels.size());
        // Which tracks, and from how many files: a count alone would not
        // say what is missing, the names alone not how widely.
        if (tally.leftOutFiles > 0)
            text += lossNotes(tally.leftOutTracks, 0) + filesCount(tally.leftOutFiles);
        if (tally.damagedFiles > 0)
            text += lossNotes({}, tally.damagedPackets) + filesCount(tally.damagedFiles);
        if (!tally.failedLabels.isEmpty())
            text += QStringLiteral(" · 失败 ") + QString::number(tally.failedLabels.size());
        setStatus(text);
    }
    setExportRunning(false);
}

void AppState::cancelExport()
{
    if (!isExporting())
        return;
    ExportControl::shared().cancel();
    setStatus(L(QStringLiteral("正在取消导出…")));
}

QString AppState::exportErrorText(const std::exception& error, const QString& source, const QString& output)
{
    const QString folder = QFileInfo(output).absolutePath();
    const QString diskFull = L(QStringLiteral("磁盘空间不足，导出中断"));
    const QString noPermission = L(QStringLiteral("没有写入权限：")) + folder;
    const QString sourceMissing = L(QStringLiteral("找不到源文件（外接盘可能已断开）"));

    if (const auto* engineError = dynamic_cast<const TarnellError*>(&error)) {
        if (engineError->kind() == TarnellError::Kind::cancelled)
            return L(QStringLiteral("已取消"));
        if (engineError->nameRefused())
            return L(QStringLiteral("目标磁盘不接受这个文件名（不能含有 \\ : * ? \" < > | 等字符）："))
                + displayname::isolated(QFileInfo(output).fileName());
        // The system error underneath says more than the engine's text: which
        // side failed is told apart by looking at the source and the folder.
        switch (errnoOf(engineError->underlyingError())) {
        case ENOSPC:
        case EDQUOT:
            return diskFull;
        case EROFS:
            return L(QStringLiteral("目标磁盘是只读的：")) + folder;
        case EFBIG:
            return L(QStringLiteral("文件超出了目标磁盘允许的大小（FAT32 格式的磁盘每个文件最多 4 GB）"));
        case EACCES:
        case EPERM:
            if (::access(nativePath(source).c_str(), R_OK) == 0)
                return noPermission;
            break;
        case ENOENT:
        case ENOTDIR:
            if (!files::entryExists(nativePath(source)))
                return sourceMissing;
            if (!files::isDirectory(nativePath(folder)))
                return L(QStringLiteral("路径不存在：")) + folder;
            break;
        default:
            break;
        }
        return QString::fromStdString(engineError->description());
    }

    const QString text = QString::fromUtf8(error.what());
    const QString lower = text.toLower();
    if (lower.contains(QLatin1String("no space")) || lower.contains(QLatin1String("disk full")))
        return diskFull;
    if (lower.contains(QLatin1String("permission")) || lower.contains(QLatin1String("not authorized")))
        return noPermission;
    if (lower.contains(QLatin1String("no such file")) || lower.contains(QLatin1String("cannot be found")))
        return sourceMissing;
    return text;
}
