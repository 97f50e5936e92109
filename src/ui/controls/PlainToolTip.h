#pragma once

#include <QString>

// A tooltip text that shows `text` exactly as written. Qt guesses whether a
// tooltip is rich text, so a file name such as "<img src=…>.mp4" would load
// a picture; outside text (file names, paths, statuses) goes through here.
// Hidden control characters are shown as visible symbols.
QString plainToolTip(const QString& text);
