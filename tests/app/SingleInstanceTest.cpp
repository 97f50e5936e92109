// One running instance per data folder: the lock and the request to come
// forward, first within this process (two opens of the lock are two
// holders), then with the real program started twice on one folder.
#include "app/SingleInstance.h"
#include "system/FolderLock.h"
#include "support/Fixtures.h"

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
#include <gtest/gtest.h>
#include <memory>
#include <thread>

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Outcome = SingleInstance::Outcome;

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

// A holder that does not answer (starting, or quitting after its loop
// ended): the later launch takes the folder as soon as it is let go, and
// gives up after its bound while it is not.
TEST(SingleInstance, ASilentHolderIsWaitedForWithinTheBound)
{
    const fs::path folder = testsupport::freshFolder("instance-silent");
    auto lock = std::make_unique<files::FolderLock>(folder, kLockName);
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

TEST(SingleInstance, AFolderThatCannotBeUsedIsSaidSo)
{
    const fs::path base = testsupport::freshFolder("instance-unusable");
    QFile(QString::fromStdString((base / "file").string())).open(QIODevice::WriteOnly);
    fs::create_symlink(base / "nowhere", base / "dangling");
    for (const fs::path& folder : {base / "file", base / "dangling" / "Velmora"}) {
        SingleInstance instance(folder);
        EXPECT_EQ(instance.start(), Outcome::unusable) << folder;
        EXPECT_FALSE(instance.error().isEmpty());
    }
}

TEST(SingleInstance, TheSocketNameIsPrivateAndFollowsTheFolder)
{
    const QString one = SingleInstance::serverNameFor("/data/one");
    EXPECT_EQ(one, SingleInstance::serverNameFor("/data/one/"));
    EXPECT_NE(one, SingleInstance::serverNameFor("/data/two"));
    EXPECT_TRUE(one.startsWith('/')) << one.toStdString();
    EXPECT_TRUE(one.contains(QStringLiteral("velmora-%1-").arg(::getuid()))) << one.toStdString();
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

// The file names of the autosaved project's sources.
QStringList savedClips(const fs::path& root)
{
    QFile file(q(root / "tarnell" / "autosave.velmora"));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QStringList names;
    for (const QJsonValue& source : QJsonDocument::fromJson(file.readAll()).object().value("sources").toArray())
        names.append(QFileInfo(source.toObject().value("path").toString()).fileName());
    return names;
}

std::unique_ptr<QProcess> launch(const QProcessEnvironment& env)
{
    auto program = std::make_unique<QProcess>();
    program->setProcessEnvironment(env);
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
