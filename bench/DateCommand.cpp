#include "BenchCommands.h"
#include "BenchOutput.h"

#include "engine/CaptureDate.h"
#include "engine/DateText.h"

#include <cstdio>

// velmora-engine date FILE: the capture date in ISO 8601 UTC, or nothing.
int runDate(int argc, char** argv)
{
    if (argc != 1)
        return bench::failure("usage: velmora-engine date FILE");
    if (const auto date = creationDate(argv[0]))
        std::printf("%s\n", formatDateUtc(*date).c_str());
    return 0;
}
