/*
 * Checks the two lookups made on a codec tag: its display name, where letter case counts, and
 * whether it can pass through, where it does not.
 */
#include "engine/Codecs.h"

#include <gtest/gtest.h>

namespace {

TEST(Codecs, HumanCodecTable)
{
    // A tag the table lacks comes back unchanged, so AVC1 stays AVC1 and an empty tag gives an
    // empty name.
    const std::pair<const char*, const char*> cases[] = {
        {"hvc1", "HEVC"}, {"hev1", "HEVC"}, {"avc3", "H.264"}, {"apco", "ProRes 422 Proxy"},
        {"ap4x", "ProRes 4444 XQ"}, {"dvc", "DV"}, {"DVC1", "DVC1"}, {"", ""}, {"AVC1", "AVC1"},
        {"twos", "PCM"}, {"mp4a", "AAC"},
    };
    for (const auto& [code, name] : cases)
        EXPECT_EQ(humanCodec(code), name) << code;
}

TEST(Codecs, PassThroughIsCaseInsensitiveMembership)
{
    for (const char* yes : {"avc1", "AVC1", "HEV1", "hvc1", "mp4v", "apch", "ap4x"})
        EXPECT_TRUE(ContainerSupport::canPassThrough(yes)) << yes;
    for (const char* no : {"dvh1", "mp2v", "av01", "vp09", "unknown", ""})
        EXPECT_FALSE(ContainerSupport::canPassThrough(no)) << no;
}

} // namespace
