#include "BenchCommands.h"
#include "BenchOutput.h"

#include "engine/Verify.h"

// velmora-engine verify SRC OUT FROM [COUNT]: pixel comparison; prints the VerifyReport.
int runVerify(int argc, char** argv)
{
    if (argc != 3 && argc != 4)
        return bench::failure("usage: velmora-engine verify SRC OUT FROM [COUNT]");
    const auto from = bench::seconds(argv[2]);
    const auto count = argc == 4 ? bench::seconds(argv[3]) : std::optional<double>(5);
    if (!from || !count || *count < 1 || *count != static_cast<int>(*count))
        return bench::failure("FROM is seconds, COUNT a whole number of frames");
    bench::printJson(Verify::compare(argv[0], argv[1], *from, static_cast<int>(*count)).toJson());
    return 0;
}
