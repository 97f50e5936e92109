/*
 * Turns a stream's codec tag into readable text and finds the first video stream, keeping no state
 * between calls. fourCC has two paths: a non-zero tag from other containers is byte-swapped and
 * rendered by fourCCString, while an MPEG system stream or an empty tag is looked up by codec in
 * the tables. Either path ends in "unknown" when it yields no text.
 */
#include "media/MediaStreams.h"

#include <cstring>

namespace media {

namespace {

struct CodecTag {
    AVCodecID id;
    const char* tag;
};

// Codecs that MPEG system streams carry, mapped to the tags an MP4 file would use.
constexpr CodecTag kSystemStreamTags[] = {
    {AV_CODEC_ID_H264, "avc1"},       {AV_CODEC_ID_HEVC, "hvc1"},
    {AV_CODEC_ID_MPEG4, "mp4v"},      {AV_CODEC_ID_MPEG2VIDEO, "mp2v"},
    {AV_CODEC_ID_MPEG1VIDEO, "mp1v"}, {AV_CODEC_ID_AAC, "mp4a"},
    {AV_CODEC_ID_AC3, "ac-3"},        {AV_CODEC_ID_EAC3, "ec-3"},
    {AV_CODEC_ID_MP2, ".mp2"},        {AV_CODEC_ID_MP3, ".mp3"},
    {AV_CODEC_ID_PCM_S16BE, "lpcm"},  {AV_CODEC_ID_PCM_DVD, "lpcm"},
    {AV_CODEC_ID_PCM_BLURAY, "lpcm"},
};

// ProRes profiles 0..5 in FFmpeg's numbering: proxy, LT, standard, HQ, 4444, 4444 XQ.
constexpr const char* kProResTags[] = {"apco", "apcs", "apcn", "apch", "ap4h", "ap4x"};

std::string mappedTag(const AVCodecParameters* parameters)
{
    // A profile outside 0..5, such as FFmpeg's negative value for an unknown one, must not index
    // the table, so it takes the tag of the standard flavour.
    if (parameters->codec_id == AV_CODEC_ID_PRORES) {
        const int profile = parameters->profile;
        return profile >= 0 && profile <= 5 ? kProResTags[profile] : "apcn";
    }
    for (const CodecTag& row : kSystemStreamTags) {
        if (row.id == parameters->codec_id)
            return row.tag;
    }
    return "unknown";
}

// Latin-1 code point as UTF-8.
void appendLatin1(std::string& out, unsigned char byte)
{
    if (byte < 0x80) {
        out.push_back(static_cast<char>(byte));
    } else {
        // Two bytes are enough up to 0xFF: 0xA9 becomes 0xC2 0xA9, its top two bits going into the
        // lead byte and its low six into the second.
        out.push_back(static_cast<char>(0xC0 | (byte >> 6)));
        out.push_back(static_cast<char>(0x80 | (byte & 0x3F)));
    }
}

// Whitespace among U+0000..U+00FF: tab..carriage return, space, next line, no-break space.
bool isLatin1Space(unsigned char byte)
{
    return (byte >= 0x09 && byte <= 0x0D) || byte == 0x20 || byte == 0x85 || byte == 0xA0;
}

} // namespace

std::string fourCCString(uint32_t code)
{
    unsigned char bytes[4] = {
        static_cast<unsigned char>(code >> 24), static_cast<unsigned char>(code >> 16),
        static_cast<unsigned char>(code >> 8), static_cast<unsigned char>(code),
    };
    // A code of nothing but whitespace moves first to 4, past last, which ends both loops and
    // gives an empty string. NUL bytes are not whitespace and stay in the text.
    int first = 0, last = 3;
    while (first <= last && isLatin1Space(bytes[first]))
        ++first;
    while (last >= first && isLatin1Space(bytes[last]))
        --last;
    std::string out;
    for (int i = first; i <= last; ++i)
        appendLatin1(out, bytes[i]);
    return out;
}

AVStream* firstVideoStream(AVFormatContext* context)
{
    for (unsigned i = 0; i < context->nb_streams; ++i) {
        AVStream* stream = context->streams[i];
        if (stream->codecpar->codec_type == AVMEDIA_TYPE_VIDEO
            && (stream->disposition & AV_DISPOSITION_ATTACHED_PIC) == 0)
            return stream;
    }
    return nullptr;
}

bool isMpegSystemStream(const AVFormatContext* context)
{
    const char* name = context->iformat != nullptr ? context->iformat->name : "";
    return std::strcmp(name, "mpegts") == 0 || std::strcmp(name, "mpeg") == 0;
}

std::string fourCC(const AVFormatContext* context, const AVStream* stream)
{
    const AVCodecParameters* parameters = stream->codecpar;
    const uint32_t tag = parameters->codec_tag;
    // A system stream's tag is non-zero too, but H.264's stream type 0x1B would print as a control
    // character, so the container is asked before the tag.
    if (isMpegSystemStream(context) || tag == 0)
        return mappedTag(parameters);
    // FFmpeg stores 'avc1' as 'a' | 'v' << 8 | ...; the code text reads the
    // most significant byte first, so swap.
    const uint32_t bigEndian = (tag & 0xFFu) << 24 | (tag & 0xFF00u) << 8 | (tag >> 8 & 0xFF00u) | tag >> 24;
    const std::string text = fourCCString(bigEndian);
    return text.empty() ? "unknown" : text;
}

} // namespace media
