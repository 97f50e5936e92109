#include "support/Fixtures.h"

#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QThread>
#include <QProcessEnvironment>
#include <gtest/gtest.h>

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

TEST(Program, StartsAndQuitsCleanlyWhenAskedTo)
{
    const std::filesystem::path root = testsupport::freshFolder("program");
    QProcess program;
    program.setProcessEnvironment(privateEnvironment(root));
    program.setProcessChannelMode(QProcess::MergedChannels);
    program.start(QStringLiteral(VELMORA_PROGRAM), {});
    ASSERT_TRUE(program.waitForStarted(10000));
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

} // namespace
