#include "diagnostics/PerfProbe.h"
#include "diagnostics/PrivateLog.h"
#include "system/Clock.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QTimer>
#include <gtest/gtest.h>

namespace {

const QRegularExpression kSummary(QStringLiteral(
    "^fps=\\d+ avg=\\d+\\.\\dms max=\\d+\\.\\dms renders=\\d+ body=\\d+\\.\\dms draw=\\d+\\.\\dms rebuild=\\d+$"));

QString freshLog(const char* name)
{
    const QString path = QDir(diagnosticsFolder()).filePath(QString::fromLatin1(name));
    QFile::remove(path);
    return path;
}

QStringList linesOf(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(file.readAll()).split('\n', Qt::SkipEmptyParts);
}

// Fires the probe's timer by hand: `count` ticks `gapMs` apart.
void ticks(PerfProbe& probe, ManualClock& clock, int count, double gapMs)
{
    for (int i = 0; i < count; ++i) {
        clock.advance(gapMs / 1000.0);
        probe.tick();
    }
}

TEST(PerfProbe, SwitchesTakeOnlyAnExactOne)
{
    struct Case {
        const char* dev;
        const char* perf;
        bool enabled;
        bool hud;
    };
    const Case cases[] = {
        {nullptr, nullptr, false, false}, {"1", nullptr, true, true},  {nullptr, "1", false, true},
        {"true", nullptr, false, false},  {"01", "01", false, false}, {"0", "1", false, true},
        {" 1", nullptr, false, false},
    };
    for (const Case& c : cases) {
        QProcessEnvironment env;
        if (c.dev)
            env.insert(QStringLiteral("QUENBY_DEV"), QString::fromLatin1(c.dev));
        if (c.perf)
            env.insert(QStringLiteral("QUENBY_PERF"), QString::fromLatin1(c.perf));
        const PerfProbe::Switches switches = PerfProbe::switchesFrom(env);
        EXPECT_EQ(switches.enabled, c.enabled) << (c.dev ? c.dev : "-") << " " << (c.perf ? c.perf : "-");
        EXPECT_EQ(switches.hudVisible, c.hud) << (c.dev ? c.dev : "-") << " " << (c.perf ? c.perf : "-");
    }
}

TEST(PerfProbe, SummarisesEachSecondIntoTheTextAndOneLogLine)
{
    const QString path = freshLog("perf-summary.log");
    ManualClock clock(50);
    PerfProbe probe(true, clock, path);

    // Gaps are whole 512ths of a second, so the clock's sums stay exact.
    // First second: 13.67 ms gaps (73 a second: fps capped at 60), a 2 s
    // stall that is left out, and the timeline's reports.
    probe.beginBody();
    clock.advance(2.0 / 512);
    probe.endBody();
    probe.beginBody();
    probe.beginBody(); // measured from the later start
    clock.advance(1.0 / 512);
    probe.endBody();
    probe.noteRebuild();
    probe.noteRebuild();
    probe.noteDraw(7.3);
    probe.noteDraw(3);
    clock.advance(4.0 / 512);
    probe.tick();
    ticks(probe, clock, 49, 7000.0 / 512);
    EXPECT_TRUE(probe.text().isEmpty()); // 0.68 s in
    ticks(probe, clock, 1, 2000);
    EXPECT_EQ(probe.text(), QStringLiteral("fps=60 avg=13.7ms max=13.7ms renders=3 body=3.9ms draw=7.3ms rebuild=2"));

    // The next second: 46.875 ms gaps, nothing reported; the counters began
    // anew, and the summary comes at the first tick a second or more later.
    ticks(probe, clock, 21, 3000.0 / 64);
    EXPECT_EQ(linesOf(path).size(), 1);
    ticks(probe, clock, 1, 3000.0 / 64);
    EXPECT_EQ(probe.text(), QStringLiteral("fps=21 avg=46.9ms max=46.9ms renders=0 body=0.0ms draw=0.0ms rebuild=0"));
    // A second with only long gaps: avg and fps 0.
    ticks(probe, clock, 2, 600);
    EXPECT_EQ(probe.text(), QStringLiteral("fps=0 avg=0.0ms max=0.0ms renders=0 body=0.0ms draw=0.0ms rebuild=0"));

    const QStringList lines = linesOf(path);
    ASSERT_EQ(lines.size(), 3);
    for (const QString& line : lines) {
        const qsizetype blank = line.indexOf(' ');
        EXPECT_TRUE(QRegularExpression(QStringLiteral("^\\d+$")).match(line.left(blank)).hasMatch()) << line.toStdString();
        EXPECT_TRUE(kSummary.match(line.mid(blank + 1)).hasMatch()) << line.toStdString();
    }
    EXPECT_EQ(QFile::permissions(path) & (QFileDevice::ReadOther | QFileDevice::ReadGroup), 0);
}

TEST(PerfProbe, EndBodyWithoutBeginChangesNothing)
{
    const QString path = freshLog("perf-endbody.log");
    ManualClock clock(0);
    PerfProbe probe(true, clock, path);
    probe.endBody();
    clock.advance(0.5);
    probe.endBody();
    ticks(probe, clock, 60, 16);
    EXPECT_TRUE(probe.text().contains(QStringLiteral("renders=0 body=0.0ms"))) << probe.text().toStdString();
}

TEST(PerfProbe, OffItNeitherStartsNorCountsNorWrites)
{
    const QString path = freshLog("perf-off.log");
    ManualClock clock(0);
    PerfProbe probe(false, clock, path);
    probe.start();
    EXPECT_FALSE(probe.started());
    probe.beginBody();
    probe.noteRebuild();
    probe.noteDraw(5);
    probe.endBody();
    EXPECT_TRUE(probe.text().isEmpty());
    EXPECT_FALSE(QFile::exists(path));
}

// The real 16 ms timer: a summary in the line's form within the first
// seconds, then about one line a second; a second start adds no timer.
TEST(PerfProbe, TheTimerSummarisesAboutOnceASecond)
{
    const QString path = freshLog("perf-timer.log");
    PerfProbe probe(true, Clock::system(), path);
    probe.start();
    probe.start();
    QDeadlineTimer bound(20000);
    while (linesOf(path).size() < 3 && !bound.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    ASSERT_GE(linesOf(path).size(), 3);
    EXPECT_TRUE(kSummary.match(probe.text()).hasMatch()) << probe.text().toStdString();
    const QStringList lines = linesOf(path);
    // Stamps of whole seconds: three summaries at least a second apart.
    const double first = lines.first().section(' ', 0, 0).toDouble();
    const double last = lines.last().section(' ', 0, 0).toDouble();
    EXPECT_GE(last - first, 1.0);
    EXPECT_EQ(probe.findChildren<QTimer*>().size(), 1);
}

} // namespace
