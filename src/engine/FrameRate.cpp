/*
 * Converts between times and frame numbers through an exact fraction, and finds the fraction for a
 * rate given as a decimal. Times become frame numbers through roundHalfAway, which saturates
 * instead of overflowing.
 */
#include "engine/FrameRate.h"

#include <cmath>
#include <cstdio>
#include <limits>

namespace {

// Euclid's algorithm. The constructor passes only positive values, so the result is at least 1 and
// can be divided by.
int64_t gcd(int64_t a, int64_t b)
{
    while (b != 0) {
        const int64_t r = a % b;
        a = b;
        b = r;
    }
    return a;
}

// Products beyond the 64-bit range cannot come from real media; saturate
// instead of invoking undefined behaviour.
int64_t saturatingToInt(double value)
{
    // The largest double below 2^63, so whatever gets past both limit checks fits the cast.
    constexpr double limit = 9.2233720368547748e18;
    if (std::isnan(value))
        return 0;
    if (value >= limit)
        return std::numeric_limits<int64_t>::max();
    if (value <= -limit)
        return std::numeric_limits<int64_t>::min();
    return static_cast<int64_t>(value);
}

struct StandardRow {
    double rate;
    int64_t num;
    int64_t den;
};

constexpr StandardRow kStandardRates[] = {
    {23.976, 24000, 1001}, {24, 24, 1},       {25, 25, 1},    {29.97, 30000, 1001},
    {30, 30, 1},           {48, 48, 1},       {50, 50, 1},    {59.94, 60000, 1001},
    {60, 60, 1},           {100, 100, 1},     {119.88, 120000, 1001}, {120, 120, 1},
    {240, 240, 1},
};

} // namespace

int64_t roundHalfAway(double value)
{
    // std::round already rounds half away from zero.
    return saturatingToInt(std::round(value));
}

// 60000/2002 is stored as 30000/1001, so equal rates built here also compare equal field by field.
FrameRate::FrameRate(int64_t n, int64_t d)
{
    if (n <= 0 || d <= 0)
        return;
    const int64_t g = gcd(n, d);
    num = n / g;
    den = d / g;
}

double FrameRate::fps() const
{
    return isValid() ? static_cast<double>(num) / static_cast<double>(den) : 30.0;
}

// 30000/1001 gives 30. A rate such as 1/4 would round to 0, so the result is held at 1 or more.
int64_t FrameRate::nominalInt() const
{
    if (!isValid())
        return 30;
    const int64_t r = roundHalfAway(fps());
    return r < 1 ? 1 : r;
}

double FrameRate::seconds(int64_t frameIndex) const
{
    if (!isValid())
        return static_cast<double>(frameIndex) / 30.0;
    // Multiplying before dividing keeps whole results exact: frame 30000 at 30000/1001 is 1001
    // seconds.
    return static_cast<double>(frameIndex) * static_cast<double>(den) / static_cast<double>(num);
}

int64_t FrameRate::frame(double t) const
{
    if (std::isnan(t) || t < 0)
        t = 0;
    return roundHalfAway(fps() * t);
}

double FrameRate::oneFrame() const
{
    return isValid() ? static_cast<double>(den) / static_cast<double>(num) : 1.0 / 30.0;
}

// Rates within 0.001 of a whole number print without decimals, others with two: 24000/1001 gives
// "23.98".
std::string FrameRate::shortLabel() const
{
    const double f = fps();
    const double r = std::round(f);
    char buffer[64];
    if (std::fabs(r - f) < 0.001)
        std::snprintf(buffer, sizeof buffer, "%lld", static_cast<long long>(r));
    else
        std::snprintf(buffer, sizeof buffer, "%.2f", f);
    return buffer;
}

FrameRate FrameRate::standard(double x)
{
    if (std::isnan(x) || x <= 0.1)
        return FrameRate(30, 1);
    const StandardRow* best = nullptr;
    double bestDifference = 0;
    for (const StandardRow& row : kStandardRates) {
        // The difference is relative, and the nearest row within 1% wins: 29.98 is 0.03% from
        // 29.97 and 0.07% from 30, so it becomes 30000/1001.
        const double difference = std::fabs(x - row.rate) / row.rate;
        if (difference < 0.01 && (best == nullptr || difference < bestDifference)) {
            best = &row;
            bestDifference = difference;
        }
    }
    if (best != nullptr)
        return FrameRate(best->num, best->den);
    // No row is close enough, so the rate is kept to three decimals: 12.5 becomes 12500/1000,
    // reduced to 25/2.
    const int64_t thousandths = roundHalfAway(x * 1000.0);
    if (thousandths < 1)
        return FrameRate();
    return FrameRate(thousandths, 1000);
}

const std::vector<FrameRate>& FrameRate::standardRates()
{
    static const std::vector<FrameRate> rates = [] {
        std::vector<FrameRate> list;
        for (const StandardRow& row : kStandardRates)
            list.emplace_back(row.num, row.den);
        return list;
    }();
    return rates;
}

QJsonObject FrameRate::toJson() const
{
    return QJsonObject{{"num", static_cast<qint64>(num)}, {"den", static_cast<qint64>(den)}};
}

FrameRate FrameRate::fromJson(const QJsonObject& object)
{
    FrameRate rate;
    // A missing or non-numeric field reads as 0, which makes the rate invalid, and fps() then
    // answers 30.
    rate.num = object.value("num").toInteger();
    rate.den = object.value("den").toInteger();
    return rate;
}
