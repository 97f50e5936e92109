// velmora-bench player CLIP NUM DEN GOP: the preview player's figures on one
// clip: time from a seek request to the shown frame in the middle of a GOP,
// software render cost per frame at the preview's default size and at full
// screen, and the frames dropped while playing at rate 1.
#include "BenchApplication.h"
#include "BenchCommands.h"

#include "player/MpvPlayer.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>
#include <QTest>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

// The video area of the preview pane in the main window at its default size.
const QSize kPreviewBox(640, 360);
const QSize kFullScreenBox(1920, 1080);

using bench::waitFor;

bool seekAndWait(MpvPlayer& player, double seconds)
{
    bool done = false;
    player.seek(seconds, 0, 0, [&done](bool) { done = true; });
    return waitFor([&done] { return done; }, 10'000);
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

} // namespace

int runPlayerBench(int argc, char** argv)
{
    if (argc < 4) {
        std::fprintf(stderr, "usage: velmora-bench player CLIP FPS-NUM FPS-DEN GOP-FRAMES\n");
        return 2;
    }
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    ::setenv("VELMORA_AUDIO_OUTPUT", "null", 0);
    int qtArgc = 1;
    char name[] = "velmora-bench";
    char* qtArgv[] = {name, nullptr};
    QApplication application(qtArgc, qtArgv);

    MpvPlayer::Source source;
    source.path = argv[0];
    source.frameRateNum = std::atoll(argv[1]);
    source.frameRateDen = std::atoll(argv[2]);
    const int gop = std::max(2, std::atoi(argv[3]));
    // The bench clips have a fixed GOP: their keyframes, as the probe lists
    // them for the application's players.
    for (int k = 0; k * gop < 25 * 3600; ++k)
        source.keyframes.push_back(double(k * gop) * double(source.frameRateDen) / double(source.frameRateNum));
    MpvPlayer::Options options;
    options.audioOutput = QStringLiteral("null");
    MpvPlayer player(source, options);
    bool failed = false;
    player.setFailureHandler([&failed](Player::Failure, const QString& detail) {
        std::fprintf(stderr, "player failure: %s\n", qPrintable(detail));
        failed = true;
    });
    const double frame = double(source.frameRateDen) / double(source.frameRateNum);

    QElapsedTimer timer;
    timer.start();
    if (!seekAndWait(player, 0) || failed) {
        std::fprintf(stderr, "cannot play %s\n", source.path.c_str());
        return 1;
    }
    std::printf("load to first frame: %.0f ms (%dx%d)\n", timer.nsecsElapsed() / 1e6, player.videoSize().width(),
        player.videoSize().height());

    // Exact seeks to the middle of GOPs, alternating back and forth so no
    // seek can reuse the decoder's position.
    player.setRenderBox(kPreviewBox);
    std::vector<double> seekMs;
    const int gops[] = {3, 1, 5, 2, 6, 0, 4, 7};
    for (const int g : gops) {
        const double target = (g * gop + gop / 2) * frame;
        timer.restart();
        if (!seekAndWait(player, target))
            return 1;
        seekMs.push_back(timer.nsecsElapsed() / 1e6);
    }
    std::printf("exact seek to mid-GOP, request to shown frame: median %.1f ms, max %.1f ms (%zu seeks)\n",
        median(seekMs), *std::max_element(seekMs.begin(), seekMs.end()), seekMs.size());

    // Render cost: the same frames rendered at each box size.
    for (const QSize box : {kPreviewBox, kFullScreenBox}) {
        player.setRenderBox(box);
        const int64_t framesBefore = player.renderedFrames();
        const double secondsBefore = player.renderSeconds();
        for (int i = 0; i < 12; ++i)
            if (!seekAndWait(player, (i * 3 + 1) * frame))
                return 1;
        const double perFrame = (player.renderSeconds() - secondsBefore) / double(player.renderedFrames() - framesBefore);
        std::printf("software render into %dx%d (%dx%d): %.2f ms per frame\n", box.width(), box.height(),
            player.frame().width(), player.frame().height(), perFrame * 1000);
    }

    // Playback at rate 1, shown at the preview's size.
    player.setRenderBox(kPreviewBox);
    if (!seekAndWait(player, 0))
        return 1;
    const int64_t renderedBefore = player.renderedFrames();
    const int64_t droppedBefore = player.droppedFrames();
    const double playSeconds = 8.0;
    // The model's time observer: how often it sees a new time.
    int ticks = 0;
    int newTimes = 0;
    double lastTime = -1;
    const Player::ObserverToken observer = player.addPeriodicTimeObserver(1.0 / 30, nullptr, [&](double seconds) {
        ++ticks;
        if (seconds != lastTime)
            ++newTimes;
        lastTime = seconds;
    });
    timer.restart();
    player.play();
    // A plain event loop: QTest's waits sleep between turns.
    QEventLoop loop;
    QTimer::singleShot(static_cast<int>(playSeconds * 1000), &loop, &QEventLoop::quit);
    loop.exec();
    player.removeTimeObserver(observer);
    const double elapsed = timer.nsecsElapsed() / 1e9;
    const double position = player.currentTime().value_or(0);
    player.pause();
    const int64_t rendered = player.renderedFrames() - renderedBefore;
    std::printf("playback at rate 1 for %.2f s: position %.2f s, %lld frames rendered (%.1f fps, clip %.3f fps), "
                "%lld dropped\n",
        elapsed, position, static_cast<long long>(rendered), rendered / elapsed, 1.0 / frame,
        static_cast<long long>(player.droppedFrames() - droppedBefore));
    std::printf("time observer at 30 Hz: %.1f ticks/s, %.1f new times/s\n", ticks / elapsed, newTimes / elapsed);

    // Clip switches as the application makes them: the old player released,
    // a new one made for the next clip (from the core made ahead meanwhile)
    // and sought to where the playhead is; from the release to its picture.
    std::vector<double> switchMs;
    std::vector<double> releaseMs;
    std::shared_ptr<MpvPlayer> current = makeMpvPlayer(source, 1.0);
    if (!seekAndWait(*current, 0))
        return 1;
    for (int i = 0; i < 6; ++i) {
        QTest::qWait(300); // the user looks at the clip a moment
        timer.restart();
        current.reset();
        releaseMs.push_back(timer.nsecsElapsed() / 1e6);
        current = makeMpvPlayer(source, 1.0);
        current->setRenderBox(kPreviewBox);
        bool shown = false;
        QObject::connect(current.get(), &MpvPlayer::frameRendered, [&shown] { shown = true; });
        current->seek((i % 3) * gop * frame, 0, 0);
        if (!waitFor([&shown] { return shown; }, 10'000))
            return 1;
        switchMs.push_back(timer.nsecsElapsed() / 1e6);
    }
    std::printf("clip switch, release to first picture: median %.0f ms, max %.0f ms (release on the main thread: "
                "median %.1f ms)\n",
        median(switchMs), *std::max_element(switchMs.begin(), switchMs.end()), median(releaseMs));
    return 0;
}
