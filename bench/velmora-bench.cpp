#include "BenchCommands.h"

// Benchmark and inspection tool, built with the project, never part of the application.
// Commands are declared here and defined in their own files; the engine's
// commands (velmora-engine's) are accepted too.

int runVisualsBench(int argc, char** argv);
int runExport(int argc, char** argv);
int runImportGapCommand(int argc, char** argv);
int runCanvasBench(int argc, char** argv);
int runPlayerBench(int argc, char** argv);
int runSidebarBench(int argc, char** argv);
int runWatchdogBench(int argc, char** argv);
int runSaveBench(int argc, char** argv);
int runMemoryBench(int argc, char** argv);

namespace {

const BenchCommandEntry kCommands[] = {
    {"visuals", "CLIP  (film strip and waveform timing; see bench/visuals-bench.sh)", runVisualsBench},
    {"export", "SRC OUTDIR COUNT CONCURRENCY", runExport},
    {"import-gap", "PATH...   import like a drop; print the longest main-thread gap", runImportGapCommand},
    {"canvas", "CLIP [PNG]  (timeline canvas frame times; see bench/canvas-bench.sh)", runCanvasBench},
    {"player", "CLIP FPS-NUM FPS-DEN GOP-FRAMES  (preview player timing; see bench/player-bench.sh)", runPlayerBench},
    {"sidebar", "FOLDER   import into the source list, scroll it; main-thread gaps (bench/sidebar-bench.sh)",
     runSidebarBench},
    {"watchdog", "[SECONDS]   stall watchdog and performance probe cost (bench/watchdog-bench.sh)", runWatchdogBench},
    {"save", "CLIP COUNT [RUNS]   autosave times of a project with COUNT missing entries (bench/save-bench.sh)",
     runSaveBench},
    {"memory", "CLIP...   resident memory while browsing the clips (bench/memory-bench.sh)", runMemoryBench},
    {nullptr, nullptr, nullptr}, // end of table; add commands above this line
};

} // namespace

int main(int argc, char** argv)
{
    const BenchCommandEntry* const tables[] = {kEngineCommands, kCommands, nullptr};
    return runCommandFromTables("velmora-bench", tables, argc, argv);
}
