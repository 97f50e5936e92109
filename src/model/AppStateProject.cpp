// Projects: building and writing the document, the Save, Save As and Open
// commands, loading a project into the model, the autosave and the restore
// at launch. Everything here runs on the main thread.
#include "model/AppState.h"

#include "model/DataFolder.h"
#include "model/ImportExpansion.h"
#include "model/ProjectDialogs.h"
#include "platform/AtomicFile.h"
#include "store/PrefsStore.h"

#include <QFileInfo>
#include <QThread>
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
    return QString::fromStdString(importexpansion::standardizedPath(path.toStdString()));
}

ProjectFile::Entry AppState::projectEntry(const SourceItem& item)
{
    ProjectFile::Entry entry;
    entry.path = projectKey(item.url()).toStdString();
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
    QSet<QString> listed;
    for (const SourceItem& item : sources_) {
        file.sources.push_back(projectEntry(item));
        listed.insert(QString::fromStdString(file.sources.back().path).toLower());
    }
    // Media of the project that could not be found stay in it, unchanged,
    // until they come back or the user lets them go.
    for (const ProjectFile::Entry& missing : missingProjectEntries) {
        if (!listed.contains(QString::fromStdString(missing.path).toLower()))
            file.sources.push_back(missing);
    }
    return file;
}

bool AppState::writeProject(const QString& path)
{
    const fs::path target = fs::path(path.toStdString());
    std::string error;
    std::error_code folderError;
    if (target.has_parent_path())
        fs::create_directories(target.parent_path(), folderError);
    if (folderError) {
        error = "cannot create the folder " + target.parent_path().string() + ": " + folderError.message();
    } else {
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
    if (!writeProject(target))
        return;
    setProjectURL(target);
    setStatus(QStringLiteral("已保存 · ") + fileNameOf(target));
}

void AppState::saveProjectAs()
{
    if (dialogs_ == nullptr)
        return;
    const QString suggested = (sources_.isEmpty() ? QStringLiteral("项目") : withoutExtension(sources_.first().fileName()))
        + QStringLiteral(".velmora");
    const std::optional<QString> chosen = dialogs_->chooseProjectSavePath(suggested);
    if (!chosen || !writeProject(*chosen))
        return;
    setProjectURL(*chosen);
    setStatus(QStringLiteral("项目已另存为 · ") + fileNameOf(*chosen));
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
    missingProjectEntries.clear();

    QStringList toImport;
    RestoreMap restore;
    for (const ProjectFile::Entry& entry : decoded.file->sources) {
        const QString media = QString::fromStdString(entry.path);
        if (!isUsableMedia(media)) {
            missingProjectEntries.push_back(entry);
            continue;
        }
        toImport << media;
        QList<std::pair<double, double>> pairs;
        for (const auto& pair : entry.segmentPairs())
            pairs.push_back(pair);
        restore.insert(projectKey(media), pairs);
    }
    const qsizetype missing = missingProjectEntries.size();

    if (!toImport.isEmpty()) {
        pendingStatusSuffix = QStringLiteral("已打开项目 · ") + fileNameOf(path);
        if (missing > 0)
            pendingStatusSuffix += QStringLiteral(" · 缺失 ") + QString::number(missing) + QStringLiteral(" 个素材");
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
