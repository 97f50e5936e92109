#include "ModelTestSupport.h"
#include "model/ProjectDialogs.h"
#include "system/AtomicFile.h"
#include "store/Loc.h"
#include "store/PrefsStore.h"
#include "system/UserDefaults.h"
#include "support/Fixtures.h"
#include "support/QtPrinters.h"

#include <QTimeZone>
#include <functional>
#include <fstream>
#include <sys/stat.h>
#include <unistd.h>

using namespace modeltest;
namespace fs = std::filesystem;

namespace {

class ScriptedDialogs : public ProjectDialogs {
public:
    std::optional<QString> savePath;
    std::optional<QString> openPath;
    QString suggestedName;
    QString startFolder;

    QStringList chooseImportPaths() override { return {}; }
    std::optional<QString> chooseProjectSavePath(const QString& folder, const QString& suggested) override
    {
        startFolder = folder;
        suggestedName = suggested;
        return savePath;
    }
    std::optional<QString> chooseProjectOpenPath() override { return openPath; }
};

std::vector<std::string> paths(const ProjectFile& file)
{
    std::vector<std::string> out;
    for (const ProjectFile::Entry& entry : file.sources)
        out.push_back(entry.path);
    return out;
}

class ProjectCommands : public ModelTest {
protected:
    void SetUp() override
    {
        ModelTest::SetUp();
        folder = testsupport::freshFolder("project");
        home = std::make_unique<ScopedEnv>("TARNELL_HOME", (folder / "data").string());
        state->setDialogs(&dialogs);
    }

    QString path(const std::string& relative) const { return QString::fromStdString((folder / relative).string()); }

    std::string clip(const std::string& name, const std::string& fixture = "h264_aac.mp4")
    {
        const fs::path to = folder / "media" / name;
        fs::create_directories(to.parent_path());
        fs::copy_file(testsupport::fixture(fixture), to, fs::copy_options::overwrite_existing);
        return to.string();
    }

    void writeProjectFile(const fs::path& to, const std::vector<ProjectFile::Entry>& entries)
    {
        ProjectFile file;
        file.sources = entries;
        fs::create_directories(to.parent_path());
        ASSERT_TRUE(atomicfile::write(to, *file.encode().bytes));
    }

    bool openAndWait(const QString& project)
    {
        dialogs.openPath = project;
        return waitForImports(*state, [&] { state->openProject(); });
    }

    fs::path folder;
    std::unique_ptr<ScopedEnv> home;
    ScriptedDialogs dialogs;
};

ProjectFile::Entry entry(const std::string& path, std::vector<std::vector<double>> segments)
{
    return {path, segments.front()[0], segments.front()[1], std::move(segments), std::nullopt, {}};
}

} // namespace

TEST_F(ProjectCommands, TheModelWritesTheGoldenDocument)
{
    const QDateTime march1st(QDate(2025, 3, 1), QTime(8, 30, 0), Qt::UTC);
    scheduler.manualClock().advance(static_cast<double>(scheduler.clock().wallNow().secsTo(march1st)));

    SourceItem first("/v/./clip.MOV", makeInfo(20));
    first.segments = segments({{0, 5}, {8, 12.5}});
    first.activeIndex = 7; // clamped: the second segment is the active one
    SourceItem second("/v/\"quoted\" 片段/a9.mp4", makeInfo(4));
    second.segments = segments({{0.04, 3.6036}});
    state->setSources({first, second});

    fs::create_directories(folder / "out");
    ASSERT_TRUE(state->writeProject(path("out/two.velmora")));
    std::ifstream golden(std::string(VELMORA_GOLDEN_DIR) + "/two-sources.velmora", std::ios::binary);
    EXPECT_EQ(readText(folder / "out" / "two.velmora"), std::string(std::istreambuf_iterator<char>(golden), {}));
}

TEST_F(ProjectCommands, AProjectWithANameNearTheFileNameLimitSavesAndReadsBack)
{
    std::string name;
    for (int i = 0; i < 80; ++i)
        name += "剪";
    name += "ab.velmora"; // 250 bytes
    ASSERT_EQ(name.size(), 250u);
    SourceItem item("/v/a.mp4", makeInfo(20));
    item.segments = segments({{1, 4}});
    state->setSources({item});
    ASSERT_TRUE(state->writeProject(path(name)));
    ASSERT_TRUE(state->writeProject(path(name))) << "saved again over itself";
    EXPECT_EQ(paths(readProject(folder / name)), std::vector<std::string>{"/v/a.mp4"});

    // A damaged file under that name, found by a launch that never read it,
    // is copied aside under a name that fits.
    std::ofstream(folder / name, std::ios::binary | std::ios::trunc) << "{ damaged";
    state = std::make_unique<AppState>(scheduler);
    state->setSources({item});
    ASSERT_TRUE(state->writeProject(path(name)));
    const std::string aside = name.substr(0, 255 - 11) + ".unreadable";
    EXPECT_EQ(readText(folder / aside), "{ damaged");
    EXPECT_EQ(paths(readProject(folder / name)), std::vector<std::string>{"/v/a.mp4"});

    // Changed since this launch wrote it: the project goes beside it.
    std::ofstream(folder / name, std::ios::binary | std::ios::trunc) << "{ changed";
    ASSERT_TRUE(state->writeProject(path(name)));
    EXPECT_EQ(readText(folder / name), "{ changed");
    const std::string beside = name.substr(0, name.size() - 8) + " (2).velmora";
    EXPECT_EQ(paths(readProject(folder / beside)), std::vector<std::string>{"/v/a.mp4"});
}

TEST_F(ProjectCommands, SaveWithoutAProjectWritesTheAutosaveFile)
{
    home.reset();
    home = std::make_unique<ScopedEnv>("TARNELL_HOME", (folder / "not" / "yet").string());
    state->setSources({makeItem("a.mp4", 10)});
    state->saveProject();
    EXPECT_EQ(state->projectURL(), path("not/yet/autosave.velmora"));
    EXPECT_EQ(state->status(), QStringLiteral("已保存 · autosave.velmora"));
    EXPECT_EQ(paths(readProject(folder / "not" / "yet" / "autosave.velmora")), std::vector<std::string>{"/clips/a.mp4"});

    // Save writes an empty list too, when asked to.
    state->setSources({});
    state->saveProject();
    EXPECT_TRUE(readProject(folder / "not" / "yet" / "autosave.velmora").sources.empty());
}

TEST_F(ProjectCommands, SaveAsSuggestsTheFirstClipsNameAndOnlyAChoiceWrites)
{
    state->saveProjectAs();
    EXPECT_EQ(dialogs.suggestedName, QStringLiteral("项目.velmora"));
    EXPECT_FALSE(state->projectURL()) << "cancelled";

    state->setSources({makeItem("trip.day1.mov", 10)});
    fs::create_directories(folder / "chosen");
    dialogs.savePath = path("chosen/trip.velmora");
    state->saveProjectAs();
    EXPECT_EQ(dialogs.suggestedName, QStringLiteral("trip.day1.velmora"));
    EXPECT_EQ(state->projectURL(), path("chosen/trip.velmora"));
    EXPECT_EQ(state->status(), QStringLiteral("项目已另存为 · trip.velmora"));
    EXPECT_EQ(readProject(folder / "chosen" / "trip.velmora").name, "trip.day1");
}

// Once the user has a project file of their own, Save As starts beside it
// with its name; the autosave file in the data folder is never offered.
TEST_F(ProjectCommands, SaveAsStartsBesideTheProjectOpenedOrSavedWithItsName)
{
    state->setSources({makeItem("trip.day1.mov", 10)});
    state->saveProject(); // no project yet: the autosave file
    dialogs.savePath = std::nullopt;
    state->saveProjectAs();
    EXPECT_EQ(dialogs.startFolder, QString());
    EXPECT_EQ(dialogs.suggestedName, QStringLiteral("trip.day1.velmora"));

    fs::create_directories(folder / "holiday");
    dialogs.savePath = path("holiday/summer.velmora");
    state->saveProjectAs();
    dialogs.savePath = std::nullopt;
    state->saveProjectAs();
    EXPECT_EQ(dialogs.startFolder, path("holiday"));
    EXPECT_EQ(dialogs.suggestedName, QStringLiteral("summer.velmora"));

    const std::string a = clip("a.mp4");
    writeProjectFile(folder / "work" / "edit.v2.velmora", {entry(a, {{0, 1}})});
    ASSERT_TRUE(openAndWait(path("work/edit.v2.velmora")));
    state->saveProjectAs();
    EXPECT_EQ(dialogs.startFolder, path("work"));
    EXPECT_EQ(dialogs.suggestedName, QStringLiteral("edit.v2.velmora"));
}

TEST_F(ProjectCommands, OpeningAProjectWithAMissingClipKeepsItsEntry)
{
    const std::string a = clip("a.mp4");
    const std::string b = clip("b.mov", "same.mov");
    const std::string c = clip("c.mp4", "ntsc.mp4");
    const ProjectFile::Entry gone = entry("/unplugged/disk/d.mp4", {{1, 2}, {3, 4}});
    writeProjectFile(folder / "p.velmora", {entry(a, {{0.5, 2}, {2.5, 3.5}}), entry(b, {{0, 1}}), gone, entry(c, {{0, 2}})});
    state->setSources({makeItem("earlier.mp4", 10)});

    ASSERT_TRUE(openAndWait(path("p.velmora")));

    EXPECT_EQ(state->status(), QStringLiteral("已打开项目 · p.velmora · 缺失 1 个素材"));
    ASSERT_EQ(state->sources().size(), 3) << "the earlier list is replaced";
    EXPECT_EQ(ranges(state->sources()[0].segments), (std::vector<std::pair<double, double>>{{0.5, 2}, {2.5, 3.5}}));
    EXPECT_EQ(state->projectURL(), path("p.velmora"));

    // The merge's autosave wrote the project back, the missing clip included, in its place.
    const ProjectFile saved = readProject(folder / "p.velmora");
    EXPECT_EQ(paths(saved), (std::vector<std::string>{a, b, gone.path, c}));
    EXPECT_EQ(saved.sources[2], gone);

    // A later edit's save still keeps it; clearing the list lets it go.
    state->autosave();
    EXPECT_EQ(readProject(folder / "p.velmora").sources[2], gone);
    state->clearSources();
    state->setSources({makeItem("new.mp4", 10)});
    state->autosave();
    EXPECT_EQ(paths(readProject(folder / "p.velmora")), std::vector<std::string>{"/clips/new.mp4"});
}

TEST_F(ProjectCommands, AllMissingEmptyAndDamagedProjects)
{
    writeProjectFile(folder / "gone.velmora", {entry("/gone/a.mp4", {{0, 1}}), entry("/gone/b.mp4", {{0, 1}})});
    state->loadProject(path("gone.velmora"));
    EXPECT_EQ(state->status(), QStringLiteral("项目里的素材都找不到了（2 个）"));
    EXPECT_TRUE(state->sources().isEmpty());
    EXPECT_EQ(state->projectURL(), path("gone.velmora"));

    // Importing into it later keeps both missing entries in the file.
    const std::string a = clip("a.mp4");
    ASSERT_TRUE(waitForImports(*state, [&] { state->importURLs({QString::fromStdString(a)}); }));
    EXPECT_EQ(paths(readProject(folder / "gone.velmora")), (std::vector<std::string>{a, "/gone/a.mp4", "/gone/b.mp4"}));

    writeProjectFile(folder / "empty.velmora", {});
    state->loadProject(path("empty.velmora"));
    EXPECT_EQ(state->status(), QStringLiteral("项目是空的"));

    // A relative path is never resolved against the working folder.
    const std::string cwdClip = clip("relative.mp4");
    const fs::path oldCwd = fs::current_path();
    fs::current_path(folder / "media");
    writeProjectFile(folder / "relative.velmora", {entry("relative.mp4", {{0, 1}})});
    state->loadProject(path("relative.velmora"));
    fs::current_path(oldCwd);
    EXPECT_EQ(state->status(), QStringLiteral("项目里的素材都找不到了（1 个）"));

    // Damaged or unreadable files change nothing.
    state->setSources({makeItem("kept.mp4", 10)});
    state->setProjectURL(path("empty.velmora"));
    std::ofstream(folder / "text.velmora") << "not json";
    ASSERT_EQ(::mkfifo((folder / "fifo.velmora").c_str(), 0600), 0);
    for (const char* name : {"text.velmora", "fifo.velmora", "absent.velmora"}) {
        state->loadProject(path(name));
        EXPECT_TRUE(state->status().startsWith(QStringLiteral("打开项目失败："))) << name << state->status().toStdString();
        EXPECT_EQ(state->sources().size(), 1) << name;
        EXPECT_EQ(state->projectURL(), path("empty.velmora")) << name;
    }
}

TEST_F(ProjectCommands, RestoreAtLaunchLoadsTheAutosaveOnlyIntoAnEmptyListWhenAsked)
{
    const std::string a = clip("a.mp4");
    writeProjectFile(folder / "data" / "autosave.velmora", {entry(a, {{1, 2}})});
    const Prefs before = PrefsStore::shared().prefs();

    PrefsStore::shared().update([](Prefs& prefs) { prefs.restoreLastProject = false; });
    state->restoreOnLaunch();
    EXPECT_TRUE(state->sources().isEmpty());
    EXPECT_FALSE(state->projectURL());

    PrefsStore::shared().update([](Prefs& prefs) { prefs.restoreLastProject = true; });
    state->setSources({makeItem("already.mp4", 10)});
    state->restoreOnLaunch();
    EXPECT_EQ(state->sources().size(), 1);
    EXPECT_FALSE(state->projectURL());

    state->setSources({});
    ASSERT_TRUE(waitForImports(*state, [&] { state->restoreOnLaunch(); }));
    ASSERT_EQ(state->sources().size(), 1);
    EXPECT_EQ(ranges(state->sources()[0].segments), (std::vector<std::pair<double, double>>{{1, 2}}));
    EXPECT_EQ(state->projectURL(), path("data/autosave.velmora"));
    PrefsStore::shared().setPrefs(before);
}

// The data folder could not be had for this instance: no save of any kind
// reaches its autosave file, while a project file the user chose is still
// saved.
TEST_F(ProjectCommands, ARefusedAutosaveFileIsNeverWrittenButAChosenProjectIs)
{
    const fs::path autosave = folder / "data" / "autosave.velmora";
    fs::create_directories(autosave.parent_path());
    std::ofstream(autosave) << "theirs";
    state->refuseAutosaveFile(QStringLiteral("no folder"));
    state->startAutosaveTimer();
    state->setSources({makeItem("a.mp4", 10)});
    scheduler.advance(12);
    state->scheduleAutosave();
    scheduler.advance(1);
    state->autosave();
    state->waitForSaves();
    EXPECT_EQ(readText(autosave), "theirs");

    state->saveProject();
    EXPECT_EQ(state->status(), QStringLiteral("保存项目失败：no folder"));
    EXPECT_FALSE(state->projectURL());
    EXPECT_EQ(readText(autosave), "theirs");

    dialogs.savePath = path("mine.velmora");
    state->saveProjectAs();
    ASSERT_TRUE(fs::exists(folder / "mine.velmora"));
    EXPECT_FALSE(fs::exists(folder / "data" / "last-project.json")) << "the data folder is not this instance's";
    // A file gone from under the program is not written again (it may be a
    // drive's mount point left behind); a change to one that is there is saved.
    state->setSources({makeItem("a.mp4", 10), makeItem("b.mp4", 10)});
    state->autosave();
    EXPECT_EQ(readProject(folder / "mine.velmora").sources.size(), 2u);
    EXPECT_EQ(readText(autosave), "theirs");
}

// Launches on one data folder, each a model of its own: the project the
// user last saved as, opened or restored is the one the next launch
// restores, from its own file, and it goes on being saved into.
class ProjectRelaunch : public ProjectCommands {
protected:
    void SetUp() override
    {
        ProjectCommands::SetUp();
        before = PrefsStore::shared().prefs();
        setRestoring(true);
    }
    void TearDown() override { PrefsStore::shared().setPrefs(before); }

    void setRestoring(bool on)
    {
        PrefsStore::shared().update([on](Prefs& prefs) { prefs.restoreLastProject = on; });
    }

    // The program quits (its last save) and starts again.
    void relaunch()
    {
        state->autosave();
        state = std::make_unique<AppState>(scheduler);
        state->setDialogs(&dialogs);
        if (!PrefsStore::shared().prefs().restoreLastProject)
            return;
        QSignalSpy finished(state.get(), &AppState::importFinished);
        state->restoreOnLaunch();
        if (state->isImporting()) {
            ASSERT_TRUE(finished.wait(60'000));
        }
    }

    void setFirstSegment(std::pair<double, double> range)
    {
        QList<SourceItem> list = state->sources();
        list[0].segments = {Segment(range.first, range.second)};
        state->setSources(list);
    }

    std::vector<std::pair<double, double>> firstSegments() const
    {
        return state->sources().isEmpty() ? std::vector<std::pair<double, double>>{} : ranges(state->sources()[0].segments);
    }

    fs::path autosave() const { return folder / "data" / "autosave.velmora"; }

    Prefs before;
};

TEST_F(ProjectRelaunch, TheProjectSavedAsOrOpenedIsRestoredWithItsLatestEditAndSavedInto)
{
    const std::string a = clip("a.mp4");
    const std::string b = clip("b.mp4");
    writeProjectFile(folder / "elsewhere" / "opened.velmora", {entry(b, {{0.2, 0.8}})});
    fs::create_directories(folder / "saved"); // the panel offers only folders that are there
    struct Case {
        const char* how;
        std::function<void()> choose;
        QString project;
        std::string clip;
    };
    const Case cases[] = {
        {"Save As",
         [&] {
             dialogs.savePath = path("saved/mine.velmora");
             state->saveProjectAs();
         },
         path("saved/mine.velmora"), a},
        {"Open", [&] { ASSERT_TRUE(openAndWait(path("elsewhere/opened.velmora"))); }, path("elsewhere/opened.velmora"), b},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.how);
        fs::remove_all(folder / "data");
        state = std::make_unique<AppState>(scheduler);
        state->setDialogs(&dialogs);
        ASSERT_TRUE(waitForImports(*state, [&] { state->importURLs({QString::fromStdString(a)}); }));
        ASSERT_TRUE(fs::exists(autosave()));
        c.choose();
        ASSERT_EQ(state->projectURL(), c.project);

        // An edge edit, saved on the save thread a second later.
        setFirstSegment({0.3, 0.6});
        state->scheduleAutosave();
        scheduler.advance(1);
        state->waitForSaves();
        const std::string autosaved = readText(autosave());

        relaunch();
        EXPECT_EQ(state->projectURL(), c.project);
        ASSERT_EQ(state->sources().size(), 1);
        EXPECT_EQ(state->sources()[0].url().toStdString(), c.clip);
        EXPECT_EQ(firstSegments(), (std::vector<std::pair<double, double>>{{0.3, 0.6}}));

        setFirstSegment({0.1, 0.4});
        relaunch();
        EXPECT_EQ(firstSegments(), (std::vector<std::pair<double, double>>{{0.1, 0.4}}));
        EXPECT_EQ(readProject(c.project.toStdString()).sources[0].segmentPairs(),
                  (std::vector<std::pair<double, double>>{{0.1, 0.4}}));
        EXPECT_EQ(readText(autosave()), autosaved) << "the autosave file stays as it was";

        // A launch that restores nothing saves into the autosave file: that
        // is the project in use from then on, not the file chosen before.
        setRestoring(false);
        relaunch();
        EXPECT_TRUE(state->sources().isEmpty());
        const std::string other = clip("other.mp4");
        ASSERT_TRUE(waitForImports(*state, [&] { state->importURLs({QString::fromStdString(other)}); }));
        setRestoring(true);
        relaunch();
        EXPECT_EQ(state->projectURL(), path("data/autosave.velmora"));
        ASSERT_EQ(state->sources().size(), 1);
        EXPECT_EQ(state->sources()[0].url().toStdString(), other);
        EXPECT_EQ(readProject(c.project.toStdString()).sources[0].segmentPairs(),
                  (std::vector<std::pair<double, double>>{{0.1, 0.4}}));
    }
}

// The file the user worked in was moved, deleted or damaged since: the
// autosave file comes back in its place and the status line says which
// project did not open. Neither file is written over, and the next launch
// goes on from the autosave file, without a word once the file was damaged.
TEST_F(ProjectRelaunch, ALastProjectThatNoLongerOpensGivesWayToTheAutosaveFile)
{
    const std::string a = clip("a.mp4");
    const std::string b = clip("b.mp4");
    struct Case {
        const char* what;
        std::optional<std::string> lastProjectBytes; // none: the file is gone
        bool autosaveThere;
        QString reason; // in a few words, at the end of the line
    };
    const QString notFound = L(QStringLiteral("文件不存在"));
    const Case cases[] = {
        {"deleted", std::nullopt, true, notFound},
        {"damaged", std::string("{\"sources\": [ cut short"), true, L(QStringLiteral("不是项目文件"))},
        {"deleted, and no autosave file", std::nullopt, false, notFound},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(folder / "data");
        fs::remove(folder / "mine.velmora");
        state = std::make_unique<AppState>(scheduler);
        state->setDialogs(&dialogs);
        if (c.autosaveThere)
            writeProjectFile(autosave(), {entry(a, {{0.2, 0.4}})});
        state->setSources({makeItem("listed.mp4", 10)});
        dialogs.savePath = path("mine.velmora");
        state->saveProjectAs();
        ASSERT_EQ(state->projectURL(), path("mine.velmora"));
        state->setSources({});
        fs::remove(folder / "mine.velmora");
        if (c.lastProjectBytes)
            std::ofstream(folder / "mine.velmora", std::ios::binary) << *c.lastProjectBytes;

        relaunch();
        // The note heads the line in place of the restore's own summary.
        const QString note = Lf(QStringLiteral("无法打开上次的项目 %@：%@"), "mine.velmora", c.reason);
        EXPECT_EQ(state->status(), note);
        if (!c.autosaveThere) {
            EXPECT_TRUE(state->sources().isEmpty());
            EXPECT_FALSE(state->projectURL());
            continue;
        }
        EXPECT_EQ(state->projectURL(), path("data/autosave.velmora"));
        EXPECT_EQ(firstSegments(), (std::vector<std::pair<double, double>>{{0.2, 0.4}}));

        setFirstSegment({0.1, 0.3});
        relaunch();
        // A file that is only missing may be on a disk not mounted: it is
        // still the one looked for. A damaged one is let go.
        EXPECT_EQ(state->status().contains(note), !c.lastProjectBytes) << state->status().toStdString();
        EXPECT_EQ(firstSegments(), (std::vector<std::pair<double, double>>{{0.1, 0.3}}));
        if (c.lastProjectBytes) {
            EXPECT_EQ(readText(folder / "mine.velmora"), *c.lastProjectBytes);
        } else {
            EXPECT_FALSE(fs::exists(folder / "mine.velmora"));
        }
    }
}

// The project the user worked in lies on a disk that is not mounted at
// launch: the autosave file stands in, saved into as long as the file is
// missing, and the record of the project stays, so that the first launch
// with the disk back opens the project, not the autosave file.
TEST_F(ProjectRelaunch, TheLastProjectOnADiskNotMountedIsOpenedOnceTheDiskIsBack)
{
    const std::string a = clip("a.mp4");
    const std::string b = clip("b.mp4");
    writeProjectFile(autosave(), {entry(a, {{0.2, 0.4}})});
    writeProjectFile(folder / "disk" / "trip.velmora", {entry(b, {{0.5, 0.9}})});
    ASSERT_TRUE(openAndWait(path("disk/trip.velmora")));
    const std::string record = readText(folder / "data" / "last-project.json");
    // Quit, then the disk goes.
    const auto quitAndUnmount = [&] {
        state->autosave();
        state = std::make_unique<AppState>(scheduler);
        state->setDialogs(&dialogs);
        fs::rename(folder / "disk", folder / "unmounted");
    };

    quitAndUnmount();
    const QString note = Lf(QStringLiteral("无法打开上次的项目 %@：%@"), "trip.velmora", L(QStringLiteral("文件不存在")));
    for (int launch = 0; launch < 2; ++launch) {
        SCOPED_TRACE(launch);
        relaunch();
        EXPECT_EQ(state->projectURL(), path("data/autosave.velmora"));
        EXPECT_EQ(state->status(), note);
        setFirstSegment({0.1, 0.3});
        state->saveProject();
        EXPECT_EQ(readText(folder / "data" / "last-project.json"), record);
    }
    EXPECT_EQ(readProject(autosave()).sources[0].segmentPairs(), (std::vector<std::pair<double, double>>{{0.1, 0.3}}));

    fs::rename(folder / "unmounted", folder / "disk");
    relaunch();
    EXPECT_EQ(state->projectURL(), path("disk/trip.velmora"));
    ASSERT_EQ(state->sources().size(), 1);
    EXPECT_EQ(state->sources()[0].url().toStdString(), b);
    EXPECT_EQ(firstSegments(), (std::vector<std::pair<double, double>>{{0.5, 0.9}}));

    // Another project chosen meanwhile takes the record's place.
    quitAndUnmount();
    relaunch();
    dialogs.savePath = path("elsewhere.velmora");
    state->saveProjectAs();
    fs::rename(folder / "unmounted", folder / "disk");
    relaunch();
    EXPECT_EQ(state->projectURL(), path("elsewhere.velmora"));
}

// A notice about the settings at launch and the restore's summary share
// the status line: whichever comes first, the notice leads the summary
// instead of giving way to it.
TEST_F(ProjectRelaunch, ASettingsNoticeAtLaunchIsSaidBesideTheRestoredProject)
{
    const std::string a = clip("a.mp4");
    writeProjectFile(autosave(), {entry(a, {{0.2, 0.4}})});
    const QString opened = QStringLiteral(" · 已打开项目 · autosave.velmora");
    const fs::path config = folder / "config";

    // Before: the launch's first settings write set a damaged file aside.
    fs::create_directories(config / "velmora");
    std::ofstream(config / "velmora" / "defaults.json") << "{ damaged";
    UserDefaults defaults(QStringLiteral("velmora"), QString::fromStdString(config.string()));
    state = std::make_unique<AppState>(scheduler);
    state->watchSettingsFile(defaults);
    defaults.setValue(QStringLiteral("velmora.languages"), QStringLiteral("zh"));
    const QString setAside = Lf(QStringLiteral("设置文件无法读取，原文件已保留为 %@"),
                                defaults.filePath() + QStringLiteral(".unreadable"));
    ASSERT_EQ(state->status(), setAside);
    ASSERT_TRUE(waitForImports(*state, [&] { state->restoreOnLaunch(); }));
    EXPECT_EQ(state->status(), setAside + opened);

    // While the restore's import runs: a preferences record with a value
    // that cannot be read (all others at their defaults, so the load writes
    // nothing), set aside by the first change.
    UserDefaults legacy(QStringLiteral("tarnell"), QString::fromStdString(config.string()));
    defaults.setData(PrefsStore::key, R"({"sidebarWidth":NaN,"theme":"warm"})");
    PrefsStore prefs(defaults, legacy, std::nullopt);
    state = std::make_unique<AppState>(scheduler);
    state->watchPrefsRecord(prefs);
    ASSERT_TRUE(waitForImports(*state, [&] {
        state->restoreOnLaunch();
        prefs.update([](Prefs& p) { p.theme = "graphite"; });
    }));
    EXPECT_EQ(state->status(), Lf(QStringLiteral("设置中有无法读取的值，已改用默认值；原记录已保留为 %@（在 %@ 中）"),
                                  PrefsStore::unreadableKey, defaults.filePath())
                                   + opened);
}

// A record of the project in use that names no project (a relative path, a
// FIFO in its place, damaged) is said like a project that does not open,
// and the autosave file comes back.
TEST_F(ProjectRelaunch, ARecordThatNamesNoProjectIsSaidAndTheAutosaveFileComesBack)
{
    const std::string a = clip("a.mp4");
    const fs::path record = folder / "data" / "last-project.json";
    const auto write = [&record](const char* text) {
        return [&record, text] { std::ofstream(record, std::ios::binary) << text; };
    };
    struct Case {
        const char* what;
        std::function<void()> make;
        QString reason;
    };
    const Case cases[] = {
        {"a relative path", write(R"({"path": "mine.velmora"})"), Lf(QStringLiteral("记录的是相对路径 %@"), "mine.velmora")},
        {"a FIFO", [&record] { ASSERT_EQ(::mkfifo(record.c_str(), 0600), 0); }, L(QStringLiteral("不是普通文件"))},
        {"damaged", write(R"({"path": )"), L(QStringLiteral("记录已损坏"))},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(folder / "data");
        writeProjectFile(autosave(), {entry(a, {{0.2, 0.4}})});
        c.make();
        state = std::make_unique<AppState>(scheduler);
        relaunch();
        EXPECT_EQ(state->status(), Lf(QStringLiteral("无法读取上次项目的记录：%@"), c.reason));
        EXPECT_EQ(firstSegments(), (std::vector<std::pair<double, double>>{{0.2, 0.4}}));
    }
}
