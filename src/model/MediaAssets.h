#pragma once

#include "engine/FrameGrid.h"

#include <QImage>
#include <QList>
#include <QString>
#include <cstdint>
#include <optional>
#include <span>

// The pictures and numbers the interface draws for a movie file: a still frame
// for the preview, small frame images for a source's cover and film strip, the
// peaks of its audio waveform with a coarse copy, and its file size as text.
//
// Every function blocks while it decodes (call them off the main thread;
// fileSizeText is cheap), opens the file afresh, keeps no state and never
// throws: a failure gives an empty or absent result.
namespace MediaAssets {

// Largest side of cover and film-strip images, in pixels.
inline constexpr double kThumbnailSize = 200;
// Film-strip and cover images may come from any frame this close to the time.
inline constexpr double kThumbnailToleranceSeconds = 0.5;

// The picture at `seconds`, upright, scaled to fit maxSize × maxSize. With
// tolerance 0 (also for negative or NaN) the frame shown at that time; with a
// positive tolerance any frame within that many seconds either side.
std::optional<QImage> frameImage(const QString& path, double seconds, double maxSize, double tolerance = 0);

// The picture at `seconds` on the clip's grid (grid.frame(seconds)), exactly:
// the one the player shows and an export starts with there. The decoder is
// asked for a time well inside it (FrameGrid::inside), never at its edge.
// maxSize <= 0: full display size.
std::optional<QImage> frameImageOnGrid(const QString& path, const FrameGrid& grid, double seconds, double maxSize);

// Up to `count` images of at most 200 × 200, slot i taken near the middle of
// the i-th of `count` equal slices of the clip ((i + 0.5) × duration / count,
// within ±0.5 s). A slot that fails is left out, so the list may be shorter.
QList<QImage> frameImages(const QString& path, int count, double duration);

// The waveform of the first audio track (at most one hour of it), `count`
// values or a few more, each in [0, 1). Empty without audio.
QList<double> waveformPeaks(const QString& path, int count);

// The waveform arithmetic alone, over mono signed 16-bit samples: windows of
// max(1, N / count) samples, the last one possibly shorter; each window's
// value mixes its loudness (RMS on a 54 dB scale, shaped by ^1.7) with its
// sample peak.
QList<double> peaksOfSamples(std::span<const int16_t> samples, int count);

// Exactly `count` bucket maxima of `values` (never below 0); the values
// themselves when count >= their number; empty for no values or count < 1.
QList<double> coarsePeaks(const QList<double>& values, int count);

// The file's size in decimal units ("1.2 GB"); the text for zero bytes when
// the file cannot be read.
QString fileSizeText(const QString& path);

} // namespace MediaAssets
