#include "app/DevelopmentSession.h"

#include "app/HookTable.h"
#include "app/StartupEnvironment.h"
#include "model/DataFolder.h"
#include "model/ProjectFile.h"
#include "system/AtomicFile.h"
#include "system/UserDefaults.h"

#include <QDateTime>
#include <QDir>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <memory>

namespace fs = std::filesystem;

namespace devsession {

namespace {

const QString kSuite = QStringLiteral("velmora");

// Copies a regular file byte for byte when `to` does not exist yet; a
// missing or unreadable source leaves the copy out (the session then starts
// as on a fresh folder, which is all the user would lose).
void seedCopy(const fs::path& from, const fs::path& to)
{
    std::error_code error;
    if (fs::exists(fs::symlink_status(to, error)))
        return;
    const atomicfile::ReadResult read = atomicfile::readRegularFile(from);
    if (!read)
        return;
    fs::create_directories(to.parent_path(), error);
    atomicfile::WriteOptions options;
    options.mode = 0600;
    atomicfile::write(to, *read.bytes, options);
}

fs::path userPreferencesFile()
{
    return fs::path(QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation).toStdString()) /
           kSuite.toStdString() / "defaults.json";
}

// What the user's own launch would restore: the project file last saved as
// or opened while it reads as a project, else the autosave file.
fs::path projectTheUserRestores()
{
    if (const std::optional<fs::path> last = datafolder::lastProject()) {
        if (const atomicfile::ReadResult read = atomicfile::readRegularFile(*last, ProjectFile::maxFileBytes);
            read && ProjectFile::decode(*read.bytes, QDateTime::currentDateTimeUtc()).file)
            return *last;
    }
    return datafolder::autosaveURL();
}

// Lives until the process ends; its destructor removes the folder.
std::unique_ptr<QTemporaryDir>& temporaryScope()
{
    static std::unique_ptr<QTemporaryDir> folder;
    return folder;
}

} // namespace

bool isDevelopmentSession(const QProcessEnvironment& environment)
{
    const QString one = QStringLiteral("1");
    if (environment.contains(QStringLiteral("TARNELL_DEMO")) || environment.contains(QStringLiteral("TARNELL_IMPORT"))
        || environment.contains(QStringLiteral("QUENBY_THEMESET"))
        || environmentEquals(QStringLiteral("QUENBY_PREFSTEST"), one, environment)
        || environmentEquals(QStringLiteral("QUENBY_THEMEPRINT"), one, environment))
        return true;
    if (!environmentEquals(QStringLiteral("QUENBY_DEV"), one, environment))
        return false;
    return environment.contains(QStringLiteral("QUENBY_TESTCLIP"))
           || environment.contains(QStringLiteral("QUENBY_TESTVIEW"))
           || !devhooks::triggeredHooks(environment).isEmpty();
}

Isolation isolate(const QProcessEnvironment& environment)
{
    Isolation isolation;
    if (!isDevelopmentSession(environment))
        return isolation;
    const fs::path userPreferences = userPreferencesFile();
    const QString home = environment.value(QStringLiteral("TARNELL_HOME"));
    Scope scope;
    if (!home.isEmpty()) {
        scope.folder = fs::path(home.toStdString());
    } else {
        auto folder = std::make_unique<QTemporaryDir>(QDir(QDir::tempPath()).filePath(QStringLiteral("velmora-session-XXXXXX")));
        if (!folder->isValid()) {
            isolation.error = QStringLiteral("cannot make a private folder for this development session: ")
                              + folder->errorString();
            return isolation;
        }
        scope.folder = fs::path(folder->path().toStdString());
        scope.temporary = true;
        // The restore reads the user's last project from the copy; every
        // save of the session goes to the copy.
        seedCopy(projectTheUserRestores(), scope.folder / ProjectFile::autosaveFileName);
        datafolder::useSessionFolder(scope.folder);
        temporaryScope() = std::move(folder);
    }
    // Whatever the session opens or saves as, the user's next launch
    // restores the project it restored before.
    datafolder::freezeLastProject();
    seedCopy(userPreferences, scope.folder / kSuite.toStdString() / "defaults.json");
    UserDefaults::setStandardFolder(QString::fromStdString(scope.folder.string()));
    isolation.scope = scope;
    return isolation;
}

} // namespace devsession
