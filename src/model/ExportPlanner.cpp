#include "model/ExportPlanner.h"

#include "store/DisplayName.h"
#include "system/Clock.h"
#include "system/FileQueries.h"

#include <QDir>
#include <QFileInfo>
#include <QSet>
#include <algorithm>
#include <set>
#include <sys/stat.h>
#include <utility>

namespace exportplan {

namespace {

// Linux file names hold at most 255 bytes.
constexpr qsizetype kNameMaxBytes = 255;
// The longest text planning may add after the template's name: "_cut" and "-999".
const QString kLongestSuffix = QStringLiteral("_cut-999");

struct FileIdentity {
    dev_t device;
    ino_t inode;
    auto operator<=>(const FileIdentity&) const = default;
};

std::optional<FileIdentity> identityOf(const QString& path)
{
    struct stat info {};
    if (::stat(QFile::encodeName(path).constData(), &info) != 0)
        return std::nullopt;
    return FileIdentity{info.st_dev, info.st_ino};
}

QString pathKey(const QString& path)
{
    return standardizedPath(path).toCaseFolded();
}

// Everything an output of this batch must not be: a listed source (the same
// file by path or identity) or an output already planned in the batch.
class OutputGuard {
public:
    explicit OutputGuard(const QList<SourceItem>& listed)
    {
        for (const SourceItem& item : listed) {
            sourceKeys_.insert(pathKey(item.url()));
            if (const auto identity = identityOf(item.url()))
                sourceIdentities_.insert(*identity);
        }
    }

    bool isListedSource(const QString& path) const
    {
        if (sourceKeys_.contains(pathKey(path)))
            return true;
        const auto identity = identityOf(path);
        return identity && sourceIdentities_.count(*identity) > 0;
    }

    // Case is ignored: two outputs differing only in case are one file on a
    // camera card or a network share.
    bool isReserved(const QString& path) const { return reserved_.contains(pathKey(path)); }
    void reserve(const QString& path) { reserved_.insert(pathKey(path)); }

private:
    QSet<QString> sourceKeys_;
    std::set<FileIdentity> sourceIdentities_;
    QSet<QString> reserved_;
};

QString joined(const QString& folder, const QString& name, const QString& extension)
{
    return QDir::cleanPath(QDir(folder).filePath(name + QLatin1Char('.') + extension));
}

} // namespace

QString outputExtension(const QString& outputContainer, const QString& sourcePath)
{
    if (outputContainer == QLatin1String("mp4"))
        return QStringLiteral("mp4");
    if (outputContainer == QLatin1String("mov"))
        return QStringLiteral("mov");
    const QString sourceExtension = QFileInfo(sourcePath).suffix().toLower();
    if (sourceExtension == QLatin1String("mov"))
        return QStringLiteral("mov");
    if (sourceExtension == QLatin1String("m4v"))
        return QStringLiteral("m4v");
    return QStringLiteral("mp4");
}

QString destinationFolder(const Prefs& prefs, const QString& sourcePath)
{
    if (prefs.outputMode == QLatin1String("folder") && !prefs.outputFolder.isEmpty())
        return QDir::cleanPath(prefs.outputFolder);
    return QFileInfo(sourcePath).absolutePath();
}

int clampConcurrency(int64_t concurrency)
{
    return static_cast<int>(std::clamp<int64_t>(concurrency, 1, 4));
}

QString singleComponentName(const QString& name, const QString& extension)
{
    QString safe;
    safe.reserve(name.size());
    for (const QChar c : name) {
        if (c == QLatin1Char('/'))
            safe += QLatin1Char('_');
        // Control characters (C0, DEL, C1) and the bidirectional marks and
        // overrides would hide or reorder part of the name in a file manager.
        else if (!displayname::isHiddenControl(c.unicode()))
            safe += c;
    }
    if (safe.isEmpty() || safe == QLatin1String(".") || safe == QLatin1String(".."))
        safe = QString(std::max<qsizetype>(safe.size(), 1), QLatin1Char('_'));
    // A leading dot hides the file on this desktop: the user would never see
    // the export (a template "../{原名}" gives ".._clip").
    else if (safe.startsWith(QLatin1Char('.')))
        safe.prepend(QLatin1Char('_'));

    const qsizetype room = kNameMaxBytes - kLongestSuffix.toUtf8().size() - 1 - extension.toUtf8().size();
    while (safe.toUtf8().size() > room) {
        // Never leave half of a surrogate pair behind.
        const bool pair = safe.size() >= 2 && safe.back().isLowSurrogate() && safe.at(safe.size() - 2).isHighSurrogate();
        safe.chop(pair ? 2 : 1);
    }
    return safe;
}

QString standardizedPath(const QString& path)
{
    return QDir::cleanPath(QFileInfo(path).absoluteFilePath());
}

bool isSameFile(const QString& first, const QString& second)
{
    if (pathKey(first) == pathKey(second))
        return true;
    const auto a = identityOf(first);
    const auto b = identityOf(second);
    return a && b && *a == *b;
}

bool outputPathExists(const QString& path)
{
    return files::entryExists(QFile::encodeName(path).toStdString());
}

std::optional<QString> uniqueOutputURL(const QString& path, const std::function<bool(const QString&)>& isTaken)
{
    if (!isTaken(path))
        return path;
    const QFileInfo info(path);
    const QString folder = info.absolutePath();
    const QString stem = info.completeBaseName();
    const QString extension = info.suffix();
    for (int n = 2; n <= 999; ++n) {
        const QString candidate = joined(folder, stem + QLatin1Char('-') + QString::number(n), extension);
        if (!isTaken(candidate))
            return candidate;
    }
    return std::nullopt;
}

QList<Job> planJobs(const QList<SourceItem>& chosen, const QList<SourceItem>& listed, const Prefs& prefs,
    const Clock& clock)
{
    OutputGuard guard(listed);
    const bool rename = prefs.nameConflict == QLatin1String("rename");
    // The overwrite policy may replace a file that is on disk, but never a
    // listed source nor an output this batch writes itself.
    const auto isTaken = [&](const QString& candidate) {
        return guard.isReserved(candidate) || guard.isListedSource(candidate)
            || (rename && outputPathExists(candidate));
    };

    QList<Job> jobs;
    for (const SourceItem& item : chosen) {
        const QString extension = outputExtension(prefs.outputContainer, item.url());
        const QString folder = destinationFolder(prefs, item.url());
        const std::optional<::FileIdentity> folderIdentity = ::FileIdentity::of(folder);
        const QString base = QFileInfo(item.url()).completeBaseName();
        const bool severalOutputs = item.segments.size() > 1;
        for (qsizetype k = 0; k < item.segments.size(); ++k) {
            const Segment& segment = item.segments[k];
            const QString name = singleComponentName(
                prefs.outputName(base, k + 1, severalOutputs, segment.duration(), clock), extension);

            Job job;
            job.sourceID = item.id();
            job.url = item.url();
            job.start = segment.inPoint;
            job.end = segment.outPoint;
            job.label = name;
            job.keepExisting = rename;
            job.outputFolder = folderIdentity;

            QString output = joined(folder, name, extension);
            if (guard.isListedSource(output))
                output = joined(folder, name + QStringLiteral("_cut"), extension);
            const std::optional<QString> unique = uniqueOutputURL(output, isTaken);
            job.output = unique.value_or(output);
            if (QFileInfo(job.output).absolutePath() != QDir::cleanPath(QFileInfo(folder).absoluteFilePath()))
                job.refusal = QStringLiteral("输出文件名无效：") + name;
            else if (!unique)
                job.refusal = QStringLiteral("同名文件太多（-2 到 -999 都已存在），未导出：") + output;
            else
                guard.reserve(job.output);
            jobs.append(job);
        }
    }
    return jobs;
}

} // namespace exportplan
