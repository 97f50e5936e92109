#pragma once

#include <QImage>
#include <QString>

class QWidget;

namespace testsupport {

// The widget and its children drawn onto black, at the top left of an
// image of `size`: what it paints stands out from what it leaves alone.
QImage renderOnBlack(QWidget& widget, QSize size);

// Saves `image` as NAME.png in the folder VELMORA_SHOT_DIR names, for a
// person to look at; does nothing when the variable is not set.
void keepPicture(const QImage& image, const QString& name);

} // namespace testsupport
