#include "support/ShownFrames.h"

#include "support/Commands.h"
#include <QStringList>

#include <gtest/gtest.h>
#include <ostream>

namespace testsupport {

namespace {

// The ffmpeg tool's frame checksums of one stream: per frame its stream
// index, decode and presentation time, duration, size and checksum.
std::vector<QList<QByteArray>> decodedFrames(
    const std::filesystem::path& path, const QString& stream, const QStringList& decoderOptions = {},
    std::string* complaints = nullptr)
{
    const CommandResult result = run("ffmpeg", QStringList{"-v", "error", "-nostdin"} + decoderOptions
        + QStringList{"-i", QString::fromStdString(path.string()), "-map", stream, "-fps_mode", "passthrough", "-f",
            "framemd5", "-"});
    EXPECT_EQ(result.exitCode, 0) << result.err.toStdString();
    if (complaints != nullptr)
        *complaints = result.err.toStdString();
    std::vector<QList<QByteArray>> frames;
    for (const QByteArray& line : result.out.split('\n')) {
        if (line.isEmpty() || line.startsWith('#'))
            continue;
        QList<QByteArray> fields = line.split(',');
        for (QByteArray& field : fields)
            field = field.trimmed();
        frames.push_back(fields);
    }
    return frames;
}

} // namespace

std::vector<std::string> shownFrames(const std::filesystem::path& path, std::string* complaints)
{
    std::vector<std::string> hashes;
    for (const QList<QByteArray>& frame : decodedFrames(path, "0:v:0", {}, complaints))
        hashes.push_back(frame.last().toStdString());
    return hashes;
}

std::vector<TimedFrame> timedFrames(const std::filesystem::path& path)
{
    const std::vector<std::string> hashes = shownFrames(path);
    const CommandResult probed = run("ffprobe", {"-v", "error", "-select_streams", "v:0", "-show_entries",
        "frame=best_effort_timestamp_time:format=start_time", "-of", "csv=p=0", QString::fromStdString(path.string())});
    EXPECT_EQ(probed.exitCode, 0) << probed.err.toStdString();
    // One line per frame, then the movie's start time; side data adds empty lines.
    std::vector<double> times;
    for (const QByteArray& line : probed.out.split('\n')) {
        const QByteArray field = line.split(',').first().trimmed();
        if (!field.isEmpty())
            times.push_back(field.toDouble());
    }
    std::vector<TimedFrame> frames;
    if (times.size() != hashes.size() + 1) {
        ADD_FAILURE() << "ffprobe lists " << times.size() << " lines for " << hashes.size() << " frames of " << path;
        return frames;
    }
    for (size_t i = 0; i < hashes.size(); ++i)
        frames.push_back({times[i] - times.back(), hashes[i]});
    return frames;
}

std::vector<HeardFrame> heardFrames(const std::filesystem::path& path)
{
    std::vector<HeardFrame> heard;
    // The AC-3 decoder fills bands without bits with noise from a generator
    // that runs on from frame to frame; seeded from each frame's own bytes,
    // a frame decodes the same however many came before it.
    for (const QList<QByteArray>& frame : decodedFrames(path, "0:a:0", {"-cons_noisegen", "1"})) {
        if (frame.size() < 6) {
            ADD_FAILURE() << "unreadable frame line of " << path;
            continue;
        }
        heard.push_back({frame[2].toLongLong(), frame[3].toLongLong(), frame[5].toStdString()});
    }
    return heard;
}

void PrintTo(const HeardFrame& frame, std::ostream* out)
{
    *out << frame.start << "+" << frame.samples << " " << frame.checksum;
}

} // namespace testsupport
