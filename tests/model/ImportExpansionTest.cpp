/*
 * Checks how a list of given paths turns into the list of movie files to import. Most tests build
 * a small tree in a fresh folder, expand it and compare the files found and the counts of those
 * left out; the last two test the name order and the path and extension rules on plain strings.
 * Files are picked by name and kind, not by content, so one byte of text is enough for a movie
 * here.
 */
#include "model/ImportExpansion.h"
#include "model/ImportSummary.h"
#include "support/Fixtures.h"
#include "support/WithoutCapabilities.h"

#include <fstream>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;
using importexpansion::expandImportURLs;

namespace {

// Makes the parent folders too, so a test can name a nested path without preparing its folders.
void touch(const fs::path& path)
{
    fs::create_directories(path.parent_path());
    std::ofstream(path) << "x";
}

// Gives the paths relative to `root` by text alone and keeps their order, so the expected lists
// check the sorting as well.
std::vector<std::string> names(const std::vector<std::string>& files, const fs::path& root)
{
    std::vector<std::string> relative;
    for (const std::string& file : files)
        relative.push_back(fs::path(file).lexically_relative(root).string());
    return relative;
}

} // namespace

// The order goes by file name across the whole tree, not by path: elsewhere/q.mp4 comes last
// because of its q, and b-link.mp4 in sub comes before b.mov at the top. Hidden files and
// everything in hidden folders are left out.
TEST(ImportExpansion, FolderGivesItsMoviesInFileNameOrder)
{
    const fs::path root = testsupport::freshFolder("expand");
    for (const char* name : {"b.mov", "a10.mp4", "a9.MP4", "notes.txt", ".x.mp4", "sub/c2.mts", "sub/c1.m2ts",
                             "sub/deeper/c3.M4V", ".hidden/z.mp4", "elsewhere/q.mp4", "sub/readme.pdf"})
        touch(root / "drop" / name);
    // Each of these has a movie-like name or path but is no plain file. The folder named
    // folder.mp4 is not listed, the linked folder is not entered (q.mp4 would come twice), the
    // link to a file is listed under its own name, and the pipe is ignored.
    fs::create_directories(root / "drop" / "folder.mp4");
    fs::create_directory_symlink(root / "drop" / "elsewhere", root / "drop" / "linked");
    fs::create_symlink(root / "drop" / "b.mov", root / "drop" / "sub" / "b-link.mp4");
    ASSERT_EQ(::mkfifo((root / "drop" / "pipe.mp4").c_str(), 0600), 0);

    const importexpansion::Expansion expansion = expandImportURLs({(root / "drop").string()});
    EXPECT_EQ(names(expansion.files, root / "drop"),
              (std::vector<std::string>{"a9.MP4", "a10.mp4", "sub/b-link.mp4", "b.mov", "sub/c1.m2ts",
                                        "sub/c2.mts", "sub/deeper/c3.M4V", "elsewhere/q.mp4"}));
    EXPECT_EQ(expansion.skipped, 0) << "files inside folders are never counted";
}

TEST(ImportExpansion, GivenFilesAreCountedAndDuplicatesKeptOnce)
{
    const fs::path root = testsupport::freshFolder("expand-files");
    touch(root / "clip.mp4");
    touch(root / "Clip.MP4");
    touch(root / "readme.pdf");
    touch(root / "notes");
    const std::string clip = (root / "clip.mp4").string();
    // Three spellings lead to clip.mp4: plain, with a "." component, and through "sub/..", where
    // sub does not exist and can only be reduced as text. Both names differing in case must exist
    // side by side, so the test needs a case-sensitive file system.
    const importexpansion::Expansion expansion = expandImportURLs(
        {clip, (root / "readme.pdf").string(), (root / "." / "clip.mp4").string(), (root / "gone.mp4").string(),
         (root / "notes").string(), (root / "Clip.MP4").string(), root.string() + "/sub/../clip.mp4", ""});
    EXPECT_EQ(expansion.files, (std::vector<std::string>{clip, (root / "Clip.MP4").string()}))
        << "the same path is kept once; a path differing in case is another file here";
    // readme.pdf and notes count as skipped; the missing gone.mp4 and the empty path do not.
    EXPECT_EQ(expansion.skipped, 2);
}

// A name in another encoding (Latin-1 "café") cannot travel as text: it is
// counted, and the summary says why, instead of vanishing.
TEST(ImportExpansion, NamesThatAreNotUtf8AreCountedWithTheirReason)
{
    const fs::path root = testsupport::freshFolder("expand-bytes");
    // The byte E9 alone is not valid UTF-8. The same name in UTF-8 stands beside it to show that
    // only the encoding decides.
    touch(root / "drop" / "caf\xe9.mp4");
    touch(root / "drop" / "café.mp4");
    const importexpansion::Expansion expansion = expandImportURLs({(root / "drop").string()});
    EXPECT_EQ(names(expansion.files, root / "drop"), std::vector<std::string>{"café.mp4"});
    EXPECT_EQ(expansion.undecodable, 1);
    EXPECT_EQ(importsummary::summary(1, 1, {}, 0, {}, expansion.undecodable),
              "已导入 1 条素材 · 共 1 条 · 跳过 1 个文件名不是 UTF-8 编码的文件");
}

// The folder's mode bits hold for root too: the walk runs without
// capabilities.
TEST(ImportExpansion, UnreadableFoldersAndMissingPathsAddNothing)
{
    const fs::path root = testsupport::freshFolder("expand-locked");
    touch(root / "open" / "a.mp4");
    touch(root / "open" / "locked" / "b.mp4");
    touch(root / "open" / "z" / "c.mp4");
    ::chmod((root / "open" / "locked").c_str(), 0);
    // Declared outside the lambda so that the result is still there once the capabilities are
    // back.
    importexpansion::Expansion expansion;
    const bool unprivileged = testsupport::runWithoutCapabilities([&] {
        expansion = expandImportURLs({(root / "open").string(), (root / "missing").string()});
    });
    ::chmod((root / "open" / "locked").c_str(), 0755);
    // Checked only after the mode is restored: a failing ASSERT leaves the test at once and would
    // otherwise leave the locked folder behind.
    ASSERT_TRUE(unprivileged) << "could not give up the capabilities";
    EXPECT_EQ(names(expansion.files, root / "open"), (std::vector<std::string>{"a.mp4", "z/c.mp4"}))
        << "the walk goes on past the folder it cannot read";
    EXPECT_EQ(expansion.skipped, 0);
}

TEST(ImportExpansion, NaturalOrderTable)
{
    // Digit runs compare as numbers, so 9 comes before 10 and 01 before 2; the two longest runs
    // exceed 64 bits and must not overflow. Letter case is ignored: "a.mp4" and "A.mp4" are tested
    // both ways round and neither is less than the other.
    const std::tuple<const char*, const char*, bool> cases[] = {
        {"a9.mp4", "a10.mp4", true},   {"a10.mp4", "a9.mp4", false}, {"A9.mp4", "a10.mp4", true},
        {"a.mp4", "B.mp4", true},      {"b.mp4", "A.mp4", false},    {"a.mp4", "A.mp4", false},
        {"A.mp4", "a.mp4", false},     {"a01.mp4", "a2.mp4", true},  {"a.mp4", "a.mp4.mov", true},
        {"clip 2.mov", "clip 10.mov", true}, {"x100000000000000000001", "x99999999999999999999", false},
        {"片段2.mp4", "片段10.mp4", true},
    };
    for (const auto& [a, b, less] : cases)
        EXPECT_EQ(importexpansion::naturalLess(a, b), less) << a << " < " << b;
}

TEST(ImportExpansion, StandardizedPathsAndExtensions)
{
    EXPECT_EQ(importexpansion::standardizedPath("/v/./a/../clip.MOV"), "/v/clip.MOV");
    EXPECT_EQ(importexpansion::standardizedPath("/v/folder/"), "/v/folder");
    EXPECT_EQ(importexpansion::standardizedPath("/"), "/");
    // A relative path is made absolute; the exact result depends on the working directory, so only
    // that is checked.
    EXPECT_TRUE(fs::path(importexpansion::standardizedPath("rel/x.mp4")).is_absolute());
    // Paths that are already standard come back as they are; the ones next to
    // them, one empty, "." or ".." component away, do not.
    const std::pair<const char*, const char*> cases[] = {
        {"/a/b.mp4", "/a/b.mp4"},   {"/a/.hidden", "/a/.hidden"}, {"/a/..b", "/a/..b"},
        {"/a/b..", "/a/b.."},       {"/a./b", "/a./b"},           {"/a//b", "/a/b"},
        {"//a", "/a"},              {"/a/b/.", "/a/b"},           {"/a/./b", "/a/b"},
        {"/a/b/..", "/a"},          {"/a/..", "/"},               {"/.", "/"},
        {"/..", "/"},               {"/a/b//", "/a/b"},
    };
    for (const auto& [given, expected] : cases)
        EXPECT_EQ(importexpansion::standardizedPath(given), expected) << given;
    for (const char* name : {"a.MTS", "a.m2ts", "a.mpeg", "a.mpg", "a.m4v", "a.mov", "a.Mp4"})
        EXPECT_TRUE(importexpansion::hasVideoExtension(name)) << name;
    // Only the last extension counts, and it must match whole. The leading dot of ".mp4" marks a
    // hidden name, not an extension.
    for (const char* name : {"a.avi", ".mp4", "mp4", "a.mp4.txt", "a.", "a.mp"})
        EXPECT_FALSE(importexpansion::hasVideoExtension(name)) << name;
}
