#include "engine/Trimmer.h"

#include "engine/CauseText.h"
#include "engine/ExportControl.h"
#include "engine/PacketCopy.h"
#include "engine/SourceAccess.h"
#include "engine/TarnellError.h"
#include "engine/TrimSession.h"
#include "media/ClockCarry.h"
#include "system/Files.h"
#include "media/MediaInput.h"
#include "media/MediaOutput.h"
#include "media/MediaStreams.h"
#include "media/MediaDecoding.h"

#include <QString>
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <sys/stat.h>

namespace {

namespace fs = std::filesystem;

constexpr const char* kSameFile = "输出路径与源文件相同，已阻止覆盖";
constexpr const char* kNoSession = "无法创建导出会话（容器或编码不被支持）";

fs::path standardised(const fs::path& path)
{
    std::error_code ignored;
    return fs::absolute(path, ignored).lexically_normal();
}

std::string lowerExtension(const fs::path& path)
{
    std::string extension = path.extension().string();
    if (!extension.empty())
        extension.erase(0, 1);
    return QString::fromStdString(extension).toLower().toStdString();
}

// Removes the temporary file unless it was renamed into place.
class TemporaryGuard {
public:
    explicit TemporaryGuard(fs::path path) : path_(std::move(path)) {}
    ~TemporaryGuard()
    {
        if (!path_.empty()) {
            std::error_code ignored;
            fs::remove(path_, ignored);
        }
    }
    void release() { path_.clear(); }

private:
    fs::path path_;
};

class RegistrationGuard {
public:
    explicit RegistrationGuard(const ExportSession* session) : session_(session) {}
    ~RegistrationGuard() { ExportControl::shared().unregisterSession(session_); }

private:
    const ExportSession* session_;
};

double secondsSince(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Why the source could not be opened, in words: a missing file, a folder, a
// pipe or a link loop each say so; only a file that opens but is no movie we
// can read gets the general refusal.
TarnellError sourceOpenFailure(const fs::path& path, const media::OpenResult& opened)
{
    if (const auto problem = sourceProblem(path))
        return TarnellError::exportFailed(problem->text).withUnderlyingError(problem->error);
    if (opened.error == AVERROR(EACCES) || opened.error == AVERROR(EPERM))
        return TarnellError::exportFailed("没有读取源文件的权限").withUnderlyingError(opened.error);
    return TarnellError::exportFailed(kNoSession).withUnderlyingError(opened.error);
}

double durationOf(const fs::path& path)
{
    const media::OpenResult opened = media::openInput(path.string());
    if (!opened || opened.context->duration == AV_NOPTS_VALUE)
        return 0;
    return opened.context->duration / static_cast<double>(AV_TIME_BASE);
}

std::string placing(int error)
{
    return "无法把完成的文件放到目标位置（" + causeText(error) + "）";
}

// Moves the finished temporary file to its name and returns that name. With a
// chooser, a file that appeared at the destination after planning is never
// replaced: the next free name is taken instead.
fs::path placeFinished(const fs::path& temporary, const fs::path& destination, const Trimmer::NextFreeName& nextFreeName)
{
    if (!nextFreeName) {
        if (::rename(temporary.c_str(), destination.c_str()) != 0) {
            const int error = -errno;
            throw TarnellError::exportFailed(placing(error)).withUnderlyingError(error);
        }
        return destination;
    }
    fs::path candidate = destination;
    for (int attempt = 1;; ++attempt) {
        const int error = files::renameNoReplace(temporary, candidate);
        if (error == 0)
            return candidate;
        std::optional<fs::path> next;
        // Bounded: another program filling every name we pick must not spin us forever.
        if (error == -EEXIST && attempt < 1000)
            next = nextFreeName(candidate);
        if (!next || *next == candidate)
            throw TarnellError::exportFailed(placing(error)).withUnderlyingError(error);
        candidate = *next;
    }
}

} // namespace

namespace Trimmer {

TrimResult trim(const fs::path& source, const fs::path& destination, double start, double end,
    std::optional<std::chrono::system_clock::time_point> /*creationDate*/, const NextFreeName& nextFreeName)
{
    if (!(end > start))
        throw TarnellError::badRange();

    const fs::path sourcePath = standardised(source);
    const fs::path destinationPath = standardised(destination);
    // Names that differ only in letter case count as the same file: on a camera
    // card or a network share they are. The identity check catches hard and
    // symbolic links that no name comparison sees.
    if (QString::fromStdString(sourcePath.string()).compare(QString::fromStdString(destinationPath.string()), Qt::CaseInsensitive) == 0
        || files::sameFile(sourcePath, destinationPath))
        throw TarnellError::exportFailed(kSameFile);

    const std::string extension = lowerExtension(destinationPath);
    if (extension.empty())
        throw TarnellError::unsupportedContainer("（输出文件名没有扩展名）");
    const AVOutputFormat* format = media::movieMuxerFor(extension);
    if (format == nullptr)
        throw TarnellError::unsupportedContainer(extension);

    // Registered before the source is opened: reading the sample index of a
    // long movie takes a while, and a cancel must be able to cut that short too.
    auto session = std::make_shared<TrimSession>();
    if (!ExportControl::shared().registerSession(session))
        throw TarnellError::cancelled();
    RegistrationGuard registration(session.get());
    const auto startedAt = std::chrono::steady_clock::now();
    auto cancelledNow = [&] { return session->isCancelled() || ExportControl::shared().isCancelled(); };
    // An interrupted read or write surfaces as an I/O error: report what happened.
    auto failure = [&](TarnellError error) {
        if (cancelledNow())
            return TarnellError::cancelled();
        return error;
    };

    const AVIOInterruptCB interrupt = session->interruptCallback();
    media::OpenResult opened = media::openInput(sourcePath.string(), &interrupt);
    if (!opened)
        throw failure(sourceOpenFailure(sourcePath, opened));
    AVFormatContext* input = opened.context.get();
    // The probe refuses such a movie; a copy would end early and look complete.
    if (!media::isMpegSystemStream(input) && media::indexPointsPastEnd(input))
        throw TarnellError::exportFailed(std::string(kSourceEndedEarly) + "：影片的样本表指向文件末尾之后")
            .withUnderlyingError(AVERROR_INVALIDDATA);
    if (!media::prepareStreams(input))
        throw failure(TarnellError::exportFailed(kNoSession).withUnderlyingError(AVERROR_INVALIDDATA));

    PacketCopyRequest request;
    request.input = input;
    // The streams the clock is carried over (ClockCarry.h). A stream listed at
    // the start whose first packets come only later has no parameters yet; the
    // muxer cannot describe it, so it is left out.
    request.video = media::firstVideoStream(input);
    if (request.video != nullptr && !media::isCarriedStream(input, request.video))
        request.video = nullptr;
    if (request.video != nullptr)
        request.streams.push_back(request.video);
    for (unsigned i = 0; i < input->nb_streams; ++i) {
        AVStream* each = input->streams[i];
        if (each->codecpar->codec_type == AVMEDIA_TYPE_AUDIO && media::isCarriedStream(input, each))
            request.streams.push_back(each);
    }
    if (request.streams.empty())
        throw TarnellError::exportFailed(kNoSession);
    for (const AVStream* stream : request.streams) {
        if (!media::containerCanHold(format, stream->codecpar))
            throw TarnellError::unsupportedContainer(extension);
    }
    request.format = format;
    // Nothing lies before the movie's start; copying from there keeps the
    // output from opening with an empty stretch.
    request.start = std::max(start, 0.0);
    request.end = end;

    // Folders made for this output go again when it fails.
    files::CreatedFolders folders(destinationPath.parent_path());
    if (folders.error() != 0)
        throw TarnellError::exportFailed("无法创建目标文件夹（" + causeText(folders.error()) + "）")
            .withUnderlyingError(folders.error());
    files::ignoreFileSizeSignal();

    const files::TemporaryFile temporary = files::createTemporaryBeside(destinationPath);
    if (!temporary)
        throw TarnellError::exportFailed("无法在目标文件夹里写入文件（" + causeText(temporary.error) + "）")
            .withUnderlyingError(temporary.error);
    TemporaryGuard cleanup(temporary.path);
    request.outputPath = temporary.path.string();

    PacketCopyResult copied;
    try {
        copied = copyPackets(request, *session);
    } catch (const TarnellError& error) {
        throw failure(error);
    }
    opened.context.reset();
    // A copy that finished while the batch was being cancelled is discarded too.
    if (cancelledNow())
        throw TarnellError::cancelled();

    ::chmod(temporary.path.c_str(), files::newFileMode());
    const fs::path written = placeFinished(temporary.path, destinationPath, nextFreeName);
    cleanup.release();
    folders.release();

    TrimResult result;
    result.output = written.string();
    result.requestedStart = start;
    result.requestedEnd = end;
    result.actualStart = start;
    result.duration = durationOf(written);
    std::error_code sizeError;
    const auto bytes = fs::file_size(written, sizeError);
    result.bytes = sizeError ? 0 : static_cast<int64_t>(bytes);
    result.elapsed = secondsSince(startedAt);
    result.droppedPackets = copied.dropped;
    return result;
}

} // namespace Trimmer
