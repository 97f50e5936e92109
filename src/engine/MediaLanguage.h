#pragma once

#include <cstdint>
#include <optional>

// The language field of a track's media header ("mdhd") as the packet copy's
// muxer writes it for a source track's field: the demuxer reads it as an
// ISO 639-2 code (or none), and the muxer writes that code packed in an
// MPEG-4 file, and in a QuickTime file as the old Macintosh code where it
// has one, else "unspecified" (0x7FFF). Nullopt for the Macintosh codes and
// languages other than English and "undetermined", whose mapping this
// program does not carry: such a track goes through the packet copy.
std::optional<uint16_t> writtenLanguage(uint16_t source, bool quickTime);
