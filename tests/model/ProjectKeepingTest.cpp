// A project never loses an entry: damaged elements, clips that cannot be read
// or are refused, missing clips and entries the import has not merged yet all
// go back into every save, in the project's own order; a project file that
// cannot be read at all, or that a write would change, is copied aside before
// anything is written there, and one that another launch changed, or that is
// read-only, is left as it is.
#include "ModelTestSupport.h"
#include "model/DataFolder.h"
#include "model/ProjectDialogs.h"
#include "system/AtomicFile.h"
#include "store/Loc.h"
#include "support/Fixtures.h"
#include "support/QtPrinters.h"

#include <QCoreApplication>
#include <QUrl>
#include <csignal>
#include <cstdio>
#include <fstream>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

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

TEST_F(ProjectKeeping, AnUnreadableProjectFileIsCopiedAsideBeforeTheFirstWrite)
{
    const fs::path data = folder / "data";
    writeText(data / "autosave.velmora", "{\"sources\": [ truncated by a crash");
    writeText(data / "autosave.velmora.unreadable", "an earlier one, kept by the user");

    state->restoreOnLaunch();
    EXPECT_TRUE(state->status().startsWith(QStringLiteral("打开项目失败："))) << state->status().toStdString();
    EXPECT_TRUE(state->sources().isEmpty());

    state->setSources({makeItem("new.mp4", 10)});
    state->autosave();

    EXPECT_EQ(state->status(), Lf(QStringLiteral("项目文件无法读取，已复制一份为 %@"), "autosave.velmora.unreadable-2"));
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
        // A key named twice: the parser keeps one of the two.
        {R"({"sources": [)" + entry + R"(], "sources": [{"path": "/clips/gone.mp4", "segments": [[5, 6]]}], "version": 1})",
         gone, inPart, std::nullopt},
        {R"({"sources": [{"path": "/clips/gone.mp4", "p\u0061th": "/clips/other.mp4", "segments": [[0, 1]]}], "version": 1})",
         gone, inPart, std::nullopt},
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

// Another launch (another data folder, another machine on a synced folder)
// saved the project since this one read or wrote it: its file is left as it
// is and this launch's changes go beside it under a new name, which is the
// project from then on. A file touched but holding what this launch wrote is
// written over as before.
TEST_F(ProjectKeeping, AProjectFileChangedElsewhereIsLeftAndTheChangesGoBesideIt)
{
    const std::string a = clip("a.mp4");
    const fs::path project = folder / "p.velmora";
    ASSERT_TRUE(writeProject(project, {{a, {{0, 1}}}}));
    ASSERT_TRUE(waitForImports(*state, [&] { state->loadProject(q(project)); }));
    ASSERT_EQ(state->sources().size(), 1);

    // Touched and made private, the same bytes: still ours.
    fs::permissions(project, fs::perms::owner_read | fs::perms::owner_write);
    state->autosave();
    EXPECT_EQ(state->status(), QStringLiteral("已打开项目 · p.velmora"));
    EXPECT_FALSE(fs::exists(folder / "p (2).velmora"));

    const std::vector<std::pair<const char*, std::string>> others{
        {"another launch's cut", ""}, {"a copy cut short by a sync", "{\"sources\": [ cut short"}};
    int beside = 1;
    for (const auto& [what, text] : others) {
        SCOPED_TRACE(what);
        const fs::path target = fs::path(state->projectURL()->toStdString());
        if (text.empty())
            ASSERT_TRUE(writeProject(target, {{a, {{0, 1}, {2, 3}}}}));
        else
            writeText(target, text);
        const std::string theirs = readText(target);

        QList<SourceItem> list = state->sources();
        list[0].segments = segments({{0.5, 1}});
        state->setSources(list);
        state->autosave();

        const std::string name = "p (" + std::to_string(++beside) + ").velmora";
        EXPECT_EQ(readText(target), theirs) << "left as the other launch saved it";
        EXPECT_EQ(readProject(folder / name).sources.at(0).segmentPairs(),
                  (std::vector<std::pair<double, double>>{{0.5, 1}}));
        EXPECT_EQ(state->status(), Lf(QStringLiteral("%@ 已在别处改动，未覆盖；改动另存为 %@"),
                                      QString::fromStdString(target.filename().string()), QString::fromStdString(name)));
        EXPECT_EQ(state->projectURL(), q(folder / name));
        EXPECT_EQ(datafolder::lastProject(), folder / name) << "the next launch restores the changes";
        EXPECT_EQ(fs::status(folder / name).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write)
            << "as private as the file it stands for";

        // Saves go on into the new file, in the background too.
        state->autosaveInBackground();
        state->autosaveInBackground();
        state->waitForSaves();
        QCoreApplication::sendPostedEvents();
        state->saveProject();
        EXPECT_EQ(state->status(), QStringLiteral("已保存 · ") + QString::fromStdString(name));
        EXPECT_FALSE(fs::exists(folder / ("p (" + std::to_string(beside + 1) + ").velmora")));
    }
}

// The background save that follows a save still running knows what that
// one wrote: its own earlier file is no change made elsewhere.
TEST_F(ProjectKeeping, SavesQueuedBehindEachOtherNeverTakeTheirOwnFileForAnothers)
{
    state->setSources({makeItem("one.mp4", 10)});
    for (int i = 0; i < 20; ++i) {
        QList<SourceItem> list = state->sources();
        list[0].segments = segments({{0, 1.0 + i * 0.1}});
        state->setSources(list);
        state->autosaveInBackground();
    }
    state->waitForSaves();
    QCoreApplication::sendPostedEvents();
    const fs::path data = folder / "data";
    EXPECT_EQ(readProject(data / "autosave.velmora").sources.at(0).segmentPairs(),
              (std::vector<std::pair<double, double>>{{0, 1.0 + 19 * 0.1}}));
    EXPECT_FALSE(fs::exists(data / "autosave (2).velmora"));
}

// A project file whose mode says read-only (0444) is left as it is, even by
// its owner or root, who could write it: the changes go into the autosave
// file, which the next launch restores, and the status line says so.
TEST_F(ProjectKeeping, AReadOnlyProjectFileIsLeftAndTheChangesGoIntoTheAutosaveFile)
{
    const std::string a = clip("a.mp4");
    const fs::path project = folder / "p.velmora";
    ASSERT_TRUE(writeProject(project, {{a, {{0, 1}}}}));
    fs::permissions(project, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    const std::string before = readText(project);

    ASSERT_TRUE(waitForImports(*state, [&] { state->loadProject(q(project)); }));
    ASSERT_EQ(state->sources().size(), 1);
    EXPECT_EQ(readText(project), before) << "the open's own save";
    const fs::path autosave = folder / "data" / "autosave.velmora";
    EXPECT_EQ(state->status(), QStringLiteral("已打开项目 · p.velmora · ")
                                   + Lf(QStringLiteral("%@ 是只读的，未改动；改动保存在 %@"), "p.velmora", "autosave.velmora"));
    EXPECT_EQ(state->projectURL(), AppState::autosaveURL());
    EXPECT_EQ(datafolder::lastProject(), std::nullopt) << "the next launch restores the autosave file";

    QList<SourceItem> list = state->sources();
    list[0].segments = segments({{0.5, 1}});
    state->setSources(list);
    state->autosave();
    EXPECT_EQ(readText(project), before);
    EXPECT_EQ(readProject(autosave).sources.at(0).segmentPairs(), (std::vector<std::pair<double, double>>{{0.5, 1}}));

    // Chosen in Save As, it is not written either, and the status says why.
    state = std::make_unique<AppState>(scheduler);
    state->setSources({makeItem("new.mp4", 10)});
    struct Answers : ProjectDialogs {
        QString chosen;
        std::optional<QString> chooseProjectSavePath(const QString&, const QString&) override { return chosen; }
        std::optional<QString> chooseProjectOpenPath() override { return std::nullopt; }
        QStringList chooseImportPaths() override { return {}; }
    } dialogs;
    dialogs.chosen = q(project);
    state->setDialogs(&dialogs);
    state->saveProjectAs();
    EXPECT_EQ(readText(project), before);
    EXPECT_TRUE(state->status().startsWith(QStringLiteral("保存项目失败："))) << state->status().toStdString();
    EXPECT_EQ(state->projectURL(), std::nullopt);
}

// A file set aside is kept by a copy, never by a rename: whatever stops the
// write that follows it (a full disk, the process killed between the two),
// the user's file is still there under its name, as it was, and the next
// launch opens it. The status line says where the project is.
TEST_F(ProjectKeeping, AProjectSetAsideStaysUnderItsNameWhenTheWriteAfterItFails)
{
    const std::string text
        = R"({"sources": [{"path": "/clips/gone.mp4", "segments": [[0.5, 1.5, "label"]]}], "version": 1})";
    const QString opened = QStringLiteral("项目里的素材都找不到了（1 个） · ") + L(QStringLiteral("项目文件有部分内容无法读取"));
    const fs::path data = folder / "data";
    const fs::path autosave = data / "autosave.velmora";
    QList<SourceItem> many;
    for (int i = 0; i < 40; ++i)
        many.append(makeItem(QStringLiteral("clip-%1.mp4").arg(i), 10));

    enum class Stop { killed, diskFull, failed };
    for (const Stop stop : {Stop::killed, Stop::diskFull, Stop::failed}) {
        SCOPED_TRACE(int(stop));
        fs::remove_all(data);
        writeText(autosave, text);
        state = std::make_unique<AppState>(scheduler);
        state->restoreOnLaunch();
        ASSERT_EQ(state->status(), opened);
        state->setSources(many);

        if (stop == Stop::failed) {
            state->projectWriteOptions.hook = [](atomicfile::Stage, std::size_t) { return false; };
            EXPECT_FALSE(state->autosave());
            EXPECT_EQ(state->status(), QStringLiteral("保存项目失败：write interrupted · ")
                                           + Lf(QStringLiteral("项目文件未改动：%@"), q(autosave)));
        } else {
            // A process of its own that dies, or whose disk fills, right after the copy aside.
            std::fflush(nullptr);
            const pid_t child = ::fork();
            ASSERT_GE(child, 0);
            if (child == 0) {
                if (stop == Stop::killed) {
                    state->projectWriteOptions.hook = [](atomicfile::Stage, std::size_t) {
                        ::kill(::getpid(), SIGKILL);
                        return true;
                    };
                } else {
                    // Room for the copy of the small file, none for the new one.
                    ::signal(SIGXFSZ, SIG_IGN);
                    const rlimit limit{1024, 1024};
                    ::setrlimit(RLIMIT_FSIZE, &limit);
                }
                ::_exit(state->autosave() ? 0 : 3);
            }
            int status = 0;
            ASSERT_EQ(::waitpid(child, &status, 0), child);
            if (stop == Stop::killed) {
                EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << status;
            } else {
                EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 3) << "the write failed: " << status;
            }
        }
        EXPECT_EQ(readText(autosave), text) << "still under its name, as it was";
        EXPECT_EQ(readText(data / "autosave.velmora.unreadable"), text);

        // The next launch opens it.
        state = std::make_unique<AppState>(scheduler);
        state->restoreOnLaunch();
        EXPECT_EQ(state->status(), opened);
    }
}

// A clip that is shorter today than when the project was made (a card still
// copying, a file replaced), or segments that cannot stand as they are: the
// restore fits them to the clip for editing, but the file keeps what it
// held in a byte-identical copy, made before the first write over it, and
// the status line says so. Segments that fit change nothing.
TEST_F(ProjectKeeping, SegmentsTheRestoreFitsToTheClipAreKeptInACopyOfTheFile)
{
    const std::string a = clip("a.mp4");
    const fs::path project = folder / "p.velmora";
    const fs::path aside = folder / "p.velmora.unreadable";
    std::string subFrame;
    for (int i = 0; i < 100000; ++i)
        subFrame += (i ? ", [" : "[") + std::to_string(i * 3e-5) + ", " + std::to_string(i * 3e-5 + 1e-5) + "]";
    constexpr double kEnd = -1; // the clip's end
    struct Case {
        const char* what;
        std::string segments;
        std::vector<std::pair<double, double>> opened;
        bool fitted;
    };
    const Case cases[] = {
        {"past the end of the clip", "[[1, 2], [7, 9], [10, 12]]", {{1, 2}}, true},
        {"inverted and empty", "[[3, 2], [2.5, 2.5]]", {{0, kEnd}}, true},
        {"before the start", "[[-5, 2], [-10, -1]]", {{0, 2}}, true},
        {"100,000 shorter than a frame", "[" + subFrame + "]", {{0, kEnd}}, true},
        {"segments that fit", "[[0.5, 1.5], [2, 3]]", {{0.5, 1.5}, {2, 3}}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove(aside);
        const std::string text
            = R"({"name": "a", "sources": [{"path": ")" + a + R"(", "segments": )" + c.segments + R"(}], "version": 1})";
        writeText(project, text);
        state = std::make_unique<AppState>(scheduler);
        ASSERT_TRUE(waitForImports(*state, [&] { state->loadProject(q(project)); }));
        ASSERT_EQ(state->sources().size(), 1);
        std::vector<std::pair<double, double>> opened = c.opened;
        for (auto& [in, out] : opened)
            out = out == kEnd ? state->sources()[0].duration() : out;
        EXPECT_EQ(ranges(state->sources()[0].segments), opened);
        EXPECT_EQ(readProject(project).sources.at(0).segmentPairs(), opened) << "the open's own save";
        if (!c.fitted) {
            EXPECT_EQ(state->status(), QStringLiteral("已打开项目 · p.velmora"));
            EXPECT_FALSE(fs::exists(aside));
            continue;
        }
        EXPECT_EQ(state->status(), QStringLiteral("已打开项目 · p.velmora · ") + L(QStringLiteral("部分片段已按素材调整"))
                                       + " · " + Lf(QStringLiteral("原文件已保留为 %@"), "p.velmora.unreadable"));
        EXPECT_EQ(readText(aside), text) << "byte for byte, before anything was written over it";

        // Opened again, it holds what the list holds: nothing more is set aside.
        ASSERT_TRUE(waitForImports(*state, [&] { state->loadProject(q(project)); }));
        EXPECT_EQ(state->status(), QStringLiteral("已打开项目 · p.velmora"));
        EXPECT_FALSE(fs::exists(folder / "p.velmora.unreadable-2"));
    }
}

// A clip missing when its project opened (its drive not mounted) is kept in
// the file with its segments. Brought back at the same path by any road (the
// open panel, a drop, its folder), it takes those segments as the restore
// would have given them, fitted to the clip the same way, and every save
// from then on writes them from the list, in the project's order. Another
// entry still missing stays kept beside it.
TEST_F(ProjectKeeping, AClipBackAtAKeptEntrysPathTakesItsSegments)
{
    enum class Road { openPanel, drop, folder };
    enum class Project { opened, ownNameAfterRestart, autosaveAtLaunch };
    struct Case {
        const char* what;
        Project project;
        bool everyClipMissing;
        Road road;
        Ranges saved;  // the returning clip's segments in the file
        Ranges taken;  // ... as it takes them; the clip's end where 0 stands
        bool fitted;
    };
    const Ranges six{{0, 0.4}, {0.6, 1}, {1.2, 1.6}, {2, 2.4}, {2.6, 3}, {3.2, 3.6}};
    const Case cases[] = {
        {"a project opened, the clip chosen in the open panel", Project::opened, false, Road::openPanel, six, six, false},
        {"every clip missing, the clip dropped", Project::opened, true, Road::drop, six, six, false},
        {"a project saved under its own name, restored after a restart, its folder imported",
         Project::ownNameAfterRestart, false, Road::folder, six, six, false},
        {"the autosave file restored at launch with every clip missing", Project::autosaveAtLaunch, true,
         Road::openPanel, six, six, false},
        {"segments past the end of the clip are fitted, the file keeps a copy", Project::opened, false, Road::drop,
         {{1, 2}, {3.2, 9}, {10, 12}}, {{1, 2}, {3.2, 0}}, true},
    };
    struct Answers : ProjectDialogs {
        QStringList chosen;
        QStringList chooseImportPaths() override { return chosen; }
        std::optional<QString> chooseProjectSavePath(const QString&, const QString&) override { return std::nullopt; }
        std::optional<QString> chooseProjectOpenPath() override { return std::nullopt; }
    } dialogs;

    int index = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const fs::path root = folder / ("back-" + std::to_string(++index));
        const fs::path data = folder / "data";
        fs::remove_all(data);
        const std::string a1 = c.everyClipMissing ? (root / "card" / "A1.mp4").string()
                                                  : clip("back-" + std::to_string(index) + "/A1.mp4");
        const fs::path drive = root / "drive";
        const std::string b2 = (drive / "B2.mp4").string();
        const std::string c3 = (root / "other-drive" / "C3.mp4").string();
        const Ranges aRanges{{0.2, 1}, {1.4, 2}};
        const Ranges cRanges{{0.4, 0.8}};
        const fs::path project = c.project == Project::autosaveAtLaunch ? data / "autosave.velmora" : root / "p.velmora";
        fs::create_directories(project.parent_path());
        ASSERT_TRUE(writeProject(project, {{a1, aRanges}, {b2, c.saved}, {c3, cRanges}}));

        // Opened, or restored at launch; an open that finds no clip imports nothing.
        const auto open = [&](const std::function<void()>& start) {
            if (c.everyClipMissing)
                start();
            else
                ASSERT_TRUE(waitForImports(*state, start));
        };
        state = std::make_unique<AppState>(scheduler);
        if (c.project == Project::autosaveAtLaunch) {
            open([&] { state->restoreOnLaunch(); });
        } else {
            open([&] { state->loadProject(q(project)); });
            if (c.project == Project::ownNameAfterRestart) {
                state = std::make_unique<AppState>(scheduler);
                open([&] { state->restoreOnLaunch(); });
            }
        }
        ASSERT_EQ(state->projectURL(), q(project));
        ASSERT_EQ(state->sources().size(), c.everyClipMissing ? 0 : 1) << state->status().toStdString();

        // The drive is back; the user imports the clip again.
        fs::create_directories(drive);
        fs::copy_file(testsupport::fixture("h264_aac.mp4"), b2);
        state->setDialogs(&dialogs);
        dialogs.chosen = {q(b2)};
        ASSERT_TRUE(waitForImports(*state, [&] {
            switch (c.road) {
            case Road::openPanel: state->openImportPanel(); break;
            case Road::drop: state->handleDrop({QUrl::fromLocalFile(q(b2))}); break;
            case Road::folder: state->importURLs({q(drive)}); break;
            }
        }));

        ASSERT_EQ(state->sources().size(), c.everyClipMissing ? 1 : 2) << state->status().toStdString();
        const SourceItem& back = state->sources().last();
        ASSERT_EQ(back.url(), q(b2));
        Ranges taken = c.taken;
        for (auto& [in, out] : taken)
            out = out == 0 ? back.duration() : out;
        EXPECT_EQ(ranges(back.segments), taken);
        EXPECT_EQ(back.activeIndex, 0);

        const ProjectFile saved = readProject(project);
        EXPECT_EQ(entriesOf(saved), (std::vector<std::string>{a1, b2, c3})) << "the import's own save";
        ASSERT_EQ(saved.sources.size(), 3u);
        EXPECT_EQ(saved.sources[0].segmentPairs(), aRanges);
        EXPECT_EQ(saved.sources[1].segmentPairs(), taken);
        EXPECT_EQ(saved.sources[2].segmentPairs(), cRanges) << "still missing, still kept";

        const fs::path aside = project.string() + ".unreadable";
        if (c.fitted) {
            ASSERT_TRUE(fs::exists(aside)) << "the file as it stood is kept";
            EXPECT_EQ(readProject(aside).sources.at(1).segmentPairs(), c.saved);
            EXPECT_TRUE(state->status().contains(L(QStringLiteral("部分片段已按素材调整"))))
                << state->status().toStdString();
        } else {
            EXPECT_FALSE(fs::exists(aside));
        }

        // Removed from the list, it is the user's choice: the entry goes.
        state->setSources(state->sources().mid(0, state->sources().size() - 1));
        state->saveProject();
        EXPECT_EQ(entriesOf(readProject(project)), (std::vector<std::string>{a1, c3}));
    }
}
