// velmora-bench memory CLIP...: resident memory of the whole application (main
// window, model, preview player, stills, film strips, thumbnail cache) while
// a user browses camera clips: the first clip made current and shown by the
// player, the same clip playing, every clip in turn made current, shown and
// played a moment, and the first clip again. Resident sizes in MiB, as the
// stall watchdog reads them from /proc/self/statm.
#include "BenchApplication.h"
#include "BenchCommands.h"

#include "app/TarnellApp.h"
#include "diagnostics/StallWatch.h"
#include "model/AppState.h"
#include "player/MpvPlayer.h"
#include "ui/timeline/ThumbCache.h"

#include <QEventLoop>
#include <QFileInfo>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace {

using bench::waitFor;

double residentMiB()
{
    return static_cast<double>(StallWatch::residentMemoryMB());
}

// Runs the event loop for a while; the largest resident size seen meanwhile.
double runFor(int milliseconds)
{
    double most = residentMiB();
    QEventLoop loop;
    QTimer sample;
    sample.setInterval(100);
    QObject::connect(&sample, &QTimer::timeout, &loop, [&most] { most = std::max(most, residentMiB()); });
    sample.start();
    QTimer::singleShot(milliseconds, &loop, &QEventLoop::quit);
    loop.exec();
    return std::max(most, residentMiB());
}

const SourceItem* sourceWithID(const AppState& state, const QUuid& id)
{
    for (const SourceItem& item : state.sources())
        if (item.id() == id)
            return &item;
    return nullptr;
}

// The clip made current as a click in the list makes it, its visuals
// landed, the playhead moved into it (the player is made) and the player's
// picture there.
bool showClip(AppState& state, const QUuid& id)
{
    state.select(id, false, false, state.visibleSourceIDs());
    const bool visuals = waitFor([&] {
        const SourceItem* item = sourceWithID(state, id);
        return item != nullptr && (!item->waveform.isEmpty() || item->thumbnails.size() > 1);
    }, 60'000);
    const SourceItem* item = sourceWithID(state, id);
    if (item == nullptr)
        return false;
    state.setPlayhead(item->duration() / 3);
    const bool shown = waitFor([&] {
        const auto player = std::dynamic_pointer_cast<MpvPlayer>(state.player);
        return player && player->isLoaded() && !player->frame().isNull() && !state.seeking;
    }, 60'000);
    if (!visuals || !shown)
        std::fprintf(stderr, "  %s: %s\n", qPrintable(item->fileName()),
                     !visuals ? "visuals did not land within a minute" : "no picture within a minute");
    return shown;
}

} // namespace

int runMemoryBench(int argc, char** argv)
{
    if (argc < 1) {
        std::fprintf(stderr, "usage: velmora-bench memory CLIP...\n");
        return 2;
    }
    ::setenv("VELMORA_AUDIO_OUTPUT", "null", 1);
    bench::BenchApplication session;
    TarnellApp::prepareProcess();
    TarnellApp tarnell;
    tarnell.launch();
    AppState& state = tarnell.state();
    runFor(500);
    std::printf("  started: %.0f MiB\n", residentMiB());

    QStringList paths;
    for (int i = 0; i < argc; ++i)
        paths << QFileInfo(QString::fromLocal8Bit(argv[i])).absoluteFilePath();
    bool imported = false;
    QObject::connect(&state, &AppState::importFinished, [&imported] { imported = true; });
    state.importURLs(paths);
    if (!waitFor([&] { return imported; }, 120'000) || state.sources().size() != paths.size()) {
        std::fprintf(stderr, "the import of %lld clips did not finish\n", static_cast<long long>(paths.size()));
        return 1;
    }
    QList<QUuid> ids;
    for (const SourceItem& item : state.sources())
        ids << item.id();
    // The covers of the import settle first.
    waitFor([] { return AppState::coverQueue().activeThreadCount() == 0; }, 120'000);
    runFor(1000);
    std::printf("  %lld clips imported: %.0f MiB\n", static_cast<long long>(ids.size()), residentMiB());

    if (!showClip(state, ids.front()))
        return 1;
    runFor(1500);
    const double loaded = residentMiB();
    std::printf("  first clip (%s) loaded and shown: %.0f MiB\n",
                qPrintable(sourceWithID(state, ids.front())->fileName()), loaded);

    state.togglePlay();
    const double playing = runFor(4000);
    std::printf("  while playing it (4 s): at most %.0f MiB, at the end %.0f MiB\n", playing, residentMiB());
    state.pause();
    runFor(300);
    state.shuttle(-1);
    const double backward = runFor(4000);
    std::printf("  while playing it backward (4 s): at most %.0f MiB, at the end %.0f MiB\n", backward,
                residentMiB());
    state.pause();

    double mostWhileBrowsing = 0;
    for (qsizetype i = 1; i < ids.size(); ++i) {
        if (!showClip(state, ids[i]))
            return 1;
        state.togglePlay();
        mostWhileBrowsing = std::max(mostWhileBrowsing, runFor(1500));
        state.pause();
        mostWhileBrowsing = std::max(mostWhileBrowsing, runFor(300));
        std::printf("    %2lld %-34s %.0f MiB\n", static_cast<long long>(i + 1),
                    qPrintable(sourceWithID(state, ids[i])->fileName()), residentMiB());
    }
    runFor(2000);
    const double browsed = residentMiB();
    std::printf("  after browsing %lld clips: %.0f MiB (at most %.0f MiB meanwhile)\n",
                static_cast<long long>(ids.size()), browsed, mostWhileBrowsing);

    if (!showClip(state, ids.front()))
        return 1;
    runFor(2000);
    std::printf("  back at the first clip: %.0f MiB\n", residentMiB());
    std::printf("  thumbnail cache: %lld images, %d decoders open\n",
                static_cast<long long>(ThumbCache::shared().imageCount()), ThumbCache::shared().openDecoderCount());
    AppState::coverQueue().clear();
    return 0;
}
