#pragma once

#include "engine/FrameRate.h"

#include <cstdint>
#include <memory>
#include <vector>

// Where the pictures of a video track start, as the probe found them, in
// ticks of the track's own clock from movie time 0 (media/MediaTime.h).
//
// A track's first picture need not start at time 0: a transport stream's
// sound starts before it (AAC's encoder delay puts it 21.3 ms ahead), and so
// does a camera's. A track whose pictures keep to its rate is kept as a rule,
// picture k at floor((anchor + k × stepNum) / stepDen) ticks: a steady step
// as a clock that cannot count it exactly (90 kHz at 23.976 fps) counts it,
// whether its writer rounded or truncated. Any other track (a variable frame
// rate, a dropped frame) keeps every picture's offset from the first, four
// bytes a picture.
struct PictureTimes {
    // One tick lasts tickNum / tickDen seconds.
    int64_t tickNum = 0;
    int64_t tickDen = 0;
    // Pictures the probe saw; 0 when none are known.
    int64_t count = 0;
    // Movie time of the first picture, in ticks.
    int64_t firstTick = 0;
    // The rule, when stepDen > 0: it gives every picture seen its own tick
    // (save for the long irregular track fromTicks names) and goes on past
    // them. anchor is in 1/stepDen ticks.
    int64_t anchor = 0;
    int64_t stepNum = 0;
    int64_t stepDen = 0;
    // Otherwise each seen picture's ticks after the first. Never changed once
    // made, so copies share it.
    std::shared_ptr<const std::vector<uint32_t>> offsets;

    bool known() const { return count > 0 && tickNum > 0 && tickDen > 0; }
    bool isRule() const { return stepDen > 0; }

    // From every shown picture's start in ticks (ascending, no repeats), on a
    // clock of tickNum / tickDen seconds, for a track of the rate given. A
    // track whose pictures follow no rule and span more than 2^32 ticks
    // keeps the rate's rule from its first picture on.
    static PictureTimes fromTicks(const std::vector<int64_t>& ticks, int64_t tickNum, int64_t tickDen,
                                  const FrameRate& rate);

    bool operator==(const PictureTimes& other) const;
};

// The frame grid of one source: every time a user lands on (the playhead,
// In and Out, splits, keyframe steps, film-strip cells, stills) is the start
// of one of its pictures, and picture n is frame n. Without known pictures it
// is the rate's own grid from time 0, frame n at n / fps. Past the last
// picture the probe saw, frames as long as its last one go on, so that the
// end of the clip stays a place to land.
//
// The rate still measures distances counted in frames (half a frame around a
// cut, 1.5 frames for a kept segment, the zoom) and splits timecodes.
class FrameGrid {
public:
    FrameGrid() = default;
    explicit FrameGrid(FrameRate rate, PictureTimes pictures = {});

    const FrameRate& rate() const { return rate_; }
    double oneFrame() const { return rate_.oneFrame(); }

    // The picture that starts nearest t (of two equally near, the later one);
    // 0 for any time before the first and for NaN.
    int64_t frame(double t) const;
    // When picture n starts (n below 0 counts as 0).
    double seconds(int64_t n) const;
    // t on the grid: the start of the nearest picture.
    double time(double t) const { return seconds(frame(t)); }
    // The first picture starting at or after t, and the last one starting at
    // or before it (-1 when none does), a millionth of a frame of rounding
    // noise allowed either way.
    int64_t frameAtOrAfter(double t) const;
    int64_t frameAtOrBefore(double t) const;
    // The start of the picture shown at t: the last one starting at or
    // before it, or the first one for a time before that.
    double shownStart(double t) const;
    // A time well inside picture n (a quarter of its length in), which names
    // it to a decoder even where the stored times are rounded.
    double inside(int64_t n) const;
    // The frame number a timecode gives for t: frames from the first
    // picture, counted on from the frame of the clock that picture starts in,
    // so that each picture has its own and the first has the one it starts
    // in. On a grid from time 0 this is the rate's frame(t).
    int64_t timecodeFrame(double t) const;

private:
    double tickSeconds(int64_t ticks) const;
    int64_t tickOf(int64_t n) const;
    // The length of the last listed picture (one frame of the rate when
    // only one is listed).
    double lastStep() const;
    double slack() const { return 1e-6 * rate_.oneFrame(); }

    FrameRate rate_;
    PictureTimes pictures_;
};
