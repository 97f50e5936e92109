// I, O and Ctrl+E pressed in the real window by an outside tool, on clips
// whose pictures show their own frame number: transport streams whose
// pictures start 21.3 ms after their sound (25 and 29.97 fps, .mts and
// .m2ts) and an MP4 whose picture starts at 0. The In and the Out land on the
// keyframe near the playhead, the preview shows that keyframe, and the export
// holds exactly the source's frames from the In's keyframe to the one before
// the Out's: every frame decoded by the ffmpeg tool, compared in order.
// Qt chooses its platform once per process, so the test starts a private
// display and runs this same executable on it.
#include "VirtualDisplay.h"
#include "app/TarnellApp.h"
#include "model/AppState.h"
#include "player/MpvPlayer.h"
#include "support/Commands.h"
#include "support/Fixtures.h"
#include "support/FrameNumbers.h"
#include "support/ShownFrames.h"

#include <QCoreApplication>
#include <QFile>
#include <QGuiApplication>
#include <QMainWindow>
#include <QTest>
#include <gtest/gtest.h>
#include <cmath>

namespace {

const char* const kOnDisplayVariable = "VELMORA_ON_MARK_DISPLAY";

struct Clip {
    const char* fixture;
    const char* name;
    // Frames numbered from the first picture.
    int headAtIn;
    int inKeyframe;
    int headAtOut;
    int outKeyframe;
};

// Keyframes every 25 frames at 25 fps, every 30 at 29.97.
const Clip kClips[] = {
    {"framenumbers-audio.ts", "camera.mts", 130, 125, 245, 250},
    {"framenumbers-ntsc-audio.ts", "camera-ntsc.mts", 65, 60, 118, 120},
    {"framenumbers-audio.m2ts", "camera.m2ts", 105, 100, 270, 275},
    {"framenumbers.mp4", "control.mp4", 130, 125, 245, 250},
};

// When each picture starts in movie seconds, as ffprobe's decoder gives
// them: from the first timestamp of a transport stream, which its sound sets.
std::vector<double> pictureTimes(const QString& path)
{
    const testsupport::CommandResult format = testsupport::run(
        "ffprobe", {"-v", "error", "-show_entries", "format=format_name,start_time", "-of", "csv=p=0", path});
    const QList<QByteArray> fields = format.out.trimmed().split(',');
    const double start = fields.size() == 2 && fields[0] == "mpegts" ? fields[1].toDouble() : 0.0;
    const testsupport::CommandResult frames = testsupport::run(
        "ffprobe", {"-v", "error", "-select_streams", "v:0", "-show_entries", "frame=pts_time", "-of", "csv=p=0", path});
    std::vector<double> times;
    for (const QByteArray& line : frames.out.split('\n'))
        if (!line.trimmed().isEmpty())
            times.push_back(line.trimmed().toDouble() - start);
    return times;
}

QString timecodeOf(int frame, int perSecond)
{
    const int seconds = frame / perSecond;
    return QString::asprintf("%02d:%02d:%02d:%02d", seconds / 3600, seconds / 60 % 60, seconds % 60, frame % perSecond);
}

class OnTheDisplay {
public:
    OnTheDisplay()
    {
        folder_ = testsupport::freshFolder("marked");
        QStringList demo;
        for (const Clip& clip : kClips) {
            const QString path = QString::fromStdString((folder_ / clip.name).string());
            ok_ = QFile::copy(QString::fromStdString(testsupport::fixture(clip.fixture)), path) && ok_;
            demo << path;
        }
        qputenv("VELMORA_AUDIO_OUTPUT", "null");
        QProcessEnvironment environment;
        environment.insert("TARNELL_DEMO", demo.join(':'));
        TarnellApp::Setup setup;
        setup.environment = environment;
        app_ = std::make_unique<TarnellApp>(setup);
        app_->launch();
    }

    bool ready()
    {
        if (!ok_ || !QTest::qWaitForWindowActive(app_->mainWindow(), 20'000))
            return false;
        const AppState& model = state();
        if (!QTest::qWaitFor([&] { return model.sources().size() == 4 && !model.isImporting(); }, 60'000))
            return false;
        // The launch moves the window onto its screen and clears the focus
        // 0.6 s in; a person's first key comes later.
        QTest::qWait(1500);
        return true;
    }

    AppState& state() { return app_->state(); }

    static bool keys(const QStringList& names)
    {
        return bool(xdotoolOn(qEnvironmentVariable("DISPLAY"), QStringList{"key", "--delay", "60"} + names));
    }

    // The frame number the player shows once it rests; -1 when it does not
    // come to rest on `expected` in time.
    int restsOn(int expected)
    {
        const auto shown = [this] {
            const auto* player = dynamic_cast<const MpvPlayer*>(state().player.get());
            return player != nullptr ? testsupport::frameNumberOf(player->frame()) : -1;
        };
        const auto atRest = [this] { return !state().isPlaying() && !state().seeking && !state().pendingSeek; };
        (void)QTest::qWaitFor([&] { return atRest() && shown() == expected; }, 8000);
        return atRest() ? shown() : -1;
    }

private:
    bool ok_ = true;
    std::filesystem::path folder_;
    std::unique_ptr<TarnellApp> app_;
};

bool onTestDisplay()
{
    return qEnvironmentVariable(kOnDisplayVariable) == QLatin1String("1")
           && QGuiApplication::platformName() == QLatin1String("xcb");
}

} // namespace

TEST(MarkAndExportOnADisplay, InAndOutLandOnKeyframesAndTheExportHoldsTheFramesBetween)
{
    if (!onTestDisplay())
        GTEST_SKIP() << "runs on the display MarkAndExportKeys starts";
    OnTheDisplay display;
    ASSERT_TRUE(display.ready());
    AppState& state = display.state();
    for (const Clip& clip : kClips) {
        SCOPED_TRACE(clip.name);
        const auto found = std::find_if(state.sources().begin(), state.sources().end(),
                                        [&](const SourceItem& item) { return item.fileName() == clip.name; });
        ASSERT_NE(found, state.sources().end());
        const SourceItem listed = *found;
        const QUuid id = listed.id();
        const QString path = listed.url();
        const int perSecond = static_cast<int>(std::lround(listed.fps()));
        state.select(id, false, false, {});
        ASSERT_TRUE(QTest::qWaitFor([&] { return state.currentItem() && state.currentItem()->id() == id; }, 5000));
        const std::vector<double> pictures = pictureTimes(path);
        ASSERT_GT(pictures.size(), static_cast<size_t>(clip.outKeyframe));
        // The player has loaded and come to rest before the keys: a player
        // that starts between keyframes may take its decoder's complaints
        // on a busy machine for a movie it cannot show.
        state.setPlayhead(pictures[clip.inKeyframe]);
        ASSERT_EQ(display.restsOn(clip.inKeyframe), clip.inKeyframe) << "the preview of a clip just chosen";

        state.setPlayhead(pictures[clip.headAtIn]);
        ASSERT_TRUE(OnTheDisplay::keys({"i"}));
        ASSERT_TRUE(QTest::qWaitFor([&] { return state.currentItem()->inPoint() != listed.inPoint(); }, 5000));
        EXPECT_NEAR(state.currentItem()->inPoint(), pictures[clip.inKeyframe], 1e-6);
        EXPECT_TRUE(state.status().startsWith("入点 " + timecodeOf(clip.inKeyframe, perSecond))) << state.status().toStdString();
        EXPECT_EQ(display.restsOn(clip.inKeyframe), clip.inKeyframe) << "the preview at the In";

        state.setPlayhead(pictures[clip.headAtOut]);
        ASSERT_TRUE(OnTheDisplay::keys({"o"}));
        ASSERT_TRUE(QTest::qWaitFor([&] { return state.currentItem()->outPoint() != listed.outPoint(); }, 5000));
        EXPECT_NEAR(state.currentItem()->outPoint(), pictures[clip.outKeyframe], 1e-6);
        EXPECT_TRUE(state.status().startsWith("出点 " + timecodeOf(clip.outKeyframe, perSecond))) << state.status().toStdString();
        EXPECT_EQ(display.restsOn(clip.outKeyframe), clip.outKeyframe) << "the preview at the Out";

        ASSERT_TRUE(OnTheDisplay::keys({"ctrl+e"}));
        ASSERT_TRUE(QTest::qWaitFor([&] { return state.currentItem()->exported && !state.isExporting(); }, 60'000))
            << state.status().toStdString();
        const std::vector<std::string> source = testsupport::shownFrames(path.toStdString());
        const std::vector<std::string> exported = testsupport::shownFrames(state.currentItem()->exported->toStdString());
        const std::vector<std::string> marked(source.begin() + clip.inKeyframe, source.begin() + clip.outKeyframe);
        EXPECT_EQ(exported, marked) << "frames " << clip.inKeyframe << " to " << clip.outKeyframe - 1;
    }
}

// Starts the display and runs the case above on it.
TEST(MarkAndExportKeys, OnARealDisplayTheExportStartsWithTheMarkedKeyframe)
{
    for (const char* tool : {"Xvfb", "xdotool"})
        if (QStandardPaths::findExecutable(tool).isEmpty())
            GTEST_SKIP() << tool << " is not installed (scripts/deps installs it)";
    testsupport::fixture("framenumbers-audio.ts"); // fails without the generated clips
    const VirtualDisplay display;
    ASSERT_FALSE(display.name().isEmpty()) << "Xvfb did not start";
    QString transcript;
    EXPECT_TRUE(runTestOnDisplay(display, kOnDisplayVariable, QStringLiteral("MarkAndExportOnADisplay.*"), 240'000,
                                 &transcript))
        << transcript.toStdString();
}
