/*
 * Carries out a write that chooseMovieWriter has prepared. The header is built in memory first,
 * then the opening boxes are written, the span is copied from source to target, and the header is
 * written last. Each write names its own offset, so the target's file position plays no part.
 * Failures travel as negative errno values until failWriting or writeMovie turns them into a
 * TarnellError.
 */
#include "engine/MovieWriter.h"

#include "engine/CauseText.h"
#include "system/FileRangeCopy.h"
#include "engine/TarnellError.h"
#include "engine/TrimSession.h"
#include "media/MediaInput.h"

#include <cerrno>
#include <chrono>
#include <unistd.h>

namespace {

[[noreturn]] void failWriting(int error)
{
    throw TarnellError::exportFailed(std::string("写入导出文件时出错（") + causeText(error) + "）")
        .withUnderlyingError(error);
}

// Seconds since 1904-01-01, the epoch of movie headers.
uint64_t headerNow()
{
    const auto now = std::chrono::system_clock::now().time_since_epoch();
    return static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::seconds>(now).count()) + 2082844800ull;
}

// Returns 0 or a negative errno. pwrite may take fewer bytes than asked, so the loop goes on from
// what was written, and an interrupted call is repeated.
int writeAll(int descriptor, const std::vector<uint8_t>& bytes, int64_t at)
{
    for (size_t done = 0; done < bytes.size();) {
        const ssize_t put = ::pwrite(descriptor, bytes.data() + done, bytes.size() - done, at + static_cast<int64_t>(done));
        if (put < 0) {
            if (errno == EINTR)
                continue;
            return -errno;
        }
        done += static_cast<size_t>(put);
    }
    return 0;
}

// Owns the descriptor and closes it on every way out, exceptions included; copying is barred
// because two owners would close it twice.
class Descriptor {
public:
    explicit Descriptor(int descriptor) : descriptor_(descriptor) {}
    ~Descriptor()
    {
        if (descriptor_ >= 0)
            ::close(descriptor_);
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int get() const { return descriptor_; }

private:
    int descriptor_;
};

} // namespace

void writeMovie(const MovieWriterJob& job, const PacketCopyRequest& request, const TrimSession& session)
{
    const Descriptor source(media::duplicateInputDescriptor(request.input));
    if (source.get() < 0)
        failWriting(-EBADF);
    const int target = request.outputDescriptor;
    const MovieLayout& layout = job.layout;
    std::vector<uint8_t> header;
    try {
        // Built before the first write, so a failure here leaves the output untouched.
        header = buildMovieHeader(job.tracks, job.source.metadata, layout, job.plan, headerNow());
    } catch (const std::exception&) {
        throw TarnellError::exportFailed("无法写入影片的剪辑表").withUnderlyingError(-EIO);
    }
    if (const int rc = writeAll(target, layout.head, 0); rc < 0)
        failWriting(rc);
    const int rc = copyFileRange(source.get(), layout.spanStart, target, layout.dataStart, layout.spanLength,
        [&session] { return session.isCancelled(); });
    // Cancelling and a source that ended early have errors of their own, so they are tested before
    // the general case, which takes any negative code.
    if (rc == -ECANCELED)
        throw TarnellError::cancelled();
    if (rc == -ENODATA)
        throw TarnellError::exportFailed(std::string(kSourceEndedEarly) + "：读取样本数据时文件已结束")
            .withUnderlyingError(AVERROR_EOF);
    if (rc < 0)
        failWriting(rc);
    if (const int written = writeAll(target, header, layout.dataStart + layout.spanLength); written < 0)
        failWriting(written);
}
