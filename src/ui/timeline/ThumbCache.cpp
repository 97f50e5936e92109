#include "ui/timeline/ThumbCache.h"

#include "platform/FrameGrabber.h"

#include <QMetaObject>
#include <QPointer>
#include <cmath>
#include <unordered_map>

struct ThumbCache::Generators {
    std::unordered_map<QString, std::unique_ptr<media::FrameGrabber>> byClip;
};

ThumbCache& ThumbCache::shared()
{
    // Lives for the process; never destroyed, so no job outlives it.
    static ThumbCache* cache = new ThumbCache;
    return *cache;
}

sourcevisuals::ThumbnailPrefetch ThumbCache::prefetcher()
{
    return [](const QUuid& id, const QString& url, const QList<double>& times) { shared().prefetch(id, url, times); };
}

ThumbCache::ThumbCache() : generators_(std::make_unique<Generators>())
{
    queue_.setMaxThreadCount(1);
    queue_.setObjectName(QStringLiteral("velmora.thumbs"));
}

ThumbCache::~ThumbCache()
{
    // Jobs not yet started are dropped; the one running finishes before the
    // generators go away, and its delivery is discarded with this object.
    queue_.clear();
    queue_.waitForDone();
}

int64_t ThumbCache::bucketIndex(double seconds)
{
    if (!(seconds > 0))
        return 0;
    return static_cast<int64_t>(std::round(seconds / kBucketSeconds));
}

QString ThumbCache::clipText(const QUuid& id)
{
    return id.toString(QUuid::WithoutBraces).toUpper();
}

QString ThumbCache::fastKey(const QUuid& id, double seconds)
{
    return clipText(id) + QLatin1Char('-') + QString::number(bucketIndex(seconds));
}

void ThumbCache::prefetch(const QUuid& id, const QString& url, const QList<double>& times)
{
    for (double seconds : times) {
        const QString key = fastKey(id, seconds);
        if (cache_.contains(key) || pending_.contains(key))
            continue;
        pending_.insert(key);
        queueFastJob(id, url, bucketIndex(seconds), key);
    }
}

std::optional<QImage> ThumbCache::cachedImage(const QString& key) const
{
    const auto found = cache_.constFind(key);
    if (found == cache_.constEnd())
        return std::nullopt;
    return *found;
}

void ThumbCache::queueFastJob(const QUuid& id, const QString& url, int64_t bucket, const QString& key)
{
    // The job holds the cache weakly. The destructor lets a running job finish
    // before the generators go away, and a delivery queued for a destroyed
    // cache is dropped by Qt, since the cache is the hop's context.
    QPointer<ThumbCache> weak(this);
    Generators* generators = generators_.get();
    const QString clip = clipText(id);
    queue_.start([weak, generators, clip, url, bucket, key] {
        ThumbCache* cache = weak.data();
        if (cache == nullptr)
            return;
        std::unique_ptr<media::FrameGrabber>& grabber = generators->byClip[clip];
        if (!grabber)
            grabber = std::make_unique<media::FrameGrabber>(url.toStdString(), kMaxPixels);
        // Any frame near the bucket will do: the decoder stops at the first one.
        const QImage image = grabber->imageAt(static_cast<double>(bucket) * kBucketSeconds,
                                              media::FrameGrabber::kAnyFrame);
        QMetaObject::invokeMethod(
            cache, [weak, key, image] {
                if (weak)
                    weak->deliver(key, image);
            },
            Qt::QueuedConnection);
    });
}

void ThumbCache::deliver(const QString& key, const QImage& image)
{
    pending_.remove(key);
    if (image.isNull())
        return;
    cache_.insert(key, image);
    order_.append(key);
    trim();
}

void ThumbCache::trim()
{
    while (cache_.size() > kMaxImages && !order_.isEmpty())
        cache_.remove(order_.takeFirst());
}
