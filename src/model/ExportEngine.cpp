/*
 * Each run method calls its replaceable function member when one is set and otherwise the real
 * engine or file-system function, converting Qt paths on the way. The object is only read here, so
 * results depend on the arguments, the members and the disk. Trimming has the most to prepare: a
 * rule for occupied names and a check on the destination folder.
 */
#include "model/ExportEngine.h"

#include "engine/CaptureDate.h"
#include "engine/Trimmer.h"
#include "engine/Verify.h"
#include "model/ExportPlanner.h"
#include "system/FileQueries.h"

#include <QFile>

namespace {

std::filesystem::path filePath(const QString& path)
{
    return std::filesystem::path(QFile::encodeName(path).toStdString());
}

} // namespace

TrimResult ExportEngine::runTrim(const QString& source, const QString& destination, double start, double end,
    std::optional<Date> creationDate, bool keepExisting, std::optional<FileIdentity> outputFolder) const
{
    // A replacement trim receives neither keepExisting nor outputFolder, so those two rules bind
    // only the real trim.
    if (trim)
        return trim(source, destination, start, end, creationDate);
    Trimmer::NextFreeName nextFreeName;
    if (keepExisting) {
        // The planned name is taken now: the first free one by the same rule
        // the planner used (stem-2, stem-3, ...).
        nextFreeName = [destination](const std::filesystem::path&) -> std::optional<std::filesystem::path> {
            // Only the disk is consulted, not the batch's reserved names. The search starts from
            // the planned name, suffix included: if clip-2.mp4 is occupied, clip-2-2.mp4 is tried
            // next.
            if (const std::optional<QString> free = exportplan::uniqueOutputURL(destination))
                return filePath(*free);
            return std::nullopt;
        };
    }
    Trimmer::DestinationFolder folder;
    folder.makeMissing = false;
    if (outputFolder)
        folder.identity = Trimmer::DestinationFolder::Identity{static_cast<dev_t>(outputFolder->device),
            static_cast<ino_t>(outputFolder->inode)};
    return Trimmer::trim(filePath(source), filePath(destination), start, end, creationDate, nextFreeName, folder);
}

std::optional<ExportEngine::Date> ExportEngine::runCaptureDate(const QString& path) const
{
    return captureDate ? captureDate(path) : creationDate(filePath(path));
}

std::optional<ExportEngine::Date> ExportEngine::runFileCreationDate(const QString& path) const
{
    return fileCreationDate ? fileCreationDate(path) : files::creationTime(filePath(path).string());
}

bool ExportEngine::runWriteMovieDate(const QString& path, Date date) const
{
    return writeMovieDate ? writeMovieDate(path, date) : setMP4CreationDate(filePath(path), date);
}

bool ExportEngine::runSetFileDate(const QString& path, Date date) const
{
    return setFileDate ? setFileDate(path, date) : files::setModificationTime(filePath(path).string(), date);
}

VerifyReport ExportEngine::runCompare(const QString& source, const QString& output, double from, double to,
    int count) const
{
    // The replacement never sees the range's end, and the real call takes it last, after count.
    return compare ? compare(source, output, from, count)
                   : Verify::compare(filePath(source), filePath(output), from, count, to);
}
