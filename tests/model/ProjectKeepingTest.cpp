// A project never loses an entry: damaged elements, clips that cannot be read
// or are refused, missing clips and entries the import has not merged yet all
// go back into every save, in the project's own order; a project file that
// cannot be read at all is moved aside before anything is written there.
#include "ModelTestSupport.h"
#include "system/AtomicFile.h"
#include "store/Loc.h"
#include "support/Fixtures.h"
#include "support/QtPrinters.h"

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

    using Ranges = std::vector<std::pair<double, double>>;
    struct Entry {
        std::string path;
        Ranges ranges;
    };

    // A project file of these entries, each with its segments.
    bool writeProject(const fs::path& project, const std::vector<Entry>& entries)
    {
        ProjectFile file;
        for (const Entry& written : entries) {
            ProjectFile::Entry entry;
            entry.path = written.path;
            std::vector<std::vector<double>> segments;
            for (const auto& [in, out] : written.ranges)
                segments.push_back({in, out});
            entry.segments = segments;
            file.sources.push_back(entry);
        }
        return bool(atomicfile::write(project, *file.encode().bytes));
    }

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
    ASSERT_TRUE(writeProject(project, {{a, {{0, 1}}}, {b, {{1, 2}}}}));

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

// Restored at launch, then written over by the first save: the file as it
// stood goes aside byte for byte, and the status line says what the reading
// left out, then where the file went. What could be read (the entry of a
// clip that is not there, with its segments) is in the new file.
TEST_F(ProjectKeeping, AProjectReadOnlyInPartIsKeptBesideItBeforeTheFirstWrite)
{
    const QString inPart = L(QStringLiteral("项目文件有部分内容无法读取"));
    const QString newer = L(QStringLiteral("项目文件来自较新的版本"));
    const QString gone = QStringLiteral("项目里的素材都找不到了（1 个）");
    const QString empty = QStringLiteral("项目是空的");
    using Pairs = std::vector<std::pair<double, double>>;
    const std::string entry = R"({"path": "/clips/gone.mp4", "segments": [[0, 1]]})";
    struct Case {
        std::string text;
        QString opened;
        QString reason;
        std::optional<Pairs> kept; // the missing clip's entry in the new file
    };
    const Case cases[] = {
        {R"({"name": "x", "sources": {"path": "/clips/gone.mp4", "segments": [[0, 1]]}, "version": 1})", empty, inPart,
         std::nullopt},
        {R"({"name": "x", "sources": null, "version": 1})", empty, inPart, std::nullopt},
        {R"({"name": "x", "sources": [{"path": "/clips/gone.mp4", "takes": [[0, 1]]}], "version": 2})", gone, newer,
         std::nullopt},
        {R"({"sources": [)" + entry + R"(], "version": 1.5})", gone, newer, Pairs{{0, 1}}},
        {R"({"sources": [)" + entry + R"(], "version": "2"})", gone, inPart, Pairs{{0, 1}}},
        {R"({"sources": [{"path": "/clips/gone.mp4", "segments": [[0.5, 1.5, "label"], [2, 3, "b"]]}]})", gone, inPart,
         Pairs{{0.5, 1.5}, {2, 3}}},
        {R"({"sources": [{"path": "/clips/gone.mp4", "segments": [{"in": 0.5, "out": 1.5}]}], "version": 1})", gone,
         inPart, Pairs{{0.5, 1.5}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const fs::path data = folder / "data";
        fs::remove_all(data);
        writeText(data / "autosave.velmora", c.text);

        state = std::make_unique<AppState>(scheduler);
        state->restoreOnLaunch();
        EXPECT_EQ(state->status(), c.opened + " · " + c.reason);
        state->setSources({makeItem("new.mp4", 10)});
        state->autosave();

        EXPECT_EQ(state->status(), c.reason + " · " + Lf(QStringLiteral("原文件已保留为 %@"), "autosave.velmora.unreadable"));
        EXPECT_EQ(readText(data / "autosave.velmora.unreadable"), c.text) << "byte for byte";
        const ProjectFile saved = readProject(data / "autosave.velmora");
        EXPECT_EQ(saved.sources.front().path, "/clips/new.mp4");
        if (c.kept) {
            ASSERT_EQ(saved.sources.size(), 2u);
            EXPECT_EQ(saved.sources[1].segmentPairs(), *c.kept);
        }

        // What the program wrote it reads in full: later saves just write.
        state->autosave();
        EXPECT_FALSE(fs::exists(data / "autosave.velmora.unreadable-2"));
    }
}

// Opened with its clips: the list has the segments the file gives in its
// own shapes, the open's save sets the file aside, and the one status line
// says both that it was opened and where the file went.
TEST_F(ProjectKeeping, SegmentsInOtherShapesAreReadAndTheFileIsKeptBesideIt)
{
    const std::string a = clip("a.mp4");
    const std::string b = clip("b.mp4");
    const fs::path project = folder / "p.velmora";
    const std::string text = R"({"name": "a", "sources": [
        {"path": ")" + a + R"(", "inPoint": 0.5, "outPoint": 1.5, "segments": [[0.5, 1.5, "intro"], [2, 3, "end"]]},
        {"path": ")" + b + R"(", "segments": [{"in": 0.25, "out": 1.25}]}
    ], "version": 1})";
    writeText(project, text);

    ASSERT_TRUE(waitForImports(*state, [&] { state->loadProject(q(project)); }));
    ASSERT_EQ(state->sources().size(), 2);
    EXPECT_EQ(ranges(state->sources()[0].segments), (std::vector<std::pair<double, double>>{{0.5, 1.5}, {2, 3}}));
    EXPECT_EQ(ranges(state->sources()[1].segments), (std::vector<std::pair<double, double>>{{0.25, 1.25}}));
    EXPECT_EQ(state->status(), QStringLiteral("已打开项目 · p.velmora · ") + L(QStringLiteral("项目文件有部分内容无法读取"))
                                   + " · " + Lf(QStringLiteral("原文件已保留为 %@"), "p.velmora.unreadable"));
    EXPECT_EQ(readText(folder / "p.velmora.unreadable"), text) << "byte for byte, before anything was written over it";
    const ProjectFile saved = readProject(project);
    ASSERT_EQ(saved.sources.size(), 2u);
    EXPECT_EQ(saved.sources[0].segmentPairs(), (std::vector<std::pair<double, double>>{{0.5, 1.5}, {2, 3}}));
    EXPECT_EQ(saved.sources[1].segmentPairs(), (std::vector<std::pair<double, double>>{{0.25, 1.25}}));

    // Opened again, it is the program's own file: nothing more is set aside.
    ASSERT_TRUE(waitForImports(*state, [&] { state->loadProject(q(project)); }));
    EXPECT_EQ(state->status(), QStringLiteral("已打开项目 · p.velmora"));
    EXPECT_FALSE(fs::exists(folder / "p.velmora.unreadable-2"));
}

TEST_F(ProjectKeeping, MembersTheProgramDoesNotKnowSurviveItsSaves)
{
    const std::string a = clip("a.mp4");
    const fs::path project = folder / "p.velmora";
    writeText(project, R"({"name": "a", "colour": "red", "sources": [
        {"path": ")" + a + R"(", "segments": [[0, 1]], "note": "listed"},
        {"path": "/unplugged/gone.mp4", "segments": [[1, 2]], "note": "missing"}
    ], "version": 1})");

    ASSERT_TRUE(waitForImports(*state, [&] { state->loadProject(q(project)); }));
    ASSERT_EQ(state->sources().size(), 1);
    state->autosave();
    const ProjectFile saved = readProject(project);
    EXPECT_EQ(saved.otherKeys, (std::map<std::string, std::string>{{"colour", "\"red\""}}));
    ASSERT_EQ(saved.sources.size(), 2u);
    EXPECT_EQ(saved.sources[0].otherKeys, (std::map<std::string, std::string>{{"note", "\"listed\""}}));
    EXPECT_EQ(saved.sources[1].otherKeys, (std::map<std::string, std::string>{{"note", "\"missing\""}}));
    EXPECT_FALSE(fs::exists(project.string() + ".unreadable")) << "nothing of it was lost";
}

// A project written with these entries is opened, the user may reorder the
// list, and the project is saved: what the list holds and what each save
// keeps. Names are clips made in the case's own media folder (copies of one
// fixture; a pair of names may be hard links to one file); a name starting
// with "/" is a clip that is not there.
TEST_F(ProjectKeeping, OpenedListsAndTheirSaves)
{
    struct Case {
        const char* what;
        std::vector<std::string> clips;
        std::vector<std::pair<std::string, std::string>> links; // link name, clip it names
        std::optional<int> importedFromFolder;                 // sources an import of the folder gives
        std::vector<Entry> written;          // paths: names of the case's clips
        std::vector<Ranges> opened;          // each source's ranges once opened
        std::vector<int> userOrder;          // the list the user sets (indices of the opened list)
        std::vector<Entry> saved;            // the save after that edit
        std::vector<std::string> mergeSaved; // the open's own save, where it differs from `saved`
        const char* statusHas = nullptr;
        const char* statusLacks = nullptr;
    };
    const Case cases[] = {
        {"kept entries go back beside their neighbours whatever the list's order",
         {"a.mp4", "b.mp4", "c.mp4"}, {}, std::nullopt,
         {{"/gone/0.mp4", {{0, 1}}}, {"a.mp4", {{0, 1}}}, {"/gone/1.mp4", {{0, 1}}}, {"b.mp4", {{0, 1}}},
          {"/gone/2.mp4", {{0, 1}}}, {"/gone/3.mp4", {{0, 1}}}, {"c.mp4", {{0, 1}}}},
         {{{0, 1}}, {{0, 1}}, {{0, 1}}},
         {2, 0, 1}, // the user puts the last clip first
         {{"c.mp4", {{0, 1}}}, {"/gone/0.mp4", {{0, 1}}}, {"a.mp4", {{0, 1}}}, {"/gone/1.mp4", {{0, 1}}},
          {"b.mp4", {{0, 1}}}, {"/gone/2.mp4", {{0, 1}}}, {"/gone/3.mp4", {{0, 1}}}},
         {"/gone/0.mp4", "a.mp4", "/gone/1.mp4", "b.mp4", "/gone/2.mp4", "/gone/3.mp4", "c.mp4"}},
        {"names differing only in case are two sources",
         {"Clip.mp4", "clip.mp4"}, {}, 2,
         {{"Clip.mp4", {{0, 0.5}}}, {"clip.mp4", {{0.5, 1}}}},
         {{{0, 0.5}}, {{0.5, 1}}},
         {},
         {{"Clip.mp4", {{0, 0.5}}}, {"clip.mp4", {{0.5, 1}}}},
         {}},
        {"the same file listed twice keeps the first entry's ranges and says a duplicate was dropped",
         {"a.mp4"}, {{"link-to-a.mp4", "a.mp4"}}, std::nullopt,
         {{"a.mp4", {{0.2, 0.6}}}, {"a.mp4", {{0, 1}}}, {"link-to-a.mp4", {{0.1, 0.3}}}},
         {{{0.2, 0.6}}},
         {},
         {{"a.mp4", {{0.2, 0.6}}}},
         {},
         "已去掉 2 个重复条目", "缺失"},
    };
    int index = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string caseFolder = std::to_string(++index);
        const fs::path media = folder / "media" / caseFolder;
        auto path = [&media](const std::string& name) { return name.starts_with('/') ? name : (media / name).string(); };
        state = std::make_unique<AppState>(scheduler);
        for (const std::string& name : c.clips)
            clip(caseFolder + "/" + name);
        for (const auto& [link, target] : c.links)
            fs::create_hard_link(path(target), path(link));
        if (c.importedFromFolder) {
            ASSERT_TRUE(waitForImports(*state, [&] { state->importURLs({q(media)}); }));
            EXPECT_EQ(state->sources().size(), *c.importedFromFolder) << state->status().toStdString();
        }

        const fs::path project = folder / ("p" + caseFolder + ".velmora");
        std::vector<Entry> written;
        for (const Entry& entry : c.written)
            written.push_back({path(entry.path), entry.ranges});
        ASSERT_TRUE(writeProject(project, written));
        ASSERT_TRUE(waitForImports(*state, [&] { state->loadProject(q(project)); }));

        ASSERT_EQ(state->sources().size(), std::ssize(c.opened));
        for (qsizetype i = 0; i < state->sources().size(); ++i)
            EXPECT_EQ(ranges(state->sources()[i].segments), c.opened[size_t(i)]) << "source " << i;
        if (c.statusHas) {
            EXPECT_TRUE(state->status().contains(QString::fromUtf8(c.statusHas))) << state->status().toStdString();
        }
        if (c.statusLacks) {
            EXPECT_FALSE(state->status().contains(QString::fromUtf8(c.statusLacks))) << state->status().toStdString();
        }

        std::vector<std::string> saved;
        for (const Entry& entry : c.saved)
            saved.push_back(path(entry.path));
        std::vector<std::string> mergeSaved;
        for (const std::string& name : c.mergeSaved)
            mergeSaved.push_back(path(name));
        EXPECT_EQ(entriesOf(readProject(project)), mergeSaved.empty() ? saved : mergeSaved) << "the open's own save";

        if (!c.userOrder.empty()) {
            const QList<SourceItem> opened = state->sources();
            QList<SourceItem> reordered;
            for (const int i : c.userOrder)
                reordered.append(opened[i]);
            state->setSources(reordered);
        }
        state->autosave();
        const ProjectFile after = readProject(project);
        EXPECT_EQ(entriesOf(after), saved);
        for (size_t i = 0; i < after.sources.size() && i < c.saved.size(); ++i)
            EXPECT_EQ(after.sources[i].segmentPairs(), c.saved[i].ranges) << "entry " << i;
    }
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
