#pragma once

#include <QImage>
#include <QList>
#include <QString>
#include <QUuid>
#include <functional>

// What the model needs to fill in a source's cover, film strip and waveform,
// kept apart from AppState so that tests can replace the decoding and the
// timeline's thumbnail cache.
namespace sourcevisuals {

inline constexpr int kFilmStripFrames = 24;
inline constexpr int kPeaksPerSecond = 40;
inline constexpr int kMinPeaks = 320;
inline constexpr int kMaxPeaks = 20'000;
inline constexpr int kCoarsePeaks = 4000;
inline constexpr int kCoverSources = 40;
inline constexpr double kReloadDelaySeconds = 0.2;
// Sources that keep their film strip and waveform after they were shown,
// the current one and those made current last: the others go back to the
// picture their row shows and load them again when made current again, so
// browsing any number of clips holds no more than these.
inline constexpr int kFullVisualsKept = 8;

// The decoding the loaders call; by default the MediaAssets functions. Both
// run on worker threads and must be safe to call concurrently.
struct Makers {
    std::function<QList<QImage>(const QString& url, int count, double duration)> frameImages;
    std::function<QList<double>(const QString& url, int count)> waveformPeaks;

    static Makers mediaAssets();
};

// The timeline thumbnail cache's prefetch as the model sees it: it returns at
// once and reports nothing. The model must not depend on the views, so the
// application installs the real cache; without one a prefetch does nothing.
using ThumbnailPrefetch = std::function<void(const QUuid& id, const QString& url, const QList<double>& times)>;

// 40 peaks per second of the clip, at least 320 and at most 20,000. A clip
// whose duration is not a finite positive number gets the minimum.
int waveformPeakCount(double durationSeconds);

// The 36 times the timeline is likely to show first: twelve across the whole
// clip, twelve across a window of half its length and twelve across a
// quarter, both windows starting at the timeline's start but kept inside the
// clip. Empty when the duration is not > 0.
QList<double> filmStripPrefetchTimes(double durationSeconds, double timelineStart);

// The measured peaks limited to [0, 1].
QList<double> normalizedPeaks(const QList<double>& peaks);

} // namespace sourcevisuals
