#pragma once

// Each subcommand of velmora-bench lives in its own file and is listed once in
// the table of velmora-bench.cpp. A command returns the process exit code:
// 0 on success, 1 with the error's text on standard error.
using BenchCommand = int (*)(int argc, char** argv);

struct BenchCommandEntry {
    const char* name;
    const char* usage;
    BenchCommand run;
};
