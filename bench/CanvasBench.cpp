// velmora-bench canvas CLIP [PNG]: frame times of the timeline canvas on a
// long clip at the deepest zoom, while scrolling and while an edge is dragged,
// with the real thumbnail cache decoding behind it; then 50 clips shown and
// removed, and the decoders left open. PNG: the canvas after the scroll.
#include "BenchApplication.h"
#include "BenchCommands.h"

#include "engine/Probe.h"
#include "model/AppState.h"
#include "model/EdgeDragStore.h"
#include "ui/timeline/ThumbCache.h"
#include "ui/timeline/TimelineCanvasView.h"

#include <QDir>
#include <QElapsedTimer>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

constexpr double kViewWidth = 1200;
constexpr double kFrameSeconds = 1.0 / 60;

struct Figures {
    double median = 0;
    double p99 = 0;
    double worst = 0;
};

Figures figuresOf(std::vector<double> times)
{
    Figures figures;
    if (times.empty())
        return figures;
    std::sort(times.begin(), times.end());
    figures.median = times[times.size() / 2];
    figures.p99 = times[std::min(times.size() - 1, static_cast<size_t>(std::ceil(times.size() * 0.99)) - 1)];
    figures.worst = times.back();
    return figures;
}

int openFileCount()
{
    return static_cast<int>(QDir(QStringLiteral("/proc/self/fd")).entryList(QDir::NoDotAndDotDot | QDir::AllEntries).size());
}

// Runs the event loop until the next 60 Hz tick; deliveries and timers run
// here, outside the measured frame work.
void waitForNextFrame(const QElapsedTimer& clock, double& nextTick)
{
    nextTick += kFrameSeconds;
    while (static_cast<double>(clock.nsecsElapsed()) / 1e9 < nextTick)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
}

// One frame: the container's update and the paint, as the event loop runs them.
double frame(TimelineCanvasView& view, const std::function<void()>& change)
{
    QElapsedTimer timer;
    timer.start();
    change();
    view.repaint();
    return static_cast<double>(timer.nsecsElapsed()) / 1e6;
}

void print(const char* what, const Figures& figures, int frames, const TimelineCanvasView::Stats& before,
           const TimelineCanvasView::Stats& after)
{
    std::printf("  %s: %d frames, median %.2f ms, 99th percentile %.2f ms, worst %.2f ms; "
                "film rebuilds %d, waveform rebuilds %d\n",
                what, frames, figures.median, figures.p99, figures.worst, after.filmBuilds - before.filmBuilds,
                after.waveBuilds - before.waveBuilds);
}

} // namespace

int runCanvasBench(int argc, char** argv)
{
    if (argc < 1) {
        std::fprintf(stderr, "usage: velmora-bench canvas CLIP [PNG]\n");
        return 2;
    }
    const std::string path = argv[0];
    // A high-density screen: four device pixels per point.
    ::setenv("QT_SCALE_FACTOR", "2", 0);
    bench::BenchApplication session;

    const MediaInfo info = Probe::info(path, false);
    if (!(info.duration > 0)) {
        std::fprintf(stderr, "cannot read %s\n", path.c_str());
        return 1;
    }
    const QString url = QString::fromStdString(path);
    AppState state;
    ThumbCache& cache = ThumbCache::shared();
    cache.followSources(state);
    state.setSources({SourceItem(url, info)});
    SourceItem item = state.sources().first();
    const double fps = item.fps();
    // The deepest zoom the model allows at this width.
    const double zoom = std::clamp(info.duration * fps * 32 / std::max(600.0, kViewWidth), 1.0, 4000.0);
    const double span = std::max(info.duration / zoom, 0.05);
    const double pps = kViewWidth / span;
    // Cuts every few seconds around the middle, where the scroll runs.
    const double middle = info.duration / 2;
    item.segments.clear();
    for (int k = 0; k < 40; ++k)
        item.segments.append(Segment(middle + k * 3.0, middle + k * 3.0 + 2.0));
    item.activeIndex = 1;
    QList<double> peaks;
    for (int k = 0; k < 4000; ++k)
        peaks.append(0.2 + 0.7 * std::fabs(std::sin(k * 0.37)));

    TimelineCanvasView view;
    view.move(0, 0);
    TimelineCanvas input;
    input.item = item;
    input.start = middle;
    input.pps = pps;
    input.width = kViewWidth;
    input.filmHeight = 61;
    input.waveHeight = 32;
    input.waveSrc = peaks;
    input.duration = info.duration;
    view.apply(input);
    view.show();
    std::printf("  clip: %.0f s at %.3f fps, %lldx%lld; view %.0f points at %.1f device pixels per point\n",
                info.duration, fps, static_cast<long long>(info.video.width),
                static_cast<long long>(info.video.height), kViewWidth, view.devicePixelRatioF());
    std::printf("  deepest zoom %.0f: %.2f s across the view, %.1f points per second, a frame %.1f points wide\n",
                zoom, span, pps, pps / fps);

    QElapsedTimer clock;
    clock.start();
    double nextTick = 0;
    // Settle first: exact thumbnails of the first screen.
    for (int k = 0; k < 60; ++k) {
        frame(view, [] {});
        waitForNextFrame(clock, nextTick);
    }

    // Scrolling: 8 points a frame (480 points a second) for ten seconds.
    std::vector<double> times;
    TimelineCanvasView::Stats before = view.stats();
    for (int k = 0; k < 600; ++k) {
        times.push_back(frame(view, [&] {
            input.start += 8 / pps;
            view.apply(input);
        }));
        waitForNextFrame(clock, nextTick);
    }
    print("scrolling", figuresOf(times), static_cast<int>(times.size()), before, view.stats());

    if (argc > 1) {
        for (int k = 0; k < 60; ++k) {
            frame(view, [] {});
            waitForNextFrame(clock, nextTick);
        }
        view.renderImage().save(QString::fromLocal8Bit(argv[1]));
        std::printf("  canvas image: %s\n", argv[1]);
    }

    // Dragging the Out edge of a visible segment one frame per paint.
    qsizetype visible = 0;
    while (visible + 1 < item.segments.size() && item.segments[visible].outPoint < input.start + span / 2)
        ++visible;
    input.item->activeIndex = visible;
    view.apply(input);
    const double out = item.segments[visible].outPoint;
    times.clear();
    before = view.stats();
    for (int k = 0; k < 300; ++k) {
        times.push_back(frame(view, [&] {
            EdgeDragStore::shared().update(visible, false, out - std::fmod(k, 30.0) / fps);
        }));
        waitForNextFrame(clock, nextTick);
    }
    EdgeDragStore::shared().end();
    print("edge drag", figuresOf(times), static_cast<int>(times.size()), before, view.stats());

    // Fifty clips shown one after another and each removed from the list.
    cache.waitForQueues();
    QCoreApplication::processEvents();
    const int filesBefore = openFileCount();
    int mostOpen = 0;
    QList<SourceItem> clips;
    for (int k = 0; k < 50; ++k)
        clips.append(SourceItem(url, info));
    state.setSources(clips);
    for (qsizetype k = 0; k < clips.size(); ++k) {
        const SourceItem& clip = clips[k];
        input.item = clip;
        input.start = (clip.duration() / 50) * static_cast<double>(k);
        view.apply(input);
        for (int step = 0; step < 30; ++step) {
            frame(view, [] {});
            waitForNextFrame(clock, nextTick);
            mostOpen = std::max(mostOpen, cache.openDecoderCount());
        }
        state.removeSource(clip.id());
    }
    input.item.reset();
    view.apply(input);
    cache.waitForQueues();
    QCoreApplication::processEvents();
    std::printf("  50 clips shown and removed: at most %d decoders open meanwhile, %d open after, "
                "open files %d before and %d after\n",
                mostOpen, cache.openDecoderCount(), filesBefore, openFileCount());
    return 0;
}
