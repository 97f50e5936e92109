#include "model/DataFolder.h"

#include "model/ProjectFile.h"
#include "system/AtomicFile.h"
#include "system/Files.h"
#include "system/UserDataFolder.h"

#include <QByteArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <optional>

namespace fs = std::filesystem;

namespace datafolder {

namespace {

// Earlier versions kept their data under other names; each is taken over
// once, and a failure only means the user starts with a fresh folder.
void migrateEarlierNames(const fs::path& base, const fs::path& folder)
{
    std::error_code error;
    if (!fs::exists(folder, error) && fs::is_directory(base / "Quenby", error))
        fs::rename(base / "Quenby", folder, error);

    const fs::path tarnell = base / "TARNELL";
    if (!fs::exists(folder, error) && fs::is_directory(tarnell, error)) {
        fs::create_directories(folder, error);
        // Copied, not moved: the old folder stays as it was.
        for (fs::directory_iterator it(tarnell, error), end; !error && it != end; it.increment(error)) {
            std::error_code ignored;
            fs::copy(it->path(), folder / it->path().filename(),
                     fs::copy_options::recursive | fs::copy_options::copy_symlinks, ignored);
        }
    }

    const fs::path oldAutosave = folder / "autosave.tarnell";
    const fs::path autosave = folder / ProjectFile::autosaveFileName;
    if (fs::exists(oldAutosave, error) && !fs::exists(autosave, error)) {
        // Never over an autosave that appeared meanwhile.
        files::renameNoReplace(oldAutosave, autosave);
    }
}

// TARNELL_HOME names the folder when it is set to something; an empty value
// names no folder at all (it would be the working folder) and counts as unset.
const char* tarnellHome()
{
    const char* home = std::getenv("TARNELL_HOME");
    return home != nullptr && *home != '\0' ? home : nullptr;
}

// A file, or a link that leads nowhere or to a file, where a folder should be.
bool somethingElseInPlace(const fs::path& folder)
{
    std::error_code error;
    return fs::exists(fs::symlink_status(folder, error)) && !fs::is_directory(fs::status(folder, error));
}

std::optional<fs::path>& sessionFolder()
{
    static std::optional<fs::path> folder;
    return folder;
}

std::atomic<bool> lastProjectFrozen{false};

constexpr const char* kLastProjectFileName = "last-project.json";
// The record holds one path; anything larger is not one.
constexpr std::size_t kLastProjectMaxBytes = 64 * 1024;

} // namespace

void useSessionFolder(const fs::path& folder)
{
    sessionFolder() = folder;
}

fs::path dataFolder()
{
    if (sessionFolder())
        return *sessionFolder();
    if (const char* home = tarnellHome())
        return fs::path(home);
    const fs::path folder = userdata::folderPath();
    migrateEarlierNames(folder.parent_path(), folder);
    return folder;
}

std::error_code createFolderFor(const fs::path& target)
{
    std::error_code error;
    if (!target.has_parent_path())
        return error;
    const fs::path folder = target.parent_path();
    if (!sessionFolder() && !tarnellHome() && folder == userdata::folderPath()) {
        std::error_code why;
        if (!userdata::privateFolder(&why))
            error = somethingElseInPlace(folder) ? std::make_error_code(std::errc::not_a_directory) : why;
        return error;
    }
    fs::create_directories(folder, error);
    if (error && somethingElseInPlace(folder))
        error = std::make_error_code(std::errc::not_a_directory);
    return error;
}

fs::path autosaveURL()
{
    return dataFolder() / ProjectFile::autosaveFileName;
}

LastProjectRecord lastProjectRecord()
{
    LastProjectRecord record;
    const fs::path file = dataFolder() / kLastProjectFileName;
    struct stat status {};
    if (::lstat(file.c_str(), &status) != 0 && errno == ENOENT)
        return record;
    const atomicfile::ReadResult read = atomicfile::readRegularFile(file, kLastProjectMaxBytes);
    if (!read) {
        // A FIFO, a folder or a device in its place is refused by the read.
        const bool notRegular = ::stat(file.c_str(), &status) == 0 && !S_ISREG(status.st_mode);
        record.problem = notRegular ? LastProjectRecord::Problem::notRegularFile : LastProjectRecord::Problem::cannotRead;
        record.detail = read.error;
        return record;
    }
    const QJsonDocument document = QJsonDocument::fromJson(QByteArray::fromStdString(*read.bytes));
    const QJsonValue path = document.object().value(QLatin1String("path"));
    if (!path.isString()) {
        record.problem = LastProjectRecord::Problem::damaged;
        return record;
    }
    const fs::path project(path.toString().toStdString());
    if (!project.is_absolute()) {
        record.problem = LastProjectRecord::Problem::relativePath;
        record.detail = project.string();
        return record;
    }
    record.project = project;
    if (const QJsonValue mark = document.object().value(QLatin1String("changesInAutosave")); mark.isString())
        record.changesInAutosave = mark.toString().toStdString();
    return record;
}

std::optional<fs::path> lastProject()
{
    return lastProjectRecord().project;
}

std::error_code rememberLastProject(const std::optional<fs::path>& project,
                                    const std::optional<std::string>& changesInAutosave)
{
    std::error_code error;
    if (lastProjectFrozen)
        return error;
    const fs::path record = dataFolder() / kLastProjectFileName;
    if (!project) {
        fs::remove(record, error);
        return error;
    }
    error = createFolderFor(record);
    if (error)
        return error;
    QJsonObject object;
    object.insert(QLatin1String("path"), QString::fromStdString(project->string()));
    if (changesInAutosave)
        object.insert(QLatin1String("changesInAutosave"), QString::fromStdString(*changesInAutosave));
    const QByteArray bytes = QJsonDocument(object).toJson(QJsonDocument::Indented);
    if (!atomicfile::write(record, std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size()))))
        error = std::make_error_code(std::errc::io_error);
    return error;
}

void freezeLastProject()
{
    lastProjectFrozen = true;
}

} // namespace datafolder
