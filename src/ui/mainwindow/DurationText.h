#pragma once

#include <QString>

// A length in seconds as the source list and the status footer show it:
// rounded to whole seconds (halves away from zero), never negative,
// "%02d:%02d" (minutes, seconds) below one hour, else `longFormat` filled
// with hours, minutes and seconds. Neither format is looked up.
// `seconds` must be finite.
QString durationText(double seconds, const QString& longFormat = QStringLiteral("%02d:%02d:%02d"));
