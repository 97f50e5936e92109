/*
 * Pins down the rules of the plain data records the model is built from. A source item derives its
 * first segment, frame rate and nearest keyframe from the probed media info, and its edge
 * accessors work through the active index. Segments must survive a trip through JSON, and copied
 * records must be independent while keeping their identity.
 */
#include "ModelTestSupport.h"

#include <QJsonObject>
#include <cmath>
#include <limits>

using namespace modeltest;

namespace {

TEST(SourceItem, FirstSegmentRunsFromTheFirstKeyframeToTheEnd)
{
    struct Case {
        std::vector<double> sync;
        double duration;
        double wantIn, wantOut;
    };
    // Out is never placed before In: with the first keyframe at 12 and a duration of 10, both
    // edges become 12 and the segment has zero length.
    const Case cases[] = {
        {{0.5, 2.5}, 10.0, 0.5, 10.0},
        {{0.0}, 7.0, 0.0, 7.0},
        {{}, 7.0, 0.0, 7.0},
        {{12.0}, 10.0, 12.0, 12.0}, // first keyframe past the end: an empty segment, never reversed
    };
    for (const Case& c : cases) {
        const SourceItem item("/clips/a.mp4", makeInfo(c.duration, 25, 1, c.sync));
        ASSERT_EQ(item.segments.size(), 1);
        EXPECT_EQ(item.segments[0].inPoint, c.wantIn);
        EXPECT_EQ(item.segments[0].outPoint, c.wantOut);
        EXPECT_EQ(item.activeIndex, 0);
        EXPECT_EQ(item.status, SourceItem::Status::ready);
        EXPECT_EQ(item.zoom, 1);
    }
    // Identity does not come from the content: two items made from the same name and duration
    // still get different ids.
    EXPECT_NE(makeItem("a.mp4", 5).id(), makeItem("a.mp4", 5).id());
}

// Reads and writes both go through the clamped index while the stored value stays as it was. With
// three segments, -3 reads the first and 7 the last, so setting Out to 9.5 changes the segment
// starting at 5 and the active duration becomes 9.5 - 5 = 4.5.
TEST(SourceItem, ActiveIndexIsClampedOnReadAndNeverCorrected)
{
    SourceItem item = makeItem("a.mp4", 10);
    item.segments = segments({{0, 2}, {2, 5}, {5, 9}});
    item.activeIndex = -3;
    EXPECT_EQ(item.inPoint(), 0);
    item.activeIndex = 7;
    EXPECT_EQ(item.outPoint(), 9);
    item.setOutPoint(9.5);
    EXPECT_EQ(item.segments[2].outPoint, 9.5);
    EXPECT_EQ(item.segments[2].inPoint, 5);
    EXPECT_EQ(item.activeIndex, 7);
    EXPECT_DOUBLE_EQ(item.activeDuration(), 4.5);
}

// Reversed edges would give 3 - 5 = -2 and a NaN edge would give NaN; both have to come out as 0.
TEST(Segment, DurationIsNeverNegativeOrNaN)
{
    EXPECT_EQ(Segment(5, 3).duration(), 0);
    EXPECT_EQ(Segment(std::numeric_limits<double>::quiet_NaN(), 3).duration(), 0);
    EXPECT_DOUBLE_EQ(Segment(1.5, 4).duration(), 2.5);
}

TEST(Segment, KeyedJsonNeedsAllThreeKeys)
{
    const Segment segment(2.5, 7.25);
    const QJsonObject json = segment.toJson();
    // QJsonObject returns its keys sorted, so this order is alphabetical and says nothing about
    // the order of insertion.
    EXPECT_EQ(json.keys(), (QStringList{"id", "inPoint", "outPoint"}));
    EXPECT_EQ(Segment::fromJson(json), segment);

    QJsonObject missingID = json;
    missingID.remove("id");
    EXPECT_FALSE(Segment::fromJson(missingID));
    QJsonObject badID = json;
    badID["id"] = "not-a-uuid";
    EXPECT_FALSE(Segment::fromJson(badID));
    QJsonObject textIn = json;
    // A number written as text is refused, not converted.
    textIn["inPoint"] = "2.5";
    EXPECT_FALSE(Segment::fromJson(textIn));
}

// A rate of 0/0 stands for no exact rate here, so the nominal one is used: 25.0 becomes 25/1, and
// the rounded 29.97 is turned into the exact 30000/1001.
TEST(SourceItem, FrameRatePrefersTheExactProbedRate)
{
    EXPECT_EQ(SourceItem("/a.mp4", makeInfo(10, 30000, 1001)).frameRate(), FrameRate(30000, 1001));
    EXPECT_EQ(SourceItem("/a.mp4", makeInfo(10, 0, 0, {0.0}, 25.0)).frameRate(), FrameRate(25, 1));
    EXPECT_DOUBLE_EQ(SourceItem("/a.mp4", makeInfo(10, 0, 0, {0.0}, 29.97)).fps(), 30000.0 / 1001.0);
}

// At 3 the keyframes 2 and 4 are equally far and 2 wins; at 3.1 the distances are 1.1 and 0.9, so
// 4 does. Times beyond either end give the first or last keyframe, and without keyframes the time
// comes back unchanged.
TEST(SourceItem, NearestKeyframeKeepsTheEarlierOnTies)
{
    const SourceItem item("/a.mp4", makeInfo(10, 25, 1, {0, 2, 4}));
    EXPECT_EQ(item.nearestKeyframe(3), 2);
    EXPECT_EQ(item.nearestKeyframe(3.1), 4);
    EXPECT_EQ(item.nearestKeyframe(-1), 0);
    EXPECT_EQ(item.nearestKeyframe(100), 4);
    const SourceItem bare("/a.mp4", makeInfo(10, 25, 1, {}));
    EXPECT_EQ(bare.nearestKeyframe(3.7), 3.7);
}

TEST(ModelRecords, VideoExtensionsAreMatchedWithoutCase)
{
    for (const char* path : {"/a/b.MTS", "/a/b.mp4", "/a/b.Mov", "x.m2ts", "y.mpeg", "z.MPG", "w.m4v"})
        EXPECT_TRUE(hasVideoExtension(path)) << path;
    // Only what follows the last dot counts: a bare name "mp4", a trailing dot and ".mp4.txt" all
    // fail.
    for (const char* path : {"/a/b.avi", "/a/mp4", "/a/b.mp4.txt", "/a/b."})
        EXPECT_FALSE(hasVideoExtension(path)) << path;
    EXPECT_EQ(videoExtensions().size(), 7);
}

// Changing the copy's segments or waveform must leave the first item untouched, although both keep
// the same id.
TEST(ModelRecords, CopiesShareNoState)
{
    SourceItem a = makeItem("a.mp4", 10);
    SourceItem b = a;
    b.segments[0].outPoint = 3;
    b.waveform.append(0.5);
    EXPECT_EQ(a.segments[0].outPoint, 10);
    EXPECT_TRUE(a.waveform.isEmpty());
    EXPECT_EQ(a.id(), b.id());

    const ExportRecord first("a.mp4", "/out/a.mp4", 10, true, true, QDateTime::fromSecsSinceEpoch(1));
    ExportRecord second = first;
    EXPECT_EQ(first, second);
    second.bytes = 11;
    EXPECT_NE(first, second);
    // Records built separately from equal values differ in id; only copying carries the id over,
    // which is why the copy above compared equal.
    EXPECT_NE(first.id, ExportRecord("a.mp4", "/out/a.mp4", 10, true, true, first.date).id);
}

} // namespace
