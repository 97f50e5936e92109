#pragma once

#include "support/Commands.h"
#include "support/ShownFrames.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace enginetest {

enum class Middle { kept, oneDropped, oneRepeated };

// Frames [first, until) of the source as FFmpeg shows them from its start,
// counted from 0, re-encoded losslessly (the same pixels, decoded from the
// first picture so that no seek loses any), with the middle one kept,
// dropped or shown twice. First and last frames stay the range's, so only a
// count of the frames tells the wrong ones from the exact one. Both sources
// this serves are 8-bit 4:2:0.
inline void writeLosslessFrames(const std::string& source, const std::filesystem::path& output, int first, int until,
    Middle middle)
{
    const int dropped = middle == Middle::oneDropped ? (first + until) / 2 : -1;
    QString filters = QString("select='between(n\\,%1\\,%2)*not(eq(n\\,%3))'").arg(first).arg(until - 1).arg(dropped);
    if (middle == Middle::oneRepeated)
        filters += QString(",loop=loop=1:size=1:start=%1").arg((until - first) / 2);
    filters += ",setpts=N/FRAME_RATE/TB";
    const testsupport::CommandResult made = testsupport::run("ffmpeg",
        {"-v", "error", "-nostdin", "-y", "-i", QString::fromStdString(source), "-map", "0:v", "-vf", filters, "-c:v",
            "libx264", "-qp", "0", "-pix_fmt", "yuv420p", QString::fromStdString(output.string())});
    ASSERT_EQ(made.exitCode, 0) << made.err.toStdString();

    const std::vector<std::string> all = testsupport::shownFrames(source);
    const std::vector<std::string> shown = testsupport::shownFrames(output);
    ASSERT_GE(all.size(), static_cast<size_t>(until));
    ASSERT_GE(shown.size(), 2u);
    EXPECT_EQ(shown.front(), all[first]) << "the first frame is not the range's";
    EXPECT_EQ(shown.back(), all[until - 1]) << "the last frame is not the range's";
    const int change = middle == Middle::kept ? 0 : middle == Middle::oneDropped ? -1 : 1;
    EXPECT_EQ(shown.size(), static_cast<size_t>(until - first + change));
}

} // namespace enginetest
