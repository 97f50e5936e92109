/*
 * Reads and sets a movie's capture date. Reading tries the creation time in the movie header first
 * and turns to the metadata FFmpeg reports only when that gives no plausible date. Writing touches
 * the header times alone: it locates them all, checks that each can hold the new value, and only
 * then writes.
 */
#include "engine/CaptureDate.h"

#include "engine/DateText.h"
#include "engine/FileBytes.h"
#include "engine/MovieHeader.h"
#include "media/MediaInput.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

std::optional<CaptureTime> metadataDate(const std::filesystem::path& path)
{
    const media::OpenResult opened = media::openInput(path.string());
    if (!opened)
        return std::nullopt;
    // FFmpeg's own "creation_time" tag is the movie header again (already
    // judged implausible); only real metadata items count here.
    const AVDictionaryEntry* entry = nullptr;
    // Passing the last entry back in resumes the search after it. A matching item whose text does
    // not parse is passed over, so a later one can still supply the date.
    while ((entry = av_dict_get(opened.context->metadata, "", entry, AV_DICT_IGNORE_SUFFIX)) != nullptr) {
        if (strcasecmp(entry->key, "com.apple.quicktime.creationdate") != 0 && strcasecmp(entry->key, "date") != 0)
            continue;
        if (const auto date = parseDateText(entry->value))
            return date;
    }
    return std::nullopt;
}

} // namespace

std::optional<CaptureTime> mp4CreationDate(const std::filesystem::path& path, CaptureTime now)
{
    const FileBytes file(path, O_RDONLY);
    if (!file.isOpen())
        return std::nullopt;
    const auto field = locateCreationTime(file);
    if (!field)
        return std::nullopt;
    const auto value = readTimeField(file, field->offset, field->width);
    if (!value)
        return std::nullopt;
    // An implausible date, say one from 1985, comes back empty just like a missing header, which
    // sends creationDate() on to the metadata.
    return plausibleHeaderDate(*value, now);
}

std::optional<CaptureTime> creationDate(const std::filesystem::path& path, CaptureTime now)
{
    if (const auto date = mp4CreationDate(path, now))
        return date;
    return metadataDate(path);
}

bool setMP4CreationDate(const std::filesystem::path& path, CaptureTime date)
{
    FileBytes file(path, O_RDWR);
    if (!file.isOpen())
        return false;
    const auto fields = locateHeaderTimes(file);
    if (!fields)
        return false;
    // Converted once, so the check and the write below use the same number for every field.
    const uint64_t seconds = headerSeconds(date);
    // All or nothing: a movie whose tracks say another day than the movie
    // itself would show either date, depending on the reader.
    for (const CreationTimeField& field : *fields)
        if (!canHoldHeaderTime(field, seconds))
            return false;
    for (const CreationTimeField& field : *fields)
        if (!writeHeaderTimes(file, field, seconds))
            return false;
    return true;
}
