#include "ui/mainwindow/DurationText.h"

#include "store/PrintfFormat.h"

#include <cmath>
#include <cstdint>

QString durationText(double seconds, const QString& longFormat)
{
    // Rounded before the hour test: 3599.5 s is already an hour.
    const int64_t total = std::max<int64_t>(0, static_cast<int64_t>(std::llround(seconds)));
    if (total < 3600)
        return formatPrintf(QStringLiteral("%02d:%02d"), {(total % 3600) / 60, total % 60});
    return formatPrintf(longFormat, {total / 3600, (total % 3600) / 60, total % 60});
}
