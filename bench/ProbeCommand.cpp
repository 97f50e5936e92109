#include "BenchCommands.h"
#include "BenchOutput.h"

#include "engine/Probe.h"
#include "engine/TarnellError.h"

#include <QJsonDocument>
#include <chrono>
#include <cstdio>
#include <cstring>

extern "C" {
#include <libavutil/log.h>
}

// velmora-engine probe [--time] FILE: the probe's MediaInfo as one JSON object
// on one line. With --time, the probe's own wall time goes to standard error
// as "probe_seconds=S" (what probe-bench.sh compares with ffprobe).
int runProbe(int argc, char** argv)
{
    bool timed = false;
    if (argc >= 1 && std::strcmp(argv[0], "--time") == 0) {
        timed = true;
        --argc;
        ++argv;
    }
    if (argc != 1)
        return bench::failure("usage: velmora-engine probe [--time] FILE");
    // The error text says what went wrong; FFmpeg's own log lines would only
    // clutter standard error.
    av_log_set_level(AV_LOG_QUIET);
    try {
        const auto start = std::chrono::steady_clock::now();
        const MediaInfo info = Probe::info(argv[0]);
        const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
        const QByteArray json = QJsonDocument(info.toJson()).toJson(QJsonDocument::Compact);
        std::fwrite(json.constData(), 1, static_cast<size_t>(json.size()), stdout);
        std::fputc('\n', stdout);
        if (timed)
            std::fprintf(stderr, "probe_seconds=%.6f\n", elapsed.count());
        return 0;
    } catch (const TarnellError& error) {
        return bench::failure(error.description());
    }
}
