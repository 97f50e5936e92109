#include "BenchCommands.h"

#include <cstdio>
#include <cstring>

// Benchmark and inspection tool, built with the project, never part of the application.
// Commands are declared here and defined in their own files.

int runTrim(int argc, char** argv);
int runVerify(int argc, char** argv);
int runDate(int argc, char** argv);
int runSetDate(int argc, char** argv);
int runProbe(int argc, char** argv);
int runVisualsBench(int argc, char** argv);
int runExport(int argc, char** argv);
int runImportGapCommand(int argc, char** argv);
int runCanvasBench(int argc, char** argv);
int runPlayerBench(int argc, char** argv);
int runSidebarBench(int argc, char** argv);
int runWatchdogBench(int argc, char** argv);

namespace {

const BenchCommandEntry kCommands[] = {
    {"trim", "SRC DST START END", runTrim},
    {"verify", "SRC OUT FROM [COUNT]", runVerify},
    {"date", "FILE", runDate},
    {"setdate", "FILE ISO8601", runSetDate},
    {"probe", "[--time] FILE", runProbe},
    {"visuals", "CLIP  (film strip and waveform timing; see bench/visuals-bench.sh)", runVisualsBench},
    {"export", "SRC OUTDIR COUNT CONCURRENCY", runExport},
    {"import-gap", "PATH...   import like a drop; print the longest main-thread gap", runImportGapCommand},
    {"canvas", "CLIP [PNG]  (timeline canvas frame times; see bench/canvas-bench.sh)", runCanvasBench},
    {"player", "CLIP FPS-NUM FPS-DEN GOP-FRAMES  (preview player timing; see bench/player-bench.sh)", runPlayerBench},
    {"sidebar", "FOLDER   import into the source list, scroll it; main-thread gaps (bench/sidebar-bench.sh)",
     runSidebarBench},
    {"watchdog", "[SECONDS]   stall watchdog and performance probe cost (bench/watchdog-bench.sh)", runWatchdogBench},
    {nullptr, nullptr, nullptr}, // end of table; add commands above this line
};

int usage()
{
    std::fprintf(stderr, "usage: velmora-bench COMMAND ARGS...\n");
    for (const BenchCommandEntry& entry : kCommands) {
        if (entry.name != nullptr)
            std::fprintf(stderr, "  %s %s\n", entry.name, entry.usage);
    }
    return 2;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 2)
        return usage();
    for (const BenchCommandEntry& entry : kCommands) {
        if (entry.name != nullptr && std::strcmp(entry.name, argv[1]) == 0)
            return entry.run(argc - 2, argv + 2);
    }
    return usage();
}
