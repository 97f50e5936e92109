// velmora-bench sidebar FOLDER: imports every clip of FOLDER into a model
// shown by the source list, then scrolls the list from top to bottom and
// back; reports the import time and the longest time the main thread was
// kept from its events during the import and during the scroll.
#include "BenchApplication.h"
#include "BenchCommands.h"

#include "model/AppState.h"
#include "ui/mainwindow/Sidebar.h"
#include "ui/mainwindow/SourceList.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QScrollBar>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <cstdlib>

using bench::millisecondsSince;

int runSidebarBench(int argc, char** argv)
{
    if (argc < 1) {
        std::fprintf(stderr, "usage: velmora-bench sidebar FOLDER\n");
        return 2;
    }
    const QString folder = QString::fromLocal8Bit(argv[0]);
    bench::BenchApplication session;
    QApplication& application = session.application();

    AppState state;
    state.setSidebarWidth(300);
    QWidget window;
    window.resize(320, 700);
    auto* sidebar = new Sidebar(state, &window);
    sidebar->setGeometry(0, 0, 300, 700);
    window.show();
    QScrollBar* scroll = sidebar->list()->verticalScrollBar();

    QElapsedTimer clock;
    double importGapMs = 0;
    double scrollGapMs = 0;
    double lastTickMs = 0;
    double importedMs = -1;
    double scrolledMs = -1;
    int phase = 0; // 0 import, 1 down, 2 up
    int steps = 0;
    int mostRows = 0;
    // A 1 ms timer: the longest time between its ticks is the longest time
    // the main thread could not answer an event.
    QTimer ticker;
    ticker.setTimerType(Qt::PreciseTimer);
    ticker.setInterval(1);
    QObject::connect(&ticker, &QTimer::timeout, [&] {
        const double now = millisecondsSince(clock);
        double& gap = phase == 0 ? importGapMs : scrollGapMs;
        gap = std::max(gap, now - lastTickMs);
        lastTickMs = now;
    });
    // One scroll step of a fast wheel (120 points) every 4 ms.
    QTimer scroller;
    scroller.setInterval(4);
    QObject::connect(&scroller, &QTimer::timeout, [&] {
        mostRows = std::max(mostRows, int(sidebar->list()->liveRows().size()));
        ++steps;
        if (phase == 1) {
            scroll->setValue(scroll->value() + 120);
            if (scroll->value() >= scroll->maximum())
                phase = 2;
        } else {
            scroll->setValue(scroll->value() - 120);
            if (scroll->value() <= 0) {
                scrolledMs = millisecondsSince(clock) - importedMs;
                application.quit();
            }
        }
    });
    double firstRefreshMs = 0;
    double refreshMs = 0;
    QObject::connect(&state, &AppState::importFinished, [&] {
        importedMs = millisecondsSince(clock);
        // One redraw of the whole list's data, as every model change costs.
        QElapsedTimer one;
        one.start();
        sidebar->refresh();
        firstRefreshMs = millisecondsSince(one);
        one.restart();
        sidebar->refresh();
        refreshMs = millisecondsSince(one);
        // Let the list take the new sources before scrolling.
        QTimer::singleShot(50, [&] {
            phase = 1;
            scroller.start();
        });
    });
    QTimer::singleShot(300'000, &application, &QApplication::quit);
    clock.start();
    ticker.start();
    state.importURLs({folder});
    application.exec();
    if (importedMs < 0 || scrolledMs < 0) {
        std::fprintf(stderr, "the import or the scroll did not finish within five minutes\n");
        return 1;
    }
    std::printf("  sources: %lld, list height %d points\n", static_cast<long long>(state.sources().size()),
                sidebar->list()->contentHeight());
    std::printf("  import: %.0f ms; longest main-thread gap meanwhile: %.1f ms\n", importedMs, importGapMs);
    std::printf("  sidebar refresh over all sources: first (rows measured) %.1f ms, then %.1f ms\n",
                firstRefreshMs, refreshMs);
    std::printf("  scroll end to end and back: %d steps in %.0f ms; longest main-thread gap: %.1f ms; at most %d row "
                "widgets\n",
                steps, scrolledMs, scrollGapMs, mostRows);
    AppState::coverQueue().clear();
    return 0;
}
