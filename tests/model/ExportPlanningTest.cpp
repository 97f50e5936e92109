// Export planning: destinations, names from the template, extensions, the
// "_cut" rule, the conflict policies and the protection of listed sources and
// of outputs planned in the same batch.
#include "ModelTestSupport.h"

#include "model/ExportPlanner.h"
#include "system/Clock.h"
#include "store/PrefsStore.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <unistd.h>

using namespace modeltest;

namespace {

// Creates an empty file together with the folders above it. Planning looks at names and at which
// file a path leads to, so no content is needed.
void touch(const QString& path)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
}

// Builds a ten-second source without creating its file. Tests that need the file on disk call
// touch as well.
SourceItem itemAt(const QString& path, QList<Segment> segments = {})
{
    SourceItem item(path, makeInfo(10));
    if (!segments.isEmpty())
        item.segments = segments;
    return item;
}

// Plans with default preferences inside a temporary folder. Tests change `prefs` directly and
// compare the outputs relative to that folder, and the fixed clock makes names built from the date
// predictable.
class ExportPlanningTest : public ::testing::Test {
protected:
    QString path(const QString& relative) const { return QDir::cleanPath(dir.path() + "/" + relative); }

    QList<Job> plan(const QList<SourceItem>& chosen, const QList<SourceItem>& listed = {}) const
    {
        // Without a separate list, the chosen sources are also the listed ones that no output may
        // land on.
        return exportplan::planJobs(chosen, listed.isEmpty() ? chosen : listed, prefs, clock);
    }
    QStringList outputs(const QList<Job>& jobs) const
    {
        QStringList names;
        // An output outside the temporary folder keeps its full path, so it cannot pass for one of
        // the expected relative names.
        for (const Job& job : jobs)
            names.append(job.output.startsWith(dir.path()) ? job.output.mid(dir.path().size() + 1) : job.output);
        return names;
    }

    QTemporaryDir dir;
    Prefs prefs;
    ManualClock clock{0, QDateTime(QDate(2024, 3, 9), QTime(12, 0), Qt::LocalTime)};
};

TEST_F(ExportPlanningTest, DefaultTemplateNextToSourceGetsCutAndThenRenameSuffix)
{
    const SourceItem a = itemAt(path("v/a.mp4"));
    touch(a.url());
    QList<Job> jobs = plan({a});
    ASSERT_EQ(jobs.size(), 1);
    // The plain name would be a.mp4, the source itself, so "_cut" is added. Once a_cut.mp4 exists
    // as well, the rename policy counts on from it to a_cut-2.mp4.
    EXPECT_EQ(outputs(jobs), QStringList{"v/a_cut.mp4"});
    EXPECT_EQ(jobs[0].label, "a");
    EXPECT_EQ(jobs[0].sourceID, a.id());
    EXPECT_EQ(jobs[0].url, a.url());
    EXPECT_TRUE(jobs[0].refusal.isEmpty());

    touch(path("v/a_cut.mp4"));
    EXPECT_EQ(outputs(plan({a})), QStringList{"v/a_cut-2.mp4"});
}

TEST_F(ExportPlanningTest, ExtensionRuleAndCaseInsensitiveSourceMatch)
{
    struct Case {
        const char* container;
        const char* source;
        const char* output;
    };
    // Under "auto", mp4, mov and m4v keep their type in lower case and the others here become mp4.
    // "_cut" appears only where the result would name the source: b.mts becomes b.mp4 without it,
    // c.MOV becomes c_cut.mov. "MOV" is not taken as "mov", so j.mts is handled as under "auto".
    const Case cases[] = {
        {"auto", "v/A.MP4", "v/A_cut.mp4"}, // /v/A.mp4 names the source, letter case ignored
        {"auto", "v/b.mts", "v/b.mp4"},
        {"auto", "v/c.MOV", "v/c_cut.mov"},
        {"auto", "v/d.m4v", "v/d_cut.m4v"},
        {"auto", "v/e.m2ts", "v/e.mp4"},
        {"auto", "v/f.mpeg", "v/f.mp4"},
        {"mov", "v/g.mp4", "v/g.mov"},
        {"mov", "v/h.mts", "v/h.mov"},
        {"mp4", "v/i.mov", "v/i.mp4"},
        {"MOV", "v/j.mts", "v/j.mp4"}, // the preference is compared exactly
    };
    for (const Case& c : cases) {
        prefs.outputContainer = c.container;
        const SourceItem item = itemAt(path(c.source));
        EXPECT_EQ(outputs(plan({item})), QStringList{c.output}) << c.container << " " << c.source;
    }
}

TEST_F(ExportPlanningTest, ConcurrencyIsClampedToOneToFour)
{
    const std::pair<int64_t, int> cases[] = {{0, 1}, {-3, 1}, {1, 1}, {2, 2}, {4, 4}, {9, 4}};
    for (const auto& [preference, runner] : cases)
        EXPECT_EQ(exportplan::clampConcurrency(preference), runner) << preference;
}

TEST_F(ExportPlanningTest, SeveralSegmentsAreNumberedInOrder)
{
    const SourceItem a = itemAt(path("v/a.mp4"), segments({{0, 1}, {2, 3}, {4, 5}}));
    const QList<Job> jobs = plan({a});
    // The number already sets these names apart from a.mp4, so no "_cut" is added.
    EXPECT_EQ(outputs(jobs), (QStringList{"v/a_01.mp4", "v/a_02.mp4", "v/a_03.mp4"}));
    ASSERT_EQ(jobs.size(), 3);
    EXPECT_EQ(jobs[1].label, "a_02");
    EXPECT_EQ(jobs[1].start, 2);
    EXPECT_EQ(jobs[1].end, 3);
}

TEST_F(ExportPlanningTest, FolderModeAndItsEmptyFolderFallback)
{
    const SourceItem a = itemAt(path("v/a.mts"));
    prefs.outputMode = "folder";
    prefs.outputFolder = "";
    // Folder mode with no folder chosen falls back to the source's own folder.
    EXPECT_EQ(outputs(plan({a})), QStringList{"v/a.mp4"});
    prefs.outputFolder = path("out");
    EXPECT_EQ(outputs(plan({a})), QStringList{"out/a.mp4"});
}

TEST_F(ExportPlanningTest, JobsOfOneBatchNeverShareAnOutput)
{
    prefs.outputMode = "folder";
    prefs.outputFolder = path("out");
    const SourceItem x = itemAt(path("x/clip.mp4"));
    const SourceItem y = itemAt(path("y/clip.mp4"));
    const SourceItem z = itemAt(path("z/CLIP.mp4"));
    // Nothing is written between the jobs, so these clashes come from the plan alone. Letter case
    // is ignored: CLIP.mp4 meets clip.mp4, CLIP-2 meets clip-2, and the third job ends at CLIP-3.
    EXPECT_EQ(outputs(plan({x, y, z})), (QStringList{"out/clip.mp4", "out/clip-2.mp4", "out/CLIP-3.mp4"}));

    // A template without the original name: every source gives the same name.
    prefs.nameTemplate = "{日期}";
    EXPECT_EQ(outputs(plan({x, y})), (QStringList{"out/20240309.mp4", "out/20240309-2.mp4"}));

    // The overwrite policy may replace a file on disk, but not its own batch's outputs.
    prefs.nameConflict = "overwrite";
    prefs.nameTemplate = "{原名}";
    touch(path("out/clip.mp4"));
    // The first job may replace the clip.mp4 on disk. The second wants the same name, and
    // replacing there would destroy the first job's export.
    EXPECT_EQ(outputs(plan({x, y})), (QStringList{"out/clip.mp4", "out/clip-2.mp4"}));
}

TEST_F(ExportPlanningTest, OverwritePolicyKeepsAnExistingOutputName)
{
    prefs.nameConflict = "overwrite";
    prefs.outputMode = "folder";
    prefs.outputFolder = path("out");
    touch(path("out/clip.mp4"));
    EXPECT_EQ(outputs(plan({itemAt(path("v/clip.mp4"))})), QStringList{"out/clip.mp4"});
}

TEST_F(ExportPlanningTest, OutputsNeverLandOnAListedSource)
{
    // B.mov exported as B.mp4 beside a listed B.mp4, under the overwrite policy.
    prefs.nameConflict = "overwrite";
    prefs.outputContainer = "mp4";
    const SourceItem movie = itemAt(path("v/B.mov"));
    const SourceItem listed = itemAt(path("v/B.mp4"));
    touch(movie.url());
    touch(listed.url());
    // Only B.mov is exported, but B.mp4 is in the list, so even the overwrite policy has to leave
    // that name alone.
    EXPECT_EQ(outputs(plan({movie}, {movie, listed})), QStringList{"v/B_cut.mp4"});

    // Also when the listed source is reached through another name (a hard link).
    const SourceItem other = itemAt(path("w/other.mp4"));
    touch(other.url());
    QDir().mkpath(path("out"));
    // The link gives the listed source a second path with another name in another folder.
    // Comparing paths would miss it, so the planner has to see that both lead to one file.
    ASSERT_EQ(::link(QFile::encodeName(other.url()).constData(), QFile::encodeName(path("out/B.mp4")).constData()), 0);
    prefs.outputMode = "folder";
    prefs.outputFolder = path("out");
    EXPECT_EQ(outputs(plan({movie}, {movie, other})), QStringList{"out/B_cut.mp4"});

    // Under the rename policy a listed source that is also "_cut" moves on to -2.
    prefs.nameConflict = "rename";
    prefs.outputMode = "source";
    const SourceItem cut = itemAt(path("v/B_cut.mp4"));
    touch(cut.url());
    // B.mp4 is listed, and so is B_cut.mp4, which leaves B_cut-2.mp4 as the first free name.
    EXPECT_EQ(outputs(plan({movie}, {movie, listed, cut})), QStringList{"v/B_cut-2.mp4"});
}

TEST_F(ExportPlanningTest, TemplatesCannotLeaveTheFolder)
{
    prefs.outputMode = "folder";
    prefs.outputFolder = path("out");
    struct Case {
        const char* nameTemplate;
        const char* output;
    };
    // Slashes become underscores and a leading dot gets one in front, so "../a" turns into ".._a"
    // and then "_.._a". A name made only of dots has each dot replaced. Control and direction
    // characters are dropped without a substitute.
    const Case cases[] = {
        // A leading dot would hide the export from the user.
        {"../{原名}", "out/_.._a.mp4"},
        {".{原名}", "out/_.a.mp4"},
        {"{原名}/../../../etc/passwd", "out/a_.._.._.._etc_passwd.mp4"},
        {"/tmp/{原名}", "out/_tmp_a.mp4"},
        {"..", "out/__.mp4"},
        {".", "out/_.mp4"},
        {"a\nb\tc", "out/abc.mp4"},
        // C1 controls and bidirectional marks, embeddings, overrides and isolates.
        {"x\xC2\x85y\xC2\x9Bz", "out/xyz.mp4"},
        {"\xE2\x80\xAEgnp\xE2\x80\xAC{原名}", "out/gnpa.mp4"},
        {"p\xE2\x81\xA6q\xE2\x81\xA9r\xE2\x80\x8Fs\xD8\x9Ct\xE2\x80\xA8u", "out/pqrstu.mp4"},
    };
    for (const Case& c : cases) {
        prefs.nameTemplate = QString::fromUtf8(c.nameTemplate);
        const QList<Job> jobs = plan({itemAt(path("v/a.mp4"))});
        ASSERT_EQ(jobs.size(), 1);
        EXPECT_EQ(outputs(jobs), QStringList{c.output}) << c.nameTemplate;
        // Whatever the template holds, the result must be a single name directly inside the chosen
        // folder.
        EXPECT_EQ(QFileInfo(jobs[0].output).absolutePath(), path("out"));
        EXPECT_TRUE(jobs[0].refusal.isEmpty());
        EXPECT_FALSE(QFileInfo(jobs[0].output).fileName().startsWith('.')) << c.nameTemplate;
    }
}

TEST_F(ExportPlanningTest, LongNamesFitTheFileSystemWithEverySuffix)
{
    // One such character takes three bytes in UTF-8. The limit on a file name counts bytes, so 300
    // characters are far too long although their number is just above 255.
    const QString base = QString(300, QChar(0x6F22)); // 900 bytes of UTF-8
    const SourceItem item = itemAt(path("v/" + base.left(80) + ".mp4"));
    prefs.nameTemplate = base + "{原名}";
    const QList<Job> jobs = plan({item});
    ASSERT_EQ(jobs.size(), 1);
    const QByteArray name = QFileInfo(jobs[0].output).fileName().toUtf8();
    // The name has to leave 8 bytes free for "_cut-999", the longest suffix planning may still
    // add, within the 255 bytes allowed for one name.
    EXPECT_LE(name.size() + QByteArray("_cut-999").size(), 255);
    EXPECT_TRUE(name.endsWith(".mp4"));
    // A cut inside a character would leave broken UTF-8, which decodes to the replacement
    // character.
    EXPECT_FALSE(QString::fromUtf8(name).contains(QChar::ReplacementCharacter));

    // An emoji (two UTF-16 units) is never cut in half.
    const QString emoji = QString::fromUtf8("\xF0\x9F\x8E\xAC");
    const QString shortened = exportplan::singleComponentName(emoji.repeated(100), "mp4");
    // Each emoji takes two units, so an odd length would mean that half of one was left at the
    // end. The next check keeps 8 bytes for the suffix and 4 for ".mp4".
    EXPECT_EQ(shortened.size() % 2, 0);
    EXPECT_LE(shortened.toUtf8().size() + 8 + 4, 255);
}

TEST_F(ExportPlanningTest, AllNineHundredNinetyEightAlternativesTakenRefusesTheJob)
{
    prefs.outputMode = "folder";
    prefs.outputFolder = path("out");
    touch(path("out/a.mp4"));
    // Together with a.mp4 this takes each name up to a-999.mp4, the last number tried.
    for (int n = 2; n <= 999; ++n)
        touch(path("out/a-" + QString::number(n) + ".mp4"));
    const QList<Job> jobs = plan({itemAt(path("v/a.mp4")), itemAt(path("v/b.mp4"))});
    ASSERT_EQ(jobs.size(), 2);
    // A job that finds no free name stays in the list and carries a reason naming the path it
    // wanted, so the other jobs keep their places and b.mp4 is still planned.
    EXPECT_FALSE(jobs[0].refusal.isEmpty());
    EXPECT_TRUE(jobs[0].refusal.contains(path("out/a.mp4")));
    EXPECT_TRUE(jobs[1].refusal.isEmpty());
    EXPECT_EQ(outputs(jobs)[1], "out/b.mp4");
}

TEST_F(ExportPlanningTest, UniqueOutputAndFileIdentity)
{
    touch(path("v/clip_01.mp4"));
    // The "_01" counts as part of the name. The suffix goes after it instead of raising it to
    // "_02".
    EXPECT_EQ(AppState::uniqueOutputURL(path("v/clip_01.mp4")), path("v/clip_01-2.mp4"));
    EXPECT_EQ(AppState::uniqueOutputURL(path("v/free.mp4")), path("v/free.mp4"));
    QDir().mkpath(path("v/folder.mp4")); // a folder takes the name too
    EXPECT_EQ(AppState::uniqueOutputURL(path("v/folder.mp4")), path("v/folder-2.mp4"));

    touch(path("v/real.mp4"));
    ASSERT_EQ(::symlink(QFile::encodeName(path("v/real.mp4")).constData(),
                  QFile::encodeName(path("v/alias.mp4")).constData()),
        0);
    // Letter case is ignored and the symbolic link is followed to its target. The two names in the
    // last row do not exist, and having no file behind either must not make them equal.
    const std::tuple<QString, QString, bool> cases[] = {
        {path("v/real.mp4"), path("v/./x/../real.mp4"), true},
        {path("v/real.mp4"), path("v/REAL.MP4"), true},
        {path("v/real.mp4"), path("v/alias.mp4"), true},
        {path("v/real.mp4"), path("v/clip_01.mp4"), false},
        {path("v/none1.mp4"), path("v/none2.mp4"), false},
    };
    for (const auto& [first, second, same] : cases)
        EXPECT_EQ(AppState::isSameFile(first, second), same) << first.toStdString() << " " << second.toStdString();
}

} // namespace
