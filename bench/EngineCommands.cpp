/*
 * Finds the command named by argv[1] in a list of tables and runs it, or prints every table's
 * usage. A null pointer ends the list of tables.
 */
#include "BenchCommands.h"

#include <cstdio>
#include <cstring>

int runTrim(int argc, char** argv);
int runVerify(int argc, char** argv);
int runDate(int argc, char** argv);
int runSetDate(int argc, char** argv);
int runProbe(int argc, char** argv);

const BenchCommandEntry kEngineCommands[] = {
    {"trim", "SRC DST START END", runTrim},
    {"verify", "SRC OUT FROM [COUNT]", runVerify},
    {"date", "FILE", runDate},
    {"setdate", "FILE ISO8601", runSetDate},
    {"probe", "[--time] FILE", runProbe},
    {nullptr, nullptr, nullptr}, // end of table; add commands above this line
};

int runCommandFromTables(const char* tool, const BenchCommandEntry* const* tables, int argc, char** argv)
{
    if (argc >= 2) {
        // Tables are searched in order, so an earlier entry hides a later one of the same name.
        for (const BenchCommandEntry* const* table = tables; *table != nullptr; ++table) {
            for (const BenchCommandEntry* entry = *table; entry->name != nullptr; ++entry) {
                // The tool and command names are dropped: for "tool date clip", argc 3 becomes 1
                // and the command's argv[0] is "clip".
                if (std::strcmp(entry->name, argv[1]) == 0)
                    return entry->run(argc - 2, argv + 2);
            }
        }
    }
    std::fprintf(stderr, "usage: %s COMMAND ARGS...\n", tool);
    for (const BenchCommandEntry* const* table = tables; *table != nullptr; ++table) {
        for (const BenchCommandEntry* entry = *table; entry->name != nullptr; ++entry)
            std::fprintf(stderr, "  %s %s\n", entry->name, entry->usage);
    }
    return 2;
}
