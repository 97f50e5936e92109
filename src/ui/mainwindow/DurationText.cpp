/*
 * Rounds to whole seconds first, then picks the short or long format from that count.
 */
#include "ui/mainwindow/DurationText.h"

#include "store/PrintfFormat.h"

#include <cmath>
#include <cstdint>
#include <limits>

QString durationText(double seconds, const char* longFormat)
{
    double rounded = std::round(seconds); // halves away from zero
    if (!(rounded > 0))
        rounded = 0; // negative, and NaN
    // Casting a double beyond int64_t's range is undefined, so huge values and positive infinity
    // take the maximum.
    const int64_t whole = rounded >= 9.2e18 ? std::numeric_limits<int64_t>::max() : static_cast<int64_t>(rounded);
    const int64_t minutes = whole % 3600 / 60;
    const int64_t secs = whole % 60;
    if (whole < 3600)
        return formatPrintf(QStringLiteral("%02d:%02d"), {minutes, secs});
    return formatPrintf(QString::fromLatin1(longFormat), {whole / 3600, minutes, secs});
}
