#include "BenchCommands.h"

// The engine's command-line tool: probe, trim, verify and the capture date of
// movies, with nothing but the engine loaded (no widgets, no D-Bus, no
// player), so a trim starts as soon as the process does.
int main(int argc, char** argv)
{
    const BenchCommandEntry* const tables[] = {kEngineCommands, nullptr};
    return runCommandFromTables("velmora-engine", tables, argc, argv);
}
