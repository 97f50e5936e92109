// The temporary file beside a target and the rename that never replaces.
#include "system/Files.h"
#include "support/Fixtures.h"

#include <QString>
#include <cerrno>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>

namespace {

namespace fs = std::filesystem;

// A file that cannot be opened reads as an empty string.
std::string contents(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

TEST(Files, TemporaryNamesFitWhateverTheTargetsLength)
{
    const fs::path folder = testsupport::freshFolder("temporary");
    std::string longName;
    for (int i = 0; i < 83; ++i)
        longName += "剪";
    // 83 characters of three UTF-8 bytes make 249, and the six of "ab.mp4" reach 255, the usual
    // Linux limit for one name, so nothing could be appended to the full name.
    longName += "ab.mp4"; // 255 bytes
    for (const std::string& target : {std::string("clip.mp4"), longName}) {
        SCOPED_TRACE(target);
        const files::TemporaryFile temporary = files::createTemporaryBeside(folder / target);
        ASSERT_TRUE(temporary) << files::errnoText(temporary.error);
        const std::string name = temporary.path.filename().string();
        EXPECT_EQ(temporary.path.parent_path(), folder);
        EXPECT_LE(name.size(), 80u);
        // The leading dot hides the file from ordinary listings and is why the comparison below
        // starts at index 1.
        EXPECT_EQ(name.front(), '.');
        // The target's name begins it, cut on a character boundary.
        EXPECT_EQ(name.compare(1, 4, target.substr(0, 4)), 0);
        // A cut inside a three-byte character would decode to the replacement character.
        EXPECT_FALSE(QString::fromStdString(name).contains(QChar::ReplacementCharacter));
        fs::remove(temporary.path);
    }
}

TEST(Files, RenameNoReplaceKeepsAnExistingTarget)
{
    const fs::path folder = testsupport::freshFolder("noreplace");
    std::ofstream(folder / "new") << "new";
    std::ofstream(folder / "taken") << "the user's";

    // A refused rename must leave both files as they were, so the new content can still be placed
    // under another name.
    EXPECT_EQ(files::renameNoReplace(folder / "new", folder / "taken"), -EEXIST);
    EXPECT_EQ(contents(folder / "taken"), "the user's");
    EXPECT_EQ(contents(folder / "new"), "new");

    EXPECT_EQ(files::renameNoReplace(folder / "new", folder / "free"), 0);
    EXPECT_EQ(contents(folder / "free"), "new");
    EXPECT_FALSE(fs::exists(folder / "new"));
    EXPECT_EQ(files::renameNoReplace(folder / "gone", folder / "other"), -ENOENT);
}

} // namespace
