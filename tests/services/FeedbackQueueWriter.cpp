// A second program on the same feedback queue, for the tests of two
// processes at once: queues COUNT messages titled PREFIX-0, PREFIX-1, ...
// into the queue file FILE, one after the other, starting as soon as the
// file GO exists ("ready" on standard output says it holds the queue).
// Exit code 0 when every message was queued.
#include "services/FeedbackQueue.h"

#include <QCoreApplication>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <thread>

namespace fs = std::filesystem;

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (argc != 5) {
        std::fputs("usage: feedback_queue_writer FILE COUNT GO PREFIX\n", stderr);
        return 2;
    }
    const fs::path file = argv[1];
    const int count = std::atoi(argv[2]);
    const fs::path go = argv[3];
    const QString prefix = QString::fromUtf8(argv[4]);

    // Made (and the file read) before the start, as a running instance
    // would hold it.
    FeedbackQueue queue(FeedbackQueue::Setup{[file] { return file; }});
    std::puts("ready");
    std::fflush(stdout);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!fs::exists(go)) {
        if (std::chrono::steady_clock::now() > deadline)
            return 3;
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    for (int i = 0; i < count; ++i) {
        const QString title = prefix + QLatin1Char('-') + QString::number(i);
        const FeedbackQueue::Saved saved = queue.enqueue(FeedbackPayload{QStringLiteral("bug"), title,
            QStringLiteral("body"), QString(), QStringLiteral("0.1.0"), QStringLiteral("Linux")});
        if (!saved) {
            std::fprintf(stderr, "%s: %s\n", qPrintable(title), qPrintable(saved.error));
            return 1;
        }
    }
    return 0;
}
