// Every failure the user reads is told in words: an FFmpeg error code never
// shows as a bare number.
#include "engine/CauseText.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <gtest/gtest.h>

extern "C" {
#include <libavutil/error.h>
}

namespace {

TEST(CauseText, EveryMediaLibraryCodeIsToldInWords)
{
    const int codes[] = {AVERROR_BSF_NOT_FOUND, AVERROR_BUG, AVERROR_BUFFER_TOO_SMALL, AVERROR_DECODER_NOT_FOUND,
        AVERROR_DEMUXER_NOT_FOUND, AVERROR_ENCODER_NOT_FOUND, AVERROR_EOF, AVERROR_EXIT, AVERROR_EXTERNAL,
        AVERROR_FILTER_NOT_FOUND, AVERROR_INVALIDDATA, AVERROR_MUXER_NOT_FOUND, AVERROR_OPTION_NOT_FOUND,
        AVERROR_PATCHWELCOME, AVERROR_PROTOCOL_NOT_FOUND, AVERROR_STREAM_NOT_FOUND, AVERROR_BUG2, AVERROR_UNKNOWN,
        AVERROR_EXPERIMENTAL, AVERROR_INPUT_CHANGED, AVERROR_OUTPUT_CHANGED, AVERROR(ENOSPC), AVERROR(EINVAL),
        AVERROR(EPIPE), EACCES};
    for (const int code : codes) {
        const std::string text = causeText(code);
        SCOPED_TRACE(testing::Message() << code << ": " << text);
        EXPECT_FALSE(text.empty());
        EXPECT_TRUE(std::none_of(text.begin(), text.end(), [](char c) { return std::isdigit(static_cast<unsigned char>(c)); }));
        EXPECT_TRUE(std::none_of(text.begin(), text.end(), [](char c) { return std::isalpha(static_cast<unsigned char>(c)); }))
            << "the media library's or C library's English";
    }
}

// A code outside the table is still told: FFmpeg's words, never the number alone.
TEST(CauseText, ARareCodeIsToldInTheMediaLibrarysWords)
{
    EXPECT_EQ(causeText(AVERROR(ENOTEMPTY)), "其他错误：Directory not empty");
    EXPECT_EQ(causeText(ENOTEMPTY), "其他错误：Directory not empty");
}

} // namespace
