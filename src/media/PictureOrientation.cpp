#include "media/PictureOrientation.h"

extern "C" {
#include <libavformat/avformat.h>
}

#include <cmath>

namespace media {

namespace {

// -1, 0 or 1 when the value is that close to one of them, else 2.
int snapped(double value)
{
    const double nearest = std::round(value);
    return std::fabs(value - nearest) < 0.01 && std::fabs(nearest) <= 1 ? static_cast<int>(nearest) : 2;
}

} // namespace

QTransform uprightTransform(const AVStream* stream)
{
    if (stream == nullptr)
        return {};
    size_t size = 0;
    const auto* matrix = reinterpret_cast<const int32_t*>(
        av_stream_get_side_data(stream, AV_PKT_DATA_DISPLAYMATRIX, &size));
    if (matrix == nullptr || size < 9 * sizeof(int32_t))
        return {};
    // QuickTime's matrix [a b u; c d v; x y w], 16.16 fixed point, maps a
    // stored point (x, y) to (a·x + c·y, b·x + d·y) on screen, as QTransform
    // maps points with the same four numbers. Each column is taken as a
    // direction, so that a scale does not count.
    const double a = matrix[0];
    const double b = matrix[1];
    const double c = matrix[3];
    const double d = matrix[4];
    const double first = std::hypot(a, c);
    const double second = std::hypot(b, d);
    if (!(first > 0) || !(second > 0))
        return {};
    const int m11 = snapped(a / first);
    const int m21 = snapped(c / first);
    const int m12 = snapped(b / second);
    const int m22 = snapped(d / second);
    // Each axis goes onto one axis, and the two onto different ones.
    const bool straight = m11 != 2 && m12 != 2 && m21 != 2 && m22 != 2;
    const bool kept = m11 != 0 && m22 != 0 && m12 == 0 && m21 == 0;
    const bool swapped = m11 == 0 && m22 == 0 && m12 != 0 && m21 != 0;
    if (!straight || !(kept || swapped))
        return {};
    return QTransform(m11, m12, m21, m22, 0, 0);
}

} // namespace media
