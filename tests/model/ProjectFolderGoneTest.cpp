// A project file whose folder or drive went away while the program runs is
// never made again at its old path (it would land on whatever disk holds
// that path now, hidden under a mount point): the changes wait in the
// autosave file, the next launch restores them, and the file takes them
// again once it is back.
#include "ModelTestSupport.h"
#include "model/DataFolder.h"
#include "model/ProjectDialogs.h"
#include "store/Loc.h"
#include "support/Fixtures.h"
#include "support/QtPrinters.h"

#include <QCoreApplication>
#include <algorithm>
#include <fstream>

using namespace modeltest;
namespace fs = std::filesystem;

namespace {

using Ranges = std::vector<std::pair<double, double>>;

class ProjectFolderGone : public ModelTest {
protected:
    void SetUp() override
    {
        ModelTest::SetUp();
        folder = testsupport::freshFolder("folder-gone");
        home = std::make_unique<ScopedEnv>("TARNELL_HOME", (folder / "data").string());
        fs::create_directories(folder / "media");
        fs::copy_file(testsupport::fixture("h264_aac.mp4"), folder / "media" / "a.mp4");
    }

    QString q(const fs::path& path) const { return QString::fromStdString(path.string()); }

    void edit(std::initializer_list<std::pair<double, double>> ranges)
    {
        QList<SourceItem> list = state->sources();
        list[0].segments = segments(ranges);
        state->setSources(list);
    }

    // Every file and folder under `root`, so that one made there shows.
    std::vector<std::string> contentsOf(const fs::path& root) const
    {
        std::vector<std::string> out;
        for (const fs::directory_entry& entry : fs::recursive_directory_iterator(root))
            out.push_back(fs::relative(entry.path(), root).string());
        std::sort(out.begin(), out.end());
        return out;
    }

    // The clip imported and saved as `project`, which becomes the project.
    void saveAs(const fs::path& project)
    {
        ASSERT_TRUE(waitForImports(*state, [&] { state->importURLs({q(folder / "media" / "a.mp4")}); }));
        Answers dialogs;
        dialogs.chosen = q(project);
        state->setDialogs(&dialogs);
        state->saveProjectAs();
        state->setDialogs(nullptr);
        ASSERT_TRUE(fs::is_regular_file(project)) << state->status().toStdString();
        ASSERT_EQ(state->projectURL(), q(project));
    }

    struct Answers : ProjectDialogs {
        QString chosen;
        std::optional<QString> chooseProjectSavePath(const QString&, const QString&) override { return chosen; }
        std::optional<QString> chooseProjectOpenPath() override { return std::nullopt; }
        QStringList chooseImportPaths() override { return {}; }
    };

    fs::path folder;
    std::unique_ptr<ScopedEnv> home;
};

} // namespace

// The drive's folder renamed away, or the drive unmounted and its empty
// mount point left at the path: the timed save, an edit's save, Save and the
// quit-time save write nothing there, the status line says where the changes
// are, and a relaunch opens them as the project. Back, the file takes them.
TEST_F(ProjectFolderGone, ChangesGoIntoTheAutosaveFileUntilTheProjectsFolderIsBack)
{
    const QString folderGone = QStringLiteral("保存项目失败：")
        + Lf(QStringLiteral("找不到 %@ 所在的文件夹，磁盘可能已断开；改动保存在 %@"), "p.velmora", "autosave.velmora");
    const QString fileGone = QStringLiteral("保存项目失败：")
        + Lf(QStringLiteral("找不到 %@，它可能已被移走，或所在的磁盘已断开；改动保存在 %@"), "p.velmora", "autosave.velmora");
    enum class Gone { renamed, unmounted };
    const struct {
        Gone gone;
        fs::path inDrive; // where the project is on the drive
        QString said;
    } cases[] = {
        {Gone::renamed, "cuts/p.velmora", folderGone},
        {Gone::unmounted, "cuts/p.velmora", folderGone},
        // The mount point's own folder is there, empty: only the file is gone.
        {Gone::unmounted, "p.velmora", fileGone},
    };
    for (const auto& c : cases) {
        const Gone gone = c.gone;
        const QString& said = c.said;
        const fs::path& inDrive = c.inDrive;
        SCOPED_TRACE((gone == Gone::renamed ? "renamed " : "unmounted ") + inDrive.string());
        fs::remove_all(folder / "data");
        fs::remove_all(folder / "drive");
        fs::remove_all(folder / "elsewhere");
        const fs::path drive = folder / "drive";
        const fs::path project = drive / inDrive;
        const fs::path autosave = folder / "data" / "autosave.velmora";
        fs::create_directories(project.parent_path());
        state = std::make_unique<AppState>(scheduler);
        saveAs(project);

        fs::rename(drive, folder / "elsewhere");
        if (gone == Gone::unmounted)
            fs::create_directory(drive);
        const std::vector<std::string> left = gone == Gone::renamed ? std::vector<std::string>{}
                                                                    : contentsOf(drive);
        const auto nothingMade = [&] {
            if (gone == Gone::renamed)
                EXPECT_FALSE(fs::exists(drive));
            else
                EXPECT_EQ(contentsOf(drive), left);
        };

        // The timed save and an edit's save.
        edit({{0.5, 1}});
        state->autosaveInBackground();
        state->waitForSaves();
        QCoreApplication::sendPostedEvents();
        nothingMade();
        EXPECT_EQ(readProject(autosave).sources.at(0).segmentPairs(), (Ranges{{0.5, 1}}));
        EXPECT_EQ(state->status(), said);
        EXPECT_EQ(state->projectURL(), q(project)) << "still the project";
        EXPECT_EQ(datafolder::lastProject(), project) << "the record of the last project stays";

        // Save, asked for.
        edit({{0.4, 1}});
        state->setStatus(QString());
        state->saveProject();
        nothingMade();
        EXPECT_EQ(readProject(autosave).sources.at(0).segmentPairs(), (Ranges{{0.4, 1}}));
        EXPECT_EQ(state->status(), said);

        // The quit-time save counts as done: the changes are kept.
        edit({{0.8, 1}});
        EXPECT_TRUE(state->autosave());
        nothingMade();
        EXPECT_EQ(readProject(autosave).sources.at(0).segmentPairs(), (Ranges{{0.8, 1}}));

        // The next launch opens the changes as the project, still without its drive.
        state = std::make_unique<AppState>(scheduler);
        ASSERT_TRUE(waitForImports(*state, [&] { state->restoreOnLaunch(); }));
        ASSERT_EQ(state->sources().size(), 1);
        EXPECT_EQ(ranges(state->sources()[0].segments), (Ranges{{0.8, 1}}));
        EXPECT_EQ(state->projectURL(), q(project));
        nothingMade();

        // The drive back, the next save goes into the project file.
        if (gone == Gone::unmounted)
            fs::remove(drive);
        fs::rename(folder / "elsewhere", drive);
        edit({{0.2, 1}});
        state->setStatus(QString());
        state->autosaveInBackground();
        state->waitForSaves();
        QCoreApplication::sendPostedEvents();
        EXPECT_EQ(readProject(project).sources.at(0).segmentPairs(), (Ranges{{0.2, 1}}));
        EXPECT_EQ(state->status(), QString());
        EXPECT_EQ(datafolder::lastProjectRecord().changesInAutosave, std::nullopt);

        // A later launch opens the project file, not what the autosave file held.
        state = std::make_unique<AppState>(scheduler);
        ASSERT_TRUE(waitForImports(*state, [&] { state->restoreOnLaunch(); }));
        EXPECT_EQ(state->status(), QStringLiteral("已打开项目 · p.velmora"));
        ASSERT_EQ(state->sources().size(), 1);
        EXPECT_EQ(ranges(state->sources()[0].segments), (Ranges{{0.2, 1}}));
    }
}

// Back, but changed elsewhere meanwhile (another machine saved it): the file
// is left as it is and the changes go beside it, as for any file changed
// elsewhere.
TEST_F(ProjectFolderGone, AProjectFileBackButChangedElsewhereIsNotWrittenOver)
{
    const fs::path drive = folder / "drive";
    const fs::path project = drive / "p.velmora";
    fs::create_directories(drive);
    saveAs(project);
    fs::rename(drive, folder / "elsewhere");
    edit({{0.5, 1}});
    ASSERT_TRUE(state->autosave());

    const std::string other = R"({"sources": [], "name": "theirs", "version": 1})";
    std::ofstream(folder / "elsewhere" / "p.velmora", std::ios::binary | std::ios::trunc) << other;
    fs::rename(folder / "elsewhere", drive);
    state = std::make_unique<AppState>(scheduler);
    ASSERT_TRUE(waitForImports(*state, [&] { state->restoreOnLaunch(); }));
    ASSERT_EQ(state->sources().size(), 1);
    EXPECT_EQ(ranges(state->sources()[0].segments), (Ranges{{0.5, 1}}));
    edit({{0.4, 1}});
    ASSERT_TRUE(state->autosave());
    EXPECT_EQ(readText(project), other);
    EXPECT_TRUE(state->status().contains(QStringLiteral("p.velmora"))) << state->status().toStdString();
}

// Save As into a folder chosen in the panel that is gone by the time it is
// written: nothing is made, the status says why, and the project stays as it was.
TEST_F(ProjectFolderGone, SaveAsIntoAVanishedFolderMakesNothing)
{
    state->setSources({makeItem("new.mp4", 10)});
    Answers dialogs;
    dialogs.chosen = q(folder / "stick" / "cuts" / "p.velmora");
    state->setDialogs(&dialogs);
    state->saveProjectAs();
    EXPECT_FALSE(fs::exists(folder / "stick"));
    EXPECT_EQ(state->status(), QStringLiteral("保存项目失败：")
                                   + Lf(QStringLiteral("找不到 %@ 所在的文件夹，磁盘可能已断开"), "p.velmora"));
    EXPECT_EQ(state->projectURL(), std::nullopt);
    EXPECT_EQ(datafolder::lastProject(), std::nullopt);
}

// An edit that says what it did (a cut, keeping one segment) saves first:
// what that save had to say follows the edit's own words, once.
TEST_F(ProjectFolderGone, AnEditThatSpeaksStillShowsWhereItsChangesWent)
{
    const fs::path drive = folder / "drive";
    fs::create_directories(drive);
    saveAs(drive / "p.velmora");
    fs::rename(drive, folder / "elsewhere");
    const QString went = QStringLiteral("保存项目失败：")
        + Lf(QStringLiteral("找不到 %@ 所在的文件夹，磁盘可能已断开；改动保存在 %@"), "p.velmora", "autosave.velmora");

    state->setPlayhead(0.5);
    state->splitAtPlayhead();
    EXPECT_TRUE(state->status().startsWith(QStringLiteral("已剪成 2 段"))) << state->status().toStdString();
    EXPECT_TRUE(state->status().endsWith(QStringLiteral(" · ") + went)) << state->status().toStdString();
    EXPECT_FALSE(fs::exists(drive));

    // Said once: the next edit says only what it did.
    state->deleteOtherSegments(0);
    EXPECT_EQ(state->status(), L(QStringLiteral("已只保留 1 段")));
    EXPECT_EQ(readProject(folder / "data" / "autosave.velmora").sources.at(0).segmentPairs().size(), 1u);
}
