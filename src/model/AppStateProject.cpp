// Projects: building and writing the document, the Save, Save As and Open
// commands, loading a project into the model, the autosave and the restore
// at launch. Everything here runs on the main thread.
#include "model/AppState.h"

#include "model/DataFolder.h"
#include "model/ImportExpansion.h"
#include "model/ProjectDialogs.h"
#include "store/DisplayName.h"
#include "system/AtomicFile.h"
#include "system/Files.h"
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

QString readInPartText()
{
    return L(QStringLiteral("项目文件有部分内容无法读取"));
}

QString newerVersionText()
{
    return L(QStringLiteral("项目文件来自较新的版本"));
}

// What the status line says of a file a save moved aside.
QString setAsideNote(const AppState::SetAsideFile& file)
{
    const QString name = displayname::isolated(QString::fromStdString(file.name));
    switch (file.reason) {
    case AppState::SetAsideReason::readInPart:
        return readInPartText() + noteSuffix(Lf(QStringLiteral("原文件已保留为 %@"), name));
    case AppState::SetAsideReason::newerVersion:
        return newerVersionText() + noteSuffix(Lf(QStringLiteral("原文件已保留为 %@"), name));
    case AppState::SetAsideReason::unreadable:
        break;
    }
    return Lf(QStringLiteral("项目文件无法读取，已移到 %@"), name);
}

// The one form a project path is compared and recorded in: absolute, without
// "." and ".." (symbolic links are left as they are).
QString cleanAbsolute(const QString& path)
{
    return QDir::cleanPath(QFileInfo(path).absoluteFilePath());
}

struct SetAside {
    std::optional<fs::path> movedTo;
    AppState::SetAsideReason reason = AppState::SetAsideReason::unreadable;
    std::string error; // the file could not be moved: it must not be written over
};

std::optional<AppState::WrittenProjectStamp> stampOf(const fs::path& target)
{
    struct stat status {};
    if (::lstat(target.c_str(), &status) != 0 || !S_ISREG(status.st_mode))
        return std::nullopt;
    return AppState::WrittenProjectStamp{target.string(), static_cast<uint64_t>(status.st_dev),
        static_cast<uint64_t>(status.st_ino), static_cast<int64_t>(status.st_size),
        static_cast<int64_t>(status.st_ctim.tv_sec) * 1000000000 + status.st_ctim.tv_nsec};
}

// A file at the target that is not a project (damaged by another program or
// a disk fault), or not one this program fully understands, is never written
// over: it is renamed beside itself to "<name>.unreadable",
// "<name>.unreadable-2", ..., never over another file (a name too long for
// the suffix is shortened on a character boundary). The file our last save
// left, unchanged since, is known to be a project.
SetAside setAsideUnreadable(const fs::path& target, const std::optional<AppState::WrittenProjectStamp>& lastWritten)
{
    SetAside result;
    std::error_code statusError;
    const fs::file_status status = fs::symlink_status(target, statusError);
    if (statusError || !fs::is_regular_file(status))
        return result; // nothing there, or something the write refuses anyway
    if (lastWritten && stampOf(target) == lastWritten)
        return result;
    // A project this program reads only in part (a newer version, a "sources"
    // it cannot take) is set aside the same way: written over, the rest of
    // it would be gone.
    if (const atomicfile::ReadResult read = atomicfile::readRegularFile(target, ProjectFile::maxFileBytes); read) {
        const ProjectFile::Decoded decoded = ProjectFile::decode(*read.bytes, QDateTime::currentDateTimeUtc());
        if (decoded.file && decoded.fullyUnderstood)
            return result;
        if (decoded.file)
            result.reason = decoded.newerVersion ? AppState::SetAsideReason::newerVersion
                                                 : AppState::SetAsideReason::readInPart;
    }
    const files::MovedAside moved = files::moveAside(target);
    if (!moved.movedTo.empty())
        result.movedTo = moved.movedTo;
    else if (moved.error == -EEXIST)
        result.error = "cannot move the unreadable project file aside: every name is taken";
    else
        result.error = "cannot move the unreadable project file aside: " + files::errnoText(moved.error);
    return result;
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

namespace {

// What one write of a project did; made off the model, applied on the main thread.
struct ProjectWrite {
    std::string error; // empty: written
    std::optional<AppState::SetAsideFile> setAside;
    std::optional<AppState::WrittenProjectStamp> stamp;
};

// Everything a save does to the disk, touching no model state, so that it
// can run on the save thread.
ProjectWrite writeProjectFile(const fs::path& named, const ProjectFile& file,
    const std::optional<AppState::WrittenProjectStamp>& lastWritten)
{
    ProjectWrite result;
    const std::error_code folderError = datafolder::createFolderFor(named);
    if (folderError) {
        result.error = "cannot create the folder " + named.parent_path().string() + ": " + folderError.message();
        return result;
    }
    // A project file that is a link is written where it leads, so that file
    // is the one checked, set aside and stamped.
    const fs::path target = files::followLinks(named).path;
    const SetAside setAside = setAsideUnreadable(target, lastWritten);
    if (!setAside.error.empty()) {
        result.error = setAside.error;
        return result;
    }
    if (setAside.movedTo)
        result.setAside = AppState::SetAsideFile{setAside.movedTo->filename().string(), setAside.reason};
    const ProjectFile::Encoded encoded = file.encode();
    if (!encoded.bytes)
        result.error = encoded.error;
    else if (const atomicfile::WriteResult written = atomicfile::write(target, *encoded.bytes); !written)
        result.error = written.error;
    else
        result.stamp = stampOf(target);
    return result;
}

} // namespace

bool AppState::finishProjectWrite(const std::string& error, const std::optional<SetAsideFile>& setAside,
    const std::optional<WrittenProjectStamp>& stamp)
{
    if (setAside) {
        lastSetAsideNote = setAsideNote(*setAside);
        setStatus(lastSetAsideNote);
    }
    if (!error.empty()) {
        setStatus(QStringLiteral("保存项目失败：") + QString::fromStdString(error));
        return false;
    }
    lastWrittenProject = stamp;
    return true;
}

bool AppState::writeProject(const QString& path)
{
    // A save still running on the save thread would land after this one.
    waitForSaves();
    const ProjectWrite written = writeProjectFile(fs::path(path.toStdString()), makeProjectFile(), lastWrittenProject);
    return finishProjectWrite(written.error, written.setAside, written.stamp);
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
    // Not written: tried again with the next save.
    if (datafolder::rememberLastProject(recorded.isEmpty() ? std::nullopt
                                                           : std::optional<fs::path>(recorded.toStdString())))
        return;
    recordedLastProject_ = recorded;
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
    const fs::path target(targetPath->toStdString());
    const int generation = saveGeneration_->fetch_add(1) + 1;
    const std::shared_ptr<std::atomic<int>> newest = saveGeneration_;
    const std::optional<WrittenProjectStamp> lastWritten = lastWrittenProject;
    QPointer<AppState> weak(this);
    if (!saveThread_) {
        saveThread_ = std::make_unique<QThreadPool>();
        saveThread_->setMaxThreadCount(1); // one save at a time, in order
    }
    saveThread_->start([weak, file, target, generation, newest, lastWritten] {
        if (newest->load() != generation)
            return; // a newer save is queued behind this one
        ProjectWrite written = writeProjectFile(target, *file, lastWritten);
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [weak, written = std::move(written)] {
                if (weak)
                    weak->finishProjectWrite(written.error, written.setAside, written.stamp);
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
    const QString target = *saveTarget();
    lastSetAsideNote.clear();
    if (!writeProject(target))
        return;
    setProjectURL(target);
    recordLastProject(target);
    setStatus(QStringLiteral("已保存 · ") + displayname::isolated(fileNameOf(target)) + noteSuffix(lastSetAsideNote));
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
    if (!chosen || !writeProject(*chosen))
        return;
    setProjectURL(*chosen);
    recordLastProject(*chosen);
    setStatus(QStringLiteral("项目已另存为 · ") + displayname::isolated(fileNameOf(*chosen)) + noteSuffix(lastSetAsideNote));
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

std::optional<std::string> AppState::openProjectFile(const QString& path, const QString& openNote)
{
    waitForSaves(); // read what the last save wrote
    const atomicfile::ReadResult read = atomicfile::readRegularFile(path.toStdString(), ProjectFile::maxFileBytes);
    if (!read)
        return read.error;
    const ProjectFile::Decoded decoded = ProjectFile::decode(*read.bytes, scheduler_.clock().wallNow());
    if (!decoded.file)
        return decoded.error;

    setSources({});
    setSelection({});
    setPrimaryID(std::nullopt);
    releasePlayer();
    setProjectURL(path);
    recordLastProject(path);
    // What the reading left out is kept in the file itself, which the first
    // save over it sets aside; until then the status line says it.
    pendingReadNote = decoded.fullyUnderstood ? QString()
                    : decoded.newerVersion    ? newerVersionText()
                                              : readInPartText();
    pendingOpenNote = openNote;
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
        pendingStatusSuffix = QStringLiteral("已打开项目 · ") + fileNameOf(path);
        pendingProjectMissing = missing;
        pendingProjectDuplicates = duplicates;
        importURLs(toImport, restore);
        return std::nullopt;
    }
    setStatus((missing == 0 ? QStringLiteral("项目是空的")
                            : QStringLiteral("项目里的素材都找不到了（") + QString::number(missing) + QStringLiteral(" 个）"))
              + noteSuffix(pendingReadNote) + noteSuffix(pendingOpenNote));
    pendingReadNote.clear();
    pendingOpenNote.clear();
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
    if (const std::optional<fs::path> last = datafolder::lastProject()) {
        const QString path = QString::fromStdString(last->string());
        if (cleanAbsolute(path) != cleanAbsolute(autosave)) {
            recordedLastProject_ = cleanAbsolute(path);
            const std::optional<std::string> error = openProjectFile(path, QString());
            if (!error) {
                runTestViewScript();
                return;
            }
            // The reason names the whole path where it matters (a file not found).
            fallbackNote = Lf(QStringLiteral("无法打开上次的项目 %@：%@"), displayname::isolated(fileNameOf(path)),
                              QString::fromStdString(*error));
        }
    }
    if (QFileInfo::exists(autosave)) {
        if (const std::optional<std::string> error = openProjectFile(autosave, fallbackNote))
            setStatus(QStringLiteral("打开项目失败：") + QString::fromStdString(*error) + noteSuffix(fallbackNote));
        runTestViewScript();
    } else if (!fallbackNote.isEmpty()) {
        setStatus(fallbackNote);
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
