/*
 * Checks a path with stat and then access, and returns the first problem found as a text with its
 * AVERROR code. The file itself is not opened, so no content is judged beyond its size.
 */
#include "engine/SourceAccess.h"

#include "engine/CauseText.h"

#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>

extern "C" {
#include <libavutil/error.h>
}

std::optional<SourceProblem> sourceProblem(const std::filesystem::path& path)
{
    struct stat status {};
    if (::stat(path.c_str(), &status) != 0) {
        // Saved at once, since building the string or calling causeText may overwrite errno.
        const int error = errno;
        std::string text;
        switch (error) {
        case ENOENT: text = "找不到源文件"; break;
        case ENOTDIR: text = "源文件的路径里有一段不是文件夹"; break;
        case EACCES:
        case EPERM: text = "没有读取源文件的权限"; break;
        case ELOOP: text = "源文件的符号链接构成循环"; break;
        default: text = "无法打开源文件（" + causeText(error) + "）"; break;
        }
        return SourceProblem{text, AVERROR(error)};
    }
    if (S_ISDIR(status.st_mode))
        return SourceProblem{"源路径是文件夹，不是影片文件", AVERROR(EISDIR)};
    if (!S_ISREG(status.st_mode))
        return SourceProblem{"源文件不是普通文件（管道、设备或套接字）", AVERROR(EINVAL)};
    if (status.st_size == 0)
        return SourceProblem{"源文件是空的", AVERROR_INVALIDDATA};
    // Other access errors are passed over and count as no problem.
    if (::access(path.c_str(), R_OK) != 0 && (errno == EACCES || errno == EPERM))
        return SourceProblem{"没有读取源文件的权限", AVERROR(EACCES)};
    return std::nullopt;
}
