#pragma once

// Each subcommand of velmora-engine and velmora-bench lives in its own file
// and is listed once in a command table. A command returns the process exit
// code: 0 on success, 1 with the error's text on standard error.
using BenchCommand = int (*)(int argc, char** argv);

struct BenchCommandEntry {
    const char* name;
    const char* usage;
    BenchCommand run;
};

// The engine's own commands (probe, trim, verify, date, setdate), shared by
// velmora-engine and velmora-bench; ends with an entry whose name is null.
extern const BenchCommandEntry kEngineCommands[];

// Runs the command argv[1] of the tables (each ending with a null name);
// prints the usage of TOOL and returns 2 when there is none.
int runCommandFromTables(const char* tool, const BenchCommandEntry* const* tables, int argc, char** argv);
