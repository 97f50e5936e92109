#include "ui/timeline/ThumbCache.h"
#include "model/AppState.h"
#include "platform/Scheduler.h"
#include "support/Fixtures.h"
#include "support/FrameNumbers.h"

#include <QTest>
#include <gtest/gtest.h>

namespace {

using testsupport::fixture;

// Decodes run on the cache's own thread; the test lets the main loop take
// the deliveries until nothing is pending.
bool settle(const ThumbCache& cache)
{
    return QTest::qWaitFor([&] { return cache.pendingCount() == 0; }, 20'000);
}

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
        ASSERT_TRUE(settle(cache));
    }
    EXPECT_EQ(cache.imageCount(), ThumbCache::kMaxImages);
    // The first twelve stored, the oldest, left.
    for (int bucket = 0; bucket < 48; ++bucket) {
        const bool kept = cache.cachedImage(ThumbCache::fastKey(clips[0], times[bucket])).has_value();
        EXPECT_EQ(kept, bucket >= 12) << bucket;
    }
}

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

} // namespace
