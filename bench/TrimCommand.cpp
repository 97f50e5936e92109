#include "BenchCommands.h"
#include "BenchOutput.h"

#include "engine/TarnellError.h"
#include "engine/Trimmer.h"

#include <cstdio>

// velmora-engine trim SRC DST START END: one pass-through trim; prints its
// TrimResult, and on stderr the seconds spent flushing the output before it
// replaced a file already at DST (0 for a new name).
int runTrim(int argc, char** argv)
{
    if (argc != 4)
        return bench::failure("usage: velmora-engine trim SRC DST START END");
    const auto start = bench::seconds(argv[2]);
    const auto end = bench::seconds(argv[3]);
    if (!start || !end)
        return bench::failure("START and END are seconds");
    try {
        const TrimResult result = Trimmer::trim(argv[0], argv[1], *start, *end);
        bench::printJson(result.toJson());
        std::fprintf(stderr, "sync_seconds=%.6f\n", result.syncSeconds);
        return 0;
    } catch (const TarnellError& error) {
        return bench::failure(error.description());
    }
}
