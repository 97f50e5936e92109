/*
 * Decodes the source field to a three-letter code, then encodes that code again for the target
 * container.
 */
#include "engine/MediaLanguage.h"

#include <string>

namespace {

constexpr uint16_t kUnspecified = 0x7FFF;
constexpr uint16_t kMacEnglish = 0;

uint16_t packed(const std::string& code)
{
    uint16_t value = 0;
    // Each letter takes five bits, a being 1: "eng" is 5, 14, 7 and packs to 0x15C7.
    for (const char letter : code)
        value = static_cast<uint16_t>(value << 5 | ((letter - 0x60) & 0x1F));
    return value;
}

} // namespace

std::optional<uint16_t> writtenLanguage(uint16_t source, bool quickTime)
{
    std::string code; // as the demuxer reads it; empty: no language
    if (source == kMacEnglish) {
        // From 0x400 up the top five bits are not zero, so the field holds packed letters.
        code = "eng";
    } else if (source >= 0x400 && source != kUnspecified) {
        for (int shift = 10; shift >= 0; shift -= 5)
            code += static_cast<char>(((source >> shift) & 0x1F) + 0x60);
    } else if (source != kUnspecified) {
        return std::nullopt; // another Macintosh code
    }
    if (quickTime) {
        if (code.empty() || code == "und")
            return kUnspecified;
        if (code == "eng")
            return kMacEnglish;
        return std::nullopt;
    }
    return packed(code.empty() ? "und" : code);
}
