// The stall watchdog's and the performance probe's own cost, measured on the
// main thread. Goal: the watchdog takes under 0.1 % of the main thread.
//
//   velmora-bench watchdog [SECONDS]   (default 10)
//
// 1. The main thread's CPU time over SECONDS of an idle event loop, without
//    and then with the watchdog running (its 0.5 s heartbeat, its memory
//    line, its watcher thread beside), and the difference per second.
// 2. One heartbeat tick, and one tick that also writes the memory line
//    (every 30 s), timed in a loop; from them the cost per second.
// 3. The probe's feeders as the timeline calls them per frame (beginBody,
//    endBody, two noteRebuild, noteDraw), switched off and on, and its 16 ms
//    tick with the summary and log line it makes once a second.
#include "BenchApplication.h"

#include "diagnostics/PerfProbe.h"
#include "diagnostics/StallWatch.h"
#include "system/Clock.h"

#include <QDir>
#include <QEventLoop>
#include <QTemporaryDir>
#include <QTimer>
#include <cstdio>
#include <cstdlib>
#include <ctime>

namespace {

double threadCpuSeconds()
{
    timespec now {};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

// Main-thread CPU seconds spent by an idle event loop over `seconds`.
double idleLoopCpu(double seconds)
{
    QEventLoop loop;
    QTimer::singleShot(static_cast<int>(seconds * 1000), &loop, &QEventLoop::quit);
    const double before = threadCpuSeconds();
    loop.exec();
    return threadCpuSeconds() - before;
}

template <typename Body>
double nanosecondsPerCall(int calls, Body body)
{
    QElapsedTimer timer;
    timer.start();
    for (int i = 0; i < calls; ++i)
        body();
    return static_cast<double>(timer.nsecsElapsed()) / calls;
}

} // namespace

int runWatchdogBench(int argc, char** argv)
{
    const double seconds = argc >= 1 ? std::atof(argv[0]) : 10.0;
    if (!(seconds > 0)) {
        std::fprintf(stderr, "SECONDS must be a positive number\n");
        return 1;
    }
    bench::BenchApplication app;
    QTemporaryDir folder;
    if (!folder.isValid()) {
        std::fprintf(stderr, "no temporary folder\n");
        return 1;
    }

    // 1. End to end.
    const double without = idleLoopCpu(seconds);
    StallWatch watch(folder.filePath("stall.log"), Clock::system());
    watch.start();
    const double with = idleLoopCpu(seconds);
    const double perSecond = (with - without) / seconds;
    std::printf("idle loop, main-thread CPU: without %.3f ms/s, with watchdog %.3f ms/s\n", without / seconds * 1e3,
                with / seconds * 1e3);
    std::printf("watchdog end to end: %.4f ms per second = %.5f %% of the main thread (goal < 0.1 %%)\n",
                perSecond * 1e3, perSecond * 100);

    // 2. The tick alone.
    ManualClock clock(0);
    StallWatch timed(folder.filePath("timed.log"), clock);
    timed.tick(); // the first memory line
    const double tickNs = nanosecondsPerCall(200000, [&] {
        clock.advance(1e-6);
        timed.tick();
    });
    const double memoryTickNs = nanosecondsPerCall(2000, [&] {
        clock.advance(31);
        timed.tick();
    });
    const double tickPerSecondNs = 2 * tickNs + (memoryTickNs - tickNs) / 30.0;
    std::printf("heartbeat tick %.0f ns, with memory line %.0f ns; per second %.0f ns = %.6f %% (without Qt's timer "
                "dispatch)\n",
                tickNs, memoryTickNs, tickPerSecondNs, tickPerSecondNs / 1e7);

    // 3. The probe.
    for (const bool on : {false, true}) {
        PerfProbe probe(on, Clock::system(), folder.filePath("perf.log"));
        const double frameNs = nanosecondsPerCall(1000000, [&] {
            probe.beginBody();
            probe.endBody();
            probe.noteRebuild();
            probe.noteRebuild();
            probe.noteDraw(1.5);
        });
        std::printf("probe %s: feeders per frame %.1f ns\n", on ? "on " : "off", frameNs);
    }
    ManualClock probeClock(0);
    PerfProbe probe(true, probeClock, folder.filePath("perf.log"));
    const double probeTickNs = nanosecondsPerCall(63 * 200, [&] {
        probeClock.advance(0.016);
        probe.tick();
    });
    std::printf("probe tick (16 ms timer, one summary and log line in 63): %.0f ns on average\n", probeTickNs);
    std::fflush(stdout);
    return 0;
}
