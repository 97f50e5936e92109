/*
 * Answers, from a codec's code, what to call it on screen and whether its video can be copied as
 * it is. The two lookups share nothing and treat case differently: "HVC1" passes canPassThrough,
 * yet humanCodec hands it back unchanged because its table holds "hvc1".
 */
#include "engine/Codecs.h"

#include <algorithm>
#include <cctype>
#include <set>
#include <utility>

namespace {

struct CodecName {
    const char* code;
    const char* name;
};

// First match wins; comparison is exact and case-sensitive.
constexpr CodecName kCodecNames[] = {
    {"hvc1", "HEVC"},          {"hev1", "HEVC"},           {"avc1", "H.264"},
    {"avc3", "H.264"},         {"ap4h", "ProRes 4444"},    {"ap4x", "ProRes 4444 XQ"},
    {"apch", "ProRes 422 HQ"}, {"apcn", "ProRes 422"},     {"apcs", "ProRes 422 LT"},
    {"apco", "ProRes 422 Proxy"}, {"mp4v", "MPEG-4"},      {"mp2v", "MPEG-2"},
    {"m2v1", "MPEG-2"},        {"dvh1", "Dolby Vision"},   {"dvhe", "Dolby Vision"},
    {"dvc", "DV"},             {"dvcp", "DV"},             {"dvpp", "DV"},
    {"av01", "AV1"},           {"vp09", "VP9"},            {"mp4a", "AAC"},
    {"alac", "ALAC"},          {"lpcm", "PCM"},            {"sowt", "PCM"},
    {"twos", "PCM"},
};

} // namespace

std::string humanCodec(const std::string& codec)
{
    for (const CodecName& row : kCodecNames) {
        if (codec == row.code)
            return row.name;
    }
    return codec;
}

namespace ContainerSupport {

bool canPassThrough(const std::string& videoCodec)
{
    // Built once, thread-safely, on first use.
    static const std::set<std::string> passThroughCodecs = {
        "avc1", "avc3", "hvc1", "hev1", "mp4v", "apch", "apcn", "apcs", "apco", "ap4h", "ap4x",
    };
    std::string lower = videoCodec;
    // tolower is undefined for most negative values, so the lambda takes each byte as unsigned
    // char first.
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    // "APCH" is looked up as "apch". An empty or unlisted codec gives false, even one that
    // humanCodec can name, such as "av01".
    return passThroughCodecs.count(lower) != 0;
}

} // namespace ContainerSupport
