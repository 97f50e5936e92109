/*
 * Turns a planned batch into either no answer or one problem text, testing the folder, the write
 * permission and the free space in that order and stopping at the first that fails. The space test
 * compares the free bytes with an estimate built from the seconds kept of each source. Unknown
 * facts do not block the batch: a source without a usable size or duration adds nothing, and an
 * unanswered free-space query lets the batch pass.
 */
#include "model/ExportPreflight.h"

#include "system/ByteCount.h"
#include "system/FileQueries.h"
#include "system/PendingFile.h"

#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <algorithm>
#include <cmath>

namespace exportpreflight {

namespace {

std::string nativePath(const QString& path)
{
    return QFile::encodeName(path).toStdString();
}

// The fixed text of the forcing hook, path included, as the hook has always shown it.
const QString kForcedProblem = QStringLiteral(
    "找不到输出位置：\n/Volumes/Backup/Velmora 导出\n\n如果目标在外接磁盘上，请先连接磁盘，或在右栏「位置」里重新选择。");

template <typename Function, typename Fallback>
auto callOr(const Function& injected, const Fallback& real, const QString& path)
{
    // The path is converted to the native encoding only for the real query; an injected function
    // gets the QString as it is.
    return injected ? injected(path) : real(nativePath(path));
}

} // namespace

int64_t estimatedBytes(const QList<Job>& jobs, const QList<SourceItem>& sources, const FileSystem& fileSystem)
{
    QHash<QUuid, double> keptSeconds;
    for (const Job& job : jobs) {
        // Several jobs may share a source, so their lengths add up. A job whose end lies before
        // its start counts as zero instead of reducing the sum.
        if (job.refusal.isEmpty())
            keptSeconds[job.sourceID] += std::max(0.0, job.end - job.start);
    }
    int64_t estimate = 0;
    for (const SourceItem& item : sources) {
        const auto kept = keptSeconds.constFind(item.id());
        if (kept == keptSeconds.constEnd())
            continue;
        const std::optional<int64_t> size = callOr(fileSystem.fileSize, files::fileSize, item.url());
        if (!size || *size <= 0)
            continue;
        const double duration = item.duration();
        // Written as a negation so that a NaN duration is skipped along with zero and negative
        // ones.
        if (!(duration > 0))
            continue;
        // A 1,000,000-byte source of 100 s with jobs of 20 s and 30 s adds 500,000 bytes.
        // Overlapping jobs that sum to 150 s are capped at the whole file.
        estimate += static_cast<int64_t>(static_cast<double>(*size) * std::min(*kept / duration, 1.0));
    }
    return estimate;
}

QString missingFolderText(const QString& folder)
{
    return QStringLiteral("找不到输出位置：\n") + folder
        + QStringLiteral("\n\n如果目标在外接磁盘上，请先连接磁盘，或在右栏「位置」里重新选择。");
}

std::optional<QString> check(const QList<Job>& jobs, const QList<SourceItem>& sources,
    const FileSystem& fileSystem, bool forceProblem)
{
    if (forceProblem)
        return kForcedProblem;
    if (jobs.isEmpty())
        return std::nullopt;
    const QString folder = QFileInfo(jobs.first().output).absolutePath();
    if (!callOr(fileSystem.isDirectory, files::isDirectory, folder))
        return missingFolderText(folder);
    if (!callOr(fileSystem.isWritable, files::isWritable, folder))
        return QStringLiteral("没有写入权限：\n") + folder;
    // Room taken by what killed exports left here is room again.
    if (!fileSystem.freeBytes)
        files::removeStaleTemporaries(QFile::encodeName(folder).toStdString());
    // Must follow the clean-up, so that the bytes it released are counted. With an injected
    // freeBytes the clean-up is skipped.
    const std::optional<int64_t> free = callOr(fileSystem.freeBytes, files::freeBytes, folder);
    if (!free)
        return std::nullopt;
    const int64_t estimate = estimatedBytes(jobs, sources, fileSystem);
    // An estimate of zero passes even on a full volume, and so does room exactly equal to the
    // estimate.
    if (estimate < 1 || *free >= estimate)
        return std::nullopt;
    return QStringLiteral("磁盘空间不足：\n剩余 ") + formatByteCount(*free) + QStringLiteral("，预计需要 ")
        + formatByteCount(estimate) + QStringLiteral("。\n\n可以清理空间，或在右栏换一个位置。");
}

} // namespace exportpreflight
