#include "app/DevelopmentSession.h"

#include "app/HookTable.h"
#include "app/StartupEnvironment.h"
#include "model/DataFolder.h"
#include "model/ProjectFile.h"
#include "system/AtomicFile.h"
#include "services/FeedbackQueue.h"
#include "system/UserDefaults.h"
#include "system/XdgBaseFolders.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <fcntl.h>
#include <memory>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace devsession {

namespace {

const QString kSuite = QStringLiteral("velmora");
constexpr const char* kSessionPrefix = "velmora-session-";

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
    return fs::path(xdgbase::configHome().toStdString()) / kSuite.toStdString() / "defaults.json";
}

// A session's temporary folder, held open and locked (flock on the folder
// itself) for the whole run: the kernel lets go when the process ends, how
// ever it ends, so a folder nobody holds is the leftover of a killed run.
// The lock is opened close-on-exec: a program the session starts never
// keeps a folder alive.
class SessionFolder {
public:
    ~SessionFolder()
    {
        folder_.reset(); // removed first, while still held
        if (descriptor_ >= 0)
            ::close(descriptor_);
    }

    // Makes and locks a fresh folder; false with `error` set when none can be had.
    bool make(QString& error)
    {
        // A cleaner of another start may take a folder in the moment between
        // its creation and its lock: it is made again then.
        for (int attempt = 0; attempt < 5; ++attempt) {
            auto folder = std::make_unique<QTemporaryDir>(
                QDir(QDir::tempPath()).filePath(QString::fromLatin1(kSessionPrefix) + QStringLiteral("XXXXXX")));
            if (!folder->isValid()) {
                error = folder->errorString();
                return false;
            }
            const QByteArray path = QFile::encodeName(folder->path());
            const int descriptor = ::open(path.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            struct stat held {}, named {};
            if (descriptor >= 0 && ::flock(descriptor, LOCK_EX | LOCK_NB) == 0 && ::fstat(descriptor, &held) == 0
                && ::lstat(path.constData(), &named) == 0 && held.st_dev == named.st_dev
                && held.st_ino == named.st_ino) {
                folder_ = std::move(folder);
                descriptor_ = descriptor;
                return true;
            }
            if (descriptor >= 0)
                ::close(descriptor);
            // Whoever took it removes it; ours never to touch again.
            folder->setAutoRemove(false);
        }
        error = QStringLiteral("every new folder was taken away before it could be locked");
        return false;
    }

    QString path() const { return folder_ ? folder_->path() : QString(); }

private:
    std::unique_ptr<QTemporaryDir> folder_;
    int descriptor_ = -1;
};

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
std::unique_ptr<SessionFolder>& temporaryScope()
{
    static std::unique_ptr<SessionFolder> folder;
    return folder;
}

} // namespace

void removeStaleSessionFolders(const fs::path& temporaryFolder)
{
    std::error_code error;
    fs::directory_iterator entries(temporaryFolder, fs::directory_options::skip_permission_denied, error);
    if (error)
        return;
    for (const fs::directory_entry& entry : entries) {
        if (!entry.path().filename().string().starts_with(kSessionPrefix))
            continue;
        // Only a real folder of this user: never a link, never another's.
        struct stat named {}, opened {};
        if (::lstat(entry.path().c_str(), &named) != 0 || !S_ISDIR(named.st_mode) || named.st_uid != ::geteuid())
            continue;
        const int descriptor = ::open(entry.path().c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (descriptor < 0)
            continue;
        // Held: a run is using it. The lock stays ours while the folder goes,
        // so a run that finds it gone only after locking it makes another.
        if (::fstat(descriptor, &opened) == 0 && opened.st_dev == named.st_dev && opened.st_ino == named.st_ino
            && ::flock(descriptor, LOCK_EX | LOCK_NB) == 0)
            fs::remove_all(entry.path(), error);
        ::close(descriptor);
    }
}

bool isDevelopmentSession(const QProcessEnvironment& environment)
{
    const QString one = QStringLiteral("1");
    if (environment.contains(QStringLiteral("TARNELL_DEMO")) || environment.contains(QStringLiteral("TARNELL_IMPORT"))
        || environment.contains(QStringLiteral("TARNELL_SETTRACKS"))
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
    // A killed session leaves copies of the user's project and preferences
    // behind; every start takes away those nobody holds any more.
    removeStaleSessionFolders(fs::path(QFile::encodeName(QDir::tempPath()).toStdString()));
    Isolation isolation;
    if (!isDevelopmentSession(environment))
        return isolation;
    const fs::path userPreferences = userPreferencesFile();
    const QString home = environment.value(QStringLiteral("TARNELL_HOME"));
    Scope scope;
    if (!home.isEmpty()) {
        scope.folder = fs::path(home.toStdString());
    } else {
        auto folder = std::make_unique<SessionFolder>();
        QString error;
        if (!folder->make(error)) {
            isolation.error = QStringLiteral("cannot make a private folder for this development session: ") + error;
            return isolation;
        }
        scope.folder = fs::path(QFile::encodeName(folder->path()).toStdString());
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
    // A queue of its own, started empty: the service self-test queues into
    // it, and none of the user's messages is sent from a session (a copy
    // would be delivered here and again by the user's own instance).
    FeedbackQueue::useSessionFile(scope.folder / kSuite.toStdString() / FeedbackQueue::fileName.toStdString());
    isolation.scope = scope;
    return isolation;
}

} // namespace devsession
