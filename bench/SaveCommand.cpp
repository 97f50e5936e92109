#include "BenchApplication.h"
#include "BenchCommands.h"

#include "model/AppState.h"
#include "system/AtomicFile.h"

#include <QDir>
#include <QElapsedTimer>
#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <utime.h>
#include <vector>

// velmora-bench save CLIP COUNT [RUNS]: a project of one real clip and COUNT
// entries whose media are missing (an unplugged disk), opened into a fresh
// model; then RUNS whole saves (default 5) timed one by one, and RUNS saves
// as the 12 s timer runs them, of which only the making of the document is
// on the main thread. "changed" times one more save after the file
// was touched by another program, so that the save must read and parse it
// again before it may write over it.
int runSaveBench(int argc, char** argv)
{
    if (argc < 2 || argc > 3)
        return std::fprintf(stderr, "usage: velmora-bench save CLIP COUNT [RUNS]\n"), 1;
    const QString clip = QDir(QString::fromLocal8Bit(argv[0])).absolutePath();
    const long count = std::strtol(argv[1], nullptr, 10);
    const int runs = argc == 3 ? std::max(1, std::atoi(argv[2])) : 5;
    if (count < 0)
        return std::fprintf(stderr, "COUNT is a whole number\n"), 1;

    bench::BenchApplication app;
    ProjectFile project;
    project.sources.push_back({clip.toStdString(), 0, 1, std::vector<std::vector<double>>{{0, 1}}, std::nullopt, {}});
    for (long i = 0; i < count; ++i) {
        ProjectFile::Entry entry;
        entry.path = "/media/unplugged/card/clip-" + std::to_string(i) + ".mp4";
        entry.inPoint = 1;
        entry.outPoint = 2;
        entry.segments = std::vector<std::vector<double>>{{1, 2}, {3, 4.5}};
        project.sources.push_back(std::move(entry));
    }
    const QString path = QDir(AppState::dataFolder()).filePath(QStringLiteral("bench.velmora"));
    QDir().mkpath(AppState::dataFolder());
    const ProjectFile::Encoded encoded = project.encode();
    if (!encoded.bytes || !atomicfile::write(path.toStdString(), *encoded.bytes))
        return std::fprintf(stderr, "cannot write the project\n"), 1;

    AppState state;
    QEventLoop imported;
    QObject::connect(&state, &AppState::importFinished, &imported, &QEventLoop::quit);
    QTimer::singleShot(0, &state, [&] { state.loadProject(path); });
    imported.exec();
    if (state.sources().size() != 1)
        return std::fprintf(stderr, "the clip was not imported: %s\n", qPrintable(state.status())), 1;

    std::printf("entries=%ld bytes=%zu\n", count + 1, encoded.bytes->size());
    std::vector<double> times;
    for (int run = 0; run < runs; ++run) {
        QElapsedTimer timer;
        timer.start();
        state.autosave();
        times.push_back(bench::millisecondsSince(timer));
        std::printf("save %d: %.1f ms\n", run + 1, times.back());
    }
    // The timer's save: the main thread only makes the document.
    std::vector<double> mainThread;
    for (int run = 0; run < runs; ++run) {
        QElapsedTimer timer;
        timer.start();
        state.autosaveInBackground();
        mainThread.push_back(bench::millisecondsSince(timer));
        state.waitForSaves();
        QCoreApplication::processEvents();
    }
    std::sort(mainThread.begin(), mainThread.end());
    std::printf("timed save, main thread: median %.1f ms, longest %.1f ms\n", mainThread[mainThread.size() / 2],
                mainThread.back());

    // Where the time of one save goes.
    QElapsedTimer step;
    step.start();
    const ProjectFile built = state.makeProjectFile();
    const double buildMs = bench::millisecondsSince(step);
    step.restart();
    const ProjectFile::Encoded bytes = built.encode();
    const double encodeMs = bench::millisecondsSince(step);
    step.restart();
    atomicfile::write((QDir(AppState::dataFolder()).filePath(QStringLiteral("copy.velmora"))).toStdString(), *bytes.bytes);
    const double writeMs = bench::millisecondsSince(step);
    std::printf("parts: build %.1f ms, encode %.1f ms, write and flush %.1f ms\n", buildMs, encodeMs, writeMs);

    ::utime(path.toLocal8Bit().constData(), nullptr); // another program touched it
    QElapsedTimer timer;
    timer.start();
    state.autosave();
    std::printf("changed: %.1f ms\n", bench::millisecondsSince(timer));
    std::sort(times.begin(), times.end());
    std::printf("median save: %.1f ms\n", times[times.size() / 2]);
    return 0;
}
