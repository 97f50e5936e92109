#include "BenchCommands.h"
#include "BenchOutput.h"

#include "media/ClockCarry.h"
#include "media/MediaDecoding.h"
#include "media/MediaInput.h"
#include "media/TransportPackets.h"
#include "engine/MovieWriter.h"
#include "engine/TarnellError.h"
#include "engine/Trimmer.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

// velmora-engine trim SRC DST START END: one pass-through trim; prints its
// TrimResult, and on stderr the seconds spent flushing the output before it
// replaced a file already at DST (0 for a new name), and how an MPEG-TS
// source was read, and each timecode or data track the output does not hold
// (left_out=…). VELMORA_TRIM_WRITER=muxer sends it through the packet copy
// even where our own movie writer would take it. VELMORA_TRIM_PARSERS=1 reads
// every transport stream with the codec parsers, for comparing the two ways.
// VELMORA_TRIM_AFTER_IMPORT=1 first scans an MPEG-TS source's clock as its
// import does in the program, so that the trim's "elapsed" leaves that scan
// out, as it does there.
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
    const char* parsers = std::getenv("VELMORA_TRIM_PARSERS");
    if (parsers != nullptr && std::strcmp(parsers, "1") == 0)
        media::TransportPackets::setAllowed(false);
    const char* afterImport = std::getenv("VELMORA_TRIM_AFTER_IMPORT");
    if (afterImport != nullptr && std::strcmp(afterImport, "1") == 0) {
        media::OpenResult opened = media::openInput(argv[0]);
        if (opened && media::prepareStreams(opened.context.get()))
            media::clockRestarts(opened.context.get());
    }
    try {
        const TrimResult result = Trimmer::trim(argv[0], argv[1], *start, *end);
        bench::printJson(result.toJson());
        std::fprintf(stderr, "sync_seconds=%.6f\n", result.syncSeconds);
        std::fprintf(stderr, "read_without_parsers=%d%s%s\n", result.readWithoutParsers ? 1 : 0,
            result.parsersNeeded.empty() ? "" : " parsers_needed=", result.parsersNeeded.c_str());
        for (const std::string& track : result.leftOutTracks)
            std::fprintf(stderr, "left_out=%s\n", track.c_str());
        return 0;
    } catch (const TarnellError& error) {
        return bench::failure(error.description());
    }
}
