#pragma once

#include <QIcon>

// The application's icon as the interface shows it (top bar, About window,
// settings window), made once per process on first use: the icon drawn from
// the program's own resource ":/velmora/AppIcon.svg"; when that cannot be
// read, the icon the application object carries; a null icon when neither
// exists.
QIcon sharedAppIcon();

namespace appicon {

// The resource's icon alone, drawn at each size when asked for; null when
// the resource is missing or unreadable. The window icon comes from here.
QIcon resourceIcon();

// The resource path of the icon.
QString resourcePath();

} // namespace appicon
