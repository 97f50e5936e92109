/*
 * Runs whole imports through the app state, from given paths to the source list, selection, status
 * line and saved project. Each test copies fixture clips into a fresh folder, starts an import and
 * waits for it to finish before looking at the result, because reading the clips goes on after the
 * call returns. The data folder is redirected into the same fresh folder, so the automatic save
 * lands there. Drops and the file chooser are tested as other ways into the same import.
 */
#include "ModelTestSupport.h"
#include "model/ProjectDialogs.h"
#include "store/Loc.h"
#include "support/Fixtures.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QUrl>
#include <fstream>

using namespace modeltest;
namespace fs = std::filesystem;

namespace {

// Answers the model's file choosers without showing anything.
class ScriptedDialogs : public ProjectDialogs {
public:
    // An empty list stands for a cancelled chooser, as an unset path does for the two project
    // choosers.
    QStringList importPaths;
    std::optional<QString> savePath;
    std::optional<QString> openPath;
    QString suggestedName;

    QStringList chooseImportPaths() override { return importPaths; }
    std::optional<QString> chooseProjectSavePath(const QString&, const QString& suggested) override
    {
        // Keeps the name the model proposed, so that a test can read it after the call.
        suggestedName = suggested;
        return savePath;
    }
    std::optional<QString> chooseProjectOpenPath() override { return openPath; }
};

// Overwrites an existing target; without that option copy_file throws when the file is there
// already.
void copyFixture(const std::string& fixture, const fs::path& to)
{
    fs::create_directories(to.parent_path());
    fs::copy_file(testsupport::fixture(fixture), to, fs::copy_options::overwrite_existing);
}

void writeText(const fs::path& path, const std::string& text)
{
    fs::create_directories(path.parent_path());
    std::ofstream(path) << text;
}

QStringList fileNames(const AppState& state)
{
    QStringList names;
    for (const SourceItem& item : state.sources())
        names << item.fileName();
    return names;
}

// Gives each test its own media folder and a data folder inside it.
class ImportPipeline : public ModelTest {
protected:
    void SetUp() override
    {
        ModelTest::SetUp();
        folder = testsupport::freshFolder("import");
        // Points the data folder below the test's own folder; the first test looks for
        // autosave.velmora there.
        home = std::make_unique<ScopedEnv>("TARNELL_HOME", (folder / "data").string());
    }

    // Starts the import inside the callback and returns once it is over; false means the wait
    // failed, so callers assert on it. `restore` holds saved ranges by project key and is empty
    // for a plain import.
    bool import(const QStringList& paths, const AppState::RestoreMap& restore = {})
    {
        return waitForImports(*state, [&] { state->importURLs(paths, restore); });
    }

    QString path(const std::string& relative) const { return QString::fromStdString((folder / relative).string()); }

    fs::path folder;
    std::unique_ptr<ScopedEnv> home;
};

} // namespace

TEST_F(ImportPipeline, FolderGivesItsClipsInNameOrderAndTheFirstBecomesCurrent)
{
    copyFixture("same.mov", folder / "drop" / "b.mov");
    copyFixture("h264_aac.mp4", folder / "drop" / "a10.mp4");
    copyFixture("ntsc.mp4", folder / "drop" / "a9.MP4");
    copyFixture("h264_aac.mp4", folder / "drop" / ".x.mp4");
    writeText(folder / "drop" / "notes.txt", "not a movie");
    copyFixture("h264.mts", folder / "drop" / "sub" / "c1.mts");
    copyFixture("mpeg4.m4v", folder / "drop" / "sub" / "deeper" / "c2.m4v");
    // Moved off 1 so that the reset by the first import shows.
    state->timelineZoom = 4;

    // The checks in the callback run as soon as importURLs returns: the busy flag and the reading
    // status must be set by then, not when the first clip has been read.
    ASSERT_TRUE(waitForImports(*state, [&] {
        state->importURLs({path("drop")});
        EXPECT_TRUE(state->isBusy());
        EXPECT_EQ(state->status(), L(QStringLiteral("正在读取…")));
    }));

    // Clips from the nested folders are sorted in by name; the hidden clip and the text file are
    // missing and are not mentioned in the status.
    EXPECT_EQ(fileNames(*state), (QStringList{"a9.MP4", "a10.mp4", "b.mov", "c1.mts", "c2.m4v"}));
    EXPECT_EQ(state->status(), QStringLiteral("已导入 5 条素材 · 共 5 条"));
    EXPECT_FALSE(state->isBusy());
    const QUuid first = state->sources().first().id();
    EXPECT_EQ(state->primaryID(), first);
    EXPECT_EQ(state->selection(), QSet<QUuid>{first});
    EXPECT_EQ(state->timelineZoom, 1);
    // One segment per clip, from its first keyframe to its end.
    const SourceItem& a9 = state->sources().first();
    // Asserted, not just expected, because the next lines index the segment.
    ASSERT_EQ(a9.segments.size(), 1);
    EXPECT_EQ(a9.segments[0].inPoint, a9.info().syncSamples.front());
    EXPECT_EQ(a9.segments[0].outPoint, a9.duration());
    // The merge saved the project at once.
    EXPECT_TRUE(fs::exists(folder / "data" / "autosave.velmora"));
}

// Checks the status line for each mix of new, repeated, rejected and unreadable files, along with
// the number of sources afterwards.
TEST_F(ImportPipeline, SummaryTable)
{
    // clip.mp4, CLIP.mp4 and good.mp4 have the same content but are separate files, while
    // clip-link.mp4 is clip.mp4 itself under a second name. Together they show that a repeat is
    // recognised by the file, not by its name or content.
    copyFixture("h264_aac.mp4", folder / "media" / "clip.mp4");
    copyFixture("h264_aac.mp4", folder / "media" / "CLIP.mp4");
    fs::create_hard_link(folder / "media" / "clip.mp4", folder / "media" / "clip-link.mp4");
    copyFixture("mpeg2.mpg", folder / "media" / "one.mpg");
    copyFixture("mpeg2.mpg", folder / "media" / "two.mpeg");
    copyFixture("h264_aac.mp4", folder / "media" / "good.mp4");
    writeText(folder / "media" / "readme.pdf", "%PDF");
    // A text playlist with a movie's extension that points to the real clip.mp4 beside it.
    // Following the entry would raise the imported count in its case from 1 to 2.
    writeText(folder / "media" / "broken.mp4", "#EXTM3U\nclip.mp4\n");
    fs::create_directories(folder / "empty-folder");
    writeText(folder / "text-folder" / "a.txt", "x");

    struct Case {
        const char* name;
        QStringList listed; // imported first
        QStringList given;
        QString status;
        qsizetype sources;
    };
    // A non-video file is counted only when given directly: media/readme.pdf is reported as
    // skipped, but a.txt inside text-folder is not, so that case ends with the general message, as
    // a missing path does. The first number in a status is what this import added, the second the
    // whole list: 1 and 2 when CLIP.mp4 joins clip.mp4.
    const Case cases[] = {
        {"lone non-video file", {}, {"media/readme.pdf"}, "没有可识别的视频文件（已跳过 1 个）", 0},
        {"clip and non-video file", {}, {"media/clip.mp4", "media/readme.pdf"},
         "已导入 1 条素材 · 共 1 条 · 跳过 1 个非视频文件", 1},
        {"two MPEG-2 and one good file", {}, {"media/one.mpg", "media/good.mp4", "media/two.mpeg"},
         "已导入 1 条素材 · 共 1 条 · 跳过 2 个不支持无损剪切的文件（MPEG-2）", 1},
        {"names differing in letter case are two files", {"media/clip.mp4"}, {"media/CLIP.mp4"},
         "已导入 1 条素材 · 共 2 条", 2},
        {"the same file again", {"media/clip.mp4"}, {"media/clip.mp4"}, "没有可导入的文件", 1},
        {"the same file by a hard link", {"media/clip.mp4"}, {"media/clip-link.mp4"}, "没有可导入的文件", 1},
        {"only rejected files", {}, {"media/one.mpg", "media/two.mpeg"}, "跳过 2 个不支持无损剪切的文件（MPEG-2）", 0},
        {"unreadable movie dropped silently", {}, {"media/broken.mp4", "media/good.mp4"},
         "已导入 1 条素材 · 共 1 条", 1},
        {"folder without movies", {}, {"text-folder", "empty-folder"}, L(QStringLiteral("没有可导入的文件")), 0},
        {"missing path", {}, {"media/gone.mp4"}, L(QStringLiteral("没有可导入的文件")), 0},
    };
    for (const Case& c : cases) {
        // A new state for each case, so that sources and status do not carry over; the media files
        // are shared by all cases.
        state = std::make_unique<AppState>(scheduler);
        QStringList listed;
        for (const QString& relative : c.listed)
            listed << path(relative.toStdString());
        if (!listed.isEmpty()) {
            ASSERT_TRUE(import(listed)) << c.name;
        }
        QStringList given;
        for (const QString& relative : c.given)
            given << path(relative.toStdString());
        ASSERT_TRUE(import(given)) << c.name;
        EXPECT_EQ(state->status(), c.status) << c.name;
        EXPECT_EQ(state->sources().size(), c.sources) << c.name;
        EXPECT_FALSE(state->isBusy()) << c.name;
    }
}

TEST_F(ImportPipeline, ImportingBesideACurrentSourceLeavesCurrentAndSelectionAlone)
{
    copyFixture("h264_aac.mp4", folder / "a.mp4");
    copyFixture("ntsc.mp4", folder / "b.mp4");
    copyFixture("same.mov", folder / "c.mov");
    ASSERT_TRUE(import({path("b.mp4")}));
    const QUuid b = state->sources().first().id();
    // Neither the default 1 nor a value the import would set, so a reset would be noticed.
    state->timelineZoom = 3;

    ASSERT_TRUE(import({path("a.mp4"), path("c.mov")}));

    // b.mp4 stays in front: name order holds within one import and does not re-sort the existing
    // list.
    EXPECT_EQ(fileNames(*state), (QStringList{"b.mp4", "a.mp4", "c.mov"})) << "new sources are appended";
    EXPECT_EQ(state->primaryID(), b);
    EXPECT_EQ(state->selection(), QSet<QUuid>{b});
    EXPECT_EQ(state->timelineZoom, 3);
    EXPECT_EQ(state->status(), QStringLiteral("已导入 2 条素材 · 共 3 条"));
}

TEST_F(ImportPipeline, SavedRangesAreFittedToTheClip)
{
    copyFixture("framenumbers.mp4", folder / "long.mp4"); // 12 s at 25 fps
    const QString clip = path("long.mp4");
    AppState::RestoreMap restore;
    // The start -3 is raised to 0 and the end 99 lowered to the clip's 12 s. The reversed pair is
    // there to show that a bad range is dropped without taking its neighbours along.
    restore.insert(AppState::projectKey(clip), {{-3, 2}, {4, 3}, {5, 99}});
    state->pendingStatusSuffix = QStringLiteral("已打开项目 · p.velmora");

    ASSERT_TRUE(import({clip}, restore));

    ASSERT_EQ(state->sources().size(), 1);
    const SourceItem& item = state->sources().first();
    // (4, 3) became 4…4.05 and then fell to the normalisation's length rule.
    EXPECT_EQ(ranges(item.segments), (std::vector<std::pair<double, double>>{{0, 2}, {5, 12}}));
    EXPECT_EQ(item.activeIndex, 0);
    // The waiting text takes the place of the usual import summary and is cleared once shown, so
    // the next import reports normally.
    EXPECT_EQ(state->status(), QStringLiteral("已打开项目 · p.velmora"));
    EXPECT_TRUE(state->pendingStatusSuffix.isEmpty());
}

// A project saved when times lay on the rate's grid from 0: on a transport
// stream whose pictures start 21.3 ms after its sound, such a time lies
// between two pictures, and its export began with the later one. It opens on
// that picture, so it exports the same frames and the preview shows them.
// Times up to the first picture and the end stay.
TEST_F(ImportPipeline, SavedTimesBetweenPicturesOpenOnThePictureTheirExportStartedWith)
{
    copyFixture("framenumbers-audio.ts", folder / "camera.mts"); // 25 fps, 12 s
    const QString clip = path("camera.mts");
    // Start of picture n in seconds: the first at 1920/90000 = 0.0213, then one every 3600/90000 =
    // 0.04. The ranges are compared exactly, so the time is one division of whole ticks rather
    // than a sum of rounded steps.
    const auto picture = [](int n) { return (1920 + 3600.0 * n) / 90000; };
    AppState::RestoreMap restore;
    // 2.0 lies between picture 49 (1.9813) and picture 50 (2.0213) and moves to the later one;
    // 4.84, 9.0 and 10.0 move to pictures 121, 225 and 250 in the same way. 0 lies before the
    // first picture and stays, and 99 is cut to the duration.
    restore.insert(AppState::projectKey(clip), {{0, 2.0}, {4.84, 9.0}, {10.0, 99}});

    ASSERT_TRUE(import({clip}, restore));

    ASSERT_EQ(state->sources().size(), 1);
    const SourceItem& item = state->sources().first();
    EXPECT_EQ(ranges(item.segments), (std::vector<std::pair<double, double>>{
                                         {0, picture(50)}, {picture(121), picture(225)}, {picture(250), item.duration()}}));
}

TEST_F(ImportPipeline, DropsAndTheOpenPanelHandTheirPathsToTheSameImport)
{
    copyFixture("h264_aac.mp4", folder / "dropped.mp4");
    copyFixture("ntsc.mp4", folder / "chosen.mp4");
    state->setIsDropTargeted(true);
    ASSERT_TRUE(waitForImports(*state, [&] {
        // Only the local file is imported; the web address is dropped without stopping the rest.
        // The drop also clears the highlight set above.
        state->handleDrop({QUrl::fromLocalFile(path("dropped.mp4")), QUrl("https://example.com/remote.mp4")});
    }));
    EXPECT_FALSE(state->isDropTargeted());
    EXPECT_EQ(fileNames(*state), QStringList{"dropped.mp4"});

    ScriptedDialogs dialogs;
    state->setDialogs(&dialogs);
    // A marker text: if the cancelled chooser started an import, the reading status would replace
    // it.
    state->setStatus(QStringLiteral("before"));
    state->openImportPanel(); // cancelled: nothing starts
    EXPECT_EQ(state->status(), QStringLiteral("before"));
    EXPECT_FALSE(state->isBusy());
    dialogs.importPaths = {path("chosen.mp4")};
    ASSERT_TRUE(waitForImports(*state, [&] { state->openImportPanel(); }));
    EXPECT_EQ(fileNames(*state), (QStringList{"dropped.mp4", "chosen.mp4"}));
}

// Puts many clips through a single import and checks that the order, the count and the limit on
// covers hold.
TEST_F(ImportPipeline, FiveHundredClipsInOneFolder)
{
    for (int i = 1; i <= 500; ++i)
        copyFixture("tiny.mp4", folder / "bulk" / ("clip" + std::to_string(i) + ".mp4"));

    ASSERT_TRUE(import({path("bulk")}));

    ASSERT_EQ(state->sources().size(), 500);
    EXPECT_EQ(state->status(), QStringLiteral("已导入 500 条素材 · 共 500 条"));
    // Numbering starts at 1, so clip9 has index 8. Plain text order would put clip10 ahead of
    // clip9.
    EXPECT_EQ(state->sources()[8].fileName(), QStringLiteral("clip9.mp4"));
    EXPECT_EQ(state->sources()[9].fileName(), QStringLiteral("clip10.mp4"));
    EXPECT_FALSE(state->isBusy());

    // Covers are made for the first forty, on their serial queue, in order.
    QElapsedTimer waited;
    waited.start();
    // The event loop has to run while waiting, or results queued for this thread would never
    // arrive. The limit of 60 s turns a cover that never comes into a failure instead of a hang.
    while (state->sources()[39].thumbnails.isEmpty() && waited.elapsed() < 60'000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    EXPECT_FALSE(state->sources()[39].thumbnails.isEmpty());
    // Handles what is still queued, so that a cover made for the forty-first clip (index 40) could
    // show up before the check that there is none.
    QCoreApplication::processEvents(QEventLoop::AllEvents, 200);
    EXPECT_TRUE(state->sources()[40].thumbnails.isEmpty());
}
