#pragma once

#include <QTransform>

struct AVStream;

namespace media {

// How a video stream's pictures are turned and mirrored to be shown upright,
// as its display matrix says: phones store portrait footage sideways (or
// upside down) and write the turn into the track's header. The transform
// maps a stored picture onto the shown one (apply it with
// QImage::transformed). Quarter turns and mirrors are honoured and a scale
// is left out (the demuxer turns an uneven one into the sample aspect
// ratio); no matrix, or one that shears or turns by another angle, gives the
// identity: the picture is shown as stored. MPEG-TS and MPEG-PS carry no
// display matrix.
QTransform uprightTransform(const AVStream* stream);

// The transform swaps a picture's width and height (a quarter turn).
inline bool swapsSides(const QTransform& upright)
{
    return upright.m11() == 0;
}

} // namespace media
