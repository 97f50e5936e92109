#pragma once

#include "model/SourceVisuals.h"

#include <QHash>
#include <QImage>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <QThreadPool>
#include <QUuid>
#include <cstdint>
#include <memory>
#include <optional>

namespace media {
class FrameGrabber;
}

// The small frames of the timeline's film strip, decoded in the background
// and kept in memory (at most 180, least recently used leave first). Fast
// images are taken at whatever frame is cheapest near the time and keyed by
// quarter-second bucket: the clip id as upper-case text, "-", the bucket.
//
// Everything here runs on the main thread except the decode jobs, which run
// one at a time on the cache's own serial queue and hand their image back to
// the main thread. A job holds the cache weakly: once the cache is gone, its
// image is dropped.
class ThumbCache : public QObject {
    Q_OBJECT
public:
    static constexpr double kBucketSeconds = 0.25;
    static constexpr qsizetype kMaxImages = 180;
    static constexpr double kMaxPixels = 200;

    // The one process-wide cache, created on first use (on the main thread).
    static ThumbCache& shared();
    // The shared cache's prefetch, for the model: the application installs
    // it as AppState::thumbnailPrefetch at start-up, so that the model, which
    // must not depend on the views, still fills the timeline's cache.
    static sourcevisuals::ThumbnailPrefetch prefetcher();

    ThumbCache();
    ~ThumbCache() override;

    // round(max(t, 0) × 4), halves away from zero.
    static int64_t bucketIndex(double seconds);
    static QString clipText(const QUuid& id);
    static QString fastKey(const QUuid& id, double seconds);

    // Queues a fast decode for every time whose bucket is neither cached nor
    // pending, in the given order; returns at once and reports nothing.
    // Cached buckets are skipped without counting as a use.
    void prefetch(const QUuid& id, const QString& url, const QList<double>& times);

    // What the cache holds now (no decode is started).
    std::optional<QImage> cachedImage(const QString& key) const;
    bool isPending(const QString& key) const { return pending_.contains(key); }
    qsizetype pendingCount() const { return pending_.size(); }
    qsizetype imageCount() const { return cache_.size(); }

private:
    struct Generators;

    void queueFastJob(const QUuid& id, const QString& url, int64_t bucket, const QString& key);
    void deliver(const QString& key, const QImage& image);
    void trim();

    QThreadPool queue_;
    // Fast generators by clip; touched only by jobs on queue_, one at a time.
    std::unique_ptr<Generators> generators_;
    QHash<QString, QImage> cache_;
    QList<QString> order_;
    QSet<QString> pending_;
};
