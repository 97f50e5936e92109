#pragma once

#include "model/WindowCentring.h"

#include <QList>
#include <QRectF>
#include <QSize>
#include <optional>

class QWidget;

// Keeping the main window on a visible screen, in Qt's top-left coordinates.
namespace windowplacement {

// A window of which less than this share lies on the screens is brought back.
inline constexpr double kMinimumVisibleShare = 0.15;
// The brought-back window keeps this margin to each edge of the main screen.
inline constexpr double kScreenMargin = 20;
inline constexpr QSize kFirstLaunchContentSize{1180, 792};

// The summed area of the window frame on each screen's available area,
// divided by the frame's area (the sum itself for a frame under one unit).
double visibleShare(const QRectF& frame, const QList<QRectF>& availableScreens);

// Where the frame goes: none while enough of it is visible or without a main
// screen; otherwise centred on the main screen's available area, shrunk (never
// grown) to leave the margin on every side.
std::optional<QRectF> fittedFrame(const QRectF& frame, const QList<QRectF>& availableScreens,
                                  const std::optional<QRectF>& mainScreen);

// The available areas of the current screens, and of the primary screen.
QList<QRectF> availableScreenAreas();
std::optional<QRectF> mainScreenArea();

// Moves and sizes a top-level widget so that its frame (decorations included)
// becomes the given rectangle.
void setFrame(QWidget* window, const QRectF& frame);
// The size of what the window shows below its decorations and menu bar: the
// central widget of a main window, else the window itself.
QSize contentSize(const QWidget* window);
void setContentSize(QWidget* window, const QSize& size);
// Centres the frame on the available area of the window's screen.
using ::centreWindowOnScreen;

// Where a frame of that size goes to be centred over the anchor's frame:
// pulled back inside the screen area where it would stick out (the top-left
// corner wins when it is larger than the area).
QPointF centredOver(const QSizeF& frame, const QRectF& anchor, const std::optional<QRectF>& screenArea);
// Moves a top-level window so that its frame is centred over the anchor
// window's frame, on the anchor's screen; centred on its own screen when
// there is no visible anchor.
void centreWindowOver(QWidget* window, const QWidget* anchor);

} // namespace windowplacement
