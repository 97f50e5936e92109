// One project file in use by two launches of the real program with data
// folders of their own (two users, or two machines on a synced folder): what
// one saved is never written over by the other.
#include "model/ProjectFile.h"
#include "support/Fixtures.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QThread>
#include <filesystem>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <sys/stat.h>

namespace fs = std::filesystem;

namespace {

QProcessEnvironment privateEnvironment(const fs::path& root)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const char* sub : {"home", "config", "data", "tarnell"})
        fs::create_directories(root / sub);
    env.insert("HOME", QString::fromStdString((root / "home").string()));
    env.insert("XDG_CONFIG_HOME", QString::fromStdString((root / "config").string()));
    env.insert("XDG_DATA_HOME", QString::fromStdString((root / "data").string()));
    env.insert("TARNELL_HOME", QString::fromStdString((root / "tarnell").string()));
    env.insert("QT_QPA_PLATFORM", "offscreen");
    return env;
}

std::string readText(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

void writeText(const fs::path& path, const std::string& text)
{
    std::ofstream(path, std::ios::binary) << text;
}

ino_t inodeOf(const fs::path& path)
{
    struct stat status {};
    return ::stat(path.c_str(), &status) == 0 ? status.st_ino : 0;
}

bool waitFor(const std::function<bool()>& done, int timeoutMs)
{
    QElapsedTimer waited;
    waited.start();
    while (!done()) {
        if (waited.elapsed() > timeoutMs)
            return false;
        QThread::msleep(20);
    }
    return true;
}

// A launch of the program whose data folder records `project` as the
// project in use, so that it restores it at start.
std::unique_ptr<QProcess> launchOn(const fs::path& root, const fs::path& project)
{
    const QProcessEnvironment env = privateEnvironment(root);
    writeText(root / "tarnell" / "last-project.json", "{\"path\": \"" + project.string() + "\"}");
    auto program = std::make_unique<QProcess>();
    program->setProcessEnvironment(env);
    program->setProcessChannelMode(QProcess::MergedChannels);
    program->start(QStringLiteral(VELMORA_PROGRAM), {});
    return program;
}

// Starts a launch and waits for the save that ends its restore: the merge
// writes the project back, a new file in its place.
std::unique_ptr<QProcess> launchAndRestore(const fs::path& root, const fs::path& project)
{
    const ino_t before = inodeOf(project);
    std::unique_ptr<QProcess> program = launchOn(root, project);
    EXPECT_TRUE(program->waitForStarted(10000));
    EXPECT_TRUE(waitFor([&] { return inodeOf(project) != before || program->state() != QProcess::Running; }, 60000));
    EXPECT_EQ(program->state(), QProcess::Running) << program->readAll().toStdString();
    return program;
}

void quit(QProcess& program)
{
    program.terminate();
    ASSERT_TRUE(program.waitForFinished(20000)) << program.readAll().toStdString();
    EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(program.exitCode(), 0) << program.readAll().toStdString();
}

std::string projectText(const std::string& clip, const std::string& segments)
{
    return R"({"name": "a", "sources": [{"path": ")" + clip + R"(", "segments": )" + segments
        + R"(}], "version": 1})";
}

} // namespace

// B read the project at its start. Then A, another launch, saved it (its
// restore and its quit), or another machine's copy came in through a synced
// folder with a cut in it. B quits without an edit: its save leaves the file
// as the other saved it and goes beside it, and B's next launch restores it.
TEST(ProjectLaunches, AProjectSavedByAnotherLaunchIsNeverWrittenOver)
{
    const fs::path root = testsupport::freshFolder("two-launches");
    const std::string clip = (root / "a.mp4").string();
    fs::copy_file(testsupport::fixture("h264_aac.mp4"), clip);
    const fs::path project = root / "shared" / "p.velmora";
    const fs::path beside = root / "shared" / "p (2).velmora";

    const std::pair<const char*, std::function<void()>> others[] = {
        {"another launch",
         [&] {
             // A project names the second it was saved in: within B's second
             // A would save B's very bytes, and B's writing them again would
             // lose nothing.
             const qint64 bSaved = QDateTime::currentSecsSinceEpoch();
             ASSERT_TRUE(waitFor([&] { return QDateTime::currentSecsSinceEpoch() > bSaved; }, 2000));
             std::unique_ptr<QProcess> a = launchAndRestore(root / "a", project);
             quit(*a);
         }},
        {"another machine's cut",
         [&] {
             // A sync program puts the new copy in place by a rename.
             writeText(root / "shared" / ".p.velmora.sync", projectText(clip, "[[0, 1], [1, 2]]"));
             fs::rename(root / "shared" / ".p.velmora.sync", project);
         }},
    };
    for (const auto& [what, saveElsewhere] : others) {
        SCOPED_TRACE(what);
        fs::remove_all(root / "shared");
        fs::create_directories(root / "shared");
        writeText(project, projectText(clip, "[[0, 2]]"));

        std::unique_ptr<QProcess> b = launchAndRestore(root / "b", project);
        saveElsewhere();
        const std::string theirs = readText(project);
        quit(*b);

        EXPECT_EQ(readText(project), theirs) << "left as the other saved it";
        const ProjectFile::Decoded saved = ProjectFile::decode(readText(beside), QDateTime::currentDateTimeUtc());
        ASSERT_TRUE(saved.file) << saved.error;
        ASSERT_EQ(saved.file->sources.size(), 1u);
        EXPECT_EQ(saved.file->sources[0].path, clip);
        EXPECT_EQ(saved.file->sources[0].segmentPairs(), (std::vector<std::pair<double, double>>{{0, 2}}));
        EXPECT_NE(readText(root / "b" / "tarnell" / "last-project.json").find("p (2).velmora"), std::string::npos)
            << "B's next launch restores its own save";
    }
}
