#pragma once

#include "engine/FrameGrid.h"
#include "model/SourceVisuals.h"

#include <QHash>
#include <QImage>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <QUuid>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

class AppState;

// The small frames of the timeline's film strip, decoded in the background
// and kept in memory (at most 180, least recently used leave first).
// Fast images are taken at whatever frame is cheapest near the time and keyed
// by quarter-second bucket ("UUID-n"); exact images show exactly one frame of
// the clip's grid and are keyed by frame index ("UUID#n").
//
// Lookups run on the main thread and never block: they answer from memory and
// at most queue a decode. Decodes run on two serial queues, fast and prefetch
// jobs on "velmora.thumbs", exact ones on "velmora.thumbs.exact", so at most
// one of each runs at a time; images come back to the main thread, where the
// arrival callback of the lookup that queued the job is called. Each queue
// keeps a few clips open (least recently used closed first), and a clip's
// decoders are closed when it leaves the source list. A queue that runs out
// of work has its open clips let go of their decoders' pictures: a 4K clip's
// decoder keeps about 100 MB of them, and the timeline asks in bursts.
class ThumbCache : public QObject {
    Q_OBJECT
public:
    static constexpr double kBucketSeconds = 0.25;
    static constexpr qsizetype kMaxImages = 180;
    static constexpr double kMaxPixels = 200;
    // Exact decodes are asked for only while fewer keys than this are pending
    // (fast and exact together).
    static constexpr qsizetype kMaxExactPending = 48;
    // A cached exact frame this many frames away stands in for the wanted one.
    static constexpr int64_t kNearFrames = 90;
    // Clips each queue keeps open between jobs.
    static constexpr int kOpenDecodersPerQueue = 3;

    struct Thumb {
        QImage image;
        // False when the image shows a nearby frame.
        bool exact = false;
    };

    // One open clip on one queue. Used by that queue's thread only.
    class Decoder {
    public:
        virtual ~Decoder();
        // Any frame near the time; upright, within 200 × 200. Null on failure.
        virtual QImage fastImage(double seconds) = 0;
        // Exactly picture `frame` of the clip's grid. Null on failure.
        virtual QImage exactImage(int64_t frame, const FrameGrid& grid) = 0;
        // The queue has run out of work for now: let go of what decoding
        // keeps in memory (the clip may stay open); the next image decodes
        // as before.
        virtual void releaseDecodingMemory();
    };
    // Opens a clip; called on a queue's thread. The default opens the file
    // with the media layer's frame grabber.
    using DecoderFactory = std::function<std::unique_ptr<Decoder>(const QString& url)>;
    using Arrival = std::function<void()>;

    // The one process-wide cache, created on first use (on the main thread).
    static ThumbCache& shared();
    // The shared cache's prefetch, for the model: the application installs
    // it as AppState::thumbnailPrefetch at start-up, so that the model, which
    // must not depend on the views, still fills the timeline's cache.
    static sourcevisuals::ThumbnailPrefetch prefetcher();

    explicit ThumbCache(DecoderFactory factory = {});
    ~ThumbCache() override;

    // round(max(t, 0) × 4), halves away from zero.
    static int64_t bucketIndex(double seconds);
    static QString clipText(const QUuid& id);
    static QString fastKey(const QUuid& id, double seconds);
    static QString exactKey(const QUuid& id, int64_t frame);

    // Fast lookup: the cached image of t's bucket, or nothing; when missing
    // and `request` is set, queues its decode unless already pending.
    std::optional<QImage> thumbnail(const QUuid& id, const QString& url, bool request, const Arrival& arrival,
                                    double seconds);
    // Exact lookup: the frame itself, or a cached exact frame of the clip at
    // most 90 frames away (exact false, nothing queued), or nothing; when
    // nothing and `request` is set, queues the frame's decode while fewer
    // than 48 keys are pending.
    std::optional<Thumb> exactThumbnail(const QUuid& id, const QString& url, int64_t frame, const FrameGrid& grid,
                                        bool request, const Arrival& arrival);
    // The cached fast image of the clip whose bucket lies nearest t, at any distance.
    std::optional<QImage> nearestThumbnail(const QUuid& id, double seconds);

    // Queues a fast decode for every time whose bucket is neither cached nor
    // pending, in the given order; returns at once and reports nothing.
    // Cached buckets are skipped without counting as a use.
    void prefetch(const QUuid& id, const QString& url, const QList<double>& times);

    // Forgets a clip: its images, and its open decoders on both queues once
    // the jobs queued before have run (those of the clip are skipped).
    void purge(const QUuid& id);
    // Purges every clip that leaves the model's source list (removal,
    // clearing, another project). The connection ends with either object.
    void followSources(AppState& state);

    // What the cache holds now (no decode is started, nothing is touched).
    std::optional<QImage> cachedImage(const QString& key) const;
    bool isPending(const QString& key) const { return pending_.contains(key); }
    qsizetype pendingCount() const { return pending_.size(); }
    qsizetype imageCount() const { return cache_.size(); }
    // Keys from least to most recently used.
    const QList<QString>& usageOrder() const { return order_; }
    // Decoders open on both queues; safe from any thread.
    int openDecoderCount() const { return openDecoders_->load(); }
    // Blocks until both queues are idle (tests and benchmarks).
    void waitForQueues();

private:
    struct Lane;
    enum class Kind { fast, exact };

    // Marks the fast key pending and queues the decode of its bucket's time.
    void queueFast(const QUuid& id, const QString& url, const QString& key, double seconds, const Arrival& arrival);
    void queueJob(Kind kind, const QUuid& id, const QString& url, const QString& key, std::function<QImage(Decoder&)> work,
                  const Arrival& arrival);
    // The cached key under `prefix` ("UUID-" or "UUID#") whose number lies
    // nearest `target` and at most `maxDistance` from it; empty when none.
    QString nearestKey(const QString& prefix, int64_t target, int64_t maxDistance) const;
    void deliver(const QString& key, const QImage& image, const Arrival& arrival, const QString& clip, int purges);
    void touch(const QString& key);
    void trim();
    void revive(const QString& clip);

    DecoderFactory factory_;
    std::shared_ptr<std::atomic<int>> openDecoders_;
    // Clips purged while some of their jobs may still wait on a queue; those
    // jobs skip their decode. Shared with the queue threads, hence the lock.
    std::shared_ptr<std::mutex> droppedLock_;
    std::shared_ptr<QHash<QString, int>> dropped_;
    std::unique_ptr<Lane> queue_;
    std::unique_ptr<Lane> exactQueue_;
    QHash<QString, QImage> cache_;
    QList<QString> order_;
    QSet<QString> pending_;
    // How often each clip was purged: an image decoded for a clip before its
    // last purge is dropped on arrival.
    QHash<QString, int> purges_;
};
