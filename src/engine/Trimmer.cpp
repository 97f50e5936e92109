#include "engine/Trimmer.h"

#include "engine/CauseText.h"
#include "engine/EditPieces.h"
#include "engine/ExportControl.h"
#include "engine/MovieWriter.h"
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
#include "media/MediaTime.h"
#include "media/KeyframeSeek.h"
#include "system/PendingFile.h"

#include <QString>
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <optional>
#include <sys/stat.h>

namespace {

namespace fs = std::filesystem;

constexpr const char* kSameFile = "输出路径与源文件相同，已阻止覆盖";
constexpr const char* kNoSession = "无法创建导出会话（容器或编码不被支持）";
constexpr const char* kFolderMoved = "导出期间目标文件夹被移动或改名，输出未保存";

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

// What tells a source's contents from the same file written since: a file
// written over in place keeps its name, inode and length, not its times.
struct SourceIdentity {
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = 0;
    timespec modified {};
    timespec changed {};
};

bool operator==(const timespec& a, const timespec& b)
{
    return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

bool operator==(const SourceIdentity& a, const SourceIdentity& b)
{
    return a.device == b.device && a.inode == b.inode && a.size == b.size && a.modified == b.modified
        && a.changed == b.changed;
}

// Null with errno set when the path cannot be examined.
std::optional<SourceIdentity> identityOf(const fs::path& path)
{
    struct stat status {};
    if (::stat(path.c_str(), &status) != 0)
        return std::nullopt;
    return SourceIdentity{status.st_dev, status.st_ino, status.st_size, status.st_mtim, status.st_ctim};
}

constexpr const char* kPlacing = "无法把完成的文件放到目标位置";

// A failure to create or name the output, in the program's words; marked
// when it was the name that the file system refused (FAT, exFAT and NTFS:
// ':' '?' '*' and the like), which the errno alone cannot say.
TarnellError outputFailure(const char* doing, int error)
{
    const bool nameRefused = error == -EINVAL || error == -EILSEQ;
    TarnellError failure = TarnellError::exportFailed(
        std::string(doing) + "（" + (nameRefused ? "目标磁盘不接受这个文件名" : causeText(error)) + "）");
    failure.withUnderlyingError(error);
    if (nameRefused)
        failure.withNameRefused();
    return failure;
}

// Gives the finished file its name and returns that name. With a chooser, a
// file that appeared at the destination after planning is never replaced:
// the next free name is taken instead. Without one (the overwrite policy) a
// file at the name is replaced, the new one flushed to disk first.
fs::path placeFinished(files::PendingFile& pending, const fs::path& destination, const Trimmer::NextFreeName& nextFreeName)
{
    const mode_t mode = files::newFileMode();
    fs::path candidate = destination;
    for (int attempt = 1;; ++attempt) {
        switch (pending.place(candidate.filename().string(), mode, !nextFreeName)) {
        case files::PendingFile::Outcome::placed:
            return candidate;
        case files::PendingFile::Outcome::folderMoved:
            throw TarnellError::exportFailed(kFolderMoved).withUnderlyingError(AVERROR(ENOENT));
        case files::PendingFile::Outcome::failed:
            throw outputFailure(kPlacing, pending.error());
        case files::PendingFile::Outcome::nameTaken:
            break;
        }
        std::optional<fs::path> next;
        // Bounded: another program filling every name we pick must not spin us forever.
        if (attempt < 1000)
            next = nextFreeName(candidate);
        // The chooser names files in the same folder; anything else is refused.
        if (!next || *next == candidate || next->parent_path() != destination.parent_path())
            throw outputFailure(kPlacing, -EEXIST);
        candidate = *next;
    }
}

// Whether a stream has a packet that starts within [start, end) (movie
// seconds), read in a second context on the same file.
bool hasPacketsWithin(const AVFormatContext* input, const AVStream* listed, double start, double end)
{
    media::OpenResult reading = media::reopenInput(input);
    if (!reading)
        return false;
    AVFormatContext* context = reading.context.get();
    AVStream* stream = nullptr;
    for (unsigned i = 0; i < context->nb_streams; ++i) {
        if (context->streams[i]->id == listed->id)
            stream = context->streams[i];
        else
            context->streams[i]->discard = AVDISCARD_ALL;
    }
    if (stream == nullptr)
        return false;
    const int64_t from = media::toStreamTime(start, context, stream);
    const int64_t to = media::toStreamTime(end, context, stream);
    media::seekBackward(context, stream, from);
    media::PacketPtr packet(av_packet_alloc());
    while (packet && av_read_frame(context, packet.get()) >= 0) {
        const int64_t time = packet->pts != AV_NOPTS_VALUE ? packet->pts : packet->dts;
        const bool its = packet->stream_index == stream->index;
        av_packet_unref(packet.get());
        if (!its || time == AV_NOPTS_VALUE || time < from)
            continue;
        return time < to;
    }
    return false;
}

// A sound stream the movie lists but whose parameters no packet gave
// (prepareStreams looks for them): the muxer cannot describe it. Left out
// where it sounds nowhere in the range; within it, the export would lose it
// and look complete.
void requireCopyableSound(const AVFormatContext* input, double start, double end)
{
    int number = 0;
    for (unsigned i = 0; i < input->nb_streams; ++i) {
        const AVStream* stream = input->streams[i];
        const AVCodecParameters* parameters = stream->codecpar;
        if (parameters->codec_type != AVMEDIA_TYPE_AUDIO || parameters->codec_id == AV_CODEC_ID_NONE)
            continue;
        ++number;
        if (media::isCarriedStream(input, stream) || !hasPacketsWithin(input, stream, start, end))
            continue;
        char text[160];
        std::snprintf(text, sizeof text, "第 %d 条音轨无法复制：读不出它的采样率和声道", number);
        throw TarnellError::exportFailed(text).withUnderlyingError(AVERROR_INVALIDDATA);
    }
}

} // namespace

namespace Trimmer {

TrimResult trim(const fs::path& source, const fs::path& destination, double start, double end,
    std::optional<std::chrono::system_clock::time_point> /*creationDate*/, const NextFreeName& nextFreeName,
    const DestinationFolder& folder)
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

    // Noted before the first byte is read: a source written during the copy
    // gives a file of mixed bytes that nothing in the copy itself notices.
    const std::optional<SourceIdentity> sourceBefore = identityOf(sourcePath);
    const AVIOInterruptCB interrupt = session->interruptCallback();
    media::OpenResult opened = media::openInput(sourcePath.string(), &interrupt);
    if (!opened)
        throw failure(sourceOpenFailure(sourcePath, opened));
    AVFormatContext* input = opened.context.get();
    // The probe refuses such a movie; a copy would end early and look complete.
    if (!media::isMpegSystemStream(input) && media::indexPointsPastEnd(input))
        throw TarnellError::exportFailed(std::string(kSourceEndedEarly) + "：影片的样本表指向文件末尾之后")
            .withUnderlyingError(AVERROR_INVALIDDATA);
    // The probe refuses these too; a movie imported before it did, or named
    // to the engine tool, must not give other frames than it shows.
    if (!media::isMpegSystemStream(input) && showsMediaInPieces(sourcePath))
        throw TarnellError::exportFailed(kMediaInPieces).withUnderlyingError(AVERROR_PATCHWELCOME);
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
    requireCopyableSound(input, request.start, request.end);

    // Folders made for this output go again when it fails.
    std::optional<files::CreatedFolders> folders;
    if (folder.makeMissing) {
        folders.emplace(destinationPath.parent_path());
        if (folders->error() != 0)
            throw TarnellError::exportFailed("无法创建目标文件夹（" + causeText(folders->error()) + "）")
                .withUnderlyingError(folders->error());
    }
    files::ignoreFileSizeSignal();

    // What an export into this folder left when its process was killed.
    files::removeStaleTemporaries(destinationPath.parent_path());
    // Until it is complete the output has no name (or a hidden, locked one):
    // a crash leaves nothing behind, a failure removes it by descriptor.
    files::PendingFile pending(destinationPath);
    if (!pending.ok())
        throw outputFailure("无法在目标文件夹里写入文件", pending.error());
    // Checked on the folder held open, which the placement checks is still
    // at its path: nothing else at that path can take the output.
    if (folder.identity && !pending.isInFolder(folder.identity->device, folder.identity->inode))
        throw TarnellError::exportFailed(kFolderMoved).withUnderlyingError(AVERROR(ENOENT));
    request.outputDescriptor = pending.descriptor();

    PacketCopyResult copied;
    try {
        // Our own writer where it understands the source whole; the muxer elsewhere.
        const MovieWriterChoice choice = chooseMovieWriter(request, *session);
        if (choice.job) {
            writeMovie(*choice.job, request, *session);
            copied.start = choice.job->plan.start;
        } else {
            copied = copyPackets(request, *session);
        }
    } catch (const TarnellError& error) {
        throw failure(error);
    }
    opened.context.reset();
    // A copy that finished while the batch was being cancelled is discarded too.
    if (cancelledNow())
        throw TarnellError::cancelled();
    const std::optional<SourceIdentity> sourceAfter = identityOf(sourcePath);
    const int examineError = errno;
    if (!sourceAfter || sourceAfter != sourceBefore) {
        const int error = sourceAfter ? AVERROR_INVALIDDATA : AVERROR(examineError);
        throw TarnellError::exportFailed(std::string(kSourceEndedEarly) + "：导出期间源文件被改写或移走")
            .withUnderlyingError(error);
    }

    const fs::path written = placeFinished(pending, destinationPath, nextFreeName);
    if (folders)
        folders->release();

    TrimResult result;
    result.output = written.string();
    result.requestedStart = start;
    result.requestedEnd = end;
    // A start between two pictures moves to the later one.
    result.actualStart = copied.start > request.start ? copied.start : start;
    result.duration = durationOf(written);
    std::error_code sizeError;
    const auto bytes = fs::file_size(written, sizeError);
    result.bytes = sizeError ? 0 : static_cast<int64_t>(bytes);
    result.elapsed = secondsSince(startedAt);
    result.droppedPackets = copied.dropped;
    result.syncSeconds = pending.syncSeconds();
    result.readWithoutParsers = copied.readWithoutParsers;
    result.parsersNeeded = copied.parsersNeeded;
    return result;
}

} // namespace Trimmer
