/*
 * Drives the opening of movie files through libavformat, once with clips that must be accepted and
 * once with things that only look like movies. A result converts to true when a context was
 * obtained; otherwise it carries a negative error. A context from openInput can then be handed to
 * reopenInput for a second, independent view of the same data.
 */
#include "media/MediaInput.h"
#include "support/Fixtures.h"

#include <filesystem>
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
    // Opening a FIFO for reading normally blocks until a writer appears, and nothing writes to
    // this one, so an open that simply waited would hang the test.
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

// The second context reads the file that was opened, even once its name
// points elsewhere, and is refused for a context made some other way.
TEST(MediaInput, ReopensTheSameOpenFile)
{
    const auto folder = testsupport::freshFolder("reopen");
    const auto path = folder / "clip.mp4";
    std::filesystem::copy_file(testsupport::fixture("h264_aac.mp4"), path);
    const media::OpenResult opened = media::openInput(path.string());
    ASSERT_TRUE(opened);
    // Removing the name leaves the opened file's data alive while it is held open. The ProRes copy
    // is therefore a different file, and H264 below proves which one was read.
    std::filesystem::remove(path);
    std::filesystem::copy_file(testsupport::fixture("prores.mov"), path);

    const media::OpenResult again = media::reopenInput(opened.context.get());
    ASSERT_TRUE(again) << again.message;
    ASSERT_EQ(again.context->nb_streams, opened.context->nb_streams);
    EXPECT_EQ(again.context->streams[0]->codecpar->codec_id, AV_CODEC_ID_H264);
    EXPECT_EQ(again.context->duration, opened.context->duration);

    AVFormatContext* plain = avformat_alloc_context();
    EXPECT_FALSE(media::reopenInput(plain));
    avformat_free_context(plain);
}

} // namespace
