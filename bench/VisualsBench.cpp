// velmora-bench visuals CLIP: how long a clip's film strip and waveform take
// to land in the model, and how long the main thread is ever kept from its
// events meanwhile; then the film strip and the waveform timed alone.
#include "BenchApplication.h"
#include "BenchCommands.h"

#include "model/AppState.h"
#include "model/MediaAssets.h"
#include "model/SourceVisuals.h"
#include "media/MediaInput.h"
#include "ui/timeline/ThumbCache.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace {

double probedDuration(const std::string& path)
{
    media::OpenResult opened = media::openInput(path);
    if (!opened || opened.context->duration == AV_NOPTS_VALUE)
        return 0;
    return static_cast<double>(opened.context->duration) / AV_TIME_BASE;
}

} // namespace

using bench::millisecondsSince;

int runVisualsBench(int argc, char** argv)
{
    if (argc < 1) {
        std::fprintf(stderr, "usage: velmora-bench visuals CLIP\n");
        return 2;
    }
    const std::string path = argv[0];
    bench::BenchApplication session;
    QApplication& application = session.application();

    const double duration = probedDuration(path);
    if (!(duration > 0)) {
        std::fprintf(stderr, "cannot read %s\n", path.c_str());
        return 1;
    }
    MediaInfo info;
    info.duration = duration;
    const QString url = QString::fromStdString(path);

    // Through the model, as when a source becomes current.
    AppState state;
    state.thumbnailPrefetch = ThumbCache::prefetcher();
    state.setSources({SourceItem(url, info)});

    QElapsedTimer clock;
    double landedMs = -1;
    double prefetchedMs = -1;
    double longestGapMs = 0;
    double lastTickMs = 0;
    int filmFrames = 0;
    qsizetype peaks = 0;
    QObject::connect(&state, &AppState::sourcesWillChange, [&](const QList<SourceItem>& next) {
        if (landedMs < 0 && !next.isEmpty() && next.first().thumbnails.size() > 1) {
            landedMs = millisecondsSince(clock);
            filmFrames = static_cast<int>(next.first().thumbnails.size());
            peaks = next.first().waveform.size();
        }
    });
    // A 1 ms timer: the longest time between its ticks is the longest time
    // the main thread could not answer an event.
    QTimer ticker;
    ticker.setTimerType(Qt::PreciseTimer);
    ticker.setInterval(1);
    QObject::connect(&ticker, &QTimer::timeout, [&] {
        const double now = millisecondsSince(clock);
        longestGapMs = std::max(longestGapMs, now - lastTickMs);
        lastTickMs = now;
        if (landedMs >= 0 && prefetchedMs < 0 && ThumbCache::shared().pendingCount() == 0) {
            prefetchedMs = now;
            application.quit();
        }
    });
    QTimer::singleShot(60'000, &application, &QApplication::quit);
    clock.start();
    ticker.start();
    state.loadVisuals(0);
    application.exec();
    ticker.stop();
    if (landedMs < 0) {
        std::fprintf(stderr, "the visuals did not land within a minute\n");
        return 1;
    }
    std::printf("  clip: %.1f s\n", duration);
    std::printf("  model: film strip (%d frames) and waveform (%lld peaks) landed after %.0f ms\n", filmFrames,
                static_cast<long long>(peaks), landedMs);
    std::printf("  model: 36 timeline thumbnails prefetched after %.0f ms\n", prefetchedMs);
    std::printf("  longest main-thread gap meanwhile: %.1f ms\n", longestGapMs);

    // Each part alone, on this thread.
    clock.restart();
    const QList<QImage> frames = MediaAssets::frameImages(url, sourcevisuals::kFilmStripFrames, duration);
    std::printf("  film strip alone: %.0f ms (%lld images)\n", millisecondsSince(clock),
                static_cast<long long>(frames.size()));
    clock.restart();
    const QList<double> alone = MediaAssets::waveformPeaks(url, sourcevisuals::waveformPeakCount(duration));
    std::printf("  waveform alone: %.0f ms (%lld peaks)\n", millisecondsSince(clock),
                static_cast<long long>(alone.size()));
    return 0;
}
