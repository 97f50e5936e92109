#include "engine/FrameGrid.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numeric>

namespace {

using Wide = __int128;

constexpr Wide kInt64Max = std::numeric_limits<int64_t>::max();
constexpr Wide kInt64Min = std::numeric_limits<int64_t>::min();
// Frame numbers never come near this; it keeps n ± 1 from overflowing for an
// absurd time.
constexpr int64_t kFarFrame = std::numeric_limits<int64_t>::max() / 4;

Wide floorDivision(Wide a, Wide b)
{
    Wide q = a / b;
    if (a % b != 0 && ((a < 0) != (b < 0)))
        --q;
    return q;
}

bool fits(Wide value)
{
    return value >= kInt64Min && value <= kInt64Max;
}

int64_t clampedFrame(int64_t n)
{
    return std::clamp<int64_t>(n, 0, kFarFrame);
}

} // namespace

PictureTimes PictureTimes::fromTicks(const std::vector<int64_t>& ticks, int64_t tickNum, int64_t tickDen,
                                     const FrameRate& rate)
{
    PictureTimes times;
    if (ticks.empty() || tickNum <= 0 || tickDen <= 0)
        return times;
    times.tickNum = tickNum;
    times.tickDen = tickDen;
    times.count = static_cast<int64_t>(ticks.size());
    times.firstTick = ticks.front();

    Wide stepNum = 0;
    Wide stepDen = 0;
    if (rate.isValid()) {
        // One frame of the rate in ticks: tickDen × den / (tickNum × num),
        // in lowest terms (the rate is, and so is a clock's tick).
        const int64_t byNum = std::gcd(tickDen, rate.num);
        const int64_t byDen = std::gcd(rate.den, tickNum);
        stepNum = Wide(tickDen / byNum) * (rate.den / byDen);
        stepDen = Wide(tickNum / byDen) * (rate.num / byNum);
        if (!fits(stepNum) || !fits(stepDen))
            stepNum = stepDen = 0;
    }
    if (stepDen > 0) {
        // Picture k on the clock, less k steps, in 1/stepDen ticks. Every
        // picture keeps to the rule exactly when these lie within one tick of
        // each other: the highest one is then the anchor, from which the
        // rule's floor gives each of them back.
        Wide highest = 0;
        Wide lowest = 0;
        for (size_t k = 0; k < ticks.size(); ++k) {
            const Wide value = Wide(ticks[k]) * stepDen - Wide(static_cast<int64_t>(k)) * stepNum;
            if (k == 0 || value > highest)
                highest = value;
            if (k == 0 || value < lowest)
                lowest = value;
        }
        if (highest - lowest < stepDen && fits(highest)) {
            times.anchor = static_cast<int64_t>(highest);
            times.stepNum = static_cast<int64_t>(stepNum);
            times.stepDen = static_cast<int64_t>(stepDen);
            return times;
        }
    }
    if (ticks.back() - ticks.front() <= static_cast<int64_t>(std::numeric_limits<uint32_t>::max())) {
        auto offsets = std::make_shared<std::vector<uint32_t>>();
        offsets->reserve(ticks.size());
        for (const int64_t tick : ticks)
            offsets->push_back(static_cast<uint32_t>(tick - times.firstTick));
        times.offsets = std::move(offsets);
        return times;
    }
    const Wide anchor = Wide(times.firstTick) * stepDen;
    if (stepDen > 0 && fits(anchor)) {
        times.anchor = static_cast<int64_t>(anchor);
        times.stepNum = static_cast<int64_t>(stepNum);
        times.stepDen = static_cast<int64_t>(stepDen);
        return times;
    }
    return {};
}

bool PictureTimes::operator==(const PictureTimes& other) const
{
    const bool sameOffsets = offsets == other.offsets
        || (offsets != nullptr && other.offsets != nullptr && *offsets == *other.offsets);
    return tickNum == other.tickNum && tickDen == other.tickDen && count == other.count
        && firstTick == other.firstTick && anchor == other.anchor && stepNum == other.stepNum
        && stepDen == other.stepDen && sameOffsets;
}

FrameGrid::FrameGrid(FrameRate rate, PictureTimes pictures) : rate_(rate), pictures_(std::move(pictures))
{
    // Neither a rule nor a list of the pictures counted: nothing to read.
    const bool listed = pictures_.offsets != nullptr
        && static_cast<int64_t>(pictures_.offsets->size()) == pictures_.count;
    if (!pictures_.isRule() && !listed)
        pictures_ = {};
}

double FrameGrid::tickSeconds(int64_t ticks) const
{
    // The order of media::toSeconds, so that a picture's time here is the
    // very number the probe gives its keyframe.
    return static_cast<double>(ticks) * static_cast<double>(pictures_.tickNum)
        / static_cast<double>(pictures_.tickDen);
}

int64_t FrameGrid::tickOf(int64_t n) const
{
    if (pictures_.isRule()) {
        const Wide tick = floorDivision(Wide(pictures_.anchor) + Wide(n) * pictures_.stepNum, pictures_.stepDen);
        return static_cast<int64_t>(std::clamp(tick, kInt64Min, kInt64Max));
    }
    return pictures_.firstTick + static_cast<int64_t>((*pictures_.offsets)[static_cast<size_t>(n)]);
}

double FrameGrid::seconds(int64_t n) const
{
    n = clampedFrame(n);
    if (!pictures_.known())
        return rate_.seconds(n);
    const int64_t last = pictures_.count - 1;
    if (pictures_.isRule() || n <= last)
        return tickSeconds(tickOf(n));
    if (last == 0)
        return tickSeconds(tickOf(last)) + rate_.seconds(n);
    // Past the last picture seen, steps as long as its own (where the movie
    // ends, for the step after it) go on.
    const Wide step = tickOf(last) - tickOf(last - 1);
    return tickSeconds(static_cast<int64_t>(std::clamp(tickOf(last) + step * (n - last), kInt64Min, kInt64Max)));
}

double FrameGrid::lastStep() const
{
    const int64_t last = pictures_.count - 1;
    return last == 0 ? rate_.oneFrame() : seconds(last) - seconds(last - 1);
}

int64_t FrameGrid::frame(double t) const
{
    if (!pictures_.known())
        return rate_.frame(t);
    const double first = seconds(0);
    if (!(t > first))
        return 0; // also NaN
    int64_t guess = 0;
    if (pictures_.isRule()) {
        // As the rate rounds: on a grid from time 0 this is its frame(t).
        guess = roundHalfAway((t - first) * rate_.fps());
    } else {
        const std::vector<uint32_t>& offsets = *pictures_.offsets;
        const double after = t * static_cast<double>(pictures_.tickDen) / static_cast<double>(pictures_.tickNum)
            - static_cast<double>(pictures_.firstTick);
        const auto found = std::lower_bound(offsets.begin(), offsets.end(), after,
                                            [](uint32_t offset, double value) { return offset < value; });
        const int64_t last = pictures_.count - 1;
        guess = found != offsets.end() ? static_cast<int64_t>(found - offsets.begin())
                                       : last + std::min(roundHalfAway((t - seconds(last)) / lastStep()), kFarFrame);
    }
    // The guess is the nearest picture or next to it: a clock's rounding
    // moves a picture by up to a tick. A neighbour wins only when it is
    // nearer by more than rounding noise, so a time halfway between two
    // pictures keeps the later one, as the rate's rounding does.
    guess = clampedFrame(guess);
    int64_t best = guess;
    double bestDistance = std::abs(seconds(guess) - t);
    for (const int64_t n : {guess - 1, guess + 1}) {
        if (n < 0)
            continue;
        const double distance = std::abs(seconds(n) - t);
        if (distance < bestDistance - slack()) {
            best = n;
            bestDistance = distance;
        }
    }
    return best;
}

int64_t FrameGrid::frameAtOrAfter(double t) const
{
    const int64_t n = frame(t);
    return seconds(n) < t - slack() ? n + 1 : n;
}

int64_t FrameGrid::frameAtOrBefore(double t) const
{
    const int64_t n = frame(t);
    return seconds(n) > t + slack() ? n - 1 : n;
}

double FrameGrid::shownStart(double t) const
{
    return seconds(std::max<int64_t>(frameAtOrBefore(t), 0));
}

double FrameGrid::inside(int64_t n) const
{
    const double start = seconds(n);
    return start + (seconds(clampedFrame(n) + 1) - start) / 4;
}

int64_t FrameGrid::timecodeFrame(double t) const
{
    if (!pictures_.known())
        return rate_.frame(t);
    const double fps = rate_.fps();
    const double first = seconds(0);
    const int64_t firstFrame = std::max<int64_t>(0, static_cast<int64_t>(std::floor(first * fps + 1e-6)));
    const int64_t fromFirst = roundHalfAway((std::isnan(t) ? 0.0 : t - first) * fps);
    return std::max<int64_t>(0, firstFrame + fromFirst);
}
