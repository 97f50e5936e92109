/*
 * Answers thumbnail lookups from a map on the owner's thread and fills that map from two
 * single-threaded queues. A lookup that misses marks its key pending and queues a job; the job
 * decodes on its lane and posts the image back, where deliver clears the mark, stores the image
 * and trims the oldest. The map, the usage order, the pending set and the purge counts belong to
 * the owner's thread and have no lock. Purging a clip is shared with the lanes through the locked
 * dropped_ table, while a purge number carried by each job weeds out late images.
 */
#include "ui/timeline/ThumbCache.h"

#include "model/AppState.h"
#include "media/FrameGrabber.h"

#include <QMetaObject>
#include <QPointer>
#include <QThreadPool>
#include <cmath>
#include <limits>
#include <list>
#include <utility>

namespace {

class GrabberDecoder final : public ThumbCache::Decoder {
public:
    explicit GrabberDecoder(const QString& url) : grabber_(url.toStdString(), ThumbCache::kMaxPixels) {}

    QImage fastImage(double seconds) override
    {
        // Any frame near the bucket will do: the decoder stops at the first one.
        return grabber_.imageAt(seconds, media::FrameGrabber::kAnyFrame);
    }

    QImage exactImage(int64_t frame, const FrameGrid& grid) override
    {
        // Zero tolerance asks for the frame at that time itself, in contrast to fastImage.
        return grabber_.imageAt(grid.inside(frame), 0);
    }

    void releaseDecodingMemory() override { grabber_.releaseDecoder(); }

private:
    media::FrameGrabber grabber_;
};

} // namespace

ThumbCache::Decoder::~Decoder() = default;

void ThumbCache::Decoder::releaseDecodingMemory() {}

// One serial queue with the clips it keeps open. `open` is touched only by
// the queue's own thread, one job at a time, so it needs no lock.
struct ThumbCache::Lane {
    Lane(const QString& name, DecoderFactory makeDecoder, std::shared_ptr<std::atomic<int>> counter)
        : factory(std::move(makeDecoder)), openCount(std::move(counter))
    {
        pool.setMaxThreadCount(1);
        pool.setObjectName(name);
    }

    // Jobs not yet started are discarded and a running one is awaited first. Only then may this
    // thread touch the open list, which belonged to the queue's thread.
    ~Lane()
    {
        pool.clear();
        pool.waitForDone();
        while (!open.empty())
            closeLast();
    }

    // Runs the job on the queue. When it was the last one queued, the open
    // clips let go of their decoders' memory until the next burst.
    void run(std::function<void()> job)
    {
        queued.fetch_add(1);
        pool.start([this, job = std::move(job)] {
            job();
            // fetch_sub returns the count before the subtraction, so 1 means no other job is
            // waiting. With two jobs queued, the first sees 2 and keeps the memory, the second
            // sees 1 and releases it.
            if (queued.fetch_sub(1) == 1) {
                for (auto& [clip, decoder] : open)
                    decoder->releaseDecodingMemory();
            }
        });
    }

    // Finds the clip's decoder or opens one, and moves it to the front. The url matters only when
    // opening: a clip already open keeps its decoder. The reference stays valid until a later job
    // on this lane closes the clip.
    Decoder& decoderFor(const QString& clip, const QString& url)
    {
        for (auto it = open.begin(); it != open.end(); ++it) {
            if (it->first == clip) {
                // Splicing relinks the list node, so the decoder is neither moved nor reopened.
                open.splice(open.begin(), open, it);
                return *open.front().second;
            }
        }
        open.emplace_front(clip, factory(url));
        openCount->fetch_add(1);
        // The new clip sits at the front, so the one closed is at the back: opening a fourth clip
        // closes the one unused for longest.
        while (open.size() > static_cast<size_t>(kOpenDecodersPerQueue))
            closeLast();
        return *open.front().second;
    }

    void close(const QString& clip)
    {
        for (auto it = open.begin(); it != open.end(); ++it) {
            if (it->first == clip) {
                open.erase(it);
                openCount->fetch_sub(1);
                return;
            }
        }
    }

    void closeLast()
    {
        open.pop_back();
        openCount->fetch_sub(1);
    }

    QThreadPool pool;
    DecoderFactory factory;
    std::shared_ptr<std::atomic<int>> openCount;
    // Jobs started and not finished (queued from the main thread, finished
    // on the queue's).
    std::atomic<int> queued{0};
    // Most recently used first.
    std::list<std::pair<QString, std::unique_ptr<Decoder>>> open;
};

ThumbCache& ThumbCache::shared()
{
    // Lives for the process; never destroyed, so no job outlives it.
    static ThumbCache* cache = new ThumbCache;
    return *cache;
}

sourcevisuals::ThumbnailPrefetch ThumbCache::prefetcher()
{
    // The shared cache is looked up when the function is called, so obtaining the function does
    // not create it.
    return [](const QUuid& id, const QString& url, const QList<double>& times) { shared().prefetch(id, url, times); };
}

ThumbCache::ThumbCache(DecoderFactory factory)
    : factory_(factory ? std::move(factory)
                       : DecoderFactory([](const QString& url) { return std::make_unique<GrabberDecoder>(url); })),
      openDecoders_(std::make_shared<std::atomic<int>>(0)), droppedLock_(std::make_shared<std::mutex>()),
      dropped_(std::make_shared<QHash<QString, int>>()),
      queue_(std::make_unique<Lane>(QStringLiteral("velmora.thumbs"), factory_, openDecoders_)),
      exactQueue_(std::make_unique<Lane>(QStringLiteral("velmora.thumbs.exact"), factory_, openDecoders_))
{
}

ThumbCache::~ThumbCache()
{
    // Jobs not yet started are dropped; a running one finishes before its
    // decoders go away, and its delivery is discarded with this object.
    queue_.reset();
    exactQueue_.reset();
}

int64_t ThumbCache::bucketIndex(double seconds)
{
    // Written as a negation so that NaN lands in bucket 0 along with zero and negative times.
    // Otherwise 0.375 s gives 1.5 and rounds to bucket 2.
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

QString ThumbCache::exactKey(const QUuid& id, int64_t frame)
{
    return clipText(id) + QLatin1Char('#') + QString::number(frame);
}

std::optional<QImage> ThumbCache::thumbnail(const QUuid& id, const QString& url, bool request, const Arrival& arrival,
                                            double seconds)
{
    const QString key = fastKey(id, seconds);
    const auto found = cache_.constFind(key);
    if (found != cache_.constEnd()) {
        QImage image = *found;
        touch(key);
        return image;
    }
    // A key already pending is not queued again, and this caller's arrival is then not kept, even
    // if the pending job came from prefetch and reports to nobody.
    if (request && !pending_.contains(key))
        queueFast(id, url, key, seconds, arrival);
    return std::nullopt;
}

std::optional<ThumbCache::Thumb> ThumbCache::exactThumbnail(const QUuid& id, const QString& url, int64_t frame,
                                                            const FrameGrid& grid, bool request, const Arrival& arrival)
{
    const QString key = exactKey(id, frame);
    if (const auto found = cache_.constFind(key); found != cache_.constEnd()) {
        QImage image = *found;
        touch(key);
        return Thumb{image, true};
    }
    // A neighbour ends the lookup before anything is queued, so the wanted frame is not decoded
    // while one within reach is cached. For frame 100, with 12 and 150 cached, both are within 90
    // and 150 wins at distance 50.
    const QString nearKey = nearestKey(clipText(id) + QLatin1Char('#'), frame, kNearFrames);
    if (!nearKey.isEmpty()) {
        QImage image = cache_.value(nearKey);
        touch(nearKey);
        return Thumb{image, false};
    }
    // The limit counts both kinds of pending key, so a large prefetch can hold back exact decodes;
    // a later lookup has to ask again.
    if (request && !pending_.contains(key) && pending_.size() < kMaxExactPending) {
        pending_.insert(key);
        queueJob(Kind::exact, id, url, key,
                 [frame, grid](Decoder& decoder) { return decoder.exactImage(frame, grid); }, arrival);
    }
    return std::nullopt;
}

std::optional<QImage> ThumbCache::nearestThumbnail(const QUuid& id, double seconds)
{
    const QString nearKey = nearestKey(clipText(id) + QLatin1Char('-'), bucketIndex(seconds),
                                       std::numeric_limits<int64_t>::max());
    if (nearKey.isEmpty())
        return std::nullopt;
    QImage image = cache_.value(nearKey);
    touch(nearKey);
    return image;
}

// Scans the whole cache, which trim keeps small. On equal distances the key met first wins, and
// hash order decides which that is.
QString ThumbCache::nearestKey(const QString& prefix, int64_t target, int64_t maxDistance) const
{
    QString nearKey;
    int64_t nearDistance = 0;
    for (auto it = cache_.constBegin(); it != cache_.constEnd(); ++it) {
        if (!it.key().startsWith(prefix))
            continue;
        bool ok = false;
        // What follows the prefix is the bucket or frame number; keys that do not parse are passed
        // over.
        const int64_t other = QStringView(it.key()).mid(prefix.size()).toLongLong(&ok);
        if (!ok)
            continue;
        const int64_t distance = other > target ? other - target : target - other;
        if (distance > maxDistance)
            continue;
        if (nearKey.isEmpty() || distance < nearDistance) {
            nearKey = it.key();
            nearDistance = distance;
        }
    }
    return nearKey;
}

void ThumbCache::prefetch(const QUuid& id, const QString& url, const QList<double>& times)
{
    for (double seconds : times) {
        const QString key = fastKey(id, seconds);
        // queueFast marks the key at once, so times sharing a bucket queue one decode: 1.0 and 1.1
        // s both fall in bucket 4.
        if (cache_.contains(key) || pending_.contains(key))
            continue;
        queueFast(id, url, key, seconds, {});
    }
}

// Lifts the skip mark when a purged clip is asked for again. Jobs left from before the purge may
// then decode after all, but deliver rejects their images by purge number.
void ThumbCache::revive(const QString& clip)
{
    const std::lock_guard lock(*droppedLock_);
    dropped_->remove(clip);
}

void ThumbCache::queueFast(const QUuid& id, const QString& url, const QString& key, double seconds,
                           const Arrival& arrival)
{
    pending_.insert(key);
    // Decodes at the bucket's own time, not the caller's, so the image does not depend on who
    // asked first: 1.1 s becomes bucket 4, decoded at 1.0 s.
    const double at = static_cast<double>(bucketIndex(seconds)) * kBucketSeconds;
    queueJob(Kind::fast, id, url, key, [at](Decoder& decoder) { return decoder.fastImage(at); }, arrival);
}

void ThumbCache::queueJob(Kind kind, const QUuid& id, const QString& url, const QString& key,
                          std::function<QImage(Decoder&)> work, const Arrival& arrival)
{
    const QString clip = clipText(id);
    revive(clip);
    // The job holds the cache weakly. The destructor lets a running job finish
    // before the decoders go away, and a delivery queued for a destroyed
    // cache is dropped by Qt, since the cache is the hop's context.
    QPointer<ThumbCache> weak(this);
    // The raw pointer stays good inside the job because the lane's destructor waits for a running
    // job.
    Lane* lane = kind == Kind::fast ? queue_.get() : exactQueue_.get();
    // Read on the owner's thread when queuing, to be compared with the count at delivery.
    const int purges = purges_.value(clip);
    lane->run([weak, lane, lock = droppedLock_, dropped = dropped_, clip, url, key, work = std::move(work), arrival,
               purges] {
        ThumbCache* cache = weak.data();
        if (cache == nullptr)
            return;
        bool skip = false;
        {
            const std::lock_guard guard(*lock);
            skip = dropped->contains(clip);
        }
        QImage image;
        if (!skip)
            image = work(lane->decoderFor(clip, url));
        // Posted even when the decode was skipped or failed, since the null image is what clears
        // the pending mark.
        QMetaObject::invokeMethod(
            cache, [weak, key, image, arrival, clip, purges] {
                if (weak)
                    weak->deliver(key, image, arrival, clip, purges);
            },
            Qt::QueuedConnection);
    });
}

void ThumbCache::deliver(const QString& key, const QImage& image, const Arrival& arrival, const QString& clip,
                         int purges)
{
    // Comes before the early return, so a failed or outdated decode can be requested again.
    // Neither of those calls the arrival.
    pending_.remove(key);
    if (image.isNull() || purges_.value(clip) != purges)
        return;
    // Keeps each key in order_ once; a second entry would let trim evict the image by its older
    // place.
    if (cache_.contains(key))
        order_.removeOne(key);
    cache_.insert(key, image);
    order_.append(key);
    trim();
    if (arrival)
        arrival();
}

void ThumbCache::touch(const QString& key)
{
    // Searches from the recent end, where keys in repeated use are found soonest.
    const qsizetype at = order_.lastIndexOf(key);
    if (at < 0)
        return;
    order_.removeAt(at);
    order_.append(key);
}

void ThumbCache::trim()
{
    while (cache_.size() > kMaxImages && !order_.isEmpty())
        cache_.remove(order_.takeFirst());
}

void ThumbCache::purge(const QUuid& id)
{
    const QString clip = clipText(id);
    const QString fast = clip + QLatin1Char('-');
    const QString exact = clip + QLatin1Char('#');
    const auto ofClip = [&](const QString& key) { return key.startsWith(fast) || key.startsWith(exact); };
    cache_.removeIf([&](const QHash<QString, QImage>::iterator& it) { return ofClip(it.key()); });
    order_.removeIf(ofClip);
    // A decode already running cannot be stopped by the skip mark. It carries the earlier number,
    // so its image is dropped on delivery.
    purges_[clip] += 1;
    {
        const std::lock_guard lock(*droppedLock_);
        // One count for each queue: each closing job takes one off, and the mark goes when both
        // have passed. If revive removed the entry meanwhile, the closing jobs find nothing to
        // count.
        dropped_->insert(clip, 2);
    }
    // Closing runs on each queue after the jobs queued before it, which skip
    // their decode; until then the queue's thread owns the decoder.
    for (Lane* lane : {queue_.get(), exactQueue_.get()}) {
        lane->run([lane, lock = droppedLock_, dropped = dropped_, clip] {
            lane->close(clip);
            const std::lock_guard guard(*lock);
            const auto it = dropped->find(clip);
            if (it != dropped->end() && --it.value() <= 0)
                dropped->erase(it);
        });
    }
}

void ThumbCache::followSources(AppState& state)
{
    AppState* model = &state;
    connect(&state, &AppState::sourcesWillChange, this, [this, model](const QList<SourceItem>& next) {
        QSet<QUuid> kept;
        for (const SourceItem& item : next)
            kept.insert(item.id());
        // Relies on the model still holding the old list when the signal arrives; clips in it that
        // are absent from the next list are purged.
        for (const SourceItem& item : model->sources())
            if (!kept.contains(item.id()))
                purge(item.id());
    });
}

std::optional<QImage> ThumbCache::cachedImage(const QString& key) const
{
    const auto found = cache_.constFind(key);
    if (found == cache_.constEnd())
        return std::nullopt;
    return *found;
}

// Waits for the jobs, not for their images: deliveries are queued calls, so results reach the
// cache once this object's thread runs its event loop.
void ThumbCache::waitForQueues()
{
    queue_->pool.waitForDone();
    exactQueue_->pool.waitForDone();
}
