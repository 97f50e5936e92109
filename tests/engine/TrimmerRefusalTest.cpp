// What the trimmer refuses, and what it leaves behind when an export fails:
// never a changed source, never a lost destination, never a temporary file.
#include "engine/MovieWriter.h"
#include "engine/TarnellError.h"
#include "engine/Trimmer.h"
#include "support/Fixtures.h"

#include <QCryptographicHash>
#include <QFile>
#include <atomic>
#include <cerrno>
#include <cmath>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <optional>
#include <poll.h>
#include <sys/inotify.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

extern "C" {
#include <libavutil/error.h>
}

namespace {

namespace fs = std::filesystem;

const std::string kSameFile = "输出路径与源文件相同，已阻止覆盖";

QByteArray checksum(const fs::path& path)
{
    QFile file(QString::fromStdString(path.string()));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QCryptographicHash hash(QCryptographicHash::Sha256);
    hash.addData(&file);
    return hash.result();
}

std::vector<std::string> namesIn(const fs::path& folder)
{
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

TarnellError trimError(const std::function<void()>& run)
{
    try {
        run();
    } catch (const TarnellError& error) {
        return error;
    }
    ADD_FAILURE() << "the trim did not fail";
    return TarnellError(TarnellError::Kind::cannotCreateReader);
}

void writeText(const fs::path& path, const std::string& text)
{
    std::ofstream(path) << text;
}

struct Refusal {
    const char* name;
    const char* source;      // fixture copied into the folder as `sourceName`
    const char* sourceName;
    const char* destination; // in the same folder; pre-existing unless `fresh`
    bool fresh;
    std::function<void(const fs::path& folder)> prepare;
    TarnellError::Kind kind;
    std::string payload;
    double start = 0.5;
    double end = 1.5;
};

void PrintTo(const Refusal& refusal, std::ostream* out) { *out << refusal.name; }

class TrimRefusal : public ::testing::TestWithParam<Refusal> {};

TEST_P(TrimRefusal, LeavesSourceAndDestinationAsTheyWere)
{
    const Refusal& r = GetParam();
    const fs::path folder = testsupport::freshFolder("refusal");
    const fs::path source = folder / r.sourceName;
    fs::copy_file(testsupport::fixture(r.source), source);
    const fs::path destination = folder / r.destination;
    if (r.prepare)
        r.prepare(folder);
    else if (!r.fresh)
        writeText(destination, "the user's earlier export\n");
    const auto namesBefore = namesIn(folder);
    const QByteArray sourceBefore = checksum(source);
    const QByteArray destinationBefore = checksum(destination);

    const TarnellError error = trimError([&] { Trimmer::trim(source, destination, r.start, r.end); });

    EXPECT_EQ(error.kind(), r.kind) << error.description();
    EXPECT_EQ(error.payload(), r.payload);
    EXPECT_EQ(checksum(source), sourceBefore);
    EXPECT_EQ(checksum(destination), destinationBefore);
    EXPECT_EQ(namesIn(folder), namesBefore) << "a file appeared or vanished";
}

INSTANTIATE_TEST_SUITE_P(Cases, TrimRefusal,
    ::testing::Values(
        // Names that differ only in case are refused, as on the system this
        // product was designed for, even though Linux keeps them apart.
        Refusal{"CaseOnlyDiffers", "h264_aac.mp4", "Clip.MOV", "clip.mov", true, nullptr,
            TarnellError::Kind::exportFailed, kSameFile},
        Refusal{"SamePathThroughDotDot", "h264_aac.mp4", "clip.mp4", "sub/../clip.mp4", true,
            [](const fs::path& folder) { fs::create_directory(folder / "sub"); }, TarnellError::Kind::exportFailed,
            kSameFile},
        Refusal{"HardLinkToSource", "h264_aac.mp4", "clip.mp4", "link.mp4", true,
            [](const fs::path& folder) { fs::create_hard_link(folder / "clip.mp4", folder / "link.mp4"); },
            TarnellError::Kind::exportFailed, kSameFile},
        Refusal{"SymlinkToSource", "h264_aac.mp4", "clip.mp4", "alias.mov", true,
            [](const fs::path& folder) { fs::create_symlink(folder / "clip.mp4", folder / "alias.mov"); },
            TarnellError::Kind::exportFailed, kSameFile},
        Refusal{"AviContainer", "h264_aac.mp4", "clip.mp4", "out.avi", false, nullptr,
            TarnellError::Kind::unsupportedContainer, "avi"},
        Refusal{"UpperCaseExtensionIsLowered", "h264_aac.mp4", "clip.mp4", "out.MKV", false, nullptr,
            TarnellError::Kind::unsupportedContainer, "mkv"},
        Refusal{"NoExtension", "h264_aac.mp4", "clip.mp4", "out", false, nullptr,
            TarnellError::Kind::unsupportedContainer, "（输出文件名没有扩展名）"},
        Refusal{"ProResIntoMp4", "prores.mov", "clip.mov", "out.mp4", false, nullptr,
            TarnellError::Kind::unsupportedContainer, "mp4"},
        // QuickTime has no FLAC; the muxer's tag table lists it all the same.
        Refusal{"FlacIntoQuickTime", "flac.mp4", "clip.mp4", "out.mov", false, nullptr,
            TarnellError::Kind::unsupportedContainer, "mov"},
        Refusal{"NotAMovie", "h264_aac.mp4", "clip.mp4", "out.mp4", false,
            [](const fs::path& folder) {
                writeText(folder / "clip.mp4", "#EXTM3U\nfile:///etc/passwd\n");
                writeText(folder / "out.mp4", "the user's earlier export\n");
            },
            TarnellError::Kind::exportFailed, "无法创建导出会话（容器或编码不被支持）"},
        // Fails after writing began: the range lies past the end of the clip.
        Refusal{"RangePastTheEnd", "h264_aac.mp4", "clip.mp4", "out.mp4", false,
            [](const fs::path& folder) { writeText(folder / "out.mp4", "the user's earlier export\n"); },
            TarnellError::Kind::exportFailed, "所选范围内没有可复制的画面", 30, 40}),
    [](const ::testing::TestParamInfo<Refusal>& info) { return std::string(info.param.name); });

TEST(TrimRefusalRange, EndMustFollowStart)
{
    const fs::path folder = testsupport::freshFolder("range");
    const std::string source = testsupport::fixture("h264_aac.mp4");
    const double nan = std::nan("");
    for (auto [start, end] : {std::pair{1.0, 1.0}, {2.0, 1.0}, {nan, 1.0}, {0.0, nan}}) {
        const TarnellError error = trimError([&] { Trimmer::trim(source, folder / "out.mp4", start, end); });
        EXPECT_EQ(error.kind(), TarnellError::Kind::badRange) << start << ".." << end;
        EXPECT_EQ(error.description(), "入点必须小于出点");
    }
    EXPECT_TRUE(namesIn(folder).empty());
}

// The runner maps these to short messages of its own.
TEST(TrimFailure, KeepsTheSystemErrorUnderneath)
{
    const fs::path folder = testsupport::freshFolder("errors");
    const std::string source = testsupport::fixture("h264_aac.mp4");

    const TarnellError missing = trimError([&] { Trimmer::trim(folder / "gone.mp4", folder / "out.mp4", 0, 1); });
    EXPECT_EQ(missing.kind(), TarnellError::Kind::exportFailed);
    EXPECT_EQ(missing.payload(), "找不到源文件");
    EXPECT_EQ(missing.underlyingError(), AVERROR(ENOENT));

    // A folder that cannot exist: its parent is a file.
    writeText(folder / "plain", "x");
    const TarnellError noFolder = trimError([&] { Trimmer::trim(source, folder / "plain" / "out.mp4", 0, 1); });
    EXPECT_EQ(noFolder.kind(), TarnellError::Kind::exportFailed);
    EXPECT_EQ(noFolder.underlyingError(), AVERROR(ENOTDIR));
    EXPECT_EQ(namesIn(folder), std::vector<std::string>{"plain"});
}

// A write that fails halfway (the disk fills up) leaves the earlier export in
// place, removes the partial file and reports the write error itself.
TEST(TrimFailure, WriteErrorMidwayLeavesNothingBehind)
{
    const fs::path folder = testsupport::freshFolder("full");
    const std::string source = testsupport::fixture("h264_aac.mp4");
    const fs::path destination = folder / "out.mp4";
    writeText(destination, "the user's earlier export\n");

    // Files of this process may not grow past 64 KiB: writes fail with EFBIG,
    // as the trimmer ignores the signal that would otherwise end the process.
    rlimit saved {};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    rlimit small = saved;
    small.rlim_cur = 64 * 1024;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    const TarnellError error = trimError([&] { Trimmer::trim(source, destination, 0, 4); });
    setrlimit(RLIMIT_FSIZE, &saved);

    EXPECT_EQ(error.kind(), TarnellError::Kind::exportFailed);
    EXPECT_EQ(error.underlyingError(), AVERROR(EFBIG)) << error.description();
    EXPECT_EQ(namesIn(folder), std::vector<std::string>{"out.mp4"});
    std::ifstream kept(destination);
    std::string line;
    std::getline(kept, line);
    EXPECT_EQ(line, "the user's earlier export");
}

// Each way the source cannot be opened says what is wrong with it.
TEST(TrimFailure, NamesWhyTheSourceCannotBeOpened)
{
    const fs::path folder = testsupport::freshFolder("sources");
    fs::create_directory(folder / "folder.mp4");
    ASSERT_EQ(::mkfifo((folder / "pipe.mp4").c_str(), 0600), 0);
    fs::create_symlink(folder / "loop-b.mp4", folder / "loop-a.mp4");
    fs::create_symlink(folder / "loop-a.mp4", folder / "loop-b.mp4");
    writeText(folder / "empty.mp4", "");
    writeText(folder / "text.mp4", "not a movie at all, just some words\n");
    writeText(folder / "file", "x");
    const std::pair<const char*, std::string> cases[] = {
        {"missing.mp4", "找不到源文件"},
        {"file/clip.mp4", "源文件的路径里有一段不是文件夹"},
        {"folder.mp4", "源路径是文件夹，不是影片文件"},
        {"pipe.mp4", "源文件不是普通文件（管道、设备或套接字）"},
        {"loop-a.mp4", "源文件的符号链接构成循环"},
        {"empty.mp4", "源文件是空的"},
        {"text.mp4", "无法创建导出会话（容器或编码不被支持）"},
    };
    for (const auto& [name, text] : cases) {
        const TarnellError error = trimError([&] { Trimmer::trim(folder / name, folder / "out" / "x.mp4", 0, 1); });
        EXPECT_EQ(error.description(), "导出失败：" + text) << name;
    }
    EXPECT_FALSE(fs::exists(folder / "out")) << "the output folder was made for nothing";
}

// A source cut short or replaced since it was imported ends before the
// range does: the export fails and says so, rather than write a shorter file
// as if it were whole, and leaves nothing behind.
TEST(TrimFailure, RefusesASourceThatEndsBeforeTheRange)
{
    struct Case {
        const char* name;
        const char* fixture;
        double keptShare; // of its bytes
        double end;       // the range's end, as imported from the whole clip
    };
    const Case cases[] = {
        // The header first, so the index survives and points past the end.
        {"cut.mp4", "faststart.mp4", 0.5, 4.0},
        // No index: the copy runs into the end of the file.
        {"cut.mts", "h264.mts", 0.5, 3.0},
        // A clip of 0.2 s now lies where a clip of 4 s was imported.
        {"replaced.mp4", "tiny.mp4", 1.0, 4.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path folder = testsupport::freshFolder("short");
        fs::copy_file(testsupport::fixture(c.fixture), folder / c.name);
        if (c.keptShare < 1) // whole transport packets
            fs::resize_file(folder / c.name, static_cast<uintmax_t>(fs::file_size(folder / c.name) * c.keptShare) / 188 * 188);
        const TarnellError error = trimError([&] { Trimmer::trim(folder / c.name, folder / "out" / "x.mp4", 0, c.end); });
        EXPECT_EQ(error.kind(), TarnellError::Kind::exportFailed);
        EXPECT_EQ(error.payload().rfind("源文件已改变或提前结束：", 0), 0u) << error.payload();
        EXPECT_EQ(namesIn(folder), std::vector<std::string>{c.name});
    }
}

// A source written over in place while it is exported (a sync tool, a second
// program) keeps its name and length: the copy of its mixed bytes must not
// count as complete. The export fails as for a source cut short and leaves
// nothing. The change comes as soon as the export reads the source; through
// the packet copy the copy of this long clip goes on well past that.
TEST(TrimFailure, RefusesASourceWrittenOverDuringItsExport)
{
    const fs::path folder = testsupport::freshFolder("overwritten");
    const fs::path source = folder / "clip.mp4";
    fs::copy_file(testsupport::fixture("long.mp4"), source);
    const uintmax_t size = fs::file_size(source);
    setMovieWriterEnabled(false);
    struct Restore {
        ~Restore() { setMovieWriterEnabled(true); }
    } restore;

    const int watch = ::inotify_init1(IN_CLOEXEC);
    ASSERT_GE(watch, 0);
    ASSERT_GE(::inotify_add_watch(watch, source.c_str(), IN_ACCESS), 0);
    std::atomic<bool> finished{false};
    std::optional<TarnellError> failure;
    std::thread exporting([&] {
        try {
            Trimmer::trim(source, folder / "out" / "cut.mp4", 0, 900);
        } catch (const TarnellError& error) {
            failure = error;
        }
        finished = true;
    });
    pollfd first{watch, POLLIN, 0};
    const bool readBegan = ::poll(&first, 1, 10000) == 1;
    ::close(watch);
    {
        std::fstream file(source, std::ios::in | std::ios::out | std::ios::binary);
        file.seekp(static_cast<std::streamoff>(size / 2));
        file << std::string(4096, 'x');
    }
    const bool whileExporting = !finished;
    exporting.join();

    ASSERT_TRUE(readBegan) << "the export never read its source";
    ASSERT_TRUE(whileExporting) << "the export ended before its source changed";
    ASSERT_TRUE(failure.has_value()) << "the export of a source written over was reported complete";
    EXPECT_EQ(failure->kind(), TarnellError::Kind::exportFailed);
    EXPECT_EQ(failure->payload().rfind("源文件已改变或提前结束：", 0), 0u) << failure->payload();
    EXPECT_EQ(fs::file_size(source), size);
    EXPECT_EQ(namesIn(folder), std::vector<std::string>{"clip.mp4"});
}

// Folders made for an output that then fails go again; folders that were
// there stay, and a folder that cannot be made is reported as such.
TEST(TrimFailure, RemovesOnlyTheFoldersItMade)
{
    const fs::path folder = testsupport::freshFolder("folders");
    const std::string source = testsupport::fixture("h264_aac.mp4");
    fs::create_directory(folder / "kept");
    const TarnellError error = trimError([&] { Trimmer::trim(source, folder / "kept" / "new" / "deeper" / "x.mp4", 30, 40); });
    EXPECT_EQ(error.payload(), "所选范围内没有可复制的画面");
    EXPECT_EQ(namesIn(folder), std::vector<std::string>{"kept"});
    EXPECT_TRUE(namesIn(folder / "kept").empty());

    // /sys accepts no new folders: the system's own reason comes through.
    const TarnellError refused = trimError([&] { Trimmer::trim(source, "/sys/velmora-test/x.mp4", 0, 1); });
    EXPECT_NE(refused.underlyingError(), AVERROR(ENOENT)) << refused.description();
    EXPECT_NE(refused.underlyingError(), 0);
}

TEST(TrimSuccess, ReplacesAnEarlierExportAndCreatesMissingFolders)
{
    const fs::path folder = testsupport::freshFolder("success");
    const std::string source = testsupport::fixture("h264_aac.mp4");
    writeText(folder / "out.mp4", "the user's earlier export\n");

    const TrimResult replaced = Trimmer::trim(source, folder / "out.mp4", 0, 1);
    EXPECT_GT(replaced.bytes, 1000);
    EXPECT_EQ(namesIn(folder), std::vector<std::string>{"out.mp4"});

    // A start before the movie copies from its beginning, without a gap.
    const TrimResult early = Trimmer::trim(source, folder / "early.mp4", -2, 1);
    EXPECT_EQ(early.actualStart, -2);
    EXPECT_NEAR(early.duration, 1.0, 0.1);
    fs::remove(folder / "early.mp4");

    // The extension picks the container, whatever its case.
    const fs::path nested = folder / "a" / "b";
    Trimmer::trim(source, nested / "upper.M4V", 0, 1);
    Trimmer::trim(source, nested / "movie.mov", 0, 1);
    auto brand = [](const fs::path& path) {
        std::ifstream in(path, std::ios::binary);
        char header[12] = {};
        in.read(header, sizeof header);
        return std::string(header + 4, 8);
    };
    EXPECT_EQ(brand(nested / "upper.M4V"), "ftypisom");
    EXPECT_EQ(brand(nested / "movie.mov"), "ftypqt  ");
    EXPECT_EQ(namesIn(nested), (std::vector<std::string>{"movie.mov", "upper.M4V"}));
}

} // namespace
