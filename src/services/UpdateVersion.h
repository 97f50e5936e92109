#pragma once

#include <QString>

// The one order of dotted version texts.
namespace UpdateVersion {

// True when `a` is strictly newer than `b`. Parts are split at "." with empty
// parts dropped; a missing part counts as "0"; two parts that both read as
// signed 64-bit integers compare as numbers, any other pair as texts in code
// point order. Any two texts are ordered; nothing fails.
bool isNewer(const QString& a, const QString& b);

} // namespace UpdateVersion
