/*
 * Checks that updating the timeline probe stores the measured values and returns an announcement
 * line only when the film height is known and the development flag is set.
 */
#include "ui/timeline/TimelineProbe.h"

#include "support/QtPrinters.h"

#include <gtest/gtest.h>

namespace {

TEST(TimelineProbe, AKnownFilmHeightIsAnnouncedAndRecorded)
{
    TimelineProbe probe;
    probe.headerFrame = QRectF(1, 2, 3, 4);
    // The announced width is the 880 passed in, not the area's 900.
    const std::optional<QString> line = probe.update(QRectF(12.3, 400, 900, 300), 10, 250.5, 880, 4, 120, true);
    EXPECT_EQ(line, "PROBE origin=12.3,400.0 w=880.0 inX=10.0 outX=250.5 filmH=120.0");
    EXPECT_EQ(probe.origin, QPointF(12.3, 400));
    EXPECT_EQ(probe.width, 880);
    EXPECT_EQ(probe.inX, 10);
    EXPECT_EQ(probe.outX, 250.5);
    EXPECT_EQ(probe.inset, 4);
    EXPECT_EQ(probe.filmTop, TimelineProbe::kFilmTop);
    EXPECT_EQ(probe.filmHeight, 120);
    // The frames belong to the header's own views.
    EXPECT_EQ(probe.headerFrame, QRectF(1, 2, 3, 4));
    // Outside a development run nothing is announced.
    EXPECT_FALSE(probe.update(QRectF(0, 0, 900, 300), 0, 1, 880, 0, 120, false));
}

TEST(TimelineProbe, AnUnknownFilmHeightFollowsTheAreaWithAFloorAndIsNeverAnnounced)
{
    struct Case {
        double areaHeight;
        double expected;
    };
    // With height 0 the probe takes the area height less 140, but at least 46: 300 gives 160, 150
    // would give 10 and is raised to 46, and 186 and 187 lie on either side of the floor.
    for (const Case& c : {Case{300, 160}, Case{150, 46}, Case{186, 46}, Case{187, 47}}) {
        TimelineProbe probe;
        EXPECT_FALSE(probe.update(QRectF(0, 0, 500, c.areaHeight), 0, 1, 480, 0, 0, true)) << c.areaHeight;
        EXPECT_EQ(probe.filmHeight, c.expected) << c.areaHeight;
    }
}

} // namespace
