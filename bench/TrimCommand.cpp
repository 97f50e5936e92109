#include "BenchCommands.h"
#include "BenchOutput.h"

#include "engine/TarnellError.h"
#include "engine/MovieWriter.h"
#include "engine/Trimmer.h"

#include <cstdlib>
#include <cstring>

#include <cstdio>

// velmora-engine trim SRC DST START END: one pass-through trim; prints its
// TrimResult, and on stderr the seconds spent flushing the output before it
// replaced a file already at DST (0 for a new name). VELMORA_TRIM_WRITER=muxer
// sends it through the packet copy even where our own movie writer would take it.
int runTrim(int argc, char** argv)
{
    if (argc != 4)
        return bench::failure("usage: velmora-engine trim SRC DST START END");
    const auto start = bench::seconds(argv[2]);
    const auto end = bench::seconds(argv[3]);
    if (!start || !end)
        return bench::failure("START and END are seconds");
    if (const char* writer = std::getenv("VELMORA_TRIM_WRITER"); writer != nullptr && std::strcmp(writer, "muxer") == 0)
        setMovieWriterEnabled(false);
    try {
        const TrimResult result = Trimmer::trim(argv[0], argv[1], *start, *end);
        bench::printJson(result.toJson());
        std::fprintf(stderr, "sync_seconds=%.6f\n", result.syncSeconds);
        return 0;
    } catch (const TarnellError& error) {
        return bench::failure(error.description());
    }
}
