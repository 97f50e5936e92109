// The user's files as dotfile managers keep them (linked in from another
// folder), a damaged settings file set aside and a settings folder nothing
// can be saved into, as the model sees them.
#include "ModelTestSupport.h"
#include "store/Loc.h"
#include "support/Fixtures.h"
#include "support/WithoutCapabilities.h"
#include "system/UserDefaults.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <algorithm>
#include <fstream>
#include <sys/stat.h>

using namespace modeltest;
namespace fs = std::filesystem;

namespace {

std::vector<std::string> names(const fs::path& folder)
{
    std::vector<std::string> found;
    for (const auto& entry : fs::directory_iterator(folder))
        found.push_back(entry.path().filename().string());
    std::sort(found.begin(), found.end());
    return found;
}

std::vector<std::string> paths(const ProjectFile& file)
{
    std::vector<std::string> out;
    for (const ProjectFile::Entry& entry : file.sources)
        out.push_back(entry.path);
    return out;
}

} // namespace

// Saves follow the link to the project file and keep it; the file it leads
// to is the one checked before it is written over.
TEST_F(ModelTest, AProjectFileThatIsALinkStaysOneAndItsFileGetsEverySave)
{
    const fs::path folder = testsupport::freshFolder("project-link");
    fs::create_directories(folder / "dotfiles");
    fs::create_directories(folder / "work");
    const fs::path kept = folder / "dotfiles" / "p.velmora";
    const fs::path link = folder / "work" / "p.velmora";
    fs::create_symlink("../dotfiles/p.velmora", link);
    const QString project = QString::fromStdString(link.string());

    state->setSources({makeItem("a.mp4", 10)});
    ASSERT_TRUE(state->writeProject(project)) << state->status().toStdString();
    state->setSources({makeItem("b.mp4", 10)});
    ASSERT_TRUE(state->writeProject(project)) << state->status().toStdString();
    EXPECT_TRUE(fs::is_symlink(link));
    EXPECT_EQ(paths(readProject(kept)), std::vector<std::string>{"/clips/b.mp4"});
    EXPECT_EQ(names(folder / "work"), std::vector<std::string>{"p.velmora"});
    EXPECT_EQ(names(folder / "dotfiles"), std::vector<std::string>{"p.velmora"}) << "a project needs no set-aside";

    // A linked project this launch never read, damaged where it is kept: set
    // aside beside that file before the save.
    const fs::path damaged = folder / "dotfiles" / "q.velmora";
    const fs::path damagedLink = folder / "work" / "q.velmora";
    std::ofstream(damaged, std::ios::binary | std::ios::trunc) << "{ damaged";
    fs::create_symlink("../dotfiles/q.velmora", damagedLink);
    state->setSources({makeItem("c.mp4", 10)});
    ASSERT_TRUE(state->writeProject(QString::fromStdString(damagedLink.string()))) << state->status().toStdString();
    EXPECT_TRUE(fs::is_symlink(damagedLink));
    EXPECT_EQ(readText(folder / "dotfiles" / "q.velmora.unreadable"), "{ damaged");
    EXPECT_EQ(paths(readProject(damaged)), std::vector<std::string>{"/clips/c.mp4"});
    EXPECT_EQ(names(folder / "work"), (std::vector<std::string>{"p.velmora", "q.velmora"}));
}

// A settings file that was not JSON is copied aside before a new one takes
// its place; the status line says where the copy is, also of a copy made
// before the model was there to hear of it.
TEST_F(ModelTest, ASettingsFileSetAsideIsSaidInTheStatusLine)
{
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("velmora/defaults.json"));
    const auto damage = [&](const QByteArray& bytes) {
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(bytes);
    };
    damage("{ \"velmora.prefs.v1\": ");
    UserDefaults defaults(QStringLiteral("velmora"), folder.path());
    defaults.setValue(QStringLiteral("velmora.languages"), QStringLiteral("en"));
    EXPECT_EQ(state->status(), L(QStringLiteral("就绪")));

    state->watchSettingsFile(defaults);
    EXPECT_EQ(state->status(), Lf(QStringLiteral("设置文件无法读取，原文件已保留为 %@"), path + ".unreadable"));

    state->setStatus(L(QStringLiteral("就绪")));
    defaults.setValue(QStringLiteral("velmora.languages"), QStringLiteral("zh"));
    EXPECT_EQ(state->status(), L(QStringLiteral("就绪"))) << "a good file is just written";

    damage("[]");
    defaults.setValue(QStringLiteral("velmora.languages"), QStringLiteral("en"));
    EXPECT_EQ(state->status(), Lf(QStringLiteral("设置文件无法读取，原文件已保留为 %@"), path + ".unreadable-2"));
}

// A settings folder its user may not write into: the status line says so
// once, by the folder's name, while every change lives on until the
// program ends.
TEST_F(ModelTest, ASettingsFolderThatCannotBeWrittenIsSaidOnce)
{
    const fs::path folder = testsupport::freshFolder("settings-read-only");
    const QString suite = QString::fromStdString((folder / "velmora").string());
    fs::create_directories(folder / "velmora");
    std::ofstream(folder / "velmora" / "defaults.json") << "{}";
    ::chmod(QFile::encodeName(suite).constData(), 0555);
    UserDefaults defaults(QStringLiteral("velmora"), QString::fromStdString(folder.string()));
    state->watchSettingsFile(defaults);
    const auto change = [&](int value) {
        const bool unprivileged =
            testsupport::runWithoutCapabilities([&] { defaults.setValue(QStringLiteral("a"), value); });
        QCoreApplication::processEvents(); // the handler's word, queued from the writing thread
        return unprivileged;
    };
    const bool unprivileged = change(1);
    const QString first = state->status();
    state->setStatus(QStringLiteral("就绪"));
    change(2);
    ::chmod(QFile::encodeName(suite).constData(), 0755);
    ASSERT_TRUE(unprivileged) << "could not give up the capabilities";
    EXPECT_EQ(first, Lf(QStringLiteral("设置无法保存：没有写入权限（%@）"), suite));
    EXPECT_EQ(state->status(), QStringLiteral("就绪")) << "said once";
    EXPECT_EQ(defaults.value(QStringLiteral("a")).toInt(), 2);
}
