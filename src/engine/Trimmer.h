#pragma once

#include "engine/EngineRecords.h"

#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <sys/types.h>

// Pass-through trimming: one time range of a movie becomes a new MPEG-4 or
// QuickTime file by stream copy, with nothing decoded or re-encoded.
namespace Trimmer {

// Writes [start, end) seconds of `source` into `destination`, whose extension
// chooses the container (mp4 and m4v: MPEG-4; mov: QuickTime). Copies the
// first video stream and every audio stream. Blocks until done; never call it
// on the GUI thread. The file appears under its name only when complete: it is
// written beside it under a temporary name and renamed over it, so a failed or
// cancelled export leaves any existing destination untouched and nothing else.
//
// Throws TarnellError: badRange (end not after start), exportFailed (the
// destination is the source; the source cannot be read; writing failed: the
// errno/AVERROR is kept as underlyingError()), unsupportedContainer with the
// lower-case extension (a container other than mp4/m4v/mov, or a stream that
// container cannot hold), cancelled (the batch was cancelled through
// ExportControl before or during the copy).
//
// `creationDate` is accepted and not used: the export runner stamps the date
// onto the finished file.
//
// Without `nextFreeName` the finished file replaces whatever is at
// `destination`. With it nothing is ever replaced: when the name has been
// taken since it was chosen, nextFreeName(taken) gives the next name to try
// (none: exportFailed with EEXIST). TrimResult::output is the name written.
using NextFreeName = std::function<std::optional<std::filesystem::path>(const std::filesystem::path& taken)>;

// The folder the output goes into. By default the destination's missing
// folders are made (and removed again when the trim fails): the engine tool
// writes where it is told. An export batch makes none (`makeMissing` off) and
// names the folder as it found it when it began (`device` and `inode`): the
// output goes into that very folder or nowhere, never into one made at its
// path since, nor onto the disk under a drive unmounted from its mount point.
// A folder that is missing, or is not that one, fails the trim with
// exportFailed, ENOENT underneath, before anything is written.
struct DestinationFolder {
    bool makeMissing = true;
    struct Identity {
        dev_t device = 0;
        ino_t inode = 0;
    };
    std::optional<Identity> identity;
};

TrimResult trim(const std::filesystem::path& source, const std::filesystem::path& destination, double start,
    double end, std::optional<std::chrono::system_clock::time_point> creationDate = std::nullopt,
    const NextFreeName& nextFreeName = {}, const DestinationFolder& folder = {});

} // namespace Trimmer
