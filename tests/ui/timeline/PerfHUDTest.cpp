/*
 * Checks the small performance display on the timeline: its text, its size and its place. A
 * PerfProbe is ticked by hand on a manual clock, and the HUD changes its text and width when the
 * probe has a new summary line. The last test needs no probe of its own; it checks the placement
 * arithmetic and then a real pane that uses it.
 */
#include "ui/timeline/PerfHUD.h"

#include "diagnostics/PerfProbe.h"
#include "diagnostics/PrivateLog.h"
#include "model/AppState.h"
#include "system/Clock.h"
#include "system/Scheduler.h"
#include "ui/timeline/FakeThumbDecoder.h"
#include "ui/timeline/ThumbCache.h"
#include "ui/timeline/TimelinePane.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <gtest/gtest.h>

namespace {

QString freshLog()
{
    const QString path = QDir(diagnosticsFolder()).filePath(QStringLiteral("hud-perf.log"));
    // The path is the same for each test, so a file left by an earlier one has to go before its
    // absence can mean anything.
    QFile::remove(path);
    return path;
}

TEST(PerfHUD, ShowsPerfUntilTheFirstSummaryThenEachNewLine)
{
    ManualClock clock(0);
    PerfProbe probe(true, clock, freshLog());
    PerfHUD hud(probe, true);
    EXPECT_EQ(hud.displayedText(), QStringLiteral("perf…"));
    EXPECT_FALSE(hud.isHidden());
    const int before = hud.width();
    int resizes = 0;
    QObject::connect(&hud, &PerfHUD::resized, [&] { ++resizes; });

    // 70 ticks of 0.016 s make 1.12 s, enough for one summary but not two, which is why exactly
    // one resize is expected.
    for (int i = 0; i < 70; ++i) {
        clock.advance(0.016);
        probe.tick();
    }
    ASSERT_FALSE(probe.text().isEmpty());
    EXPECT_EQ(hud.displayedText(), probe.text());
    EXPECT_GT(hud.width(), before);
    EXPECT_EQ(resizes, 1);
    EXPECT_EQ(hud.size(), hud.sizeHint());
    EXPECT_TRUE(hud.testAttribute(Qt::WA_TransparentForMouseEvents));

    // The plate is drawn: dark where there is no text, inside the corners.
    const QImage image = hud.grab().toImage();
    // Halfway across and one pixel down lies clear of the rounded corners and above the text, so
    // only the plate is sampled.
    const QColor corner = image.pixelColor(image.width() / 2, 1);
    EXPECT_GT(corner.alpha(), 100);
    EXPECT_LT(corner.red() + corner.green() + corner.blue(), 60);
}

// QUENBY_PERF alone: the HUD is on but the probe is not; it reads "perf…"
// for good and nothing is logged.
TEST(PerfHUD, OnWithAnIdleProbeItReadsPerfAndNothingIsLogged)
{
    ManualClock clock(0);
    const QString path = freshLog();
    PerfProbe probe(false, clock, path);
    PerfHUD hud(probe, true);
    probe.start();
    // 200 ticks cover 3.2 s, well past the point where the running probe above gave its first
    // summary.
    for (int i = 0; i < 200; ++i) {
        clock.advance(0.016);
        probe.tick(); // has no timer to fire it; even driven by hand it stays quiet
    }
    EXPECT_FALSE(probe.started());
    EXPECT_EQ(hud.displayedText(), QStringLiteral("perf…"));
    EXPECT_FALSE(QFile::exists(path));
}

TEST(PerfHUD, OffItIsHiddenAndTakesNoSpace)
{
    ManualClock clock(0);
    PerfProbe probe(true, clock, freshLog());
    PerfHUD hud(probe, false);
    EXPECT_TRUE(hud.isHidden());
    EXPECT_TRUE(hud.displayedText().isEmpty());
    // The HUD would have text to show if it were on, as its probe is enabled; an empty size keeps
    // a layout from reserving room.
    EXPECT_EQ(hud.sizeHint(), QSize(0, 0));
}

TEST(PerfHUD, SitsFourBelowTheTopAndEightInFromTheTrailingEdge)
{
    const QRect bounds(0, 0, 1000, 300);
    // Left to right, x is 1000 - 8 - 200 = 792; right to left the trailing edge is the left one,
    // so x is 8. In the third case the bounds' own origin counts: 10 + 300 - 8 - 100 = 202 and 20
    // + 4 = 24.
    EXPECT_EQ(PerfHUD::frameIn(bounds, {200, 20}, 4, 8, Qt::LeftToRight), QRect(792, 4, 200, 20));
    EXPECT_EQ(PerfHUD::frameIn(bounds, {200, 20}, 4, 8, Qt::RightToLeft), QRect(8, 4, 200, 20));
    EXPECT_EQ(PerfHUD::frameIn(QRect(10, 20, 300, 50), {100, 16}, 4, 8, Qt::LeftToRight), QRect(202, 24, 100, 16));

    // The pane keeps its HUD there, above its other children, through resizes.
    FakeThumbDecoders fake;
    // Declared before the pane, as is the state, so both outlive the pane that refers to them.
    ThumbCache cache{fake.factory()};
    ManualScheduler scheduler{50};
    AppState state{scheduler};
    TimelinePane pane(state, cache);
    pane.resize(900, 240);
    pane.show();
    PerfHUD* hud = pane.perfHUD();
    ASSERT_NE(hud, nullptr);
    EXPECT_EQ(hud->geometry(), PerfHUD::frameIn(pane.rect(), hud->size(), 4, 8, Qt::LeftToRight));
    // Qt draws later children over earlier ones, so being last means being on top.
    EXPECT_EQ(pane.children().last(), hud);
}

} // namespace
