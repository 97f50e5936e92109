#pragma once

#include <QImage>
#include <QString>

namespace testsupport {

// Frames of the framenumbers.mp4 fixture show their own number as ten bars,
// bar k white when bit k is set. Reads the number back from an image shown
// upright (bars left to right) or turned a quarter clockwise (bars top to
// bottom). -1 when a bar is neither clearly dark nor clearly light.
int frameNumberOf(const QImage& image, bool turnedClockwise = false);

// Mean absolute difference per colour channel (0...255) of two pictures of
// the same size; the second is scaled to the first's size when they differ.
double meanDifference(const QImage& shown, const QImage& expected);

// Writes the image into test-output/ of the build tree for a person to look
// at and returns the path (for failure messages).
QString keepForInspection(const QImage& image, const QString& stem);

} // namespace testsupport
