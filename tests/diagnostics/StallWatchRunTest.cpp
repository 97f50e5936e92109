#include "diagnostics/PrivateLog.h"
#include "diagnostics/StallWatch.h"
#include "system/Clock.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <chrono>
#include <gtest/gtest.h>
#include <thread>

namespace {

QStringList linesOf(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QStringList lines = QString::fromUtf8(file.readAll()).split('\n');
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

QString freshLog(const char* name)
{
    const QString path = QDir(diagnosticsFolder()).filePath(QString::fromLatin1(name));
    QFile::remove(path);
    return path;
}

// Runs the event loop until `done` holds or a generous bound passes (the
// bound only ends a failing test; it measures nothing).
template <typename Done>
bool runUntil(Done done, int boundMs = 10000)
{
    QDeadlineTimer deadline(boundMs);
    while (!done() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    return done();
}

const QRegularExpression kHeader(QStringLiteral("^=== 会话开始 \\d\\d:\\d\\d:\\d\\d 内存 (-1|\\d+)MB ===$"));
const QRegularExpression kMemory(QStringLiteral("^内存 (-1|\\d+)MB @ \\d\\d:\\d\\d:\\d\\d$"));
const QRegularExpression kHang(QStringLiteral("^⚠️ 主线程无响应\\(>2s\\) 内存 (-1|\\d+)MB @ \\d\\d:\\d\\d:\\d\\d$"));

TEST(StallWatchRun, StartWritesTheHeaderThenAMemoryLineOnTheFirstTickOnce)
{
    const QString path = freshLog("start.log");
    StallWatch watch(path, Clock::system());
    watch.start();
    QStringList lines = linesOf(path);
    ASSERT_EQ(lines.size(), 1);
    EXPECT_TRUE(kHeader.match(lines[0]).hasMatch()) << lines[0].toStdString();

    // The first tick comes one interval (0.5 s) after the start and brings
    // the memory line; a second start adds neither a header nor a timer.
    watch.start();
    ASSERT_TRUE(runUntil([&] { return linesOf(path).size() >= 2; }));
    lines = linesOf(path);
    ASSERT_EQ(lines.size(), 2);
    EXPECT_TRUE(kMemory.match(lines[1]).hasMatch()) << lines[1].toStdString();
    EXPECT_EQ(StallWatch::Timing{}.tickSeconds, 0.5);
}

TEST(StallWatchRun, MemoryLinesComeEveryThirtySecondsOfTicks)
{
    const QString path = freshLog("memory.log");
    ManualClock clock(100);
    StallWatch watch(path, clock);
    for (int i = 0; i < 121; ++i) { // 60 s of ticks, 0.5 s apart
        watch.tick();
        clock.advance(0.5);
    }
    // Lines at 100 and at the first ticks more than 30 s later: 130.5; the next would be past 160.5.
    const QStringList lines = linesOf(path);
    EXPECT_EQ(lines.size(), 2) << lines.join('\n').toStdString();
}

TEST(StallWatchRun, UnknownMemoryReadsMinusOne)
{
    const QString path = freshLog("unknown-memory.log");
    ManualClock clock(100);
    StallWatch watch(path, clock);
    watch.setMemoryReader([]() -> int64_t { return -1; });
    watch.tick();
    clock.advance(2.5);
    ASSERT_TRUE(watch.checkForHang());
    const QStringList lines = linesOf(path);
    ASSERT_EQ(lines.size(), 2);
    EXPECT_TRUE(lines[0].startsWith(QStringLiteral("内存 -1MB @ "))) << lines[0].toStdString();
    EXPECT_TRUE(lines[1].startsWith(QStringLiteral("⚠️ 主线程无响应(>2s) 内存 -1MB @ "))) << lines[1].toStdString();
}

TEST(StallWatchRun, HangLinesFollowTheWatchersClock)
{
    const QString path = freshLog("hang.log");
    ManualClock clock(100);
    StallWatch watch(path, clock);
    watch.tick();
    // The last tick is 2.25 s old, but the next was due only 1.75 s ago: the
    // main thread may have been busy for no longer than that.
    clock.advance(2.25);
    EXPECT_FALSE(watch.checkForHang());
    clock.advance(0.25);
    EXPECT_TRUE(watch.checkForHang());
    EXPECT_FALSE(watch.checkForHang());
    const QStringList lines = linesOf(path);
    ASSERT_EQ(lines.size(), 2); // memory line, hang line
    EXPECT_TRUE(kHang.match(lines[1]).hasMatch()) << lines[1].toStdString();
}

// The real heartbeat and watcher thread: a main thread blocked for 5 s
// right after a tick gives one hang line, written while it is still blocked.
TEST(StallWatchRun, AFiveSecondBlockOfTheMainThreadGivesOneLine)
{
    const QString path = freshLog("block.log");
    StallWatch watch(path, Clock::system());
    watch.start();
    ASSERT_TRUE(runUntil([&] { return linesOf(path).size() >= 2; })); // header, first tick
    std::this_thread::sleep_for(std::chrono::seconds(5));
    const QStringList during = linesOf(path);
    // The main thread runs again: its ticks end the stall.
    runUntil([] { return false; }, 1200);
    const QStringList lines = linesOf(path);
    EXPECT_EQ(during.filter(kHang).size(), 1) << during.join('\n').toStdString();
    EXPECT_EQ(lines.filter(kHang).size(), 1) << lines.join('\n').toStdString();
}

} // namespace
