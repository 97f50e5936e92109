/*
 * Pins down when three small value holders signal a change and what a listener sees at that
 * moment. The drag store compares before it writes and stays silent on an equal value, while the
 * zoom tick and the playhead signal even an unchanged assignment, before the new value is stored.
 * The drag and playhead stores are shared, so a test that counts their signals first puts them in
 * a known state.
 */
#include "ModelTestSupport.h"

#include "model/ZoomTick.h"

#include <cmath>
#include <limits>

using namespace modeltest;

namespace {

struct LiveCase {
    const char* name;
    QList<Segment> list;
    EdgeDragStore::Drag drag;
    std::vector<std::pair<double, double>> want;
};

TEST(EdgeDragStore, LiveSegmentsMoveTheTouchingNeighbourOnly)
{
    const QList<Segment> seamed = segments({{0, 2}, {2, 5}, {5, 9}});
    // A neighbour moves along only when the gap is under about 2 ms. At 3 ms, {0, 2} stays
    // although the new in point 1.5 now overlaps it; at 1.9 ms its out point is pulled to 1.5 too.
    // An index outside the list gives the segments back unchanged.
    const LiveCase cases[] = {
        {"in edge on a seam", seamed, {1, true, 1.5}, {{0, 1.5}, {1.5, 5}, {5, 9}}},
        {"out edge on a seam", seamed, {1, false, 6}, {{0, 2}, {2, 6}, {6, 9}}},
        {"gap of 3 ms", segments({{0, 2}, {2.003, 5}}), {1, true, 1.5}, {{0, 2}, {1.5, 5}}},
        {"gap under 2 ms", segments({{0, 2}, {2.0019, 5}}), {1, true, 1.5}, {{0, 1.5}, {1.5, 5}}},
        {"out edge of the last", seamed, {2, false, 9.5}, {{0, 2}, {2, 5}, {5, 9.5}}},
        {"in edge of the first", seamed, {0, true, 0.5}, {{0.5, 2}, {2, 5}, {5, 9}}},
        {"index past the end", seamed, {3, true, 1}, {{0, 2}, {2, 5}, {5, 9}}},
        {"negative index", seamed, {-1, true, 1}, {{0, 2}, {2, 5}, {5, 9}}},
    };
    for (const LiveCase& c : cases) {
        SourceItem item = makeItem("a.mp4", 10);
        item.segments = c.list;
        EXPECT_EQ(ranges(EdgeDragStore::shared().liveSegments(item, c.drag)), c.want) << c.name;
    }
}

TEST(EdgeDragStore, WritersCompareFirstAndDrawTheDraggedSegmentAsActive)
{
    EdgeDragStore& store = EdgeDragStore::shared();
    // Ends a drag that an earlier test may have left, before the counter connects, so that its
    // signal is not counted.
    store.end();
    Counter changes(&store, &EdgeDragStore::dragWillChange);
    EXPECT_EQ(store.activeIndex(4), 4);

    store.update(1, true, 2.0);
    store.update(1, true, 2.0); // same triple: silent
    EXPECT_EQ(changes.count, 1);
    EXPECT_EQ(store.activeIndex(4), 1);

    const double nan = std::numeric_limits<double>::quiet_NaN();
    store.update(1, true, nan);
    store.update(1, true, nan); // NaN never equals: stored each time
    EXPECT_EQ(changes.count, 3);

    SourceItem item = makeItem("a.mp4", 10);
    item.segments = segments({{0, 2}, {2, 5}});
    store.update(1, true, 1.0);
    EXPECT_EQ(ranges(store.liveSegments(item)), (std::vector<std::pair<double, double>>{{0, 1}, {1, 5}}));

    store.end();
    store.end(); // nothing to end: silent
    // One signal for the first triple, two for NaN, one for 1.0 and one for the first end().
    EXPECT_EQ(changes.count, 5);
    EXPECT_FALSE(store.drag());
    EXPECT_EQ(ranges(store.liveSegments(item)), ranges(item.segments));
}

TEST(FastStores, AssignmentNotifiesBeforeStoringEvenWhenUnchanged)
{
    ZoomTick tick;
    std::vector<std::pair<int64_t, int64_t>> seen; // (value at signal time, new value)
    QObject::connect(&tick, &ZoomTick::vWillChange, [&](int64_t next) { seen.emplace_back(tick.v(), next); });
    tick.bump();
    tick.setV(1);
    // bump() announces 1 while v() is still 0; setV(1) then signals although the value is 1
    // already.
    EXPECT_EQ(seen, (std::vector<std::pair<int64_t, int64_t>>{{0, 1}, {1, 1}}));

    PlayheadStore& playhead = PlayheadStore::shared();
    // Set before connecting, so that the next setValue(2) is known to be an unchanged assignment.
    playhead.setValue(2);
    std::vector<double> before;
    QObject context; // ends the connection with the test
    QObject::connect(&playhead, &PlayheadStore::valueWillChange, &context,
                     [&](double) { before.push_back(playhead.value()); });
    playhead.setValue(2);
    playhead.setValue(3);
    EXPECT_EQ(before, (std::vector<double>{2, 2}));
}

} // namespace
