/*
 * Checks that openInput accepts five kinds of container and turns down paths that hold no movie
 * with a false result and a negative error code.
 */
#include "platform/MediaInput.h"
#include "support/Fixtures.h"

#include <fstream>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace {

TEST(MediaInput, OpensWhitelistedContainers)
{
    for (const char* name : {"h264_aac.mp4", "hevc10.mov", "h264.m2ts", "mpeg2.mpg", "mpeg4.m4v"}) {
        const media::OpenResult opened = media::openInput(testsupport::fixture(name));
        EXPECT_TRUE(opened) << name << ": " << opened.message;
    }
}

TEST(MediaInput, RefusesWhatIsNotARegularMovie)
{
    const auto folder = testsupport::freshFolder("refuse");
    const auto fifo = folder / "x.mp4";
    // With no writer, a FIFO blocks a plain read-only open, so this entry would hang the test if
    // the path were opened that way.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const auto empty = folder / "empty.mp4";
    std::ofstream(empty).flush();
    const auto text = folder / "notes.mp4";
    std::ofstream(text) << "just some words, not a movie\n";

    for (const auto& path : {fifo, empty, text, folder / "missing.mp4", folder}) {
        const media::OpenResult opened = media::openInput(path.string());
        EXPECT_FALSE(opened) << path;
        EXPECT_LT(opened.error, 0) << path;
    }
}

} // namespace
