// One running instance per data folder: the lock and the request to come
// forward, first within this process (two opens of the lock are two
// holders), then with the real program started twice on one folder.
#include "app/SingleInstance.h"
#include "store/Loc.h"
#include "system/FolderLock.h"
#include "support/Fixtures.h"
#include "support/ScopedVariable.h"

#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTest>
#include <QThread>
#include <atomic>
#include <fstream>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <memory>
#include <sys/socket.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Outcome = SingleInstance::Outcome;
using testsupport::ScopedVariable;

namespace {

const std::string kLockName = ".instance.lock";

// A later launch, run on a thread of its own so that this thread's event
// loop can serve the holder meanwhile.
struct LaterLaunch {
    std::atomic<int> outcome{-1};
    std::atomic<qint64> tookMs{0};
    std::thread thread;

    LaterLaunch(const fs::path& folder, std::chrono::milliseconds bound)
        : thread([this, folder, bound] {
              QElapsedTimer timer;
              timer.start();
              SingleInstance::Options options;
              options.bound = bound;
              SingleInstance later(folder, options);
              outcome = static_cast<int>(later.start());
              tookMs = timer.elapsed();
          })
    {
    }
    bool ended() const { return outcome.load() >= 0; }
    ~LaterLaunch() { thread.join(); }
};

} // namespace

TEST(SingleInstance, ALaterLaunchBringsTheHolderForwardUnlessItIsLeaving)
{
    const fs::path folder = testsupport::freshFolder("instance-ask");
    bool leaving = false;
    SingleInstance::Options options;
    options.leaving = [&leaving] { return leaving; };
    auto holder = std::make_unique<SingleInstance>(folder, options);
    ASSERT_EQ(holder->start(), Outcome::primary);
    int raised = 0;
    QObject::connect(holder.get(), &SingleInstance::raiseRequested, [&raised] { ++raised; });

    {
        LaterLaunch later(folder, 5s);
        ASSERT_TRUE(QTest::qWaitFor([&] { return later.ended(); }, 10000));
        EXPECT_EQ(later.outcome, static_cast<int>(Outcome::handedOver));
        EXPECT_EQ(raised, 1);
    }

    // Leaving (the relaunch of a language switch): the later launch waits for
    // the lock instead, and takes over once the holder has gone.
    leaving = true;
    LaterLaunch later(folder, 5s);
    QTest::qWait(400);
    EXPECT_FALSE(later.ended()) << "it must wait for the holder";
    EXPECT_EQ(raised, 1) << "a leaving holder does not come forward";
    holder.reset();
    ASSERT_TRUE(QTest::qWaitFor([&] { return later.ended(); }, 10000));
    EXPECT_EQ(later.outcome, static_cast<int>(Outcome::primary));
}

// The holder's own thread is busy (restoring a very large project, say):
// a later launch is still answered at once and ends, and the window comes
// forward once its thread is free.
TEST(SingleInstance, AHolderBusyOnItsOwnThreadStillAnswersAtOnce)
{
    const fs::path folder = testsupport::freshFolder("instance-busy");
    SingleInstance holder(folder);
    ASSERT_EQ(holder.start(), Outcome::primary);
    int raised = 0;
    QObject::connect(&holder, &SingleInstance::raiseRequested, [&raised] { ++raised; });

    LaterLaunch later(folder, 500ms);
    // Busy: no event of this thread is handled meanwhile.
    std::this_thread::sleep_for(1500ms);
    ASSERT_TRUE(later.ended());
    EXPECT_EQ(later.outcome, static_cast<int>(Outcome::handedOver));
    EXPECT_LT(later.tookMs, 1000);
    EXPECT_EQ(raised, 0);
    ASSERT_TRUE(QTest::qWaitFor([&] { return raised == 1; }, 5000));
}

// A holder that does not answer (starting, or quitting after its loop
// ended): the later launch takes the folder as soon as it is let go, and
// gives up after its bound while it is not.
TEST(SingleInstance, ASilentHolderIsWaitedForWithinTheBound)
{
    const fs::path folder = testsupport::freshFolder("instance-silent");
    auto lock = std::make_unique<files::FolderLock>(folder, kLockName, files::FolderLock::Reach::folderToo);
    ASSERT_TRUE(lock->held());
    {
        LaterLaunch later(folder, 300ms);
        ASSERT_TRUE(QTest::qWaitFor([&] { return later.ended(); }, 10000));
        EXPECT_EQ(later.outcome, static_cast<int>(Outcome::busy));
        EXPECT_LT(later.tookMs, 3000);
    }
    LaterLaunch later(folder, 5s);
    QTest::qWait(200);
    lock.reset();
    ASSERT_TRUE(QTest::qWaitFor([&] { return later.ended(); }, 10000));
    EXPECT_EQ(later.outcome, static_cast<int>(Outcome::primary));
    EXPECT_LT(later.tookMs, 3000);
}

// A file or a broken link where the folder should be is named for what it
// is, not passed off as a permission problem; the program's own folder and a
// folder given by TARNELL_HOME alike.
TEST(SingleInstance, AFolderThatCannotBeUsedIsSaidSo)
{
    const fs::path base = testsupport::freshFolder("instance-unusable");
    QFile(QString::fromStdString((base / "file").string())).open(QIODevice::WriteOnly);
    fs::create_symlink(base / "nowhere", base / "dangling");
    fs::create_directories(base / "data");
    fs::create_symlink(base / "nowhere", base / "data" / "Velmora");
    fs::create_directories(base / "files");
    QFile(QString::fromStdString((base / "files" / "Velmora").string())).open(QIODevice::WriteOnly);

    Loc& loc = Loc::shared();
    const AppLang before = loc.lang();
    loc.suppressSideEffects = true;
    loc.setLang(AppLang::en);
    struct Case {
        fs::path folder;
        std::optional<QByteArray> dataHome; // the program's own folder under this, TARNELL_HOME unset
    };
    const Case cases[] = {
        {base / "file", {}},
        {base / "dangling", {}},
        {base / "data" / "Velmora", QByteArray::fromStdString((base / "data").string())},
        {base / "files" / "Velmora", QByteArray::fromStdString((base / "files").string())},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.folder.string());
        std::optional<ScopedVariable> dataHome;
        std::optional<ScopedVariable> tarnellHome;
        if (c.dataHome) {
            dataHome.emplace("XDG_DATA_HOME", c.dataHome);
            tarnellHome.emplace("TARNELL_HOME", std::nullopt);
        }
        SingleInstance instance(c.folder);
        EXPECT_EQ(instance.start(), Outcome::unusable);
        EXPECT_EQ(instance.error(), QString::fromStdString(c.folder.string()) + " is not a usable folder");
    }
    loc.setLang(AppLang::zh);
    {
        SingleInstance instance(base / "file");
        EXPECT_EQ(instance.start(), Outcome::unusable);
        EXPECT_EQ(instance.error(), QString::fromStdString((base / "file").string()) + " 不是可用的文件夹");
    }
    // A folder that exists but cannot be locked says the system's reason.
    SingleInstance missing(base / "dangling" / "Velmora");
    EXPECT_EQ(missing.start(), Outcome::unusable);
    EXPECT_FALSE(missing.error().isEmpty());
    loc.setLang(before);
    loc.suppressSideEffects = false;
}

// Both launches must name one folder alike however they reach it.
TEST(SingleInstance, TheSocketNameFollowsTheFolderNotItsSpelling)
{
    const fs::path base = testsupport::freshFolder("instance-names");
    fs::create_directories(base / "one");
    fs::create_directories(base / "two");
    fs::create_directory_symlink(base / "one", base / "link");
    const QString one = SingleInstance::serverNameFor(base / "one");
    EXPECT_TRUE(one.startsWith(QString::fromStdString((base / "one").string()) + "/")) << one.toStdString();
    EXPECT_EQ(one, SingleInstance::serverNameFor(base / "one/"));
    EXPECT_EQ(one, SingleInstance::serverNameFor(base / "link"));
    EXPECT_EQ(one, SingleInstance::serverNameFor(base / "two" / ".." / "one"));
    EXPECT_NE(one, SingleInstance::serverNameFor(base / "two"));
}

// The holder also listens inside its folder (where another network
// namespace, or a stranger on the name, cannot keep a later launch from
// it), however deep the folder lies.
TEST(SingleInstance, TheHolderAnswersInsideItsFolderHoweverDeepItLies)
{
    const fs::path folder =
        testsupport::freshFolder("instance-deep") / std::string(70, 'd') / std::string(70, 'e');
    fs::create_directories(folder);
    ASSERT_GT(SingleInstance::serverNameFor(folder).size(), 108);
    SingleInstance holder(folder);
    ASSERT_EQ(holder.start(), Outcome::primary);
    int raised = 0;
    QObject::connect(&holder, &SingleInstance::raiseRequested, [&raised] { ++raised; });

    const int folderFd = ::open(folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(folderFd, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const std::string path = "/proc/self/fd/" + std::to_string(folderFd) + "/.instance.sock";
    path.copy(address.sun_path, path.size());
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ASSERT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0) << std::strerror(errno);
    timeval timeout{5, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
    ASSERT_EQ(::write(fd, "raise\n", 6), 6);
    char reply[16] = {};
    const ssize_t got = ::read(fd, reply, sizeof reply - 1);
    ::close(fd);
    ::close(folderFd);
    EXPECT_EQ(std::string(reply, std::max<ssize_t>(got, 0)), "raised\n");
    EXPECT_TRUE(QTest::qWaitFor([&] { return raised == 1; }, 5000));
}

// ---- The real program, twice on one data folder ----

namespace {

QString q(const fs::path& path)
{
    return QString::fromStdString(path.string());
}

QProcessEnvironment programEnvironment(const fs::path& root)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const QString& name : env.keys())
        if (name.startsWith("TARNELL_") || name.startsWith("QUENBY_"))
            env.remove(name);
    for (const char* sub : {"home", "config", "data", "tarnell"})
        fs::create_directories(root / sub);
    env.insert("HOME", q(root / "home"));
    env.insert("XDG_CONFIG_HOME", q(root / "config"));
    env.insert("XDG_DATA_HOME", q(root / "data"));
    env.insert("TARNELL_HOME", q(root / "tarnell"));
    env.insert("QT_QPA_PLATFORM", "offscreen");
    env.insert("QUENBY_DEV", "1");
    return env;
}

// The file names of the sources of a project file.
QStringList clipsIn(const fs::path& project)
{
    QFile file(q(project));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QStringList names;
    for (const QJsonValue& source : QJsonDocument::fromJson(file.readAll()).object().value("sources").toArray())
        names.append(QFileInfo(source.toObject().value("path").toString()).fileName());
    return names;
}

// The file names of the autosaved project's sources.
QStringList savedClips(const fs::path& root)
{
    return clipsIn(root / "tarnell" / "autosave.velmora");
}

std::unique_ptr<QProcess> launch(const QProcessEnvironment& env, const std::optional<fs::path>& workingFolder = {})
{
    auto program = std::make_unique<QProcess>();
    program->setProcessEnvironment(env);
    if (workingFolder) {
        fs::create_directories(*workingFolder);
        program->setWorkingDirectory(q(*workingFolder));
    }
    program->start(QStringLiteral(VELMORA_PROGRAM), {});
    return program;
}

bool waitFor(const std::function<bool()>& condition, int timeoutMs)
{
    QElapsedTimer waited;
    waited.start();
    while (!condition()) {
        if (waited.elapsed() > timeoutMs)
            return false;
        QThread::msleep(25);
    }
    return true;
}

} // namespace

// Instance 1 imports x; instance 2, started on the same folders to import
// y, brings instance 1 forward and ends without running a project of its
// own; instance 1 then quits and its project still holds x.
TEST(SingleInstanceProgram, ASecondLaunchRaisesTheFirstAndEnds)
{
    const fs::path root = testsupport::freshFolder("instance-program");
    fs::create_directories(root / "clips");
    for (const char* name : {"x.mp4", "y.mp4"})
        fs::copy_file(testsupport::fixture("h264_aac.mp4"), root / "clips" / name);

    QProcessEnvironment first = programEnvironment(root);
    first.insert("TARNELL_DEMO", q(root / "clips" / "x.mp4"));
    const auto one = launch(first);
    ASSERT_TRUE(one->waitForStarted(10000));
    ASSERT_TRUE(waitFor([&] { return savedClips(root) == QStringList{"x.mp4"}; }, 30000))
        << one->readAllStandardError().toStdString();

    QProcessEnvironment second = programEnvironment(root);
    second.insert("TARNELL_IMPORT", q(root / "clips" / "y.mp4"));
    const auto two = launch(second);
    ASSERT_TRUE(two->waitForFinished(15000)) << "the second launch must end by itself";
    EXPECT_EQ(two->exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(two->exitCode(), 0) << two->readAllStandardError().toStdString();

    QByteArray firstErr;
    EXPECT_TRUE(waitFor(
        [&] {
            one->waitForReadyRead(10);
            firstErr += one->readAllStandardError();
            return firstErr.contains("INSTANCE raise\n");
        },
        10000))
        << firstErr.toStdString();
    EXPECT_EQ(one->state(), QProcess::Running);
    one->terminate();
    ASSERT_TRUE(one->waitForFinished(10000));
    EXPECT_EQ(one->exitCode(), 0);
    EXPECT_EQ(savedClips(root), QStringList{"x.mp4"});
}

// The first instance quits while a second launch comes up: whichever way
// the two meet (the second brought the first forward before it quit, or
// waited for it and restored its project), nothing of the project is lost.
TEST(SingleInstanceProgram, QuittingWhileASecondLaunchComesUpLosesNoClip)
{
    const fs::path root = testsupport::freshFolder("instance-handover");
    fs::create_directories(root / "clips");
    fs::copy_file(testsupport::fixture("h264_aac.mp4"), root / "clips" / "x.mp4");

    QProcessEnvironment first = programEnvironment(root);
    first.insert("TARNELL_DEMO", q(root / "clips" / "x.mp4"));
    const auto one = launch(first);
    ASSERT_TRUE(one->waitForStarted(10000));
    ASSERT_TRUE(waitFor([&] { return savedClips(root) == QStringList{"x.mp4"}; }, 30000));

    // An ordinary launch: it restores the autosaved project when it runs.
    const auto two = launch(programEnvironment(root));
    ASSERT_TRUE(two->waitForStarted(10000));
    one->terminate();
    ASSERT_TRUE(one->waitForFinished(10000));
    EXPECT_EQ(one->exitCode(), 0);
    if (!two->waitForFinished(3000)) {
        // It took over: once its restore is saved, quit it too.
        QTest::qWait(1500);
        two->terminate();
        ASSERT_TRUE(two->waitForFinished(10000));
    }
    EXPECT_EQ(two->exitCode(), 0) << two->readAllStandardError().toStdString();
    EXPECT_EQ(savedClips(root), QStringList{"x.mp4"});
}

// ---- The real program, twice on one data folder, in awkward places ----

namespace {

// How the two launches of a case differ from two plain ones.
struct MeetingCase {
    const char* name;
    // Before the first launch: the folders and the two environments.
    std::function<void(const fs::path& root, QProcessEnvironment& first, QProcessEnvironment& second)> arrange;
    // While the first runs, just before the second launch.
    std::function<void(const fs::path& root)> meanwhile;
};

// For each case, instance 1 imports x; instance 2, started from another
// working folder to import y, must bring instance 1 forward and end at once
// with 0, and instance 1's project must still hold x alone when it quits.
// The cases run side by side, so the whole table takes about as long as one
// of them.
void expectEachSecondLaunchHandsOver(const std::vector<MeetingCase>& cases, const std::string& stem)
{
    struct Run {
        fs::path root;
        QProcessEnvironment second;
        std::unique_ptr<QProcess> one;
        std::unique_ptr<QProcess> two;
    };
    std::vector<Run> runs(cases.size());
    for (size_t i = 0; i < cases.size(); ++i) {
        Run& run = runs[i];
        run.root = testsupport::freshFolder(stem + "-" + std::to_string(i));
        fs::create_directories(run.root / "clips");
        for (const char* name : {"x.mp4", "y.mp4"})
            fs::copy_file(testsupport::fixture("h264_aac.mp4"), run.root / "clips" / name);
        QProcessEnvironment first = programEnvironment(run.root);
        run.second = programEnvironment(run.root);
        if (cases[i].arrange)
            cases[i].arrange(run.root, first, run.second);
        first.insert("TARNELL_DEMO", q(run.root / "clips" / "x.mp4"));
        run.second.insert("TARNELL_IMPORT", q(run.root / "clips" / "y.mp4"));
        run.one = launch(first, run.root / "first");
    }
    for (size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(cases[i].name);
        ASSERT_TRUE(runs[i].one->waitForStarted(10000));
        ASSERT_TRUE(waitFor([&] { return savedClips(runs[i].root) == QStringList{"x.mp4"}; }, 30000))
            << runs[i].one->readAllStandardError().toStdString();
    }
    for (size_t i = 0; i < cases.size(); ++i) {
        if (cases[i].meanwhile)
            cases[i].meanwhile(runs[i].root);
        runs[i].two = launch(runs[i].second, runs[i].root / "second");
    }
    for (size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(cases[i].name);
        Run& run = runs[i];
        EXPECT_TRUE(run.two->waitForFinished(15000)) << "the second launch must end by itself";
        EXPECT_EQ(run.two->exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(run.two->exitCode(), 0) << run.two->readAllStandardError().toStdString();
        QByteArray firstErr;
        EXPECT_TRUE(waitFor(
            [&] {
                run.one->waitForReadyRead(10);
                firstErr += run.one->readAllStandardError();
                return firstErr.contains("INSTANCE raise\n");
            },
            10000))
            << firstErr.toStdString();
        EXPECT_EQ(run.one->state(), QProcess::Running);
    }
    for (size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(cases[i].name);
        runs[i].one->terminate();
        ASSERT_TRUE(runs[i].one->waitForFinished(10000));
        EXPECT_EQ(runs[i].one->exitCode(), 0);
        EXPECT_EQ(savedClips(runs[i].root), QStringList{"x.mp4"});
    }
}

fs::path privateFolder(const fs::path& path, fs::perms permissions)
{
    fs::create_directories(path);
    fs::permissions(path, permissions);
    return path;
}

} // namespace

// The two launches find each other from the data folder alone, whatever the
// runtime and temporary folders of each say.
TEST(SingleInstanceProgram, ASecondLaunchFindsTheFirstWhateverItsEnvironmentSays)
{
    const std::vector<MeetingCase> cases = {
        {"the two see different runtime folders",
         [](const fs::path& root, QProcessEnvironment& first, QProcessEnvironment& second) {
             first.insert("XDG_RUNTIME_DIR", q(privateFolder(root / "run", fs::perms::owner_all)));
             second.remove("XDG_RUNTIME_DIR");
         },
         {}},
        {"the runtime folder is read-only",
         [](const fs::path& root, QProcessEnvironment& first, QProcessEnvironment& second) {
             const fs::path run = privateFolder(root / "run", fs::perms::owner_read | fs::perms::owner_exec);
             first.insert("XDG_RUNTIME_DIR", q(run));
             second.insert("XDG_RUNTIME_DIR", q(run));
         },
         {}},
        {"the runtime folder's path is too long for a socket",
         [](const fs::path& root, QProcessEnvironment& first, QProcessEnvironment& second) {
             const fs::path run =
                 privateFolder(root / std::string(60, 'r') / std::string(60, 'u') / "n", fs::perms::owner_all);
             first.insert("XDG_RUNTIME_DIR", q(run));
             second.insert("XDG_RUNTIME_DIR", q(run));
         },
         {}},
        {"a folder sits where the socket goes",
         [](const fs::path& root, QProcessEnvironment&, QProcessEnvironment&) {
             fs::create_directories(SingleInstance::serverNameFor(root / "tarnell").toStdString());
         },
         {}},
        {"no runtime folder, and the temporary folder is missing",
         [](const fs::path& root, QProcessEnvironment& first, QProcessEnvironment& second) {
             for (QProcessEnvironment* env : {&first, &second}) {
                 env->remove("XDG_RUNTIME_DIR");
                 env->insert("TMPDIR", q(root / "missing"));
             }
         },
         {}},
    };
    expectEachSecondLaunchHandsOver(cases, "instance-env");
}

// What a cleaner or a user does to the data folder while the first
// instance runs does not let a second one in beside it (whichever quit last
// would overwrite the other's project).
TEST(SingleInstanceProgram, TheFirstKeepsTheFolderWhateverHappensToItsFiles)
{
    const std::vector<MeetingCase> cases = {
        {"the lock file is deleted", {}, [](const fs::path& root) { fs::remove(root / "tarnell" / ".instance.lock"); }},
        {"the folder is moved aside and copied back",
         {},
         [](const fs::path& root) {
             const fs::path moved = root / "tarnell-moved";
             fs::rename(root / "tarnell", moved);
             for (const fs::directory_entry& entry : fs::recursive_directory_iterator(moved)) {
                 const fs::path copy = root / "tarnell" / fs::relative(entry.path(), moved);
                 if (entry.is_directory())
                     fs::create_directories(copy);
                 else if (entry.is_regular_file()) {
                     fs::create_directories(copy.parent_path());
                     fs::copy_file(entry.path(), copy);
                 }
             }
         }},
    };
    expectEachSecondLaunchHandsOver(cases, "instance-kept");
}

// A holder that never answers: the launch gives up after its bound (short
// here) and says so in the interface language.
TEST(SingleInstanceProgram, AHolderThatNeverAnswersIsReportedInTheInterfaceLanguage)
{
    struct Case {
        const char* prefs;
        const char* message;
    };
    const Case cases[] = {
        {R"({"language":"en"})", "Velmora is already running but does not respond."},
        {R"({"language":"zh"})", "Velmora 已在运行，但没有回应。"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.prefs);
        const fs::path root = testsupport::freshFolder("instance-silent-program");
        QProcessEnvironment env = programEnvironment(root);
        files::FolderLock holder(root / "tarnell", ".instance.lock", files::FolderLock::Reach::folderToo);
        ASSERT_TRUE(holder.held());
        env.insert("TARNELL_PREFS", c.prefs);
        env.insert("TARNELL_INSTANCE_WAIT", "0.2");
        const auto program = launch(env);
        QByteArray err;
        EXPECT_TRUE(waitFor(
            [&] {
                program->waitForReadyRead(10);
                err += program->readAllStandardError();
                return err.contains(QByteArray("velmora: ") + c.message);
            },
            10000))
            << err.toStdString();
        // It waits on its message box now.
        program->kill();
        program->waitForFinished(10000);
    }
}

// Relative XDG_DATA_HOME and XDG_CONFIG_HOME are ignored, as the XDG rules
// say: a launch from any working folder restores the project in the data
// folder under HOME, and a second launch from another working folder finds
// the first there and hands over to it; nothing is made in either working
// folder.
TEST(SingleInstanceProgram, RelativeXdgFoldersAreIgnored)
{
    const fs::path root = testsupport::freshFolder("instance-relative-xdg");
    fs::create_directories(root / "clips");
    fs::copy_file(testsupport::fixture("h264_aac.mp4"), root / "clips" / "x.mp4");
    const fs::path data = root / "home" / ".local" / "share" / "Velmora";
    fs::create_directories(data);
    // Compact: the restore's own save rewrites it in the program's form.
    const std::string project =
        R"({"version":1,"sources":[{"path":")" + (root / "clips" / "x.mp4").string() + R"(","segments":[[0,1]]}]})";
    std::ofstream(data / "autosave.velmora") << project;
    // Not a development session (no hooks either): that would keep a data
    // folder of its own.
    QProcessEnvironment env = programEnvironment(root);
    env.remove("QUENBY_DEV");
    env.remove("TARNELL_HOME");
    env.insert("XDG_DATA_HOME", "data");
    env.insert("XDG_CONFIG_HOME", "config");

    const auto one = launch(env, root / "first");
    ASSERT_TRUE(one->waitForStarted(10000));
    ASSERT_TRUE(waitFor(
        [&] {
            std::ifstream in(data / "autosave.velmora");
            const std::string now((std::istreambuf_iterator<char>(in)), {});
            return !now.empty() && now != project && clipsIn(data / "autosave.velmora") == QStringList{"x.mp4"};
        },
        30000))
        << "the project under HOME is restored and saved";

    const auto two = launch(env, root / "second");
    EXPECT_TRUE(two->waitForFinished(15000)) << "the second launch must hand over and end";
    EXPECT_EQ(two->exitCode(), 0) << two->readAllStandardError().toStdString();
    two->kill();
    two->waitForFinished(10000);

    one->terminate();
    ASSERT_TRUE(one->waitForFinished(10000));
    EXPECT_EQ(one->exitCode(), 0);
    for (const char* working : {"first", "second"})
        EXPECT_TRUE(fs::is_empty(root / working)) << working;
}
