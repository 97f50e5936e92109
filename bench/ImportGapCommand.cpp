#include "BenchCommands.h"

#include "model/AppState.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <vector>

// velmora-bench import-gap PATH...: imports the paths into a fresh model the
// way a drop does, while a 1 ms timer on the main thread notes how late each
// tick comes. The longest gap is the longest time the window would not have
// answered. The process runs in a private temporary HOME, so the import's
// autosave never touches the user's data.
int runImportGapCommand(int argc, char** argv)
{
    if (argc < 1) {
        std::fprintf(stderr, "usage: velmora-bench import-gap PATH...\n");
        return 1;
    }
    QTemporaryDir home;
    if (!home.isValid()) {
        std::fprintf(stderr, "cannot create a temporary folder\n");
        return 1;
    }
    for (const char* name : {"HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "TARNELL_HOME"})
        qputenv(name, home.path().toUtf8());

    int appArgc = 1;
    char appName[] = "velmora-bench";
    char* appArgv[] = {appName, nullptr};
    QCoreApplication app(appArgc, appArgv);

    QStringList paths;
    for (int i = 0; i < argc; ++i)
        paths << QString::fromLocal8Bit(argv[i]);

    AppState state;
    std::vector<double> gapsMs;
    QElapsedTimer clock;
    qint64 lastTick = 0;
    double longestGapMs = 0;
    double longestGapAtMs = 0;
    double longestGapBeforeMergeMs = 0;
    double mergeStartMs = -1;
    QTimer ticker;
    ticker.setTimerType(Qt::PreciseTimer);
    ticker.setInterval(1);
    QObject::connect(&ticker, &QTimer::timeout, [&] {
        const qint64 now = clock.nsecsElapsed();
        const double gap = static_cast<double>(now - lastTick) / 1e6;
        gapsMs.push_back(gap);
        if (mergeStartMs < 0)
            longestGapBeforeMergeMs = std::max(longestGapBeforeMergeMs, gap);
        if (gap > longestGapMs) {
            longestGapMs = gap;
            longestGapAtMs = static_cast<double>(now) / 1e6;
        }
        lastTick = now;
    });

    QObject::connect(&state, &AppState::sourcesWillChange, [&] {
        if (mergeStartMs < 0)
            mergeStartMs = static_cast<double>(clock.nsecsElapsed()) / 1e6;
    });
    double doneMs = 0;
    QObject::connect(&state, &AppState::importFinished, [&] {
        doneMs = static_cast<double>(clock.nsecsElapsed()) / 1e6;
        // A few more ticks, so that a stall at the very end is seen too.
        QTimer::singleShot(50, &app, &QCoreApplication::quit);
    });

    clock.start();
    ticker.start();
    QTimer::singleShot(0, &state, [&] { state.importURLs(paths); });
    app.exec();

    std::sort(gapsMs.begin(), gapsMs.end());
    const double p99 = gapsMs.empty() ? 0 : gapsMs[gapsMs.size() * 99 / 100];
    std::printf("sources=%lld\n", static_cast<long long>(state.sources().size()));
    std::printf("status=%s\n", state.status().toUtf8().constData());
    std::printf("import_seconds=%.3f\n", doneMs / 1000.0);
    std::printf("merge_started_at_seconds=%.3f\n", mergeStartMs / 1000.0);
    std::printf("ticks=%zu p99_gap_ms=%.2f\n", gapsMs.size(), p99);
    // Before the merge the main thread only waits for the worker: any gap
    // there is what expansion and probing cost it. The merge itself (the new
    // sources, their clean-up and the autosave with its flush) runs on it.
    std::printf("longest_gap_while_probing_ms=%.2f\n", longestGapBeforeMergeMs);
    std::printf("longest_main_thread_gap_ms=%.2f at_seconds=%.3f\n", longestGapMs, longestGapAtMs / 1000.0);
    return 0;
}
