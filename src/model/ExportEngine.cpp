#include "model/ExportEngine.h"

#include "engine/CaptureDate.h"
#include "engine/Trimmer.h"
#include "engine/Verify.h"
#include "platform/FileQueries.h"

#include <QFile>

namespace {

std::filesystem::path filePath(const QString& path)
{
    return std::filesystem::path(QFile::encodeName(path).toStdString());
}

} // namespace

TrimResult ExportEngine::runTrim(const QString& source, const QString& destination, double start, double end,
    std::optional<Date> creationDate) const
{
    if (trim)
        return trim(source, destination, start, end, creationDate);
    return Trimmer::trim(filePath(source), filePath(destination), start, end, creationDate);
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

VerifyReport ExportEngine::runCompare(const QString& source, const QString& output, double from, int count) const
{
    return compare ? compare(source, output, from, count) : Verify::compare(filePath(source), filePath(output), from, count);
}
