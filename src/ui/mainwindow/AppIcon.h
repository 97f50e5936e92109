#pragma once

#include <QIcon>

// The application's icon as the interface shows it: the icon the
// application object carries, read once per process on first use; an empty
// icon when it has none.
QIcon appIconImage();
