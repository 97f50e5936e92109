#include "support/ShownFrames.h"

#include "support/Commands.h"

#include <gtest/gtest.h>

namespace testsupport {

std::vector<std::string> shownFrames(const std::filesystem::path& path)
{
    const CommandResult result = run("ffmpeg", {"-v", "error", "-nostdin", "-i", QString::fromStdString(path.string()),
        "-map", "0:v:0", "-fps_mode", "passthrough", "-f", "framemd5", "-"});
    EXPECT_EQ(result.exitCode, 0) << result.err.toStdString();
    std::vector<std::string> hashes;
    for (const QByteArray& line : result.out.split('\n')) {
        if (!line.isEmpty() && !line.startsWith('#'))
            hashes.push_back(line.mid(line.lastIndexOf(',') + 1).trimmed().toStdString());
    }
    return hashes;
}

} // namespace testsupport
