/*
 * Keeps the process's one layout record and overwrites its timeline fields at each update, handing
 * the optional log line back to the caller instead of writing it.
 */
#include "ui/timeline/TimelineProbe.h"

#include "store/PrintfFormat.h"
#include <algorithm>

TimelineProbe& TimelineProbe::shared()
{
    static TimelineProbe probe;
    return probe;
}

std::optional<QString> TimelineProbe::update(const QRectF& frame, double newInX, double newOutX, double newWidth,
                                             double newInset, double newFilmHeight, bool announce)
{
    std::optional<QString> line;
    if (announce && newFilmHeight > 0)
        line = formatPrintf(QStringLiteral("PROBE origin=%.1f,%.1f w=%.1f inX=%.1f outX=%.1f filmH=%.1f"), {frame.left(),
                                 frame.top(), newWidth, newInX, newOutX, newFilmHeight});
    origin = frame.topLeft();
    width = newWidth;
    inX = newInX;
    outX = newOutX;
    inset = newInset;
    filmTop = kFilmTop;
    // An unknown film height in an area 200 high is recorded as 60; at 150 the difference is just
    // 10, so 46 is taken.
    filmHeight = newFilmHeight > 0 ? newFilmHeight : std::max(frame.height() - 140, 46.0);
    return line;
}
