#include "model/AppState.h"

#include "model/MediaAssets.h"

#include <QCoreApplication>
#include <QPointer>
#include <QThreadPool>
#include <algorithm>

namespace {

// Runs `land` on the main thread with the model, if the model still exists
// then. The hop goes through the application object, which outlives every
// model; the weak pointer is only read on the main thread.
template <typename Land>
void backOnMainThread(const QPointer<AppState>& weak, Land land)
{
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [weak, land = std::move(land)]() mutable {
            if (AppState* state = weak.data())
                land(*state);
        },
        Qt::QueuedConnection);
}

std::optional<qsizetype> positionOf(const QList<SourceItem>& sources, const QUuid& id)
{
    const auto found =
        std::find_if(sources.begin(), sources.end(), [&id](const SourceItem& item) { return item.id() == id; });
    if (found == sources.end())
        return std::nullopt;
    return found - sources.begin();
}

// What one full load produced, ready to store.
struct FullVisuals {
    QList<QImage> frames;
    QList<double> peaks;
    QList<double> peaksNormalized;
    QList<double> peaksCoarse;
};

// Makes `id` the last used of the sources holding full visuals and sends the
// least recently used beyond the kept number (never the current source) back
// to the picture its row shows: the first of its film strip.
void keepFullVisualsBounded(QList<SourceItem>& list, QList<QUuid>& order, const QUuid& id,
                            const std::optional<QUuid>& current)
{
    order.removeAll(id);
    order.append(id);
    order.removeIf([&list](const QUuid& held) { return !positionOf(list, held); });
    for (qsizetype i = 0; order.size() > sourcevisuals::kFullVisualsKept && i < order.size();) {
        if (order[i] == id || order[i] == current) {
            ++i;
            continue;
        }
        SourceItem& item = list[*positionOf(list, order.takeAt(i))];
        if (item.thumbnails.size() > 1)
            item.thumbnails = {item.thumbnails.first()};
        item.waveform.clear();
        item.waveformNorm.clear();
        item.waveCoarse.clear();
    }
}

QThreadPool* coverPool = nullptr;

// Runs as the application object goes, before it is torn down: covers not
// yet begun are dropped and the one being made is waited for, so that no
// cover reports back to an application that is gone.
void settleCoversAtExit()
{
    coverPool->clear();
    coverPool->waitForDone();
}

} // namespace

QThreadPool& AppState::coverQueue()
{
    // Never destroyed: the application's end only empties it.
    static QThreadPool* queue = [] {
        coverPool = new QThreadPool;
        coverPool->setMaxThreadCount(1);
        coverPool->setObjectName(QStringLiteral("tarnell.covers"));
        qAddPostRoutine(&settleCoversAtExit);
        return coverPool;
    }();
    return *queue;
}

void AppState::loadCover(qsizetype index)
{
    if (index < 0 || index >= sources_.size() || !sources_[index].thumbnails.isEmpty())
        return;
    const SourceItem& source = sources_[index];
    const QString url = source.url();
    const double duration = source.duration();
    const QUuid id = source.id();
    if (coversInFlight.contains(id) || coversFailed.contains(id))
        return;
    coversInFlight.insert(id);
    const auto frameImages = visualsMakers.frameImages;
    coverQueue().start([weak = QPointer<AppState>(this), frameImages, url, duration, id] {
        QList<QImage> images = frameImages(url, 1, duration);
        backOnMainThread(weak, [id, images = std::move(images)](AppState& state) {
            state.coversInFlight.remove(id);
            if (images.isEmpty()) {
                state.coversFailed.insert(id);
                return;
            }
            // By id: the list may have changed while the cover was made. A
            // source that got its film strip first keeps it.
            const std::optional<qsizetype> position = positionOf(state.sources(), id);
            if (!position || !state.sources()[*position].thumbnails.isEmpty())
                return;
            state.updateSources([&](QList<SourceItem>& list) { list[*position].thumbnails = images; });
        });
    });
}

void AppState::loadVisualsIfNeeded(QUuid id)
{
    const std::optional<qsizetype> position = positionOf(sources_, id);
    if (position && sources_[*position].thumbnails.isEmpty())
        loadCover(*position);
}

void AppState::scheduleVisuals(QUuid id)
{
    // Fast clicking through the list starts one load, for the source the
    // user stops on.
    visualsWork.schedule(this, [this, id] {
        const std::optional<qsizetype> position = positionOf(sources_, id);
        if (!position)
            return;
        const std::optional<SourceItem> current = currentItem();
        if (current && current->id() == id)
            loadVisuals(*position);
    });
}

void AppState::loadVisuals(qsizetype index)
{
    if (index < 0 || index >= sources_.size())
        return;
    const SourceItem& source = sources_[index];
    const QUuid id = source.id();
    if (visualsInFlight.contains(id))
        return;
    visualsInFlight.insert(id);
    const QString url = source.url();
    const double duration = source.duration();
    const sourcevisuals::Makers makers = visualsMakers;
    QThreadPool::globalInstance()->start([weak = QPointer<AppState>(this), makers, url, duration, id] {
        FullVisuals made;
        made.frames = makers.frameImages(url, sourcevisuals::kFilmStripFrames, duration);
        made.peaks = makers.waveformPeaks(url, sourcevisuals::waveformPeakCount(duration));
        // Derived here so that the main thread only stores.
        made.peaksNormalized = sourcevisuals::normalizedPeaks(made.peaks);
        made.peaksCoarse = MediaAssets::coarsePeaks(made.peaksNormalized, sourcevisuals::kCoarsePeaks);
        backOnMainThread(weak, [id, made = std::move(made)](AppState& state) {
            state.visualsInFlight.remove(id);
            // Looked up by id, not by the position it had when the load began:
            // after a removal or a reorder another source sits there now.
            const std::optional<qsizetype> position = positionOf(state.sources(), id);
            if (!position)
                return;
            const std::optional<SourceItem> shown = state.currentItem();
            const std::optional<QUuid> current = shown ? std::optional(shown->id()) : std::nullopt;
            state.updateSources([&](QList<SourceItem>& list) {
                SourceItem& item = list[*position];
                item.thumbnails = made.frames;
                item.waveform = made.peaks;
                item.waveformNorm = made.peaksNormalized;
                item.waveCoarse = made.peaksCoarse;
                keepFullVisualsBounded(list, state.fullVisualsOrder, id, current);
            });
            state.prefetchFilmStrip(*position);
        });
    });
}

void AppState::visualsForCurrent()
{
    const std::optional<SourceItem> current = currentItem();
    if (!current)
        return;
    if (current->waveform.isEmpty()) {
        scheduleVisuals(current->id());
        return;
    }
    if (fullVisualsOrder.contains(current->id())) {
        fullVisualsOrder.removeAll(current->id());
        fullVisualsOrder.append(current->id());
    }
}

void AppState::prefetchFilmStrip(qsizetype index)
{
    if (index < 0 || index >= sources_.size())
        return;
    const SourceItem& source = sources_[index];
    const QList<double> times = sourcevisuals::filmStripPrefetchTimes(source.duration(), timelineStart);
    if (times.isEmpty() || !thumbnailPrefetch)
        return;
    thumbnailPrefetch(source.id(), source.url(), times);
}
