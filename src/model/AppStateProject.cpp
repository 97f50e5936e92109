// Projects: building and writing the document, the Save, Save As and Open
// commands, loading a project into the model, the autosave and the restore
// at launch. Everything here runs on the main thread.
#include "model/AppState.h"

#include "model/DataFolder.h"
#include "model/ImportExpansion.h"
#include "model/ProjectDialogs.h"
#include "store/DisplayName.h"
#include "system/AtomicFile.h"
#include "store/Loc.h"
#include "store/PrefsStore.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QPointer>
#include <QThread>
#include <QThreadPool>
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

bool developmentMode()
{
    return qEnvironmentVariable("QUENBY_DEV") == QLatin1String("1");
}

QString fileNameOf(const QString& path)
{
    return QFileInfo(path).fileName();
}

// "a.b.mp4" gives "a.b"; a name whose only dot leads it keeps it.
QString withoutExtension(const QString& name)
{
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    return dot > 0 ? name.left(dot) : name;
}

// A project names its media by absolute path; anything else (a relative
// path, a folder, a device) is not opened.
bool isUsableMedia(const QString& path)
{
    if (!QFileInfo(path).isAbsolute())
        return false;
    struct stat status {};
    return ::stat(path.toLocal8Bit().constData(), &status) == 0 && S_ISREG(status.st_mode);
}

QString noteSuffix(const QString& note)
{
    return note.isEmpty() ? QString() : QStringLiteral(" · ") + note;
}

// A note that heads a status line, with the separator after it.
QString leading(const QString& note)
{
    return note.isEmpty() ? QString() : note + QStringLiteral(" · ");
}

QString readInPartText()
{
    return L(QStringLiteral("项目文件有部分内容无法读取"));
}

QString newerVersionText()
{
    return L(QStringLiteral("项目文件来自较新的版本"));
}

QString fittedText()
{
    return L(QStringLiteral("部分片段已按素材调整"));
}

// What the status line says of the copy a save kept of the file it replaced.
QString setAsideNote(const std::string& asideName, projectdisk::AsideReason reason)
{
    const QString name = displayname::isolated(QString::fromStdString(asideName));
    const QString kept = Lf(QStringLiteral("原文件已保留为 %@"), name);
    switch (reason) {
    case projectdisk::AsideReason::readInPart:
        return readInPartText() + noteSuffix(kept);
    case projectdisk::AsideReason::newerVersion:
        return newerVersionText() + noteSuffix(kept);
    case projectdisk::AsideReason::fitted:
        return fittedText() + noteSuffix(kept);
    case projectdisk::AsideReason::unreadable:
        break;
    }
    return Lf(QStringLiteral("项目文件无法读取，已复制一份为 %@"), name);
}

// Why a project file could not be read, in a few words: the status line
// that says it is cut in the middle when it is long.
QString whyNotRead(const QString& path, const std::string& error)
{
    const QByteArray local = path.toLocal8Bit();
    struct stat status {};
    if (::stat(local.constData(), &status) != 0)
        return errno == ENOENT || errno == ENOTDIR ? L(QStringLiteral("文件不存在")) : QString::fromStdString(error);
    if (!S_ISREG(status.st_mode))
        return L(QStringLiteral("不是普通文件"));
    if (static_cast<std::size_t>(status.st_size) > ProjectFile::maxFileBytes)
        return L(QStringLiteral("文件太大"));
    if (::access(local.constData(), R_OK) != 0 && errno == EACCES)
        return L(QStringLiteral("没有读取权限"));
    return QString::fromStdString(error);
}

// Nothing at the path, as when its disk is not mounted; not a file that is
// there but cannot be read.
bool isOnlyMissing(const QString& path)
{
    struct stat status {};
    return ::stat(path.toLocal8Bit().constData(), &status) != 0 && errno == ENOENT;
}

QString recordProblemText(const datafolder::LastProjectRecord& record)
{
    using Problem = datafolder::LastProjectRecord::Problem;
    switch (record.problem) {
    case Problem::notRegularFile:
        return L(QStringLiteral("不是普通文件"));
    case Problem::damaged:
        return L(QStringLiteral("记录已损坏"));
    case Problem::relativePath:
        return Lf(QStringLiteral("记录的是相对路径 %@"), displayname::isolated(QString::fromStdString(record.detail)));
    case Problem::cannotRead:
    case Problem::none:
        break;
    }
    return QString::fromStdString(record.detail);
}

// The one form a project path is compared and recorded in: absolute, without
// "." and ".." (symbolic links are left as they are).
QString cleanAbsolute(const QString& path)
{
    return QDir::cleanPath(QFileInfo(path).absoluteFilePath());
}

} // namespace

QString AppState::dataFolder()
{
    return QString::fromStdString(datafolder::dataFolder().string());
}

QString AppState::autosaveURL()
{
    return QString::fromStdString(datafolder::autosaveURL().string());
}

QString AppState::projectKey(const QString& path)
{
    if (importexpansion::isStandardized(QStringView(path)))
        return path;
    return QString::fromStdString(importexpansion::standardizedPath(path.toStdString()));
}

ProjectFile::Entry AppState::projectEntry(const SourceItem& item, const QString& key)
{
    ProjectFile::Entry entry;
    entry.path = key.toStdString();
    entry.inPoint = item.inPoint();
    entry.outPoint = item.outPoint();
    std::vector<std::vector<double>> segments;
    for (const Segment& segment : item.segments)
        segments.push_back({segment.inPoint, segment.outPoint});
    entry.segments = std::move(segments);
    return entry;
}

ProjectFile AppState::makeProjectFile() const
{
    ProjectFile file;
    file.version = 1;
    file.savedAt = scheduler_.clock().wallNow();
    file.name = sources_.isEmpty() ? ProjectFile::untitledName()
                                   : withoutExtension(sources_.first().fileName()).toStdString();
    file.otherKeys = projectOtherKeys;
    const QHash<QString, qsizetype>& firstPositions = projectFirstPositions;
    const auto positionCount = static_cast<std::size_t>(projectEntryKeys.size());

    // Every place of the opened project's order holds what now stands for
    // it: a listed source (its index in the list) or a kept entry.
    constexpr qsizetype kNone = -1;
    std::vector<qsizetype> listedAt(positionCount, kNone);
    std::vector<const KeptProjectEntry*> keptAt(positionCount, nullptr);
    QSet<QString> listed;
    listed.reserve(sources_.size());
    std::vector<ProjectFile::Entry> written;
    written.reserve(static_cast<std::size_t>(sources_.size()));
    for (qsizetype index = 0; index < sources_.size(); ++index) {
        const SourceItem& item = sources_.at(index);
        const QString key = projectKey(item.url());
        written.push_back(projectEntry(item, key));
        if (const auto others = projectEntryOtherKeys.constFind(key); others != projectEntryOtherKeys.cend())
            written.back().otherKeys = *others;
        listed.insert(key);
        const qsizetype position = firstPositions.value(key, kNone);
        if (position != kNone && listedAt[static_cast<std::size_t>(position)] == kNone)
            listedAt[static_cast<std::size_t>(position)] = index;
    }
    for (const KeptProjectEntry& entry : keptProjectEntries) {
        const auto position = static_cast<std::size_t>(entry.position);
        // Back in the list: written from the list.
        if (position >= positionCount || (!entry.entry.damaged && listed.contains(projectEntryKeys.at(entry.position))))
            continue;
        keptAt[position] = &entry;
    }

    // Entries of the project that are not in the list stay in it, unchanged,
    // until they come back or the user lets them go: each right after the
    // nearest entry that came before it in the file, else right before the
    // nearest one that came after it, else at the end. One walk over the
    // project's order finds each kept entry's neighbour, so a save is linear
    // in the entries however many are kept.
    std::vector<std::vector<const KeptProjectEntry*>> keptAfter(static_cast<std::size_t>(sources_.size()));
    std::vector<const KeptProjectEntry*> leading; // before any listed neighbour
    qsizetype firstListed = kNone;                // the listed source earliest in the project
    qsizetype previousListed = kNone;
    for (std::size_t position = 0; position < positionCount; ++position) {
        if (listedAt[position] != kNone) {
            previousListed = listedAt[position];
            if (firstListed == kNone)
                firstListed = previousListed;
        } else if (const KeptProjectEntry* entry = keptAt[position]) {
            // A kept entry that follows another kept one goes right after it,
            // which is right after the same listed source.
            if (previousListed != kNone)
                keptAfter[static_cast<std::size_t>(previousListed)].push_back(entry);
            else
                leading.push_back(entry);
        }
    }

    file.sources.reserve(written.size() + keptProjectEntries.size());
    for (qsizetype index = 0; index < sources_.size(); ++index) {
        if (index == firstListed)
            for (const KeptProjectEntry* entry : leading)
                file.sources.push_back(entry->entry);
        file.sources.push_back(std::move(written[static_cast<std::size_t>(index)]));
        for (const KeptProjectEntry* entry : keptAfter[static_cast<std::size_t>(index)])
            file.sources.push_back(entry->entry);
    }
    if (firstListed == kNone)
        for (const KeptProjectEntry* entry : leading)
            file.sources.push_back(entry->entry);
    return file;
}

projectdisk::Request AppState::projectWriteRequest(const QString& path, bool chosenByUser) const
{
    projectdisk::Request request;
    request.target = fs::path(path.toStdString());
    // Changes that cannot go into a read-only project file go into the
    // autosave file, unless that is refused to this instance.
    if (!autosaveFileRefusal_)
        request.autosaveFile = fs::path(autosaveURL().toStdString());
    request.chosenByUser = chosenByUser;
    request.writeOptions = projectWriteOptions;
    request.writeOptions.followLinks = true;
    return request;
}

bool AppState::finishProjectWrite(const projectdisk::Request& request, const projectdisk::Outcome& outcome)
{
    using Diversion = projectdisk::Outcome::Diversion;
    using Missing = projectdisk::Outcome::Missing;
    const auto nameOf = [](const fs::path& path) {
        return displayname::isolated(QString::fromStdString(path.filename().string()));
    };
    QStringList notes;
    if (outcome.asideName)
        notes << setAsideNote(*outcome.asideName, outcome.asideReason);
    switch (outcome.diversion) {
    case Diversion::readOnly:
        notes << Lf(QStringLiteral("%@ 是只读的，未改动；改动保存在 %@"), nameOf(outcome.leftAlone), nameOf(outcome.writtenTo));
        break;
    case Diversion::changedElsewhere:
        notes << Lf(QStringLiteral("%@ 已在别处改动，未覆盖；改动另存为 %@"), nameOf(outcome.leftAlone),
                    nameOf(outcome.writtenTo));
        break;
    case Diversion::missing:
    case Diversion::none:
        break;
    }
    const QString writtenTo = QString::fromStdString(outcome.writtenTo.string());
    const QString aimedAt = cleanAbsolute(QString::fromStdString(request.target.string()));
    const std::optional<QString> target = saveTarget();
    // Not the project in use any more (another was opened meanwhile): what
    // this save did changes nothing about that one.
    const bool current = target && cleanAbsolute(*target) == aimedAt;
    // The changes went to another file: it is the project in use from now on.
    if (outcome.error.empty() && current && outcome.diversion != Diversion::missing
        && cleanAbsolute(writtenTo) != cleanAbsolute(*target)) {
        setProjectURL(writtenTo);
        recordLastProject(writtenTo);
    }
    const fs::path& missingFile = outcome.diversion == Diversion::missing ? outcome.leftAlone : outcome.writtenTo;
    const QString missingName = nameOf(missingFile);
    lastMissingNote.clear();
    if (outcome.diversion == Diversion::missing && outcome.error.empty()) {
        // The file stays the project: the autosave file holds its changes
        // until it is back, and the next launch restores them from there.
        lastMissingNote = QStringLiteral("保存项目失败：")
            + (outcome.missing == Missing::folder
                   ? Lf(QStringLiteral("找不到 %@ 所在的文件夹，磁盘可能已断开；改动保存在 %@"), missingName,
                        nameOf(outcome.writtenTo))
                   : Lf(QStringLiteral("找不到 %@，它可能已被移走，或所在的磁盘已断开；改动保存在 %@"), missingName,
                        nameOf(outcome.writtenTo)));
        if (current) {
            // Said once, not at every timed save, until the file is written again.
            if (changesInAutosaveFor_ != aimedAt)
                notes << lastMissingNote;
            changesInAutosaveFor_ = aimedAt;
            const std::optional<projectdisk::KnownFiles::File> known = knownProjectFiles->find(request.target);
            markChangesInAutosave(known ? known->digest : std::string());
        }
    } else if (outcome.error.empty() && current && cleanAbsolute(writtenTo) == aimedAt) {
        changesInAutosaveFor_.reset();
        markChangesInAutosave(std::nullopt);
    }
    lastSetAsideNote = notes.join(QStringLiteral(" · "));
    if (!outcome.error.empty()) {
        // Where the project is: the file the save was to replace stays as it was.
        const QString unchanged = outcome.fileUnchanged
            ? noteSuffix(Lf(QStringLiteral("项目文件未改动：%@"), displayname::isolated(writtenTo)))
            : QString();
        const QString cause = outcome.missing == Missing::folder
            ? Lf(QStringLiteral("找不到 %@ 所在的文件夹，磁盘可能已断开"), missingName)
            : outcome.missing == Missing::file
            ? Lf(QStringLiteral("找不到 %@，它可能已被移走，或所在的磁盘已断开"), missingName)
            : QString();
        // Gone and nowhere else to go, its cause is the whole story; when the
        // autosave file failed too, that failure follows.
        const QString error = outcome.diversion == Diversion::missing || cause.isEmpty()
            ? QString::fromStdString(outcome.error) + unchanged
            : QString();
        setStatus(QStringLiteral("保存项目失败：") + cause + (cause.isEmpty() || error.isEmpty() ? QString() : QStringLiteral(" · "))
                  + error);
        return false;
    }
    if (!lastSetAsideNote.isEmpty())
        setStatus(lastSetAsideNote);
    return true;
}

void AppState::markChangesInAutosave(const std::optional<std::string>& digest)
{
    if (!recordedLastProject_ || recordedLastProject_->isEmpty() || recordedChangesMark_ == digest)
        return;
    // Not written: tried again with the next save.
    if (datafolder::rememberLastProject(fs::path(recordedLastProject_->toStdString()), digest))
        return;
    recordedChangesMark_ = digest;
}

QString AppState::savedProjectFile() const
{
    const QString file = projectURL_.value_or(autosaveURL());
    return changesInAutosaveFor_ == cleanAbsolute(file) ? autosaveURL() : file;
}

std::optional<QString> AppState::writeProjectFor(const projectdisk::Request& request)
{
    // A save still running on the save thread would land after this one.
    waitForSaves();
    const projectdisk::Outcome outcome = projectdisk::save(request, makeProjectFile(), *knownProjectFiles);
    if (!finishProjectWrite(request, outcome))
        return std::nullopt;
    return QString::fromStdString(outcome.writtenTo.string());
}

bool AppState::writeProject(const QString& path)
{
    return writeProjectFor(projectWriteRequest(path, false)).has_value();
}

void AppState::recordLastProject(const QString& path)
{
    // A data folder this instance could not have is not its to write.
    if (autosaveFileRefusal_)
        return;
    const QString absolute = cleanAbsolute(path);
    const QString recorded = absolute == cleanAbsolute(autosaveURL()) ? QString() : absolute;
    if (recordedLastProject_ == recorded)
        return;
    // The last project's file is only missing (its disk not mounted): the
    // autosave file stands in for this launch, and the record stays for the
    // launch that finds the file again. Another project chosen takes its place.
    if (recorded.isEmpty() && lastProjectMissing_)
        return;
    // Not written: tried again with the next save.
    if (datafolder::rememberLastProject(recorded.isEmpty() ? std::nullopt
                                                           : std::optional<fs::path>(recorded.toStdString())))
        return;
    recordedLastProject_ = recorded;
    recordedChangesMark_.reset();
    lastProjectMissing_ = false;
}

void AppState::refuseAutosaveFile(const QString& reason)
{
    autosaveFileRefusal_ = reason;
}

std::optional<QString> AppState::saveTarget() const
{
    const QString target = projectURL_.value_or(autosaveURL());
    if (autosaveFileRefusal_ && target == autosaveURL())
        return std::nullopt;
    return target;
}

bool AppState::autosave()
{
    // An empty list is never written: clearing the list must not wipe the
    // last project, which the next launch brings back.
    if (sources_.isEmpty())
        return true;
    const std::optional<QString> target = saveTarget();
    if (!target)
        return true;
    // The next launch restores the file the project is saved in.
    recordLastProject(*target);
    const double started = Clock::system().now();
    const bool written = writeProject(*target);
    if (developmentMode())
        std::fprintf(stderr, "AUTOSAVE %.1fms\n", (Clock::system().now() - started) * 1000.0);
    return written;
}

void AppState::autosaveAndSay(const QString& done)
{
    lastSetAsideNote.clear();
    const bool saved = autosave();
    // A failed save has put its cause in the status line.
    setStatus(done + noteSuffix(saved ? lastSetAsideNote : status_));
}

void AppState::autosaveInBackground()
{
    if (sources_.isEmpty())
        return;
    // Only the document is made here, from the model; encoding, writing and
    // flushing it (most of a long project's save) run on the save thread.
    const std::optional<QString> targetPath = saveTarget();
    if (!targetPath)
        return;
    // Recorded now, in the order of the requests: a save already running
    // reports back after a later one was asked for.
    recordLastProject(*targetPath);
    auto file = std::make_shared<const ProjectFile>(makeProjectFile());
    const projectdisk::Request request = projectWriteRequest(*targetPath, false);
    const int generation = saveGeneration_->fetch_add(1) + 1;
    const std::shared_ptr<std::atomic<int>> newest = saveGeneration_;
    // Checked and updated by the save itself: a save queued before the one
    // ahead of it reported back still knows what that one wrote.
    const std::shared_ptr<projectdisk::KnownFiles> known = knownProjectFiles;
    QPointer<AppState> weak(this);
    if (!saveThread_) {
        saveThread_ = std::make_unique<QThreadPool>();
        saveThread_->setMaxThreadCount(1); // one save at a time, in order
    }
    saveThread_->start([weak, file, request, generation, newest, known] {
        if (newest->load() != generation)
            return; // a newer save is queued behind this one
        projectdisk::Outcome outcome = projectdisk::save(request, *file, *known);
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [weak, request, outcome = std::move(outcome)] {
                if (weak)
                    weak->finishProjectWrite(request, outcome);
            },
            Qt::QueuedConnection);
    });
}

void AppState::waitForSaves()
{
    if (saveThread_)
        saveThread_->waitForDone();
}

void AppState::scheduleAutosave()
{
    autosaveWork.schedule(this, [this] { autosaveInBackground(); });
}

void AppState::startAutosaveTimer(double intervalSeconds)
{
    if (autosaveTimer)
        scheduler_.cancel(*autosaveTimer);
    autosaveTimer = scheduler_.every(intervalSeconds, this, [this] {
        Q_ASSERT(QThread::currentThread() == thread());
        autosaveInBackground();
    });
}

void AppState::saveProject()
{
    if (!saveTarget()) {
        setStatus(QStringLiteral("保存项目失败：") + *autosaveFileRefusal_);
        return;
    }
    lastSetAsideNote.clear();
    // Asked for, a project file that is gone is said again.
    changesInAutosaveFor_.reset();
    const std::optional<QString> target = writeProjectFor(projectWriteRequest(*saveTarget(), false));
    // Gone, the file stays the project and the status line says where the changes went.
    if (!target || !lastMissingNote.isEmpty())
        return;
    setProjectURL(*target);
    recordLastProject(*target);
    setStatus(QStringLiteral("已保存 · ") + displayname::isolated(fileNameOf(*target)) + noteSuffix(lastSetAsideNote));
}

void AppState::saveProjectAs()
{
    if (dialogs_ == nullptr)
        return;
    // The project the user last opened or saved keeps its folder and name;
    // the autosave file in the private data folder is no place to offer.
    const bool ownProject = projectURL_ && QDir::cleanPath(*projectURL_) != QDir::cleanPath(autosaveURL());
    const QString folder = ownProject ? QFileInfo(*projectURL_).absolutePath() : QString();
    const QString name = ownProject ? withoutExtension(fileNameOf(*projectURL_))
        : sources_.isEmpty()        ? QStringLiteral("项目")
                                    : withoutExtension(sources_.first().fileName());
    const std::optional<QString> chosen = dialogs_->chooseProjectSavePath(folder, name + QStringLiteral(".velmora"));
    lastSetAsideNote.clear();
    if (!chosen)
        return;
    const std::optional<QString> written = writeProjectFor(projectWriteRequest(*chosen, true));
    if (!written)
        return;
    setProjectURL(*written);
    recordLastProject(*written);
    setStatus(QStringLiteral("项目已另存为 · ") + displayname::isolated(fileNameOf(*written)) + noteSuffix(lastSetAsideNote));
}

void AppState::openProject()
{
    if (dialogs_ == nullptr)
        return;
    if (const std::optional<QString> chosen = dialogs_->chooseProjectOpenPath())
        loadProject(*chosen);
}

void AppState::loadProject(const QString& path)
{
    if (const std::optional<std::string> error = openProjectFile(path, QString()))
        setStatus(QStringLiteral("打开项目失败：") + QString::fromStdString(*error));
}

std::optional<std::string> AppState::openProjectFile(const QString& path, const QString& headline, QString* briefReason,
                                                     const QString& projectFile)
{
    const QString project = projectFile.isEmpty() ? path : projectFile;
    waitForSaves(); // read what the last save wrote
    // Stamped before the read: a change that lands meanwhile makes the stamp
    // stale, never the bytes, so a save then compares what the file holds.
    const std::optional<projectdisk::Stamp> stamp = projectdisk::stampOf(path.toStdString());
    const atomicfile::ReadResult read = atomicfile::readRegularFile(path.toStdString(), ProjectFile::maxFileBytes);
    if (!read) {
        if (briefReason)
            *briefReason = whyNotRead(path, read.error);
        return read.error;
    }
    const ProjectFile::Decoded decoded = ProjectFile::decode(*read.bytes, scheduler_.clock().wallNow());
    if (!decoded.file) {
        if (briefReason)
            *briefReason = L(QStringLiteral("不是项目文件"));
        return decoded.error;
    }
    // What this launch read there: a save checks the file still holds it
    // before writing over it, and first keeps a copy of what the reading
    // left out.
    std::optional<projectdisk::AsideReason> keepCopy;
    if (!decoded.fullyUnderstood)
        keepCopy = decoded.newerVersion ? projectdisk::AsideReason::newerVersion : projectdisk::AsideReason::readInPart;
    knownProjectFiles->remember(path.toStdString(), {projectdisk::digestOf(*read.bytes), stamp, keepCopy});

    setSources({});
    setSelection({});
    setPrimaryID(std::nullopt);
    releasePlayer();
    setProjectURL(project);
    recordLastProject(project);
    changesInAutosaveFor_.reset();
    // What the reading left out is kept in the file itself, which the first
    // save over it sets aside; until then the status line says it.
    pendingReadNote = decoded.fullyUnderstood ? QString()
                    : decoded.newerVersion    ? newerVersionText()
                                              : readInPartText();
    // A notice the line still shows (a settings file set aside at start) is
    // said with the open's summary, which would otherwise take its place.
    pendingNotices = noticeStillShown();
    keptProjectEntries.clear();
    projectEntryKeys.clear();
    projectFirstPositions.clear();
    projectOtherKeys = decoded.file->otherKeys;
    projectEntryOtherKeys.clear();

    // Every entry is kept until the import has merged it: a save while the
    // import runs, or after it could not read a clip, still holds them all.
    QStringList toImport;
    RestoreMap restore;
    qsizetype missing = 0;
    qsizetype duplicates = 0;
    const std::vector<ProjectFile::Entry>& entries = decoded.file->sources;
    for (std::size_t index = 0; index < entries.size(); ++index) {
        const ProjectFile::Entry& entry = entries[index];
        const auto position = static_cast<qsizetype>(index);
        if (entry.damaged) {
            projectEntryKeys << QString();
            keptProjectEntries.push_back({position, entry, false});
            ++missing;
            continue;
        }
        const QString media = QString::fromStdString(entry.path);
        const QString key = projectKey(media);
        projectEntryKeys << key;
        if (projectFirstPositions.contains(key)) {
            // The same path again: the first entry's ranges hold, this one
            // goes at the next save.
            ++duplicates;
            continue;
        }
        projectFirstPositions.insert(key, position);
        if (!entry.otherKeys.empty())
            projectEntryOtherKeys.insert(key, entry.otherKeys);
        if (!isUsableMedia(media)) {
            keptProjectEntries.push_back({position, entry, false});
            ++missing;
            continue;
        }
        keptProjectEntries.push_back({position, entry, true});
        toImport << media;
        QList<std::pair<double, double>> pairs;
        for (const auto& pair : entry.segmentPairs())
            pairs.push_back(pair);
        restore.insert(key, pairs);
    }

    if (!toImport.isEmpty()) {
        // The merge adds the count of clips it could not import.
        pendingStatusSuffix = headline.isEmpty() ? QStringLiteral("已打开项目 · ") + fileNameOf(project) : headline;
        pendingProjectMissing = missing;
        pendingProjectDuplicates = duplicates;
        importURLs(toImport, restore);
        return std::nullopt;
    }
    setStatus(leading(pendingNotices) + leading(headline)
              + (missing == 0 ? QStringLiteral("项目是空的")
                              : QStringLiteral("项目里的素材都找不到了（") + QString::number(missing) + QStringLiteral(" 个）"))
              + noteSuffix(pendingReadNote));
    pendingReadNote.clear();
    pendingNotices.clear();
    return std::nullopt;
}

void AppState::restoreOnLaunch()
{
    if (!PrefsStore::shared().prefs().restoreLastProject)
        return;
    if (developmentMode() && qEnvironmentVariableIsSet("QUENBY_TESTCLIP")) {
        setSources({});
        importURLs({qEnvironmentVariable("QUENBY_TESTCLIP")});
        scheduler().after(1.6, this, [this] { runTestViewScript(); });
        return;
    }
    if (!sources_.isEmpty())
        return;
    // The project the user last worked in: a file saved as or opened goes on
    // being the project while it reads. One moved, deleted or damaged since
    // is left as it is, and the autosave file comes back in its place.
    const QString autosave = autosaveURL();
    QString fallbackNote;
    const datafolder::LastProjectRecord record = datafolder::lastProjectRecord();
    if (record.project) {
        const QString path = QString::fromStdString(record.project->string());
        if (cleanAbsolute(path) != cleanAbsolute(autosave)) {
            recordedLastProject_ = cleanAbsolute(path);
            recordedChangesMark_ = record.changesInAutosave;
            // The project's file was gone when it was last saved: its latest
            // changes are in the autosave file, and go into the file once it
            // is there (at once when it is back; never over a file changed
            // elsewhere since, which the digest tells).
            if (record.changesInAutosave && QFileInfo(autosave).isFile()) {
                knownProjectFiles->remember(path.toStdString(), {*record.changesInAutosave, std::nullopt, std::nullopt});
                if (!openProjectFile(autosave, QString(), nullptr, path)) {
                    runTestViewScript();
                    return;
                }
            }
            // Anything else the autosave file holds from now on is not the
            // project's: a later launch must not take it for the project.
            markChangesInAutosave(std::nullopt);
            QString reason;
            if (!openProjectFile(path, QString(), &reason)) {
                runTestViewScript();
                return;
            }
            lastProjectMissing_ = isOnlyMissing(path);
            // It heads the line in place of the restore's own summary: the
            // status line, cut in the middle when long, then shows the name
            // whole or cut within itself, between the words that say what
            // it is and the short reason that ends it.
            fallbackNote = Lf(QStringLiteral("无法打开上次的项目 %@：%@"), displayname::isolated(fileNameOf(path)), reason);
        }
    } else if (record.problem != datafolder::LastProjectRecord::Problem::none) {
        fallbackNote = Lf(QStringLiteral("无法读取上次项目的记录：%@"), recordProblemText(record));
    }
    if (QFileInfo::exists(autosave)) {
        if (const std::optional<std::string> error = openProjectFile(autosave, fallbackNote))
            setStatus(leading(noticeStillShown()) + leading(fallbackNote) + QStringLiteral("打开项目失败：")
                      + QString::fromStdString(*error));
        runTestViewScript();
    } else if (!fallbackNote.isEmpty()) {
        setStatus(leading(noticeStillShown()) + fallbackNote);
    }
}

void AppState::runTestViewScript()
{
    if (developmentMode() && qEnvironmentVariableIsSet("QUENBY_TESTVIEW") && testViewScript_)
        testViewScript_();
}

void AppState::setDialogs(ProjectDialogs* dialogs)
{
    dialogs_ = dialogs;
}
