#pragma once

#include <QString>

// The duration formats of the sidebar header, the source rows and the status
// footer. Below an hour every caller shows "mm:ss"; from an hour on, the
// caller's long format with hours, minutes and seconds.
namespace durationformat {
// The header count, the selection summary and the status footer.
inline constexpr const char* padded = "%02d:%02d:%02d";
// The row badge: no leading zero on the hours.
inline constexpr const char* badge = "%d:%02d:%02d";
} // namespace durationformat

// The seconds rounded to whole seconds (halves away from zero) before the
// one-hour test, so 3599.5 s reads "01:00:00"; a negative or non-finite
// duration reads as 0. Neither form passes through the interface lookup.
QString durationText(double seconds, const char* longFormat = durationformat::padded);
