#pragma once

#include <QColor>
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

// `top` laid over an opaque `bottom`, as the screen shows it.
QColor over(const QColor& top, const QColor& bottom);

// Each channel within `tolerance` of the expected one (antialiasing and
// rounding move a drawn colour by a few steps).
bool colourNear(const QColor& actual, const QColor& expected, int tolerance);

} // namespace testsupport
