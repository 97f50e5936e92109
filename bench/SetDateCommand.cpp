#include "BenchCommands.h"
#include "BenchOutput.h"

#include "engine/CaptureDate.h"
#include "engine/DateText.h"

#include <cstdio>

// velmora-engine setdate FILE ISO8601: stamps the movie header; prints true or false.
int runSetDate(int argc, char** argv)
{
    if (argc != 2)
        return bench::failure("usage: velmora-engine setdate FILE ISO8601");
    const auto date = parseDateText(argv[1]);
    if (!date)
        return bench::failure("not a date: " + std::string(argv[1]) + " (use 2024-01-01T00:00:00Z)");
    std::printf("%s\n", setMP4CreationDate(argv[0], *date) ? "true" : "false");
    return 0;
}
