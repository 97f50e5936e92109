/*
 * Tests the cache of timeline thumbnails: how requests become keys, jobs, decodes on worker queues
 * and images delivered to the main thread. Fast lookups share one image per quarter second, while
 * exact lookups are keyed by frame and go through a second queue with its own decoders. The early
 * tests and the last one decode real fixtures; those between use a fake decoder that writes the
 * bucket into red or the frame into green and counts what it does. A request stays pending until
 * the main loop takes its delivery, so counts made before settle() are stable. Checks on released
 * memory or purged decoders need waitForQueues() as well.
 */
#include "ui/timeline/ThumbCache.h"
#include "engine/Probe.h"
#include "model/AppState.h"
#include "system/Scheduler.h"
#include "support/Fixtures.h"
#include "support/FrameNumbers.h"
#include "ui/timeline/FakeThumbDecoder.h"

#include <QTest>
#include <gtest/gtest.h>

namespace {

using testsupport::fixture;

// Decodes run on the cache's own thread; the test lets the main loop take
// the deliveries until nothing is pending.
bool settle(const ThumbCache& cache)
{
    // Returns false after 20 seconds, so callers assert on it. A count of zero also covers failed
    // decodes; it says nothing about whether the worker queues have finished their own tidying up.
    return QTest::qWaitFor([&] { return cache.pendingCount() == 0; }, 20'000);
}

// A time goes to the nearest quarter second, halves upward: 0.124 / 0.25 = 0.496 gives bucket 0,
// and 0.125 / 0.25 = 0.5 gives bucket 1. Negative times and NaN fall into bucket 0. The id is
// written in upper case without braces.
TEST(ThumbCache, BucketKeys)
{
    const QUuid id = QUuid::fromString(QStringLiteral("{3f2504e0-4f89-11d3-9a0c-0305e82c3301}"));
    const struct {
        double seconds;
        const char* key;
    } cases[] = {
        {-3, "3F2504E0-4F89-11D3-9A0C-0305E82C3301-0"}, {0.124, "3F2504E0-4F89-11D3-9A0C-0305E82C3301-0"},
        {0.125, "3F2504E0-4F89-11D3-9A0C-0305E82C3301-1"}, {30.0, "3F2504E0-4F89-11D3-9A0C-0305E82C3301-120"},
        {NAN, "3F2504E0-4F89-11D3-9A0C-0305E82C3301-0"},
    };
    for (const auto& row : cases)
        EXPECT_EQ(ThumbCache::fastKey(id, row.seconds).toStdString(), row.key) << row.seconds;
}

// Duplicates are dropped within one call, against pending jobs and against cached images. The five
// times here become buckets 0, 4 and 20.
TEST(ThumbCache, PrefetchQueuesEachMissingBucketOnce)
{
    ThumbCache cache;
    const QUuid id = QUuid::createUuid();
    const QString url = QString::fromStdString(fixture("framenumbers.mp4"));
    // 0.1 falls into bucket 0 with 0; 5.0 is asked for twice.
    cache.prefetch(id, url, {0.0, 0.1, 1.0, 5.0, 5.0});
    EXPECT_EQ(cache.pendingCount(), 3);
    // Asking again while pending queues nothing more.
    cache.prefetch(id, url, {1.0});
    EXPECT_EQ(cache.pendingCount(), 3);
    ASSERT_TRUE(settle(cache));
    EXPECT_EQ(cache.imageCount(), 3);
    for (double seconds : {0.0, 1.0, 5.0}) {
        const std::optional<QImage> image = cache.cachedImage(ThumbCache::fastKey(id, seconds));
        ASSERT_TRUE(image.has_value()) << seconds;
        EXPECT_EQ(image->size(), QSize(200, 150));
        // Keyframes every second: the cheapest frame for a whole second is exact.
        EXPECT_EQ(testsupport::frameNumberOf(*image), static_cast<int>(seconds * 25)) << seconds;
    }
    // Cached buckets are skipped.
    cache.prefetch(id, url, {0.0, 1.0, 5.0});
    EXPECT_EQ(cache.pendingCount(), 0);
}

// The images of one clip arrive before the next clip is asked for, so age follows the order of the
// clips. 192 - 180 = 12 images have to go, which are buckets 0 to 11 of the first clip.
TEST(ThumbCache, KeepsTheMostRecentImages)
{
    ThumbCache cache;
    const QString url = QString::fromStdString(fixture("framenumbers.mp4"));
    // Four clips of 48 buckets each: 192 images arrive, 180 stay.
    QList<double> times;
    for (int bucket = 0; bucket < 48; ++bucket)
        times.append(bucket * ThumbCache::kBucketSeconds);
    QList<QUuid> clips;
    for (int clip = 0; clip < 4; ++clip) {
        clips.append(QUuid::createUuid());
        cache.prefetch(clips.last(), url, times);
        // Waiting inside the loop fixes which images are the oldest; the check below depends on
        // it.
        ASSERT_TRUE(settle(cache));
    }
    EXPECT_EQ(cache.imageCount(), ThumbCache::kMaxImages);
    // The first twelve stored, the oldest, left.
    for (int bucket = 0; bucket < 48; ++bucket) {
        const bool kept = cache.cachedImage(ThumbCache::fastKey(clips[0], times[bucket])).has_value();
        EXPECT_EQ(kept, bucket >= 12) << bucket;
    }
}

// A failed decode must still take its key off the pending list. Otherwise the count would never
// reach zero and the key could not be asked for again.
TEST(ThumbCache, UndecodableClipClearsItsRequests)
{
    ThumbCache cache;
    const QUuid id = QUuid::createUuid();
    cache.prefetch(id, QString::fromStdString(fixture("audio.m4a")), {0.0, 1.0});
    EXPECT_EQ(cache.pendingCount(), 2);
    ASSERT_TRUE(settle(cache));
    EXPECT_EQ(cache.imageCount(), 0);
    // Nothing is remembered as failed: the next prefetch asks again.
    cache.prefetch(id, QString::fromStdString(fixture("audio.m4a")), {0.0});
    EXPECT_EQ(cache.pendingCount(), 1);
    ASSERT_TRUE(settle(cache));
}

// Covers the link between the model and the cache: AppState only calls the hook it is given, and
// prefetcher() sends those calls to the shared cache. The exact counts hold only while nothing
// else in the same process has put images or requests into that shared cache.
TEST(ThumbCache, TheModelPrefetchesIntoTheSharedCache)
{
    ManualScheduler scheduler;
    AppState state(scheduler);
    state.thumbnailPrefetch = ThumbCache::prefetcher();
    MediaInfo info;
    info.duration = 12;
    state.setSources({SourceItem(QString::fromStdString(fixture("framenumbers.mp4")), info)});
    state.prefetchFilmStrip(0);
    // 36 times over 12 s fall into 27 distinct quarter-second buckets.
    ThumbCache& cache = ThumbCache::shared();
    EXPECT_EQ(cache.pendingCount(), 27);
    ASSERT_TRUE(settle(cache));
    EXPECT_EQ(cache.imageCount(), 27);
    const QUuid id = state.sources().first().id();
    EXPECT_TRUE(cache.cachedImage(ThumbCache::fastKey(id, 11.5)).has_value());
}

// The cache goes away right after 40 requests, with work still under way or queued. There is no
// value to compare: the test passes if running the event loop afterwards touches nothing that was
// destroyed.
TEST(ThumbCache, DestroyingTheCacheDropsItsJobs)
{
    auto cache = std::make_unique<ThumbCache>();
    QList<double> times;
    for (int bucket = 0; bucket < 40; ++bucket)
        times.append(bucket * ThumbCache::kBucketSeconds);
    cache->prefetch(QUuid::createUuid(), QString::fromStdString(fixture("framenumbers.mp4")), times);
    cache.reset();
    // Deliveries queued for the gone cache must not run.
    QTest::qWait(50);
    SUCCEED();
}

// ---- Lookups, with a decoder that needs no media ----

const QString kUrl = QStringLiteral("/clips/a.mp4");

// 2.0 and 2.1 both round to bucket 8, so the second request joins the first job. Its callback is
// dropped, not queued: only the caller that started the job hears of the arrival. At the end 1.9 /
// 0.25 = 7.6 rounds to bucket 8 too and is answered from the cache.
TEST(ThumbCache, DuplicateRequestQueuesOneJobAndCallsOnlyItsCaller)
{
    FakeThumbDecoders fake;
    ThumbCache cache(fake.factory());
    const QUuid id = QUuid::createUuid();
    int first = 0;
    int second = 0;
    EXPECT_FALSE(cache.thumbnail(id, kUrl, true, [&] { ++first; }, 2.0).has_value());
    EXPECT_FALSE(cache.thumbnail(id, kUrl, true, [&] { ++second; }, 2.1).has_value());
    EXPECT_EQ(cache.pendingCount(), 1);
    // A lookup without request queues nothing.
    EXPECT_FALSE(cache.thumbnail(id, kUrl, false, {}, 5.0).has_value());
    ASSERT_TRUE(settle(cache));
    EXPECT_EQ(fake.decodes->load(), 1);
    EXPECT_EQ(first, 1);
    EXPECT_EQ(second, 0);
    const std::optional<QImage> image = cache.thumbnail(id, kUrl, true, {}, 1.9);
    ASSERT_TRUE(image.has_value());
    EXPECT_EQ(qRed(image->pixel(0, 0)), 8); // bucket 8 = 2.0 s
}

// The cache is filled exactly to its limit, so one more image must push one out. A lookup through
// thumbnail() renews an image even when it may not request anything, while prefetch() leaves the
// order alone.
TEST(ThumbCache, TheLeastRecentlyUsedImageLeavesFirst)
{
    FakeThumbDecoders fake;
    ThumbCache cache(fake.factory());
    const QUuid id = QUuid::createUuid();
    for (int bucket = 0; bucket < 180; ++bucket)
        cache.thumbnail(id, kUrl, true, {}, bucket * 0.25);
    ASSERT_TRUE(settle(cache));
    ASSERT_EQ(cache.imageCount(), 180);
    // Using bucket 0 makes bucket 1 the least recently used; a prefetch of a
    // cached bucket is no use.
    ASSERT_TRUE(cache.thumbnail(id, kUrl, false, {}, 0.0).has_value());
    cache.prefetch(id, kUrl, {0.25});
    // Bucket 180 is the first one not cached yet. Its arrival makes 181 images and forces out
    // bucket 1.
    cache.thumbnail(id, kUrl, true, {}, 180 * 0.25);
    ASSERT_TRUE(settle(cache));
    EXPECT_EQ(cache.imageCount(), 180);
    EXPECT_TRUE(cache.cachedImage(ThumbCache::fastKey(id, 0.0)).has_value());
    EXPECT_FALSE(cache.cachedImage(ThumbCache::fastKey(id, 0.25)).has_value());
    EXPECT_TRUE(cache.cachedImage(ThumbCache::fastKey(id, 180 * 0.25)).has_value());
}

TEST(ThumbCache, ExactLookupUsesACachedFrameUpTo90FramesAway)
{
    FakeThumbDecoders fake;
    ThumbCache cache(fake.factory());
    const QUuid id = QUuid::createUuid();
    const FrameGrid rate(FrameRate(30000, 1001));
    EXPECT_FALSE(cache.exactThumbnail(id, kUrl, 100, rate, true, {}).has_value());
    ASSERT_TRUE(settle(cache));
    const auto exact = cache.exactThumbnail(id, kUrl, 100, rate, true, {});
    ASSERT_TRUE(exact.has_value());
    EXPECT_TRUE(exact->exact);
    EXPECT_EQ(qGreen(exact->image.pixel(0, 0)), 100);
    const struct {
        int64_t frame;
        bool near;
    } cases[] = {{190, true}, {10, true}, {191, false}, {9, false}};
    for (const auto& row : cases) {
        // Nothing settles between the rows, so frame 100 remains the only cached frame even after
        // 191 and 9 have been requested.
        const auto thumb = cache.exactThumbnail(id, kUrl, row.frame, rate, true, {});
        EXPECT_EQ(thumb.has_value(), row.near) << row.frame;
        if (thumb) {
            EXPECT_FALSE(thumb->exact) << row.frame;
        }
        // A near frame stands in and nothing is asked for; a far one is asked for.
        EXPECT_EQ(cache.isPending(ThumbCache::exactKey(id, row.frame)), !row.near) << row.frame;
    }
    // Another clip's frames never stand in; fast images are not exact frames.
    cache.thumbnail(id, kUrl, true, {}, 3.3);
    ASSERT_TRUE(settle(cache));
    // Frame 100 is cached, but for a different clip, so the same frame number under a new id finds
    // nothing.
    EXPECT_FALSE(cache.exactThumbnail(QUuid::createUuid(), kUrl, 100, rate, false, {}).has_value());
    EXPECT_FALSE(cache.nearestThumbnail(QUuid::createUuid(), 3.3).has_value());
}

// The limit counts fast and exact keys together but holds back only exact requests. A refused
// request is dropped without being remembered, so the caller has to ask again later.
TEST(ThumbCache, ExactRequestsWaitWhile48KeysArePending)
{
    FakeThumbDecoders fake;
    ThumbCache cache(fake.factory());
    const QUuid id = QUuid::createUuid();
    const FrameGrid rate(FrameRate(25, 1));
    // 40 fast and 7 exact keys pending: one more exact request fits.
    for (int bucket = 0; bucket < 40; ++bucket)
        cache.thumbnail(id, kUrl, true, {}, bucket * 0.25);
    // Seven frames from 0 to 1200. None of them is delivered before the counts below, because
    // deliveries need the main loop.
    for (int frame = 0; frame < 7 * 200; frame += 200)
        cache.exactThumbnail(id, kUrl, frame, rate, true, {});
    ASSERT_EQ(cache.pendingCount(), 47);
    cache.exactThumbnail(id, kUrl, 5000, rate, true, {});
    EXPECT_EQ(cache.pendingCount(), 48);
    // With 48 keys pending this request is refused, while the fast one below still gets through as
    // the 49th.
    cache.exactThumbnail(id, kUrl, 6000, rate, true, {});
    EXPECT_FALSE(cache.isPending(ThumbCache::exactKey(id, 6000)));
    // The fast lookup is not limited.
    cache.thumbnail(id, kUrl, true, {}, 100.0);
    EXPECT_EQ(cache.pendingCount(), 49);
    ASSERT_TRUE(settle(cache));
    // 41 fast and 8 exact images; the refused frame 6000 is not among them.
    EXPECT_EQ(cache.imageCount(), 49);
}

// The cached images lie at 10 s and 50 s, in buckets 40 and 200, so the answer changes at 30 s: 29
// is 19 s from the first and 21 s from the second. Frame 0 is cached as an exact image, yet 0.0 s
// still answers with bucket 40, since exact images take no part in this lookup.
TEST(ThumbCache, NearestImageOfTheClipAtAnyDistance)
{
    FakeThumbDecoders fake;
    ThumbCache cache(fake.factory());
    const QUuid id = QUuid::createUuid();
    cache.thumbnail(id, kUrl, true, {}, 10.0);
    cache.thumbnail(id, kUrl, true, {}, 50.0);
    cache.exactThumbnail(id, kUrl, 0, FrameGrid(FrameRate(25, 1)), true, {});
    ASSERT_TRUE(settle(cache));
    const struct {
        double seconds;
        int red;
    } cases[] = {{0.0, 40}, {29.0, 40}, {31.0, 200}, {3000.0, 200}};
    for (const auto& row : cases) {
        const auto image = cache.nearestThumbnail(id, row.seconds);
        ASSERT_TRUE(image.has_value()) << row.seconds;
        EXPECT_EQ(qRed(image->pixel(0, 0)), row.red) << row.seconds;
    }
}

// Callbacks announce an image, so a failure on either queue stays silent. A caller can't wait for
// its callback to learn that a request is over.
TEST(ThumbCache, FailedDecodeCallsNobodyAndCanBeAskedAgain)
{
    FakeThumbDecoders fake;
    ThumbCache cache(fake.factory());
    const QUuid id = QUuid::createUuid();
    int arrivals = 0;
    cache.thumbnail(id, QStringLiteral("/clips/broken.mp4"), true, [&] { ++arrivals; }, 1.0);
    cache.exactThumbnail(id, QStringLiteral("/clips/broken.mp4"), 3, FrameGrid(FrameRate(25, 1)), true, [&] { ++arrivals; });
    ASSERT_TRUE(settle(cache));
    EXPECT_EQ(arrivals, 0);
    EXPECT_EQ(cache.imageCount(), 0);
    cache.thumbnail(id, QStringLiteral("/clips/broken.mp4"), true, {}, 1.0);
    EXPECT_EQ(cache.pendingCount(), 1);
    ASSERT_TRUE(settle(cache));
}

// Each of the 8 clips is opened once by the fast queue and once by the exact queue, which makes
// 16. Each queue then closes its least recently used decoders down to its own limit.
TEST(ThumbCache, EachQueueKeepsOnlyAFewClipsOpen)
{
    FakeThumbDecoders fake;
    ThumbCache cache(fake.factory());
    QList<QUuid> clips;
    for (int clip = 0; clip < 8; ++clip) {
        clips.append(QUuid::createUuid());
        cache.thumbnail(clips.last(), kUrl, true, {}, 1.0);
        cache.exactThumbnail(clips.last(), kUrl, 1, FrameGrid(FrameRate(25, 1)), true, {});
    }
    ASSERT_TRUE(settle(cache));
    EXPECT_EQ(fake.opened->load(), 16);
    EXPECT_EQ(cache.openDecoderCount(), 2 * ThumbCache::kOpenDecodersPerQueue);
    // The most recently used clip is still open: asking again opens nothing.
    cache.thumbnail(clips.last(), kUrl, true, {}, 7.0);
    ASSERT_TRUE(settle(cache));
    // Still 16: the new bucket was decoded by the decoder that had stayed open.
    EXPECT_EQ(fake.opened->load(), 16);
}

// The open clips stay open, but once a queue has run out of work their
// decoders hold no decoding memory; within a burst a decoder keeps it.
TEST(ThumbCache, IdleQueuesLetTheirDecodersMemoryGo)
{
    FakeThumbDecoders fake;
    ThumbCache cache(fake.factory());
    const QUuid burst = QUuid::createUuid();
    // Holding the gate stops the fake's decoding until all 20 requests are queued, so the queue
    // sees one burst. Without it the queue could run dry between two requests and release its
    // memory more than once.
    fake.gate->lock();
    for (int bucket = 0; bucket < 20; ++bucket)
        cache.thumbnail(burst, kUrl, true, {}, bucket * 0.25);
    fake.gate->unlock();
    ASSERT_TRUE(settle(cache));
    // The release comes after the last job, so the deliveries may all have arrived before it has
    // happened. The counts below are settled only once the queues have finished.
    cache.waitForQueues();
    EXPECT_EQ(fake.decodes->load(), 20);
    EXPECT_EQ(fake.releases->load(), 1);
    // Settling after each clip lets both queues run dry every time, so memory has to be let go on
    // each round while the decoders stay open.
    for (int clip = 0; clip < 3; ++clip) {
        const QUuid id = QUuid::createUuid();
        cache.thumbnail(id, kUrl, true, {}, 1.0);
        cache.exactThumbnail(id, kUrl, 5, FrameGrid(FrameRate(25, 1)), true, {});
        ASSERT_TRUE(settle(cache));
    }
    cache.waitForQueues();
    // The exact queue has seen just three clips, so this can hold only while the limit per queue
    // is three or less. Raising the limit means adding clips to the loop above.
    EXPECT_EQ(cache.openDecoderCount(), 2 * ThumbCache::kOpenDecodersPerQueue);
    EXPECT_EQ(fake.holding->load(), 0);
    // The next request decodes again.
    cache.thumbnail(burst, kUrl, true, {}, 9.0);
    ASSERT_TRUE(settle(cache));
    EXPECT_TRUE(cache.cachedImage(ThumbCache::fastKey(burst, 9.0)).has_value());
}

// Purging has to reach everything held for a clip: images of both kinds, their places in the usage
// order, queued jobs and the decoders in both queues. Another clip's image and decoder must
// survive it.
TEST(ThumbCache, PurgeForgetsTheClipAndClosesItsDecoders)
{
    FakeThumbDecoders fake;
    ThumbCache cache(fake.factory());
    const QUuid gone = QUuid::createUuid();
    const QUuid kept = QUuid::createUuid();
    cache.thumbnail(gone, kUrl, true, {}, 1.0);
    cache.exactThumbnail(gone, kUrl, 4, FrameGrid(FrameRate(25, 1)), true, {});
    cache.thumbnail(kept, kUrl, true, {}, 1.0);
    ASSERT_TRUE(settle(cache));
    // Two decoders for the purged clip, one in each queue, and one for the clip that is kept.
    EXPECT_EQ(cache.openDecoderCount(), 3);
    // Jobs of the clip still queued when it is purged decode nothing (the
    // first one is already decoding).
    fake.gate->lock();
    for (int bucket = 10; bucket < 30; ++bucket)
        cache.thumbnail(gone, kUrl, true, {}, bucket * 0.25);
    // The purge has to run while the gate is held. If the gate were opened first, the queued jobs
    // could decode before the purge reached them.
    cache.purge(gone);
    fake.gate->unlock();
    ASSERT_TRUE(settle(cache));
    cache.waitForQueues();
    EXPECT_EQ(cache.openDecoderCount(), 1);
    // The job that may already have been decoding finishes after the purge, and its image must not
    // be stored either.
    EXPECT_EQ(cache.imageCount(), 1);
    EXPECT_TRUE(cache.cachedImage(ThumbCache::fastKey(kept, 1.0)).has_value());
    EXPECT_FALSE(cache.nearestThumbnail(gone, 1.0).has_value());
    EXPECT_EQ(cache.usageOrder(), QList<QString>{ThumbCache::fastKey(kept, 1.0)});
    // Three decodes came before the purge. At most one of the 20 later jobs had started by then,
    // and possibly none, hence an upper bound instead of an exact count.
    EXPECT_LE(fake.decodes->load(), 3 + 1);
    // The clip can come back.
    cache.thumbnail(gone, kUrl, true, {}, 1.0);
    ASSERT_TRUE(settle(cache));
    EXPECT_TRUE(cache.cachedImage(ThumbCache::fastKey(gone, 1.0)).has_value());
}

// The cache watches the model's list and purges a clip once it is gone, whether it is removed
// alone or the whole list is cleared.
TEST(ThumbCache, SourcesLeavingTheListArePurged)
{
    FakeThumbDecoders fake;
    ThumbCache cache(fake.factory());
    ManualScheduler scheduler;
    AppState state(scheduler);
    cache.followSources(state);
    MediaInfo info;
    info.duration = 10;
    state.setSources({SourceItem(QStringLiteral("/clips/a.mp4"), info), SourceItem(QStringLiteral("/clips/b.mp4"), info),
                      SourceItem(QStringLiteral("/clips/c.mp4"), info)});
    // A copy, not a reference: the ids of removed sources are still needed below, and after the
    // removal index 1 of the live list is a different clip.
    const QList<SourceItem> items = state.sources();
    for (const SourceItem& item : items)
        cache.thumbnail(item.id(), item.url(), true, {}, 2.0);
    ASSERT_TRUE(settle(cache));
    // All three clips went through the fast queue, so the limit of open decoders per queue must be
    // at least three for this to hold.
    ASSERT_EQ(cache.openDecoderCount(), 3);
    state.removeSource(items[1].id());
    // Decoders are closed on their queues, so the count is read only after those have caught up.
    cache.waitForQueues();
    EXPECT_EQ(cache.openDecoderCount(), 2);
    EXPECT_FALSE(cache.cachedImage(ThumbCache::fastKey(items[1].id(), 2.0)).has_value());
    EXPECT_TRUE(cache.cachedImage(ThumbCache::fastKey(items[0].id(), 2.0)).has_value());
    state.clearSources();
    cache.waitForQueues();
    EXPECT_EQ(cache.openDecoderCount(), 0);
    EXPECT_EQ(cache.imageCount(), 0);
}

// ---- The media layer's decoder ----

TEST(ThumbCache, RealImagesFitTheBoxUprightAndExact)
{
    // Checks orientation and frame choice on real media. The longer side is 200 either way: the
    // rotated clip gives 150 by 200, where the landscape fixture gives 200 by 150.
    ThumbCache cache;
    const QUuid rotated = QUuid::createUuid();
    const QUuid ntsc = QUuid::createUuid();
    const QString rotatedUrl = QString::fromStdString(fixture("rotated.mp4"));
    const QString ntscUrl = QString::fromStdString(fixture("framenumbers-ntsc600.mov"));
    // The pictures of a 1/600 s clock start up to a tick after the rate's slots.
    const FrameGrid rate(FrameRate(30000, 1001), Probe::info(ntscUrl.toStdString()).pictures);
    cache.thumbnail(rotated, rotatedUrl, true, {}, 1.0);
    // All four frames are requested before any is delivered. If frame 1 were already cached, it
    // would stand in for 25 and 59, which are within 90 frames of it, and those two would never be
    // decoded.
    for (int64_t frame : {1, 25, 59, 119})
        cache.exactThumbnail(ntsc, ntscUrl, frame, rate, true, {});
    ASSERT_TRUE(settle(cache));
    const auto portrait = cache.cachedImage(ThumbCache::fastKey(rotated, 1.0));
    ASSERT_TRUE(portrait.has_value());
    EXPECT_EQ(portrait->size(), QSize(150, 200));
    EXPECT_EQ(testsupport::frameNumberOf(*portrait, true), 25);
    for (int64_t frame : {1, 25, 59, 119}) {
        const auto image = cache.cachedImage(ThumbCache::exactKey(ntsc, frame));
        ASSERT_TRUE(image.has_value()) << frame;
        EXPECT_EQ(testsupport::frameNumberOf(*image), frame) << frame;
    }
}

} // namespace

