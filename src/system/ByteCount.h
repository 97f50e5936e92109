#pragma once

#include <QString>
#include <cstdint>

// A file size as people read it: decimal units (1 KB = 1000 bytes), whole
// kilobytes, one decimal for megabytes and two for larger units, trailing
// zeros dropped: "0 bytes", "1 byte", "999 bytes", "12 KB", "1.5 MB", "1.23 GB".
// A value that rounds up to 1000 of a unit is shown in the next unit ("1 MB").
QString formatByteCount(int64_t bytes);
