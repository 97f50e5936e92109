#pragma once

#include <QJsonObject>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

// An exact rational frame rate: the frame grid of the whole program.
// Invalid rates (either field <= 0) are stored as 0/0 and every member answers
// for them as if the rate were 30 frames per second.
struct FrameRate {
    int64_t num = 0;
    int64_t den = 0;

    FrameRate() = default;
    // Reduces to lowest terms; any non-positive input gives 0/0.
    FrameRate(int64_t num, int64_t den);

    bool isValid() const { return num > 0 && den > 0; }
    double fps() const;
    int64_t nominalInt() const;
    bool isNTSC() const { return den == 1001 && num > 0; }
    double seconds(int64_t frameIndex) const;
    int64_t frame(double t) const;
    double time(double t) const { return seconds(frame(t)); }
    double oneFrame() const;
    std::string shortLabel() const;

    static FrameRate standard(double nominal);
    // The rates `standard` snaps to, in its table order.
    static const std::vector<FrameRate>& standardRates();

    // Decoding keeps the two values as stored, without reduction.
    QJsonObject toJson() const;
    static FrameRate fromJson(const QJsonObject& object);

    bool operator==(const FrameRate&) const = default;
};

// Rounds half away from zero, as the frame grid requires everywhere.
int64_t roundHalfAway(double value);

template <>
struct std::hash<FrameRate> {
    size_t operator()(const FrameRate& rate) const noexcept
    {
        size_t seed = std::hash<int64_t>{}(rate.num);
        seed ^= std::hash<int64_t>{}(rate.den) + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2);
        return seed;
    }
};
