#include "support/Fixtures.h"

#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QThread>
#include <QRegularExpression>
#include <gtest/gtest.h>
#include <memory>
#include <vector>

// The real program, started as a user would start it, on the offscreen
// platform with private folders.
namespace {

QProcessEnvironment privateEnvironment(const std::filesystem::path& root)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const char* sub : {"home", "config", "data", "tarnell"})
        std::filesystem::create_directories(root / sub);
    env.insert("HOME", QString::fromStdString((root / "home").string()));
    env.insert("XDG_CONFIG_HOME", QString::fromStdString((root / "config").string()));
    env.insert("XDG_DATA_HOME", QString::fromStdString((root / "data").string()));
    env.insert("TARNELL_HOME", QString::fromStdString((root / "tarnell").string()));
    env.insert("QT_QPA_PLATFORM", "offscreen");
    return env;
}

// True once the process has its SIGTERM handler in place (or holds the signal
// back until it has), read from its signal masks in /proc. Before that, a
// SIGTERM would kill a program that merely had not finished loading, which on
// a busy machine can take longer than any fixed wait.
bool answersTerminationSignal(qint64 pid)
{
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return false;
    const quint64 sigterm = quint64(1) << (15 - 1);
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("SigBlk:") || line.startsWith("SigCgt:")) {
            bool ok = false;
            const quint64 mask = line.mid(7).trimmed().toULongLong(&ok, 16);
            if (ok && (mask & sigterm) != 0)
                return true;
        }
    }
    return false;
}

bool waitUntilTerminationIsAnswered(QProcess& program, int timeoutMs)
{
    QElapsedTimer waited;
    waited.start();
    while (waited.elapsed() < timeoutMs && program.state() == QProcess::Running) {
        if (answersTerminationSignal(program.processId()))
            return true;
        QThread::msleep(10);
    }
    return false;
}

TEST(Program, StartsAndQuitsCleanlyWhenAskedTo)
{
    const std::filesystem::path root = testsupport::freshFolder("program");
    QProcess program;
    program.setProcessEnvironment(privateEnvironment(root));
    program.setProcessChannelMode(QProcess::MergedChannels);
    program.start(QStringLiteral(VELMORA_PROGRAM), {});
    ASSERT_TRUE(program.waitForStarted(10000));
    ASSERT_TRUE(waitUntilTerminationIsAnswered(program, 30000)) << program.readAll().toStdString();
    // Still running a moment later: it opened its window and waits for the user.
    EXPECT_FALSE(program.waitForFinished(1500));
    program.terminate();
    ASSERT_TRUE(program.waitForFinished(10000)) << program.readAll().toStdString();
    EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(program.exitCode(), 0);
}

TEST(Program, ImportsTheDemoClipAndSavesItWhenEnded)
{
    const std::string clip = testsupport::fixture("h264_aac.mp4");
    const std::filesystem::path root = testsupport::freshFolder("program-demo");
    QProcessEnvironment env = privateEnvironment(root);
    env.insert("TARNELL_DEMO", QString::fromStdString(clip));
    QProcess program;
    program.setProcessEnvironment(env);
    program.setProcessChannelMode(QProcess::MergedChannels);
    program.start(QStringLiteral(VELMORA_PROGRAM), {});
    ASSERT_TRUE(program.waitForStarted(10000));
    // The import saves as soon as it has merged the clip.
    const QString autosave = QString::fromStdString((root / "tarnell" / "autosave.velmora").string());
    QElapsedTimer waited;
    waited.start();
    while (!QFile::exists(autosave) && waited.elapsed() < 30000 && program.state() == QProcess::Running)
        QThread::msleep(50);
    ASSERT_TRUE(QFile::exists(autosave)) << program.readAll().toStdString();
    std::filesystem::remove(autosave.toStdString());
    program.terminate();
    ASSERT_TRUE(program.waitForFinished(10000));
    EXPECT_EQ(program.exitCode(), 0);
    // Written again by the quit.
    QFile saved(autosave);
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    EXPECT_TRUE(saved.readAll().contains(QByteArray::fromStdString(clip).replace("/", "\\/")));
}

// The development hooks answer only to QUENBY_DEV=1. The three launches run
// side by side: the third, behind an open gate, shows that the hooks would
// have printed within the time the other two are watched.
TEST(Program, DevelopmentHooksStayInertUnlessTheGateIsExactlyOne)
{
    const std::pair<const char*, const char*> launches[] = {{"closed", nullptr}, {"two", "2"}, {"open", "1"}};
    std::vector<std::unique_ptr<QProcess>> programs;
    for (const auto& [name, gate] : launches) {
        QProcessEnvironment env = privateEnvironment(testsupport::freshFolder(std::string("program-gate-") + name));
        env.remove("QUENBY_DEV");
        if (gate != nullptr)
            env.insert("QUENBY_DEV", gate);
        env.insert("TARNELL_SELECTALL", "1");
        env.insert("QUENBY_SET_PLAYHEAD", "2.5");
        auto program = std::make_unique<QProcess>();
        program->setProcessEnvironment(env);
        program->setProcessChannelMode(QProcess::MergedChannels);
        program->start(QStringLiteral(VELMORA_PROGRAM), {});
        ASSERT_TRUE(program->waitForStarted(10000));
        programs.push_back(std::move(program));
    }
    QElapsedTimer watched;
    watched.start();
    QByteArray output[3];
    auto collect = [&] {
        for (size_t i = 0; i < programs.size(); ++i) {
            programs[i]->waitForReadyRead(10);
            output[i] += programs[i]->readAll();
        }
    };
    while (!output[2].contains("SETPLAYHEAD t=2.5\n") && watched.elapsed() < 30000)
        collect();
    EXPECT_TRUE(output[2].contains("SETPLAYHEAD t=2.5\n")) << output[2].toStdString();
    // Past both hooks' deadlines (2.0 s and 3.0 s after the bootstrap), on a
    // slow machine too.
    const qint64 until = std::max<qint64>(4000, watched.elapsed() + 1500);
    while (watched.elapsed() < until)
        collect();
    collect();
    for (size_t i = 0; i < 2; ++i) {
        SCOPED_TRACE(launches[i].first);
        EXPECT_EQ(programs[i]->state(), QProcess::Running);
        EXPECT_FALSE(output[i].contains("SETPLAYHEAD")) << output[i].toStdString();
    }
    for (size_t i = 0; i < programs.size(); ++i) {
        SCOPED_TRACE(launches[i].first);
        programs[i]->terminate();
        ASSERT_TRUE(programs[i]->waitForFinished(10000));
        EXPECT_EQ(programs[i]->exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(programs[i]->exitCode(), 0);
    }
}

QStringList fileLines(const std::filesystem::path& path)
{
    QFile file(QString::fromStdString(path.string()));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(file.readAll()).split(u'\n', Qt::SkipEmptyParts);
}

// Every launch writes the watchdog's header and memory line; the
// performance log is written only in a development run (QUENBY_DEV=1), not
// when QUENBY_PERF=1 only shows the HUD.
TEST(Program, WatchdogOnEveryLaunchPerformanceLogOnlyInDevelopment)
{
    const std::string clip = testsupport::fixture("h264_aac.mp4");
    const std::pair<const char*, const char*> launches[] = {{"QUENBY_DEV", "dev"}, {"QUENBY_PERF", "perf"}};
    std::vector<std::unique_ptr<QProcess>> programs;
    std::vector<std::filesystem::path> folders;
    for (const auto& [variable, name] : launches) {
        const std::filesystem::path root = testsupport::freshFolder(std::string("program-diagnostics-") + name);
        QProcessEnvironment env = privateEnvironment(root);
        env.remove("QUENBY_DEV");
        env.remove("QUENBY_PERF");
        env.insert(variable, "1");
        env.insert("TARNELL_DEMO", QString::fromStdString(clip));
        auto program = std::make_unique<QProcess>();
        program->setProcessEnvironment(env);
        program->setProcessChannelMode(QProcess::MergedChannels);
        program->start(QStringLiteral(VELMORA_PROGRAM), {});
        ASSERT_TRUE(program->waitForStarted(10000));
        programs.push_back(std::move(program));
        folders.push_back(root / "data" / "Velmora");
    }
    const std::filesystem::path perfLog = folders[0] / "velmora-perf.log";
    QElapsedTimer watched;
    watched.start();
    const auto ready = [&] {
        return fileLines(perfLog).size() >= 3 && fileLines(folders[0] / "stall.log").size() >= 2
               && fileLines(folders[1] / "stall.log").size() >= 2;
    };
    while (!ready() && watched.elapsed() < 30000)
        QThread::msleep(50);
    const QRegularExpression summary(QStringLiteral("^\\d+ fps=\\d+ avg=\\d+\\.\\dms max=\\d+\\.\\dms renders=\\d+ "
                                                    "body=\\d+\\.\\dms draw=\\d+\\.\\dms rebuild=\\d+$"));
    const QStringList lines = fileLines(perfLog);
    ASSERT_GE(lines.size(), 3);
    for (const QString& line : lines)
        EXPECT_TRUE(summary.match(line).hasMatch()) << line.toStdString();

    for (size_t i = 0; i < programs.size(); ++i) {
        SCOPED_TRACE(launches[i].second);
        const QStringList stall = fileLines(folders[i] / "stall.log");
        ASSERT_GE(stall.size(), 2);
        EXPECT_TRUE(stall[0].startsWith(QStringLiteral("=== 会话开始 "))) << stall[0].toStdString();
        EXPECT_TRUE(stall[1].startsWith(QStringLiteral("内存 "))) << stall[1].toStdString();
        programs[i]->terminate();
        ASSERT_TRUE(programs[i]->waitForFinished(10000));
        EXPECT_EQ(programs[i]->exitCode(), 0);
    }
    EXPECT_FALSE(std::filesystem::exists(folders[1] / "velmora-perf.log"));
}

} // namespace
