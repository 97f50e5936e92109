// A project never loses an entry: damaged elements, clips that cannot be read
// or are refused, missing clips and entries the import has not merged yet all
// go back into every save, in the project's own order; a project file that
// cannot be read at all is moved aside before anything is written there.
#include "ModelTestSupport.h"
#include "system/AtomicFile.h"
#include "store/Loc.h"
#include "support/Fixtures.h"

#include <fstream>

using namespace modeltest;
namespace fs = std::filesystem;

namespace {

// Each entry by its path, a damaged one by its text.
std::vector<std::string> entriesOf(const ProjectFile& file)
{
    std::vector<std::string> out;
    for (const ProjectFile::Entry& entry : file.sources)
        out.push_back(entry.damaged ? *entry.damaged : entry.path);
    return out;
}

class ProjectKeeping : public ModelTest {
protected:
    void SetUp() override
    {
        ModelTest::SetUp();
        folder = testsupport::freshFolder("keeping");
        home = std::make_unique<ScopedEnv>("TARNELL_HOME", (folder / "data").string());
    }

    std::string clip(const std::string& name, const std::string& fixture = "h264_aac.mp4")
    {
        const fs::path to = folder / "media" / name;
        fs::create_directories(to.parent_path());
        fs::copy_file(testsupport::fixture(fixture), to, fs::copy_options::overwrite_existing);
        return to.string();
    }

    void writeText(const fs::path& path, const std::string& text)
    {
        fs::create_directories(path.parent_path());
        std::ofstream(path, std::ios::binary) << text;
    }

    QString q(const fs::path& path) const { return QString::fromStdString(path.string()); }

    fs::path folder;
    std::unique_ptr<ScopedEnv> home;
};

} // namespace

TEST_F(ProjectKeeping, EveryEntrySurvivesOpenEditAutosaveAndReopenInItsOwnOrder)
{
    const std::string z = clip("z.mp4");
    const std::string broken = (folder / "media" / "broken.mp4").string();
    writeText(broken, "a flaky disk gave back garbage");
    const std::string a = clip("a.mp4");
    const std::string refused = clip("old.mpg", "mpeg2.mpg");
    const std::string gone = "/unplugged/disk/gone.mp4";
    const std::string damaged = R"({"note":"hand-edited","path":["not","a","string"]})";
    const fs::path project = folder / "p.velmora";
    writeText(project, R"({"name": "z", "sources": [
        {"path": ")" + z + R"(", "inPoint": 0, "outPoint": 1, "segments": [[0, 1]]},
        {"path": ")" + broken + R"(", "inPoint": 1, "outPoint": 2, "segments": [[1, 2], [2.5, 3]]},
        )" + damaged + R"(,
        {"path": ")" + a + R"(", "inPoint": 2, "outPoint": 3, "segments": [[2, 3]]},
        {"path": ")" + gone + R"(", "inPoint": 0, "outPoint": 4},
        {"path": ")" + refused + R"(", "segments": [[0, 1]]}
    ], "version": 1})");
    const std::vector<std::string> order{z, broken, damaged, a, gone, refused};

    ASSERT_TRUE(waitForImports(*state, [&] { state->loadProject(q(project)); }));
    ASSERT_EQ(state->sources().size(), 2);
    EXPECT_EQ(state->sources()[0].url(), q(z)) << "the project's order, not the names' order";
    EXPECT_EQ(state->sources()[1].url(), q(a));
    EXPECT_EQ(state->status(),
        QStringLiteral("已打开项目 · p.velmora · 缺失 3 个素材 · 跳过 1 个不支持无损剪切的文件（MPEG-2）"));
    EXPECT_EQ(entriesOf(readProject(project)), order) << "the merge's autosave";

    // An edit and its save keep every entry in place.
    QList<SourceItem> list = state->sources();
    list[1].segments = segments({{0.5, 1.5}});
    state->setSources(list);
    state->autosave();
    const ProjectFile saved = readProject(project);
    EXPECT_EQ(entriesOf(saved), order);
    EXPECT_EQ(saved.sources[1].segmentPairs(), (std::vector<std::pair<double, double>>{{1, 2}, {2.5, 3}}));
    EXPECT_EQ(saved.sources[3].segmentPairs(), (std::vector<std::pair<double, double>>{{0.5, 1.5}}));
    EXPECT_NE(readText(project).find(damaged), std::string::npos) << "the damaged element, as it stood";

    // Reopened (as at the next launch): the same list, the same file.
    ASSERT_TRUE(waitForImports(*state, [&] { state->loadProject(q(project)); }));
    ASSERT_EQ(state->sources().size(), 2);
    EXPECT_EQ(state->sources()[0].url(), q(z));
    EXPECT_EQ(ranges(state->sources()[1].segments), (std::vector<std::pair<double, double>>{{0.5, 1.5}}));
    state->autosave();
    EXPECT_EQ(entriesOf(readProject(project)), order);
}

TEST_F(ProjectKeeping, EntriesTheImportHasNotMergedYetAreInEverySave)
{
    const std::string a = clip("a.mp4");
    const std::string b = clip("b.mp4");
    const fs::path project = folder / "p.velmora";
    ProjectFile file;
    file.sources.resize(2);
    file.sources[0].path = a;
    file.sources[0].segments = std::vector<std::vector<double>>{{0, 1}};
    file.sources[1].path = b;
    file.sources[1].segments = std::vector<std::vector<double>>{{1, 2}};
    ASSERT_TRUE(atomicfile::write(project, *file.encode().bytes));

    // A file dropped while the project's import still runs saves at once.
    const bool finished = waitForImports(*state, [&] {
        state->loadProject(q(project));
        state->setSources({makeItem("dropped.mp4", 10)});
        state->autosave();
        EXPECT_EQ(entriesOf(readProject(project)), (std::vector<std::string>{"/clips/dropped.mp4", a, b}));
    });
    ASSERT_TRUE(finished);
    ASSERT_EQ(state->sources().size(), 3);
    EXPECT_EQ(entriesOf(readProject(project)), (std::vector<std::string>{"/clips/dropped.mp4", a, b}));

    // Once merged, an entry belongs to the list: removing its source removes it.
    state->setSources({state->sources()[0], state->sources()[2]});
    state->autosave();
    EXPECT_EQ(entriesOf(readProject(project)), (std::vector<std::string>{"/clips/dropped.mp4", b}));
}

TEST_F(ProjectKeeping, AnUnreadableProjectFileIsMovedAsideBeforeTheFirstWrite)
{
    const fs::path data = folder / "data";
    writeText(data / "autosave.velmora", "{\"sources\": [ truncated by a crash");
    writeText(data / "autosave.velmora.unreadable", "an earlier one, kept by the user");

    state->restoreOnLaunch();
    EXPECT_TRUE(state->status().startsWith(QStringLiteral("打开项目失败："))) << state->status().toStdString();
    EXPECT_TRUE(state->sources().isEmpty());

    state->setSources({makeItem("new.mp4", 10)});
    state->autosave();

    EXPECT_EQ(state->status(), Lf(QStringLiteral("项目文件无法读取，已移到 %@"), "autosave.velmora.unreadable-2"));
    EXPECT_EQ(readText(data / "autosave.velmora.unreadable-2"), "{\"sources\": [ truncated by a crash");
    EXPECT_EQ(readText(data / "autosave.velmora.unreadable"), "an earlier one, kept by the user");
    EXPECT_EQ(entriesOf(readProject(data / "autosave.velmora")), std::vector<std::string>{"/clips/new.mp4"});

    // The file is a project again: later saves just write it.
    state->saveProject();
    EXPECT_EQ(state->status(), QStringLiteral("已保存 · autosave.velmora"));
    EXPECT_FALSE(fs::exists(data / "autosave.velmora.unreadable-3"));
}

TEST_F(ProjectKeeping, KeptEntriesGoBackBesideTheirNeighboursWhateverTheListsOrder)
{
    const std::string a = clip("a.mp4");
    const std::string b = clip("b.mp4");
    const std::string c = clip("c.mp4");
    const fs::path project = folder / "p.velmora";
    ProjectFile file;
    for (const std::string& path : {std::string("/gone/0.mp4"), a, std::string("/gone/1.mp4"), b,
             std::string("/gone/2.mp4"), std::string("/gone/3.mp4"), c}) {
        ProjectFile::Entry entry;
        entry.path = path;
        entry.segments = std::vector<std::vector<double>>{{0, 1}};
        file.sources.push_back(entry);
    }
    ASSERT_TRUE(atomicfile::write(project, *file.encode().bytes));
    ASSERT_TRUE(waitForImports(*state, [&] { state->loadProject(q(project)); }));
    ASSERT_EQ(state->sources().size(), 3);

    // The user puts the last clip first.
    const QList<SourceItem> list = state->sources();
    state->setSources({list[2], list[0], list[1]});
    state->autosave();
    EXPECT_EQ(entriesOf(readProject(project)),
        (std::vector<std::string>{c, "/gone/0.mp4", a, "/gone/1.mp4", b, "/gone/2.mp4", "/gone/3.mp4"}));
}

TEST_F(ProjectKeeping, NamesDifferingOnlyInCaseAreTwoSources)
{
    const std::string upper = clip("Clip.mp4");
    const std::string lower = clip("clip.mp4");
    ASSERT_TRUE(waitForImports(*state, [&] { state->importURLs({q(folder / "media")}); }));
    EXPECT_EQ(state->sources().size(), 2) << state->status().toStdString();

    const fs::path project = folder / "p.velmora";
    ProjectFile file;
    file.sources.resize(2);
    file.sources[0].path = upper;
    file.sources[0].segments = std::vector<std::vector<double>>{{0, 0.5}};
    file.sources[1].path = lower;
    file.sources[1].segments = std::vector<std::vector<double>>{{0.5, 1}};
    ASSERT_TRUE(atomicfile::write(project, *file.encode().bytes));
    ASSERT_TRUE(waitForImports(*state, [&] { state->loadProject(q(project)); }));
    ASSERT_EQ(state->sources().size(), 2);
    EXPECT_EQ(ranges(state->sources()[1].segments), (std::vector<std::pair<double, double>>{{0.5, 1}}));
    state->autosave();
    const ProjectFile saved = readProject(project);
    EXPECT_EQ(entriesOf(saved), (std::vector<std::string>{upper, lower}));
    EXPECT_EQ(saved.sources[1].segmentPairs(), (std::vector<std::pair<double, double>>{{0.5, 1}}));
}

TEST_F(ProjectKeeping, TheSameFileListedTwiceKeepsTheFirstEntrysRangesAndSaysADuplicateWasDropped)
{
    const std::string a = clip("a.mp4");
    const std::string linked = (folder / "media" / "link-to-a.mp4").string();
    fs::create_hard_link(a, linked);
    const fs::path project = folder / "p.velmora";
    ProjectFile file;
    file.sources.resize(3);
    file.sources[0].path = a;
    file.sources[0].segments = std::vector<std::vector<double>>{{0.2, 0.6}};
    file.sources[1].path = a;
    file.sources[1].segments = std::vector<std::vector<double>>{{0, 1}};
    file.sources[2].path = linked;
    file.sources[2].segments = std::vector<std::vector<double>>{{0.1, 0.3}};
    ASSERT_TRUE(atomicfile::write(project, *file.encode().bytes));

    ASSERT_TRUE(waitForImports(*state, [&] { state->loadProject(q(project)); }));
    ASSERT_EQ(state->sources().size(), 1);
    EXPECT_EQ(ranges(state->sources()[0].segments), (std::vector<std::pair<double, double>>{{0.2, 0.6}}));
    EXPECT_TRUE(state->status().contains(QStringLiteral("已去掉 2 个重复条目"))) << state->status().toStdString();
    EXPECT_FALSE(state->status().contains(QStringLiteral("缺失"))) << "a duplicate is not a missing clip";
    EXPECT_EQ(entriesOf(readProject(project)), std::vector<std::string>{a});
}

TEST_F(ProjectKeeping, AFileChangedByAnotherProgramSinceOurSaveIsReadAgainBeforeItIsReplaced)
{
    state->setSources({makeItem("one.mp4", 10)});
    state->autosave();
    const fs::path autosave = folder / "data" / "autosave.velmora";
    ASSERT_EQ(entriesOf(readProject(autosave)), std::vector<std::string>{"/clips/one.mp4"});
    state->autosave(); // unchanged since: written again without a read

    writeText(autosave, "{\"sources\": [ cut short by another program");
    state->autosave();
    EXPECT_EQ(readText(folder / "data" / "autosave.velmora.unreadable"), "{\"sources\": [ cut short by another program");
    EXPECT_EQ(entriesOf(readProject(autosave)), std::vector<std::string>{"/clips/one.mp4"});
}
