/*
 * Formats a byte count by dividing by 1000 until the rounded value fits a unit, then trimming the
 * number and putting the sign back in front.
 */
#include "system/ByteCount.h"

#include <cmath>

namespace {

struct ByteUnit {
    const char* name;
    int decimals;
};

// Bytes and kilobytes are whole; larger units carry more digits so that a
// 1.23 GB export still differs visibly from a 1.2 GB one.
constexpr ByteUnit kUnits[] = {{"KB", 0}, {"MB", 1}, {"GB", 2}, {"TB", 2}, {"PB", 2}, {"EB", 2}};

QString trimmedNumber(double value, int decimals)
{
    QString text = QString::number(value, 'f', decimals);
    // Only zeros after a decimal point go: "1.50" becomes "1.5" and "2.00" becomes "2", but a
    // whole "120" stays.
    if (text.contains(QLatin1Char('.'))) {
        while (text.endsWith(QLatin1Char('0')))
            text.chop(1);
        if (text.endsWith(QLatin1Char('.')))
            text.chop(1);
    }
    return text;
}

} // namespace

QString formatByteCount(int64_t bytes)
{
    const QString sign = bytes < 0 ? QStringLiteral("-") : QString();
    // Negating as unsigned keeps the lowest int64_t value from overflowing.
    const uint64_t magnitude = bytes < 0 ? 0 - static_cast<uint64_t>(bytes) : static_cast<uint64_t>(bytes);
    if (magnitude < 1000)
        return sign + QString::number(magnitude) + (magnitude == 1 ? QStringLiteral(" byte") : QStringLiteral(" bytes"));
    double value = static_cast<double>(magnitude);
    const int lastUnit = static_cast<int>(std::size(kUnits)) - 1;
    for (int unit = 0; unit <= lastUnit; ++unit) {
        value /= 1000.0;
        const double step = std::pow(10.0, kUnits[unit].decimals);
        const double rounded = std::round(value * step) / step;
        // 999950 bytes round to 1000 KB, so the loop moves on: 0.99995 rounds to 1.0 and gives "1
        // MB". The unrounded value is what gets divided further.
        if (rounded < 1000.0 || unit == lastUnit)
            return sign + trimmedNumber(rounded, kUnits[unit].decimals) + QLatin1Char(' ')
                + QLatin1String(kUnits[unit].name);
    }
    return {};
}
