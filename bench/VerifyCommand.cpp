#include "BenchCommands.h"
#include "BenchOutput.h"

#include "engine/Verify.h"

// velmora-engine verify SRC OUT FROM [COUNT [TO]]: pixel comparison; prints the
// VerifyReport. With TO (the range's end) the output's last frame is checked too.
int runVerify(int argc, char** argv)
{
    if (argc < 3 || argc > 5)
        return bench::failure("usage: velmora-engine verify SRC OUT FROM [COUNT [TO]]");
    const auto from = bench::seconds(argv[2]);
    const auto count = argc >= 4 ? bench::seconds(argv[3]) : std::optional<double>(5);
    const auto to = argc == 5 ? bench::seconds(argv[4]) : std::nullopt;
    if (!from || !count || *count < 1 || *count != static_cast<int>(*count) || (argc == 5 && !to))
        return bench::failure("FROM and TO are seconds, COUNT a whole number of frames");
    bench::printJson(Verify::compare(argv[0], argv[1], *from, static_cast<int>(*count), to).toJson());
    return 0;
}
