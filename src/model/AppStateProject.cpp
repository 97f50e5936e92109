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

#include <QFileInfo>
#include <QThread>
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

struct SetAside {
    std::optional<fs::path> movedTo;
    std::string error; // the file could not be moved: it must not be written over
};

// A file at the target that is not a project (damaged by another program or
// a disk fault) is never written over: it is renamed beside itself to
// "<name>.unreadable", "<name>.unreadable-2", ..., never over another file
// (a name too long for the suffix is shortened on a character boundary).
SetAside setAsideUnreadable(const fs::path& target)
{
    SetAside result;
    std::error_code statusError;
    const fs::file_status status = fs::symlink_status(target, statusError);
    if (statusError || !fs::is_regular_file(status))
        return result; // nothing there, or something the write refuses anyway
    if (const atomicfile::ReadResult read = atomicfile::readRegularFile(target);
        read && ProjectFile::decode(*read.bytes, QDateTime::currentDateTimeUtc()).file)
        return result;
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
    // Where each key first stands in the opened project, looked up by hash:
    // searching the whole key list once per source made every save of a long
    // project quadratic.
    QHash<QString, qsizetype> firstPositions;
    firstPositions.reserve(projectEntryKeys.size());
    for (qsizetype i = 0; i < projectEntryKeys.size(); ++i) {
        if (!firstPositions.contains(projectEntryKeys.at(i)))
            firstPositions.insert(projectEntryKeys.at(i), i);
    }
    // Each written entry with its place in the opened project's order (-1:
    // added since), so that kept entries go back where they were.
    std::vector<qsizetype> positions;
    positions.reserve(static_cast<std::size_t>(sources_.size()));
    file.sources.reserve(static_cast<std::size_t>(sources_.size() + keptProjectEntries.size()));
    QSet<QString> listed;
    listed.reserve(sources_.size());
    for (const SourceItem& item : sources_) {
        const QString key = projectKey(item.url());
        file.sources.push_back(projectEntry(item, key));
        const QString folded = key.toLower();
        listed.insert(folded);
        positions.push_back(firstPositions.value(folded, -1));
    }
    // Entries of the project that are not in the list stay in it, unchanged,
    // until they come back or the user lets them go: each right after the
    // nearest entry that came before it in the file, else right before the
    // nearest one that came after it, else at the end.
    std::vector<const KeptProjectEntry*> kept;
    for (const KeptProjectEntry& entry : keptProjectEntries)
        kept.push_back(&entry);
    std::stable_sort(kept.begin(), kept.end(),
        [](const KeptProjectEntry* a, const KeptProjectEntry* b) { return a->position < b->position; });
    for (const KeptProjectEntry* entry : kept) {
        // The entry's key was folded once, when the project was opened.
        if (!entry->entry.damaged && listed.contains(projectEntryKeys.at(entry->position)))
            continue;
        std::optional<std::size_t> after;
        std::optional<std::size_t> before;
        for (std::size_t i = 0; i < positions.size(); ++i) {
            if (positions[i] < 0)
                continue;
            if (positions[i] < entry->position && (!after || positions[i] > positions[*after]))
                after = i;
            if (positions[i] > entry->position && (!before || positions[i] < positions[*before]))
                before = i;
        }
        const std::size_t at = after ? *after + 1 : before ? *before : positions.size();
        file.sources.insert(file.sources.begin() + static_cast<std::ptrdiff_t>(at), entry->entry);
        positions.insert(positions.begin() + static_cast<std::ptrdiff_t>(at), entry->position);
    }
    return file;
}

bool AppState::writeProject(const QString& path)
{
    const fs::path target = fs::path(path.toStdString());
    std::string error;
    const std::error_code folderError = datafolder::createFolderFor(target);
    if (folderError) {
        error = "cannot create the folder " + target.parent_path().string() + ": " + folderError.message();
    } else if (const SetAside setAside = setAsideUnreadable(target); !setAside.error.empty()) {
        error = setAside.error;
    } else {
        if (setAside.movedTo) {
            lastSetAsideNote = Lf(QStringLiteral("项目文件无法读取，已移到 %@"),
                QString::fromStdString(setAside.movedTo->filename().string()));
            setStatus(lastSetAsideNote);
        }
        const ProjectFile::Encoded encoded = makeProjectFile().encode();
        if (!encoded.bytes) {
            error = encoded.error;
        } else if (const atomicfile::WriteResult written = atomicfile::write(target, *encoded.bytes); !written) {
            error = written.error;
        }
    }
    if (error.empty())
        return true;
    setStatus(QStringLiteral("保存项目失败：") + QString::fromStdString(error));
    return false;
}

void AppState::autosave()
{
    // An empty list is never written: clearing the list must not wipe the
    // last project, which the next launch brings back.
    if (sources_.isEmpty())
        return;
    const double started = Clock::system().now();
    writeProject(projectURL_.value_or(autosaveURL()));
    if (developmentMode())
        std::fprintf(stderr, "AUTOSAVE %.1fms\n", (Clock::system().now() - started) * 1000.0);
}

void AppState::scheduleAutosave()
{
    autosaveWork.schedule(this, [this] { autosave(); });
}

void AppState::startAutosaveTimer(double intervalSeconds)
{
    if (autosaveTimer)
        scheduler_.cancel(*autosaveTimer);
    autosaveTimer = scheduler_.every(intervalSeconds, this, [this] {
        Q_ASSERT(QThread::currentThread() == thread());
        autosave();
    });
}

void AppState::saveProject()
{
    const QString target = projectURL_.value_or(autosaveURL());
    lastSetAsideNote.clear();
    if (!writeProject(target))
        return;
    setProjectURL(target);
    setStatus(QStringLiteral("已保存 · ") + displayname::isolated(fileNameOf(target)) + noteSuffix(lastSetAsideNote));
}

void AppState::saveProjectAs()
{
    if (dialogs_ == nullptr)
        return;
    const QString suggested = (sources_.isEmpty() ? QStringLiteral("项目") : withoutExtension(sources_.first().fileName()))
        + QStringLiteral(".velmora");
    const std::optional<QString> chosen = dialogs_->chooseProjectSavePath(suggested);
    lastSetAsideNote.clear();
    if (!chosen || !writeProject(*chosen))
        return;
    setProjectURL(*chosen);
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
    const atomicfile::ReadResult read = atomicfile::readRegularFile(path.toStdString());
    if (!read) {
        setStatus(QStringLiteral("打开项目失败：") + QString::fromStdString(read.error));
        return;
    }
    const ProjectFile::Decoded decoded = ProjectFile::decode(*read.bytes, scheduler_.clock().wallNow());
    if (!decoded.file) {
        setStatus(QStringLiteral("打开项目失败：") + QString::fromStdString(decoded.error));
        return;
    }

    setSources({});
    setSelection({});
    setPrimaryID(std::nullopt);
    releasePlayer();
    setProjectURL(path);
    keptProjectEntries.clear();
    projectEntryKeys.clear();

    // Every entry is kept until the import has merged it: a save while the
    // import runs, or after it could not read a clip, still holds them all.
    QStringList toImport;
    RestoreMap restore;
    qsizetype missing = 0;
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
        projectEntryKeys << projectKey(media).toLower();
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
        restore.insert(projectKey(media), pairs);
    }

    if (!toImport.isEmpty()) {
        // The merge adds the count of clips it could not import.
        pendingStatusSuffix = QStringLiteral("已打开项目 · ") + fileNameOf(path);
        pendingProjectMissing = missing;
        importURLs(toImport, restore);
        return;
    }
    setStatus(missing == 0 ? QStringLiteral("项目是空的")
                           : QStringLiteral("项目里的素材都找不到了（") + QString::number(missing) + QStringLiteral(" 个）"));
}

void AppState::restoreOnLaunch()
{
    if (!PrefsStore::shared().prefs().restoreLastProject)
        return;
    if (developmentMode() && qEnvironmentVariableIsSet("QUENBY_TESTCLIP")) {
        setSources({});
        importURLs({qEnvironmentVariable("QUENBY_TESTCLIP")});
        return;
    }
    if (!sources_.isEmpty())
        return;
    const QString autosave = autosaveURL();
    if (QFileInfo::exists(autosave))
        loadProject(autosave);
}

void AppState::setDialogs(ProjectDialogs* dialogs)
{
    dialogs_ = dialogs;
}
