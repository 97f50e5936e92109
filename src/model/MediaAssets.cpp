#include "model/MediaAssets.h"

#include "media/AudioSamples.h"
#include "system/ByteCount.h"
#include "media/FrameGrabber.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <filesystem>
#include <thread>
#include <vector>

namespace MediaAssets {

namespace {

// The waveform is read as 8 kHz mono, enough for a drawn envelope, and at
// most one hour of it; room for one minute is made up front.
constexpr int kWaveformSampleRate = 8000;
constexpr size_t kWaveformMaxSamples = 28'800'000;
constexpr size_t kWaveformReserveSamples = 480'000;

// Below -54 dBFS a window draws as silence.
constexpr double kFloorDecibels = 54.0;

// Decoders working on one film strip at a time.
constexpr int kMaxFilmStripWorkers = 4;

} // namespace

std::optional<QImage> frameImage(const QString& path, double seconds, double maxSize, double tolerance)
{
    media::FrameGrabber grabber(path.toStdString(), maxSize);
    QImage image = grabber.imageAt(seconds, std::isnan(tolerance) ? 0.0 : std::max(0.0, tolerance));
    if (image.isNull())
        return std::nullopt;
    return image;
}

std::optional<QImage> frameImageOnGrid(const QString& path, const FrameGrid& grid, double seconds, double maxSize)
{
    if (!std::isfinite(seconds))
        return std::nullopt;
    return frameImage(path, grid.inside(grid.frame(seconds)), maxSize, 0);
}

QList<QImage> frameImages(const QString& path, int count, double duration)
{
    QList<QImage> images;
    if (count <= 0)
        return images;
    // Each slot costs one seek and a keyframe decode. Several single-threaded
    // grabbers on the same file, each taking the next free slot, finish a film
    // strip several times sooner than one grabber going through all of them.
    const std::string file = path.toStdString();
    const int workers = std::clamp(static_cast<int>(std::thread::hardware_concurrency()), 1,
                                   std::min(count, kMaxFilmStripWorkers));
    std::vector<QImage> pictures(static_cast<size_t>(count));
    std::atomic<int> nextSlot{0};
    const auto work = [&] {
        media::FrameGrabber grabber(file, kThumbnailSize);
        if (!grabber.isOpen())
            return;
        for (int i = nextSlot++; i < count; i = nextSlot++)
            pictures[static_cast<size_t>(i)] = grabber.imageAt((i + 0.5) * duration / count, kThumbnailToleranceSeconds);
    };
    {
        std::vector<std::jthread> helpers;
        for (int i = 1; i < workers; ++i)
            helpers.emplace_back(work);
        work();
    }
    images.reserve(count);
    for (QImage& image : pictures) {
        if (!image.isNull())
            images.append(std::move(image));
    }
    return images;
}

QList<double> peaksOfSamples(std::span<const int16_t> samples, int count)
{
    QList<double> values;
    if (samples.empty() || count < 1)
        return values;
    const size_t total = samples.size();
    const size_t window = std::max<size_t>(1, total / static_cast<size_t>(count));
    values.reserve(static_cast<qsizetype>((total + window - 1) / window));
    for (size_t start = 0; start < total; start += window) {
        const size_t length = std::min(window, total - start);
        int peak = 0;
        double sum = 0;
        for (size_t i = start; i < start + length; ++i) {
            // -32768 has no positive twin in 16 bits; it counts as full scale.
            const int magnitude = samples[i] == INT16_MIN ? 32767 : std::abs(static_cast<int>(samples[i]));
            peak = std::max(peak, magnitude);
            const double normalized = magnitude / 32768.0;
            sum += normalized * normalized;
        }
        const double rms = std::sqrt(sum / static_cast<double>(std::max<size_t>(1, length)));
        const double decibels = 20.0 * std::log10(std::max(rms, 1e-7));
        const double level = std::clamp((decibels + kFloorDecibels) / kFloorDecibels, 0.0, 1.0);
        values.append(std::pow(level, 1.7) * 0.85 + (peak / 32768.0) * 0.15);
    }
    return values;
}

QList<double> waveformPeaks(const QString& path, int count)
{
    if (count < 1)
        return {};
    const std::vector<int16_t> samples = media::readMonoSamples(path.toStdString(), kWaveformSampleRate,
                                                                kWaveformMaxSamples, kWaveformReserveSamples);
    return peaksOfSamples(samples, count);
}

QList<double> coarsePeaks(const QList<double>& values, int count)
{
    const qsizetype total = values.size();
    if (total == 0 || count < 1)
        return {};
    if (count >= total)
        return values;
    const double ratio = static_cast<double>(total) / count;
    QList<double> out;
    out.reserve(count);
    for (int i = 0; i < count; ++i) {
        const qsizetype first = static_cast<qsizetype>(ratio * i);
        const qsizetype last = std::min<qsizetype>(total, std::max(first + 1, static_cast<qsizetype>(ratio * (i + 1))));
        double bucketMax = 0;
        for (qsizetype j = first; j < last; ++j)
            bucketMax = std::max(bucketMax, values[j]);
        out.append(bucketMax);
    }
    return out;
}

QString fileSizeText(const QString& path)
{
    std::error_code error;
    const auto size = std::filesystem::file_size(path.toStdString(), error);
    return formatByteCount(error ? 0 : static_cast<int64_t>(size));
}

} // namespace MediaAssets
