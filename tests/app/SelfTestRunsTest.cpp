// The real program run once per self-test hook, as a script would run it:
// offscreen, in private folders, with copies of a generated clip as its demo
// import. Each run must end by itself with exit code 0, print the hook's
// lines, and leave valid movies where the export preferences point.
#include "app/SelfTests.h"
#include "model/ProjectFile.h"
#include "services/FeedbackQueue.h"
#include "store/Prefs.h"
#include "store/PrefsStore.h"
#include "system/UserDefaults.h"
#include "support/Commands.h"
#include "support/Fixtures.h"
#include "support/QtPrinters.h"
#include "support/SigningKey.h"
#include "support/StaticHttpServer.h"
#include "VirtualDisplay.h"

#include <QFile>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QThread>
#include <QCryptographicHash>
#include <QElapsedTimer>
#include <QSet>
#include <QStandardPaths>
#include <chrono>
#include <functional>
#include <gtest/gtest.h>
#include <optional>
#include <stop_token>
#include <thread>
#include <fcntl.h>
#include <fstream>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// Every hook ends within 10 s of its launch (the longest waits 3 s, then 6 s).
constexpr int kRunTimeoutMs = 40'000;
// framenumbers.mp4: 12 s at 25 fps, a keyframe every second.
constexpr const char* kClip = "framenumbers.mp4";
// The interface language is pinned: the hooks print the model's texts as
// they stand, in the language of the run.
const QByteArray kChinese = R"({"language":"zh"})";

QString q(const fs::path& path)
{
    return QString::fromStdString(path.string());
}

struct Launch {
    QString hook;
    QStringList clips{"a.mp4"};          // names of the demo copies
    std::string fixture = kClip;
    // TARNELL_PREFS: the whole preferences record; none lets the run read
    // and write the stored preferences of its folders.
    std::optional<QByteArray> prefs = kChinese;
    QString value = "1";                 // the hook variable's value
    QList<QPair<QString, QString>> more{}; // further variables of the run
    // The folders of an earlier run, to launch again on what it saved.
    std::optional<fs::path> root{};
    // (In, Out) pairs: the clips come back through the launch restore of an
    // autosaved project with these segments, not through the demo import.
    std::optional<std::vector<std::pair<double, double>>> restored{};
    // Without the demo import the launch restores instead.
    bool demo = true;
    // Without TARNELL_HOME: the run's project lies in the per-user data
    // folder, as a user's would, and its temporary folder in root/tmp.
    bool userFolders = false;
    // QUENBY_DEV=1; without it only the start-up hooks act.
    bool development = true;
    // Runs once the program has started, while it runs (an outside tool).
    std::function<void(QProcess& program, const fs::path& root)> whileRunning{};
    int timeoutMs = kRunTimeoutMs;
};

// The clips as the autosave file of the folders lists them, each with the
// same segments; the first segment is the active one.
void writeAutosave(const fs::path& tarnellHome, const QStringList& paths,
                   const std::vector<std::pair<double, double>>& segments)
{
    ProjectFile project;
    for (const QString& path : paths) {
        ProjectFile::Entry entry;
        entry.path = path.toStdString();
        entry.inPoint = segments.front().first;
        entry.outPoint = segments.front().second;
        std::vector<std::vector<double>> pairs;
        for (const auto& [in, out] : segments)
            pairs.push_back({in, out});
        entry.segments = pairs;
        project.sources.push_back(entry);
    }
    const ProjectFile::Encoded encoded = project.encode();
    ASSERT_TRUE(encoded.bytes) << encoded.error;
    QFile file(q(tarnellHome / ProjectFile::autosaveFileName));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(QByteArray::fromStdString(*encoded.bytes));
}

struct HookRun {
    bool ended = false;
    int exitCode = -1;
    QStringList out;
    QStringList err;
    fs::path root;
    fs::path clips;
    fs::path tarnellHome;

    // What a failure shows.
    std::string transcript() const
    {
        return ("stdout:\n" + out.join('\n') + "\nstderr:\n" + err.join('\n')).toStdString();
    }
    // The first line on standard error that starts with the prefix. Without a
    // sound device the audio library's complaints come from another thread,
    // some without their line end, so a line of ours may stand at the end of
    // one of theirs: it is taken from there.
    std::optional<QString> errLine(const QString& prefix) const
    {
        for (const QString& line : err)
            if (line.startsWith(prefix))
                return line;
        for (const QString& line : err)
            if (line.startsWith(QStringLiteral("ALSA lib ")) && line.contains(prefix))
                return line.mid(line.lastIndexOf(prefix));
        return std::nullopt;
    }
};

QStringList lines(const QByteArray& bytes)
{
    return QString::fromUtf8(bytes).split(u'\n', Qt::SkipEmptyParts);
}

// Each demo clip is a copy of its own: two links to one file are one source.
void placeClip(const fs::path& fixture, const fs::path& target)
{
    fs::copy_file(fixture, target);
}

HookRun runHook(const Launch& launch)
{
    const fs::path root = launch.root.value_or(testsupport::freshFolder("run-" + launch.hook.toStdString()));
    for (const char* sub : {"home", "config", "data", "tarnell", "clips"})
        fs::create_directories(root / sub);

    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // Hooks the developer may have set in this shell must not join the run.
    for (const QString& name : env.keys())
        if (name.startsWith("TARNELL_") || name.startsWith("QUENBY_") || name.endsWith("_proxy", Qt::CaseInsensitive)
            || name == "XDG_DOWNLOAD_DIR")
            env.remove(name);
    env.insert("HOME", q(root / "home"));
    env.insert("XDG_CONFIG_HOME", q(root / "config"));
    env.insert("XDG_DATA_HOME", q(root / "data"));
    if (launch.userFolders) {
        fs::create_directories(root / "tmp");
        env.insert("TMPDIR", q(root / "tmp"));
    } else {
        env.insert("TARNELL_HOME", q(root / "tarnell"));
    }
    env.insert("QT_QPA_PLATFORM", "offscreen");
    // No run needs a sound device, and the audio library's complaints about
    // a missing one would cut into the lines the runs print.
    env.insert("VELMORA_AUDIO_OUTPUT", "null");
    if (launch.development)
        env.insert("QUENBY_DEV", "1");
    if (launch.prefs)
        env.insert("TARNELL_PREFS", QString::fromUtf8(*launch.prefs));
    QStringList paths;
    for (const QString& name : launch.clips) {
        const fs::path path = root / "clips" / name.toStdString();
        if (!fs::exists(path))
            placeClip(testsupport::fixture(launch.fixture), path);
        paths.append(q(path));
    }
    if (launch.restored)
        writeAutosave(root / "tarnell", paths, *launch.restored);
    else if (launch.demo)
        env.insert("TARNELL_DEMO", paths.join(u':'));
    env.insert(launch.hook, launch.value);
    for (const auto& [name, value] : launch.more)
        env.insert(name, value);

    HookRun run;
    run.root = root;
    run.clips = root / "clips";
    run.tarnellHome = root / "tarnell";
    QProcess program;
    program.setProcessEnvironment(env);
    program.start(QStringLiteral(VELMORA_PROGRAM), {});
    if (!program.waitForStarted(10'000))
        return run;
    if (launch.whileRunning)
        launch.whileRunning(program, root);
    run.ended = program.waitForFinished(launch.timeoutMs);
    if (!run.ended) {
        program.kill();
        program.waitForFinished();
    }
    run.exitCode = program.exitStatus() == QProcess::NormalExit ? program.exitCode() : -1;
    run.out = lines(program.readAllStandardOutput());
    run.err = lines(program.readAllStandardError());
    return run;
}

#define EXPECT_ENDED_CLEANLY(run)                                              \
    do {                                                                       \
        ASSERT_TRUE((run).ended) << "still running after the timeout\n" << (run).transcript(); \
        EXPECT_EQ((run).exitCode, 0) << (run).transcript();                    \
    } while (false)

// The movie's duration as ffprobe reads it; none when it is no movie with a
// video stream.
std::optional<double> movieDuration(const fs::path& file)
{
    const testsupport::CommandResult probe = testsupport::run(
        "ffprobe", {"-v", "error", "-show_entries", "format=duration:stream=codec_type", "-of", "json", q(file)});
    if (probe.exitCode != 0)
        return std::nullopt;
    const QJsonObject info = QJsonDocument::fromJson(probe.out).object();
    bool video = false;
    for (const QJsonValue& stream : info.value("streams").toArray())
        video = video || stream.toObject().value("codec_type").toString() == "video";
    bool ok = false;
    const double duration = info.value("format").toObject().value("duration").toString().toDouble(&ok);
    if (!video || !ok)
        return std::nullopt;
    return duration;
}

// The files of a folder that are not among the given names, by name.
QSet<QString> newFiles(const fs::path& folder, const QStringList& known)
{
    QSet<QString> found;
    for (const fs::directory_entry& entry : fs::directory_iterator(folder)) {
        const QString name = QString::fromStdString(entry.path().filename().string());
        if (!known.contains(name))
            found.insert(name);
    }
    return found;
}

// Every named output lies in the folder and is a movie of about this length.
void expectMovies(const fs::path& folder, const std::vector<std::pair<QString, double>>& movies)
{
    for (const auto& [name, seconds] : movies) {
        const std::optional<double> duration = movieDuration(folder / name.toStdString());
        ASSERT_TRUE(duration) << name.toStdString() << " is no valid movie";
        EXPECT_NEAR(*duration, seconds, 0.1) << name.toStdString();
    }
}

// The (In, Out) pairs the quit-time save wrote for the first source.
std::vector<std::pair<double, double>> savedSegments(const HookRun& run)
{
    QFile file(q(run.tarnellHome / "autosave.velmora"));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QJsonArray sources = QJsonDocument::fromJson(file.readAll()).object().value("sources").toArray();
    std::vector<std::pair<double, double>> pairs;
    for (const QJsonValue& pair : sources.at(0).toObject().value("segments").toArray())
        pairs.emplace_back(pair.toArray().at(0).toDouble(), pair.toArray().at(1).toDouble());
    return pairs;
}

TEST(SelfTestRun, DumpListsTheDemoClip)
{
    const HookRun run = runHook({"TARNELL_DUMP"});
    EXPECT_ENDED_CLEANLY(run);
    ASSERT_EQ(run.out.size(), 2) << run.transcript();
    EXPECT_TRUE(run.out[0].startsWith("DUMP count=1 project=- status=")) << run.transcript();
    EXPECT_EQ(run.out[1], "  a.mp4 段数=1 in=0.000 out=12.000  [0.00-12.00]");
}

TEST(SelfTestRun, SplitTestCutsTwiceAndExportsBesideTheSource)
{
    const HookRun run = runHook({"TARNELL_SPLITTEST"});
    EXPECT_ENDED_CLEANLY(run);
    ASSERT_EQ(run.out.size(), 2) << run.transcript();
    EXPECT_EQ(run.out[0], "SEGMENTS 3: [0.00-4.00] [4.00-8.00] [8.00-12.00]");
    EXPECT_TRUE(run.out[1].startsWith("RESULT: 导出完成 · 3/3")) << run.transcript();
    EXPECT_EQ(newFiles(run.clips, {"a.mp4"}), (QSet<QString>{"a_01.mp4", "a_02.mp4", "a_03.mp4"}));
    expectMovies(run.clips, {{"a_01.mp4", 4}, {"a_02.mp4", 4}, {"a_03.mp4", 4}});
}

TEST(SelfTestRun, UndoTestCutsOnceAndUndoes)
{
    const HookRun run = runHook({"TARNELL_UNDOTEST"});
    EXPECT_ENDED_CLEANLY(run);
    EXPECT_EQ(run.out, QStringList{"撤销前 段数=2 撤销后 len=12.000 段数=1"}) << run.transcript();
}

TEST(SelfTestRun, UndoRedoCountsAndMarks)
{
    const HookRun run = runHook({"TARNELL_UNDO2"});
    EXPECT_ENDED_CLEANLY(run);
    EXPECT_EQ(run.out, (QStringList{"UNDOTEST 初始 1 段", "UNDOTEST 剪两刀后 3 段", "UNDOTEST 撤销两次 2 → 1 段 ✅",
                                    "UNDOTEST 重做两次 2 → 3 段 ✅"}))
        << run.transcript();
    // The redone cuts reach the quit-time save.
    EXPECT_EQ(savedSegments(run), (std::vector<std::pair<double, double>>{{0, 4}, {4, 8}, {8, 12}}));
}

TEST(SelfTestRun, RemovalTestRemovesReimportsAndRemovesAgain)
{
    const HookRun run = runHook({"TARNELL_REMOVETEST", {"a.mp4", "b.mp4"}});
    EXPECT_ENDED_CLEANLY(run);
    ASSERT_EQ(run.out.size(), 4) << run.transcript();
    EXPECT_EQ(run.out[0], "移除前: 2 条");
    EXPECT_TRUE(run.out[1].startsWith("全选移除后: 0 条 · ")) << run.transcript();
    EXPECT_EQ(run.out[2], "重新导入后: 1 条");
    EXPECT_EQ(run.out[3], "单条移除后: 0 条");
}

TEST(SelfTestRun, AutomaticExportSetsInAndOutAtKeyframesAndExportsThatRange)
{
    const HookRun run = runHook({"TARNELL_AUTOEXPORT"});
    EXPECT_ENDED_CLEANLY(run);
    ASSERT_EQ(run.out.size(), 2) << run.transcript();
    EXPECT_TRUE(run.out[0].startsWith("REPORT: ✅")) << run.transcript();
    EXPECT_TRUE(run.out[1].startsWith("STATUS: 导出完成")) << run.transcript();
    // In at 3 s and Out at 6.6 s land on the keyframes at 3 and 7 s; the
    // output would take the source's own name, so it gets "_cut".
    EXPECT_EQ(newFiles(run.clips, {"a.mp4"}), QSet<QString>{"a_cut.mp4"});
    expectMovies(run.clips, {{"a_cut.mp4", 4}});
    EXPECT_EQ(savedSegments(run), (std::vector<std::pair<double, double>>{{3, 7}}));
}

TEST(SelfTestRun, ExportAllReportsEverySource)
{
    const HookRun run = runHook({"TARNELL_EXPORTALL", {"a.mp4", "b.mp4"}});
    EXPECT_ENDED_CLEANLY(run);
    EXPECT_EQ(run.errLine("EXPORTALL"), "EXPORTALL-START ok busy=true") << run.transcript();
    ASSERT_EQ(run.out.size(), 3) << run.transcript();
    EXPECT_TRUE(run.out[0].startsWith("EXPORTALL: 导出完成")) << run.transcript();
    EXPECT_TRUE(run.out[0].endsWith(" problem=-")) << run.transcript();
    EXPECT_EQ(run.out[1], "  a.mp4 -> a_cut.mp4 [done]");
    EXPECT_EQ(run.out[2], "  b.mp4 -> b_cut.mp4 [done]");
    expectMovies(run.clips, {{"a_cut.mp4", 12}, {"b_cut.mp4", 12}});
}

TEST(SelfTestRun, SplitAndExportCutsOnTheFrameGrid)
{
    const HookRun run = runHook({"TARNELL_NKTEST"});
    EXPECT_ENDED_CLEANLY(run);
    ASSERT_EQ(run.out.size(), 2) << run.transcript();
    EXPECT_EQ(run.out[0], "NKTEST 段: [0.000-5.320] [5.320-8.680] [8.680-12.000]");
    EXPECT_TRUE(run.out[1].startsWith("NKTEST 结果: 导出完成 · 3/3")) << run.transcript();
    expectMovies(run.clips, {{"a_01.mp4", 5.32}, {"a_02.mp4", 3.36}, {"a_03.mp4", 3.32}});
}

TEST(SelfTestRun, PickTestClassifiesTheTimelineRows)
{
    const HookRun run = runHook({"QUENBY_PICKTEST"});
    EXPECT_ENDED_CLEANLY(run);
    EXPECT_EQ(run.out, (QStringList{"PICKTEST ok 缩略图条中间", "PICKTEST ok 缩略图条上沿", "PICKTEST ok 缩略图条下沿",
                                    "PICKTEST ok 刻度尺", "PICKTEST ok 音频波形",
                                    "PICKTEST scrub film=false ruler=true wave=true PASS", "PICKTEST done fails=0"}))
        << run.transcript();
}

TEST(SelfTestRun, SnapTestShowsTheMagnetAndItsLock)
{
    const HookRun run = runHook({"QUENBY_SNAPTEST"});
    EXPECT_ENDED_CLEANLY(run);
    EXPECT_EQ(run.out, (QStringList{"SNAPTEST x=188 -> t=1.880", "SNAPTEST x=192 -> t=2.000", "SNAPTEST x=200 -> t=2.000",
                                    "SNAPTEST x=208 -> t=2.000", "SNAPTEST x=212 -> t=2.120", "SNAPTEST x=220 -> t=2.200",
                                    "SNAPTEST x=300 -> t=3.000", "SNAPTEST x=492 -> t=5.000", "SNAPTEST x=508 -> t=5.000",
                                    "SNAPLOCK x=200→2.000  x=205→2.000  x=210→2.000  x=214→2.000  x=218→2.180"}))
        << run.transcript();
}

// ---- Preference, theme, reset, window and view-state hooks ----

std::string bytesOf(const fs::path& path)
{
    QFile file(q(path));
    return file.open(QIODevice::ReadOnly) ? file.readAll().toStdString() : std::string("(missing)");
}

// The session folders a run leaves in the temporary folder of the runs
// with the user's own folders.
std::vector<fs::path> sessionFolders(const fs::path& root)
{
    std::vector<fs::path> found;
    for (const fs::directory_entry& entry : fs::directory_iterator(root / "tmp"))
        if (entry.path().filename().string().starts_with("velmora-session"))
            found.push_back(entry.path());
    return found;
}

// Track heights given to a launch without QUENBY_DEV: the run is a session
// too. Once it stored them (in its copy, or, wrongly, in the user's file),
// it is asked to quit as a desktop would.
void quitOnceTheTracksAreStored(QProcess& program, const fs::path& root)
{
    const fs::path user = root / "config" / "velmora" / "defaults.json";
    const std::string before = bytesOf(user);
    QElapsedTimer timer;
    timer.start();
    const auto stored = [&] {
        if (bytesOf(user) != before)
            return true;
        for (const fs::path& folder : sessionFolders(root))
            if (bytesOf(folder / "velmora" / "defaults.json").find(R"(filmTrackH\":100)") != std::string::npos)
                return true;
        return false;
    };
    while (!stored() && timer.elapsed() < 20'000)
        QThread::msleep(50);
    program.terminate();
}

// A self-test or demo run works on a private copy of the user's project and
// preferences, and on a feedback queue of its own: whatever it cuts, resets,
// themes, imports or queues, and whatever its quit saves, the user's files
// stay byte for byte as they were, and the copy goes with the run. The hooks
// still see the user's project and settings.
TEST(SelfTestRun, RunsLeaveTheUsersProjectAndPreferencesAsTheyWere)
{
    const QStringList undo{"UNDOTEST 初始 1 段", "UNDOTEST 剪两刀后 3 段", "UNDOTEST 撤销两次 2 → 1 段 ✅",
                           "UNDOTEST 重做两次 2 → 3 段 ✅"};
    const struct {
        Launch launch;
        QStringList out; // the first lines printed
    } cases[] = {
        {{.hook = "TARNELL_UNDO2", .demo = false}, undo},
        {{.hook = "QUENBY_RESETTEST", .demo = false},
         {"RESETTEST settingsOnly keep=PASS reset=PASS", "RESETTEST full=PASS"}},
        {{.hook = "QUENBY_THEMESET", .value = "midnight", .demo = false},
         {"THEMESET applied=midnight prefs=midnight", "THEMESET blobTheme=midnight", "THEMESET persisted=midnight"}},
        {{.hook = "TARNELL_DUMP", .clips = {"demo.mp4"}}, {"DUMP count=1 project=- status="}},
        {{.hook = "QUENBY_SERVICETEST", .demo = false},
         {"SERVICE mode=本地（不联网）", "SERVICE update ", "SERVICE queue before=0", "SERVICE feedback ok queue=1"}},
        {{.hook = "TARNELL_SETTRACKS", .value = "100x30", .demo = false, .development = false,
          .whileRunning = quitOnceTheTracksAreStored},
         {}},
    };
    for (const auto& [base, out] : cases) {
        SCOPED_TRACE(base.hook.toStdString());
        const fs::path root = testsupport::freshFolder("run-user-" + base.hook.toStdString());
        const fs::path userData = root / "data" / "Velmora";
        fs::create_directories(userData);
        fs::create_directories(root / "clips");
        placeClip(testsupport::fixture(kClip), root / "clips" / "a.mp4");
        writeAutosave(userData, {q(root / "clips" / "a.mp4")}, {{0, 12}});
        {
            UserDefaults user("velmora", q(root / "config"));
            user.setData(PrefsStore::key,
                         *Prefs::decode(R"({"language":"zh","theme":"graphite","restoreLastProject":true})")->encode());
            FeedbackQueue queue(FeedbackQueue::Setup{[file = userData / "feedback-queue.json"] { return file; }});
            ASSERT_TRUE(queue.enqueue(FeedbackPayload{"idea", "the user's own", "body", "", "0.1.0", "Linux"}));
        }
        const std::string project = bytesOf(userData / "autosave.velmora");
        const std::string preferences = bytesOf(root / "config" / "velmora" / "defaults.json");
        const std::string queue = bytesOf(userData / "feedback-queue.json");

        Launch launch = base;
        launch.prefs = std::nullopt;
        launch.userFolders = true;
        launch.root = root;
        const HookRun run = runHook(launch);
        EXPECT_ENDED_CLEANLY(run);
        ASSERT_GE(run.out.size(), out.size()) << run.transcript();
        for (qsizetype line = 0; line < out.size(); ++line)
            EXPECT_TRUE(run.out[line].startsWith(out[line])) << run.transcript();
        EXPECT_EQ(bytesOf(userData / "autosave.velmora"), project);
        EXPECT_EQ(bytesOf(root / "config" / "velmora" / "defaults.json"), preferences);
        EXPECT_EQ(bytesOf(userData / "feedback-queue.json"), queue);
        for (const fs::path& left : sessionFolders(root))
            ADD_FAILURE() << "the run's private copy stays behind: " << left;
    }
}

// A killed session cannot remove its copy of the user's project and
// preferences: the next start does, and leaves alone the folder of a run
// still going, anything that is only named like one, and other users' folders.
TEST(SelfTestRun, TheNextStartRemovesTheFolderOfAKilledSession)
{
    const fs::path root = testsupport::freshFolder("run-killed");
    fs::create_directories(root / "data" / "Velmora");
    fs::create_directories(root / "clips");
    placeClip(testsupport::fixture(kClip), root / "clips" / "a.mp4");
    writeAutosave(root / "data" / "Velmora", {q(root / "clips" / "a.mp4")}, {{0, 12}});

    // A session without an ending hook, killed once its copy is made.
    const auto killOnceCopied = [](QProcess& program, const fs::path& runRoot) {
        QElapsedTimer timer;
        timer.start();
        const auto copied = [&] {
            for (const fs::path& folder : sessionFolders(runRoot))
                if (fs::exists(folder / "autosave.velmora"))
                    return true;
            return false;
        };
        while (!copied() && timer.elapsed() < 20'000)
            QThread::msleep(20);
        program.kill();
    };
    const HookRun killed = runHook({.hook = "TARNELL_DEMO", .value = q(root / "clips" / "a.mp4"), .root = root,
                                    .demo = false, .userFolders = true, .whileRunning = killOnceCopied});
    ASSERT_TRUE(killed.ended) << killed.transcript();
    const std::vector<fs::path> left = sessionFolders(root);
    ASSERT_EQ(left.size(), 1u) << killed.transcript();
    ASSERT_TRUE(fs::exists(left[0] / "autosave.velmora"));

    // A run still going: it holds its folder.
    const fs::path live = root / "tmp" / "velmora-session-live";
    fs::create_directories(live / "velmora");
    const int held = ::open(live.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(held, 0);
    ASSERT_EQ(::flock(held, LOCK_EX | LOCK_NB), 0);
    // A link named like a session folder, to a folder of the user's.
    const fs::path kept = root / "kept";
    fs::create_directories(kept);
    std::ofstream(kept / "notes.txt") << "mine";
    fs::create_directory_symlink(kept, root / "tmp" / "velmora-session-link");
    // Another user's folder (only root can make one).
    const fs::path others = root / "tmp" / "velmora-session-other";
    if (::geteuid() == 0) {
        fs::create_directories(others);
        ASSERT_EQ(::chown(others.c_str(), 65534, 65534), 0);
    }

    const HookRun next = runHook({.hook = "QUENBY_THEMEPRINT", .prefs = std::nullopt, .root = root, .demo = false,
                                  .userFolders = true});
    EXPECT_ENDED_CLEANLY(next);
    EXPECT_FALSE(fs::exists(left[0])) << "the killed session's copy stays";
    EXPECT_TRUE(fs::is_directory(live / "velmora")) << "a held folder was removed";
    EXPECT_TRUE(fs::is_symlink(root / "tmp" / "velmora-session-link"));
    EXPECT_EQ(bytesOf(kept / "notes.txt"), "mine");
    if (::geteuid() == 0) {
        EXPECT_TRUE(fs::is_directory(others));
    }
    ::close(held);
}

// The user works in a project file of their own (saved as or opened) that
// is newer than the autosave file. A development run restores that project:
// a copy of it in its private folder, or, in TARNELL_HOME, the file itself.
// Either way which project the user's next launch restores stays as it was,
// and the older autosave file is left alone.
TEST(SelfTestRun, RunsRestoreTheProjectTheUserWorksIn)
{
    for (const bool userFolders : {true, false}) {
        SCOPED_TRACE(userFolders ? "the user's folders" : "TARNELL_HOME");
        const fs::path root = testsupport::freshFolder("run-project-in-use");
        const fs::path data = userFolders ? root / "data" / "Velmora" : root / "tarnell";
        for (const fs::path& folder : {data, root / "clips", root / "projects"})
            fs::create_directories(folder);
        const QString clip = q(root / "clips" / "a.mp4");
        placeClip(testsupport::fixture(kClip), root / "clips" / "a.mp4");
        writeAutosave(data, {clip}, {{0, 12}});
        writeAutosave(root / "projects", {clip}, {{2, 5}});
        const fs::path mine = root / "projects" / "mine.velmora";
        fs::rename(root / "projects" / ProjectFile::autosaveFileName, mine);
        {
            QFile record(q(data / "last-project.json"));
            ASSERT_TRUE(record.open(QIODevice::WriteOnly));
            record.write(QJsonDocument(QJsonObject{{"path", q(mine)}}).toJson());
        }
        const std::string autosave = bytesOf(data / "autosave.velmora");
        const std::string record = bytesOf(data / "last-project.json");
        const std::string project = bytesOf(mine);

        const HookRun run = runHook({.hook = "TARNELL_DUMP", .root = root, .demo = false, .userFolders = userFolders});
        EXPECT_ENDED_CLEANLY(run);
        ASSERT_EQ(run.out.size(), 2) << run.transcript();
        const QString shown = userFolders ? "autosave.velmora" : "mine.velmora";
        EXPECT_TRUE(run.out[0].startsWith("DUMP count=1 project=" + shown)) << run.transcript();
        EXPECT_EQ(run.out[1], "  a.mp4 段数=1 in=2.000 out=5.000  [2.00-5.00]");
        EXPECT_EQ(bytesOf(data / "autosave.velmora"), autosave);
        EXPECT_EQ(bytesOf(data / "last-project.json"), record);
        if (userFolders) {
            EXPECT_EQ(bytesOf(mine), project);
        }
    }
}

// The preferences record the runs in a folder saved, as the store reads it:
// a development run keeps them beside its project in TARNELL_HOME.
Prefs storedPrefs(const HookRun& run)
{
    UserDefaults defaults("velmora", q(run.tarnellHome));
    return Prefs::decode(defaults.data(PrefsStore::key).value_or(QByteArray())).value_or(Prefs());
}

TEST(SelfTestRun, PrefsTestDecodesAPartialRecordAndRoundTripsTheStore)
{
    const HookRun run = runHook({"QUENBY_PREFSTEST"});
    EXPECT_ENDED_CLEANLY(run);
    EXPECT_EQ(run.out, QStringList{"PREFSTEST old=PASS roundtrip=PASS theme=warm play=whole"}) << run.transcript();
}

TEST(SelfTestRun, ThemeSetPersistsTheThemeForTheNextLaunch)
{
    // Without the preferences override, so that the theme reaches the disk.
    const HookRun set = runHook({.hook = "QUENBY_THEMESET", .prefs = std::nullopt, .value = "midnight"});
    EXPECT_ENDED_CLEANLY(set);
    EXPECT_EQ(set.out, (QStringList{"THEMESET applied=midnight prefs=midnight", "THEMESET blobTheme=midnight",
                                    "THEMESET persisted=midnight"}))
        << set.transcript();

    const HookRun print = runHook({.hook = "QUENBY_THEMEPRINT", .prefs = std::nullopt, .root = set.root});
    EXPECT_ENDED_CLEANLY(print);
    EXPECT_EQ(print.out, QStringList{"THEMEPRINT prefs=midnight store=midnight"}) << print.transcript();
}

TEST(SelfTestRun, ThemeSetWithAnUnknownNameOnlyReadsBack)
{
    const HookRun run = runHook({.hook = "QUENBY_THEMESET", .value = "sepia"});
    EXPECT_ENDED_CLEANLY(run);
    ASSERT_EQ(run.out.size(), 2) << run.transcript();
    EXPECT_TRUE(run.out[0].startsWith("THEMESET blob")) << run.transcript();
    EXPECT_EQ(run.out[1], "THEMESET persisted=warm");
}

TEST(SelfTestRun, ResetTestKeepsAndResetsWhatEachResetShould)
{
    const HookRun run = runHook({"QUENBY_RESETTEST"});
    EXPECT_ENDED_CLEANLY(run);
    EXPECT_EQ(run.out, (QStringList{"RESETTEST settingsOnly keep=PASS reset=PASS", "RESETTEST full=PASS"}))
        << run.transcript();
}

TEST(SelfTestRun, LayoutResetSequenceRunsOnItsOwnValue)
{
    const HookRun run = runHook({.hook = "QUENBY_RESETTEST", .value = "layout"});
    EXPECT_ENDED_CLEANLY(run);
    EXPECT_EQ(run.out, (QStringList{"RESETTEST before content=1400x900", "RESETTEST after content=1120x700"}))
        << run.transcript();
}

// The layout item is found by what it does, so the English menu resets the
// window as well as the Chinese one.
TEST(SelfTestRun, ResetMenuListsItsItemsAndItsLayoutItemResetsTheWindow)
{
    const struct {
        QByteArray prefs;
        QStringList items;
    } cases[] = {
        {kChinese, {"全部恢复（布局 + 设置）", "仅恢复界面尺寸（默认 1120×700）", "仅恢复功能参数（保留主题与语言）"}},
        {R"({"language":"en"})",
         {"Reset everything (layout + settings)", "Reset layout only (default 1120×700)",
          "Reset feature settings only (keep theme & language)"}},
    };
    for (const auto& [prefs, items] : cases) {
        const HookRun run = runHook({.hook = "QUENBY_RESETMENU", .prefs = prefs});
        EXPECT_ENDED_CLEANLY(run);
        QStringList expected;
        for (const QString& item : items)
            expected.append("RESETMENU item=" + item);
        expected << "RESETMENU before=1400x900"
                 << "RESETMENU sendAction=true target=ResetMenuCoordinator"
                 << "RESETMENU after=1120x700";
        EXPECT_EQ(run.out, expected) << run.transcript();
    }
}

TEST(SelfTestRun, SaveWidthStoresTheInspectorWidth)
{
    const HookRun run = runHook({.hook = "TARNELL_SAVEWIDTH", .prefs = std::nullopt});
    EXPECT_ENDED_CLEANLY(run);
    EXPECT_EQ(run.errLine("SAVEWIDTH"), "SAVEWIDTH done") << run.transcript();
    EXPECT_EQ(storedPrefs(run).inspectorWidth, 377.0);
}

// The window size set by QUENBY_WINSIZE a second after the start is the one
// the resizer probe reports at 2.5 s; both panel edges take the pointer.
TEST(SelfTestRun, WindowSizeHookSizesTheFrameAndTheResizersAreHit)
{
    const HookRun run = runHook({.hook = "TARNELL_RESIZEDBG", .more = {{"QUENBY_WINSIZE", "1400x900"}}});
    EXPECT_ENDED_CLEANLY(run);
    const QRegularExpression hits("^RESIZEDBG (右栏|左栏) 命中偏移=\\[((-?\\d+)(, -?\\d+)*)?\\]$");
    QStringList probes;
    for (const QString& line : run.err)
        if (line.startsWith("RESIZEDBG "))
            probes.append(line);
    ASSERT_EQ(probes.size(), 3) << run.transcript();
    for (const QString& probe : probes.first(2)) {
        EXPECT_TRUE(hits.match(probe).hasMatch()) << probe.toStdString();
        EXPECT_TRUE(probe.contains("[0") || probe.contains(" 0,") || probe.contains(" 0]")) << probe.toStdString();
    }
    EXPECT_TRUE(QRegularExpression("^RESIZEDBG 窗口=\\(-?\\d+\\.\\d+, -?\\d+\\.\\d+, 1400\\.0, 900\\.0\\) "
                                   "侧栏=240\\.0 右栏=256\\.0 contentH=\\d+\\.0$")
                    .match(probes[2])
                    .hasMatch())
        << probes[2].toStdString();
}

TEST(SelfTestRun, WindowListShowsTheOpenedSettingsWindow)
{
    const HookRun run = runHook({"TARNELL_TESTSETTINGS"});
    EXPECT_ENDED_CLEANLY(run);
    ASSERT_FALSE(run.out.isEmpty()) << run.transcript();
    EXPECT_EQ(run.out[0], QString("WINDOWS %1:").arg(run.out.size() - 1)) << run.transcript();
    EXPECT_TRUE(run.out.contains("  title=Velmora visible=true")) << run.transcript();
    EXPECT_TRUE(run.out.contains("  title=设置 visible=true")) << run.transcript();
}

TEST(SelfTestRun, ZoomTestZoomsInTwiceAndFits)
{
    const HookRun run = runHook({"TARNELL_ZOOMTEST"});
    EXPECT_ENDED_CLEANLY(run);
    ASSERT_EQ(run.out.size(), 4) << run.transcript();
    const QStringList steps{"初始", "放大后", "再放大", "适配"};
    const QRegularExpression view("^ZOOMTEST (\\S+) zoom=([0-9.e+-]+) start=([0-9.e+-]+) span=([0-9.e+-]+)$");
    QList<double> spans;
    for (int i = 0; i < 4; ++i) {
        const QRegularExpressionMatch match = view.match(run.out[i]);
        ASSERT_TRUE(match.hasMatch()) << run.out[i].toStdString();
        EXPECT_EQ(match.captured(1), steps[i]);
        spans.append(match.captured(4).toDouble());
    }
    // Each zoom-in narrows the view; fitting shows the whole 12 s again.
    EXPECT_LT(spans[1], spans[0]);
    EXPECT_LT(spans[2], spans[1]);
    EXPECT_EQ(run.out[3].section(' ', 2), run.out[0].section(' ', 2));
    EXPECT_EQ(spans[3], 12.0);
}

// The three hooks leave the program running; the snapshot ends the run.
TEST(SelfTestRun, PlayHoldZoomPlayAndListGeometryPrintTheirState)
{
    const HookRun run = runHook({.hook = "TARNELL_ZOOMPLAY",
                                 .more = {{"TARNELL_PLAYHOLD", "1"},
                                          {"TARNELL_LISTDBG", "1"},
                                          {"TARNELL_SNAPSHOT", ""},
                                          {"TARNELL_DELAY", "4.5"}}});
    EXPECT_ENDED_CLEANLY(run);
    const std::optional<QString> zoom = run.errLine("ZOOMPLAY ");
    ASSERT_TRUE(zoom) << run.transcript();
    EXPECT_TRUE(QRegularExpression("^ZOOMPLAY zoom=\\S+ start=\\S+ span=\\S+ ph=6\\.0$").match(*zoom).hasMatch())
        << zoom->toStdString();
    const std::optional<QString> list = run.errLine("LISTDBG ");
    ASSERT_TRUE(list) << run.transcript();
    // The one row's height reaches the model through the list's scroll probe.
    EXPECT_TRUE(QRegularExpression("^LISTDBG content=[1-9]\\d* offset=0 items=1$").match(*list).hasMatch())
        << list->toStdString();
    // The In point the play-and-hold hook set reaches the quit-time save.
    EXPECT_EQ(savedSegments(run), (std::vector<std::pair<double, double>>{{2, 12}}));
}

// The share of the picture's middle that is near white: the demo clip at 6 s
// shows broad white bars there, the program's own chrome never does.
double whiteShareOfMiddle(const QImage& image)
{
    int white = 0;
    int all = 0;
    for (int y = image.height() / 5; y < image.height() / 2; y += 4)
        for (int x = image.width() * 3 / 10; x < image.width() * 7 / 10; x += 4, ++all)
            white += qGray(image.pixel(x, y)) > 230 ? 1 : 0;
    return all > 0 ? double(white) / all : 0;
}

TEST(SelfTestRun, SnapshotWritesThePictureOfTheMainWindow)
{
    const fs::path shot = testsupport::freshFolder("snapshot") / "main.png";
    // The seek comes 3 s after start-up; the picture is taken well after it,
    // so that a slow machine has shown the frame by then.
    const HookRun run = runHook({.hook = "TARNELL_SNAPSHOT", .value = q(shot),
                                 .more = {{"TARNELL_DELAY", "6.5"}, {"TARNELL_SEEK", "6"}}});
    EXPECT_ENDED_CLEANLY(run);
    const QImage image(q(shot));
    ASSERT_FALSE(image.isNull()) << run.transcript();
    // The first launch's content size, with the menu bar above it.
    EXPECT_EQ(image.width(), 1180);
    EXPECT_GE(image.height(), 792);
    EXPECT_LE(image.height(), 792 + 60);
    EXPECT_GT(whiteShareOfMiddle(image), 0.2) << run.transcript();
}

TEST(SelfTestRun, SnapshotOfTheKeyWindowShowsTheSettings)
{
    const fs::path shot = testsupport::freshFolder("snapshot-key") / "settings.png";
    const HookRun run = runHook({.hook = "TARNELL_SNAPSHOT", .value = q(shot),
                                 .more = {{"TARNELL_DELAY", "3"},
                                          {"QUENBY_OPENSETTINGS", "1"},
                                          {"TARNELL_SHOT_KEYWINDOW", "1"}}});
    EXPECT_ENDED_CLEANLY(run);
    const QImage image(q(shot));
    ASSERT_FALSE(image.isNull()) << run.transcript();
    // The settings window's own size, far smaller than the main window.
    EXPECT_EQ(image.size(), QSize(720, 540));
}

// A link planted at the snapshot's name is not followed: the file it points
// at stays as it was, and the run still ends.
TEST(SelfTestRun, SnapshotNeverWritesThroughASymbolicLink)
{
    const fs::path folder = testsupport::freshFolder("snapshot-link");
    const fs::path victim = folder / "victim.txt";
    {
        QFile file(q(victim));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("keep me");
    }
    fs::create_symlink(victim, folder / "shot.png");
    const HookRun run = runHook({.hook = "TARNELL_SNAPSHOT", .value = q(folder / "shot.png"),
                                 .more = {{"TARNELL_DELAY", "0.5"}}});
    EXPECT_ENDED_CLEANLY(run);
    QFile file(q(victim));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), "keep me");
    EXPECT_TRUE(fs::is_symlink(folder / "shot.png"));
}

// The export test stays for the snapshot, which then ends the run.
TEST(SelfTestRun, ExportAllWithSnapshotEndsAfterTheSnapshot)
{
    const fs::path shot = testsupport::freshFolder("snapshot-export") / "export.png";
    const HookRun run = runHook({.hook = "TARNELL_EXPORTALL", .more = {{"TARNELL_SNAPSHOT", q(shot)},
                                                                       {"TARNELL_DELAY", "9.5"}}});
    EXPECT_ENDED_CLEANLY(run);
    EXPECT_TRUE(run.out.value(0).startsWith("EXPORTALL: ")) << run.transcript();
    EXPECT_FALSE(QImage(q(shot)).isNull()) << run.transcript();
}

// Removes, when the test ends, what this run wrote into the shared folder:
// the names carrying its own prefix, and nothing else.
class OwnFiles {
public:
    OwnFiles(fs::path folder, QString prefix) : folder_(std::move(folder)), prefix_(std::move(prefix)) {}
    ~OwnFiles()
    {
        for (const QString& name : names(true))
            ::unlink((folder_ / name.toStdString()).c_str());
    }
    QStringList names(bool hidden) const
    {
        QStringList found;
        std::error_code failed;
        for (const fs::directory_entry& entry : fs::directory_iterator(folder_, failed)) {
            const QString name = QString::fromStdString(entry.path().filename().string());
            if (name.startsWith(prefix_) || (hidden && name.startsWith("." + prefix_)))
                found.append(name);
        }
        return found;
    }

private:
    fs::path folder_;
    QString prefix_;
};

TEST(SelfTestRun, CancelTestCountsWhatTheCancelledBatchLeftInItsFolder)
{
    const fs::path folder = selftests::kCancelFolder;
    std::error_code failed;
    fs::create_directory(folder, failed); // only when missing; never removed
    struct stat info {};
    if (::lstat(folder.c_str(), &info) != 0 || !S_ISDIR(info.st_mode) || info.st_uid != ::geteuid()
        || ::access(folder.c_str(), W_OK) != 0)
        GTEST_SKIP() << folder << " is not a folder of ours that we may write to";

    // Eight names for an hour-long clip, exported one at a time (a job takes
    // about 0.2 s). The self-test starts the batch once the import is over
    // and cancels it once the first job is finished: the jobs behind it must
    // not run.
    const QString prefix = QStringLiteral("velmora-cancel-%1-%2-")
                               .arg(::getpid())
                               .arg(QRandomGenerator::global()->generate(), 8, 16, QChar('0'));
    const OwnFiles own(folder, prefix);
    Launch launch{"TARNELL_CANCELTEST", {}, "long.mp4",
                  R"({"language":"zh","outputMode":"folder","outputFolder":"/tmp/exp_cancel","concurrency":1})"};
    constexpr int kCopies = 8;
    for (int i = 1; i <= kCopies; ++i)
        launch.clips.append(prefix + QString::asprintf("%02d.mp4", i));
    const HookRun run = runHook(launch);
    EXPECT_ENDED_CLEANLY(run);

    const std::optional<QString> last = run.errLine("CANCELTEST status=");
    ASSERT_TRUE(last) << run.transcript();
    const QRegularExpressionMatch match =
        QRegularExpression("^CANCELTEST status=(.*) report=(.*) busy=(true|false) files=(\\d+) zero=(\\d+)$").match(*last);
    ASSERT_TRUE(match.hasMatch()) << last->toStdString();
    EXPECT_EQ(match.captured(3), "false") << last->toStdString();
    const int files = match.captured(4).toInt();
    const int zero = match.captured(5).toInt();

    // No partial file of ours is left; what was finished is a whole movie.
    EXPECT_EQ(own.names(true), own.names(false));
    const QStringList outputs = own.names(false);
    for (const QString& name : outputs) {
        const std::optional<double> duration = movieDuration(folder / name.toStdString());
        ASSERT_TRUE(duration) << name.toStdString() << " is no valid movie";
        EXPECT_NEAR(*duration, 3600, 1) << name.toStdString();
    }
    // Other runs may share the folder: its counts hold at least our outputs.
    EXPECT_GE(files, outputs.size());
    EXPECT_LE(zero, files);
    EXPECT_EQ(run.errLine("CANCELTEST start"), "CANCELTEST start busy=true problem=-") << run.transcript();
    // The report counts exactly the movies left in the folder, and fewer
    // than the batch had: a cancel that stops nothing fails here.
    const QRegularExpressionMatch cancelled =
        QRegularExpression(QStringLiteral("^已取消 · 已导出 (\\d+)/(\\d+)$")).match(match.captured(2));
    ASSERT_TRUE(cancelled.hasMatch()) << last->toStdString();
    EXPECT_EQ(cancelled.captured(2).toInt(), kCopies) << last->toStdString();
    EXPECT_EQ(cancelled.captured(1).toInt(), outputs.size()) << last->toStdString();
    EXPECT_LT(outputs.size(), kCopies) << last->toStdString();
}

// ---- Keyboard, frame-stepping and playback hooks ----
//
// The playback tests take their readings a fixed time after the playhead
// began to move, not after the playback was asked for, so a loaded machine's
// slow start does not shorten what they measure. These runs check the values: a player that does
// not keep time (half speed, 1 %) or does not stop where it should fails.

// Cut into segments of unequal length: the play-all test plays each, the
// segment report the one-second third.
const std::vector<std::pair<double, double>> kFourSegments{{0, 2}, {2, 9}, {9, 10}, {10, 12}};

// The captures of a whole-line match; a failure names the line.
QStringList capturesOf(const QString& pattern, const QString& line)
{
    const QRegularExpressionMatch match = QRegularExpression("^" + pattern + "$").match(line);
    EXPECT_TRUE(match.hasMatch()) << line.toStdString() << "\n  does not read " << pattern.toStdString();
    return match.capturedTexts();
}

TEST(SelfTestRun, KeyTestJumpsToBothCutsAndPansWithinTheClipOnce)
{
    const HookRun run = runHook({"QUENBY_KEYTEST"});
    EXPECT_ENDED_CLEANLY(run);
    // Both entries of the hook fall due together; one line only.
    EXPECT_EQ(run.out, QStringList{"KEYTEST cuts=PASS (n1=12.00 p1=0.00) pan=PASS (9.00…0.00) PASS"})
        << run.transcript();
}

// Frame steps pass the Out and stop only at the clip's end; half a frame
// after 0 one step back reaches 0.
TEST(SelfTestRun, StepTestStepsPastTheOutAndBackToZero)
{
    const struct {
        std::optional<std::vector<std::pair<double, double>>> restored;
        QString first;
    } cases[] = {
        {std::nullopt, "STEPTEST 出点=12.0 起点=11.96 连走3帧后=12.0"},
        {kFourSegments, "STEPTEST 出点=2.0 起点=1.96 连走3帧后=2.08"},
    };
    for (const auto& [restored, first] : cases) {
        const HookRun run = runHook({.hook = "TARNELL_STEPTEST", .restored = restored});
        EXPECT_ENDED_CLEANLY(run);
        QStringList lines;
        for (const QString& line : run.err)
            if (line.startsWith("STEPTEST"))
                lines.append(line);
        EXPECT_EQ(lines, (QStringList{first, "STEPTEST 反向：0.04 → 0.0（应为 0.0）"})) << run.transcript();
    }
}

TEST(SelfTestRun, KeyframeStepTestStepsByWholeSecondsAndExports)
{
    const HookRun run = runHook({"TARNELL_KFTEST"});
    EXPECT_ENDED_CLEANLY(run);
    ASSERT_EQ(run.out.size(), 4) << run.transcript();
    EXPECT_EQ(run.out.first(3), (QStringList{"→ 下一关键帧: 1.00", "→ 下一关键帧: 2.00", "← 上一关键帧: 1.00"}));
    EXPECT_TRUE(run.out[3].startsWith("RESULT: 导出完成")) << run.transcript();
    expectMovies(run.clips, {{"a_cut.mp4", 12}});
}

// The keys go through the application's key monitor as typed keys do.
TEST(SelfTestRun, ShuttleKeyTestPlaysDoublesPausesReversesAndStops)
{
    const HookRun run = runHook({"TARNELL_KEYTEST"});
    EXPECT_ENDED_CLEANLY(run);
    ASSERT_EQ(run.out.size(), 5) << run.transcript();
    const double forward = capturesOf("L → playing=Y t=(\\d+\\.\\d\\d) rate=1\\.0", run.out[0]).value(1).toDouble();
    EXPECT_EQ(run.out[1], "L L → rate=2.0");
    EXPECT_EQ(run.out[2], "K → playing=n");
    // K pauses well past the In (the self-test waits for the playhead to get
    // there), so half a second of J plays backwards and has not reached it.
    const double backward =
        capturesOf("J → playing=Y rate=-1\\.0 t=(\\d+\\.\\d\\d)", run.out[3]).value(1).toDouble();
    EXPECT_EQ(run.out[4], "Space → playing=n");
    // Inside the In and Out the test set (2 s and 9 s).
    EXPECT_GE(forward, 2.0) << run.transcript();
    EXPECT_LE(forward, 9.0) << run.transcript();
    EXPECT_GT(backward, 2.5) << run.transcript();
    EXPECT_LE(backward, 9.0) << run.transcript();
    EXPECT_EQ(savedSegments(run), (std::vector<std::pair<double, double>>{{2, 9}}));
}

TEST(SelfTestRun, FollowTestFollowsTheEditedEdgeOnlyWhenAskedAndTheDrag)
{
    const HookRun run = runHook({"QUENBY_FOLLOWTEST"});
    EXPECT_ENDED_CLEANLY(run);
    EXPECT_EQ(run.out, (QStringList{"FOLLOWDBG before head=0.0 segs=5.00-12.00", "FOLLOWDBG after head=6.0 last=6.0",
                                    "FOLLOWTEST dragPath=PASS head=6.00 PASS", "FOLLOWTEST on=PASS off=PASS PASS"}))
        << run.transcript();
}

TEST(SelfTestRun, ScrubTestPausesAndLandsOnTheScrubTime)
{
    const HookRun run = runHook({"QUENBY_SCRUBTEST"});
    EXPECT_ENDED_CLEANLY(run);
    EXPECT_EQ(run.out, QStringList{"SCRUBTEST wasPlaying=yes nowPlaying=no head=5.00 PASS"}) << run.transcript();
}

// How late this machine wakes a thread that sleeps 10 ms at a time, on
// average, while a run goes on beside it: a measure of the machine taken
// without the program, of whether a task that must keep time (as a player
// must) gets the processor when it asks. Two busy loops on two cores make it
// a few milliseconds.
class WakeUpProbe {
public:
    WakeUpProbe()
        : thread_([this](std::stop_token stop) {
            using namespace std::chrono;
            constexpr auto nap = milliseconds(10);
            while (!stop.stop_requested()) {
                const auto start = steady_clock::now();
                std::this_thread::sleep_for(nap);
                lateSeconds_ += duration<double>(steady_clock::now() - start - nap).count();
                ++naps_;
            }
        })
    {
    }
    double meanLatenessSeconds()
    {
        thread_.request_stop();
        thread_.join();
        return naps_ > 0 ? lateSeconds_ / static_cast<double>(naps_) : 0.0;
    }

private:
    double lateSeconds_ = 0;
    int64_t naps_ = 0;
    std::jthread thread_;
};

// The report reads 3.5 s after the playing began: two seconds of playing have
// run their course by then and stopped at the Out. A player that has not got
// there fails, unless the machine itself did not keep time during the run
// (its wake-ups were late by 10 ms on average, several times what a loaded
// machine shows).
TEST(SelfTestRun, RangeStopReportStopsPlaybackAtTheOut)
{
    WakeUpProbe probe;
    const HookRun run = runHook({"TARNELL_PLAYTEST"});
    const double lateness = probe.meanLatenessSeconds();
    EXPECT_ENDED_CLEANLY(run);
    ASSERT_EQ(run.out.size(), 4) << run.transcript();
    EXPECT_EQ(run.out[0], "RANGE in=2.000 out=4.000");
    EXPECT_EQ(run.out[1], "PLAY START t=2.000 playing=true");
    if (run.out[2].endsWith("playing=true") && lateness > 0.010)
        GTEST_SKIP() << "this machine woke sleeping threads " << lateness * 1000
                     << " ms late on average during the run: " << run.transcript();
    const double after = capturesOf("PLAY AFTER 3\\.5s t=(\\d+\\.\\d{3}) playing=false", run.out[2]).value(1).toDouble();
    EXPECT_NEAR(after, 4.0, 0.1) << "wake-ups late by " << lateness * 1000 << " ms\n" << run.transcript();
    const double paused = capturesOf("PAUSED t=(\\d+\\.\\d{3}) playing=false", run.out[3]).value(1).toDouble();
    EXPECT_NEAR(paused, 4.0, 0.1) << run.transcript();
}

// From outside the active segment playback starts at its In; from inside,
// where the playhead stands. The second segment runs far past where the
// second check starts (6 s, Out at 11 s), so its reading, however late,
// finds the playback still inside it.
TEST(SelfTestRun, SegmentStartTestStartsAtTheInOrAtThePlayhead)
{
    const std::vector<std::pair<double, double>> segments{{0, 1}, {1, 11}, {11, 11.6}, {11.6, 12}};
    const HookRun run = runHook({.hook = "QUENBY_PLAYTEST", .value = "segment", .restored = segments});
    EXPECT_ENDED_CLEANLY(run);
    ASSERT_EQ(run.out.size(), 2) << run.transcript();
    const QStringList first = capturesOf(
        "PLAYSEGTEST target=3 want=11\\.60 headBefore=3\\.00 headAfter=(\\d+\\.\\d\\d) playing=(yes|no) PASS", run.out[0]);
    EXPECT_GE(first.value(1).toDouble(), 11.6) << run.transcript();
    EXPECT_LE(first.value(1).toDouble(), 12.0) << run.transcript();
    const QStringList second =
        capturesOf("PLAYSEGTEST2 seg=1 in=1\\.00 headBefore=6\\.00 headAfter=(\\d+\\.\\d\\d) PASS", run.out[1]);
    EXPECT_GE(second.value(1).toDouble(), 6.0) << run.transcript();
    EXPECT_LT(second.value(1).toDouble(), 11.0) << run.transcript();
}

// How far a reading 0.6 s into the playing must have come: MOVED, and about
// as far as 0.6 s of playing at normal speed carries it once the playhead has
// begun to move (the self-test waits for that), never past the Out. A player
// at 1 % moves less than a frame.
constexpr double kLeastPlayedSeconds = 0.2;
constexpr double kMostPlayedSeconds = 2.0;

void expectPlayed(double before, double after, double out, const QString& verdict, const QString& line)
{
    EXPECT_EQ(verdict, "MOVED") << line.toStdString();
    EXPECT_GE(after, std::min(before + kLeastPlayedSeconds, out)) << line.toStdString();
    EXPECT_LE(after, std::min(before + kMostPlayedSeconds, out)) << line.toStdString();
}

// The two MOVED/STUCK tests over every segment: one line each, in order,
// then the done line.
TEST(SelfTestRun, PlayAllAndPlayMultiPlayEverySegmentInTurn)
{
    const HookRun all = runHook({.hook = "QUENBY_PLAYTEST", .value = "all", .restored = kFourSegments});
    EXPECT_ENDED_CLEANLY(all);
    ASSERT_EQ(all.out.size(), 5) << all.transcript();
    for (int i = 0; i < 4; ++i) {
        const auto [in, out] = kFourSegments[i];
        const QStringList line = capturesOf(
            QString("PLAYALL seg=%1 in=%2 out=%3 playing=(yes|no) before=%2 after=(\\d+\\.\\d\\d) (MOVED|STUCK)")
                .arg(i)
                .arg(QRegularExpression::escape(QString::number(in, 'f', 2)))
                .arg(QRegularExpression::escape(QString::number(out, 'f', 2))),
            all.out[i]);
        // A segment shorter than the wait has stopped at its Out.
        if (line.value(1) == "no")
            EXPECT_EQ(line.value(2).toDouble(), out) << all.out[i].toStdString();
        expectPlayed(in, line.value(2).toDouble(), out, line.value(3), all.out[i]);
    }
    EXPECT_EQ(all.out[4], "PLAYALL done n=4");

    const HookRun multi = runHook({.hook = "QUENBY_PLAYTEST", .clips = {"a.mp4", "b.mp4"}, .value = "multi"});
    EXPECT_ENDED_CLEANLY(multi);
    ASSERT_EQ(multi.out.size(), 3) << multi.transcript();
    for (int source = 0; source < 2; ++source) {
        const QStringList line = capturesOf(
            QString("PLAYMULTI src=%1 seg=0 before=0\\.00 after=(\\d+\\.\\d\\d) (MOVED|STUCK)").arg(source),
            multi.out[source]);
        expectPlayed(0, line.value(1).toDouble(), 12, line.value(2), multi.out[source]);
    }
    EXPECT_EQ(multi.out[2], "PLAYMULTI done");
}

TEST(SelfTestRun, PlayAfterCutSplitsOnceAndReplaysSixRounds)
{
    const HookRun run = runHook({.hook = "QUENBY_PLAYTEST", .value = "cut"});
    EXPECT_ENDED_CLEANLY(run);
    ASSERT_EQ(run.out.size(), 7) << run.transcript();
    for (int round = 0; round < 6; ++round) {
        const QStringList line = capturesOf(
            QString("PLAYCUT round=%1 seg=0 in=0\\.00 out=12\\.00 before=6\\.00 after=(\\d+\\.\\d\\d) (MOVED|STUCK)")
                .arg(round),
            run.out[round]);
        // The split makes the second half active; segment playback starts
        // at its In.
        expectPlayed(6, line.value(1).toDouble(), 12, line.value(2), run.out[round]);
    }
    EXPECT_EQ(run.out[6], "PLAYCUT done");
    // The first round cut the clip in the middle; the others cut nothing.
    EXPECT_EQ(savedSegments(run), (std::vector<std::pair<double, double>>{{0, 6}, {6, 12}}));
}

// The segment the variable names plays to its Out and stops there: the
// report reads a second beyond the segment's length after the playing
// began. Space then plays it again from its In.
TEST(SelfTestRun, SegmentReportPlaysTheNamedSegmentUpToItsOut)
{
    const HookRun run = runHook({.hook = "QUENBY_PLAYTEST", .more = {{"QUENBY_PLAYTEST_SEG", "+2"}},
                                 .restored = kFourSegments});
    EXPECT_ENDED_CLEANLY(run);
    ASSERT_EQ(run.out.size(), 3) << run.transcript();
    EXPECT_EQ(run.out[0], "PLAYTEST seg0 in=9.00 out=10.00 count=4 mode=segment");
    EXPECT_EQ(run.out[1], "PLAYTEST after1 playing=no playhead=10.00") << run.transcript();
    const QStringList second = capturesOf("PLAYTEST after2 playing=(yes|no) playhead=(\\d+\\.\\d\\d)", run.out[2]);
    EXPECT_GE(second.value(2).toDouble(), 9.0) << run.transcript();
    EXPECT_LE(second.value(2).toDouble(), 10.0) << run.transcript();
}

// A negative segment number names no segment: the report says so and ends.
TEST(SelfTestRun, SegmentReportWithANegativeSegmentEndsWithNoItem)
{
    const HookRun run = runHook({.hook = "QUENBY_PLAYTEST", .more = {{"QUENBY_PLAYTEST_SEG", "-1"}}});
    EXPECT_ENDED_CLEANLY(run);
    EXPECT_EQ(run.out, QStringList{"PLAYTEST no-item"}) << run.transcript();
}

// ---- Timeline pointer tests: synthetic events through the main window ----

// The numbers of a line, in order.
std::vector<double> numbersOf(const QString& line)
{
    std::vector<double> numbers;
    static const QRegularExpression number("-?[0-9]+(\\.[0-9]+)?");
    for (auto match = number.globalMatch(line); match.hasNext();)
        numbers.push_back(match.next().captured().toDouble());
    return numbers;
}

// Clicks (on the ruler, where a click places the playhead) and edge drags
// land within a frame of the pointer at every zoom. With the Out point at the
// clip's end it lies on the track's border and is not dragged; at 8 s it is,
// at each zoom that shows it away from the border.
TEST(SelfTestRun, MouseTestClicksAndDragsWithinAFrameAtEachZoom)
{
    constexpr double kFrame = 0.04;
    struct Case {
        std::optional<std::vector<std::pair<double, double>>> restored;
        QStringList kinds; // "click", "out" or "seam", in order
    };
    const Case cases[] = {
        {std::nullopt, {"click", "click", "click", "seam"}},
        {std::vector<std::pair<double, double>>{{0, 8}}, {"out", "click", "out", "click", "click", "seam"}},
    };
    for (const Case& c : cases) {
        const HookRun run = runHook({.hook = "TARNELL_MOUSETEST", .restored = c.restored});
        EXPECT_ENDED_CLEANLY(run);
        ASSERT_EQ(run.out.size(), c.kinds.size()) << run.transcript();
        for (qsizetype i = 0; i < run.out.size(); ++i) {
            const QString& line = run.out[i];
            const std::vector<double> numbers = numbersOf(line);
            if (c.kinds[i] == "click") {
                ASSERT_TRUE(line.contains("× 点击误差：") && line.endsWith("（1帧=0.040s）")) << run.transcript();
                EXPECT_LE(numbers[1], kFrame) << line.toStdString();
                EXPECT_LE(numbers[2], kFrame) << line.toStdString();
                continue;
            }
            ASSERT_TRUE(line.contains(c.kinds[i] == "out" ? "× 拖 OUT：" : "× 拖边界：")) << run.transcript();
            ASSERT_EQ(numbers.size(), 5u) << line.toStdString();
            // From, landed, expected, difference: the edge followed the
            // pointer to the right, to within a frame.
            EXPECT_GT(numbers[2], numbers[1]) << line.toStdString();
            EXPECT_LE(numbers[4], kFrame) << line.toStdString();
        }
        EXPECT_TRUE(run.out.last().startsWith("MOUSETEST 2.5× 拖边界：6.000 → ")) << run.transcript();
    }
}

TEST(SelfTestRun, RightClickSelectsTheSegmentAndLeavesThePlayhead)
{
    const HookRun run = runHook({"TARNELL_RCTIMELINE"});
    EXPECT_ENDED_CLEANLY(run);
    ASSERT_EQ(run.out.size(), 3) << run.transcript();
    EXPECT_EQ(run.out[0], "RCTL 右键前：播放头 5.52s · 当前第 1 段");
    EXPECT_EQ(run.out[1], "RCTL 右键后：播放头 5.52s · 当前第 3 段");
    EXPECT_EQ(run.out[2], "RCTL 结果: ✅ 播放头没动 · ✅ 段选中生效");
}

TEST(SelfTestRun, HoverFindsBothEdgesOfTheSegment)
{
    const HookRun run = runHook({"TARNELL_HOVERTEST"});
    EXPECT_ENDED_CLEANLY(run);
    EXPECT_EQ(run.out, (QStringList{"HOVERTEST 悬停 OUT：段1 OUT ✅", "HOVERTEST 悬停 IN：段1 IN ✅"}))
        << run.transcript();
}

TEST(SelfTestRun, SeamDragMovesTheSeamAndNormalisationUndoesOverlaps)
{
    const HookRun run = runHook({"TARNELL_SEGTEST"});
    EXPECT_ENDED_CLEANLY(run);
    ASSERT_EQ(run.out.size(), 5) << run.transcript();
    EXPECT_EQ(run.out[0], "SEGTEST 切成三段：3 段 · [0.00-4.00] [4.00-8.00] [8.00-12.00]");
    // 120 points right and then 200 left at the fitted scale: the seam lands
    // where the pointer let go, within a frame of the grid.
    const QRegularExpression dragged("^SEGTEST (接缝右拖 120pt|接缝左拖 200pt)：3 段 · \\[0.00-(\\d+\\.\\d+)\\] "
                                     "\\[(\\d+\\.\\d+)-8.00\\] \\[8.00-12.00\\]$");
    for (int i : {1, 2}) {
        const QRegularExpressionMatch match = dragged.match(run.out[i]);
        ASSERT_TRUE(match.hasMatch()) << run.transcript();
        EXPECT_EQ(match.captured(2), match.captured(3)) << run.transcript();
    }
    EXPECT_GT(numbersOf(run.out[1])[4], 4.0) << run.transcript();
    EXPECT_LT(numbersOf(run.out[2])[4], numbersOf(run.out[1])[4]) << run.transcript();
    EXPECT_EQ(run.out[3], "SEGTEST 人为重叠：3 段 · [0.00-6.00] [3.00-9.00] [5.00-12.00]");
    EXPECT_EQ(run.out[4], "SEGTEST 归一化后：3 段 · [0.00-6.00] [6.00-9.00] [9.00-12.00]");
}

// The fixtures leave the program running: a snapshot hook ends the run.
TEST(SelfTestRun, SegmentFixturesRewriteTheFirstSource)
{
    struct Case {
        const char* hook;
        std::vector<std::pair<double, double>> segments;
    };
    const Case cases[] = {
        {"TARNELL_MANYSEG", {{0.1, 1.1}, {1.3, 2.3}, {2.5, 3.5}, {3.7, 4.7}, {4.9, 5.9}, {6.1, 7.1}, {7.3, 8.3},
                             {8.5, 9.5}, {9.7, 10.7}, {10.9, 11.9}}},
        {"TARNELL_GAP", {{0.5, 2.5}, {4, 6}, {8, 11}}},
    };
    for (const Case& c : cases) {
        const fs::path root = testsupport::freshFolder(std::string("run-") + c.hook);
        const HookRun run = runHook({.hook = c.hook,
                                     .more = {{"TARNELL_SNAPSHOT", q(root / "shot.png")}, {"TARNELL_DELAY", "4.5"}},
                                     .root = root});
        EXPECT_ENDED_CLEANLY(run);
        const std::vector<std::pair<double, double>> saved = savedSegments(run);
        ASSERT_EQ(saved.size(), c.segments.size()) << c.hook << run.transcript();
        for (size_t i = 0; i < saved.size(); ++i) {
            EXPECT_NEAR(saved[i].first, c.segments[i].first, 1e-9) << c.hook;
            EXPECT_NEAR(saved[i].second, c.segments[i].second, 1e-9) << c.hook;
        }
    }
}

// ---- Clicks on the timeline header, its zoom cluster and the sidebar ----

// The zoom a line ends with ("... zoom=1.35").
double zoomAtEnd(const QString& line)
{
    return line.section(u'=', -1).toDouble();
}

TEST(SelfTestRun, ZoomClicksHitThePlusButtonFiveTimesAndTheMonitorSeesTheSidebarClick)
{
    const HookRun run = runHook({"TARNELL_ZOOMCLICKS"});
    EXPECT_ENDED_CLEANLY(run);
    QStringList own;
    for (const QString& line : run.err)
        if (line.startsWith("ZOOMCLICKS"))
            own.append(line);
    ASSERT_EQ(own.size(), 14) << run.transcript();
    EXPECT_TRUE(own[0].startsWith("ZOOMCLICKS 初始集群=(")) << run.transcript();
    double last = 1.0;
    for (int i = 1; i <= 5; ++i) {
        EXPECT_TRUE(own[2 * i - 1].contains(" 命中=ZoomIconButton (")) << run.transcript();
        ASSERT_TRUE(own[2 * i].startsWith(QStringLiteral("ZOOMCLICKS 第%1次后 zoom=").arg(i))) << run.transcript();
        EXPECT_GT(zoomAtEnd(own[2 * i]), last) << run.transcript();
        last = zoomAtEnd(own[2 * i]);
    }
    EXPECT_EQ(own[11], "ZOOMCLICKS 左栏点选 前=a.mp4 后=a.mp4");
    EXPECT_EQ(own[12], "ZOOMCLICKS 事件监视器收到 1 次");
    EXPECT_TRUE(own[13].startsWith("ZOOMCLICKS 直接调模型 ")) << run.transcript();
    EXPECT_TRUE(run.errLine("HEARTBEAT 1 zoom=")) << run.transcript();
}

TEST(SelfTestRun, SidebarClickKeepsOneSourceSelectedAtEveryZoom)
{
    const HookRun run = runHook({"TARNELL_SIDEBARCLICK", {"a.mp4", "b.mp4"}});
    EXPECT_ENDED_CLEANLY(run);
    const std::optional<QString> first = run.errLine("SIDEBAR 1×");
    ASSERT_TRUE(first) << run.transcript();
    EXPECT_TRUE(first->startsWith("SIDEBAR 1×点选=1")) << run.transcript();
    const std::optional<QString> zoomed = run.errLine("SIDEBAR 20×后");
    ASSERT_TRUE(zoomed) << run.transcript();
    EXPECT_TRUE(zoomed->startsWith("SIDEBAR 20×后 selection=1 picked=")) << run.transcript();
}

TEST(SelfTestRun, SliderDragRepeatClickAndSweepPrintTheirReadings)
{
    const HookRun slider = runHook({"TARNELL_SLIDERDRAG"});
    EXPECT_ENDED_CLEANLY(slider);
    EXPECT_TRUE(slider.errLine("SLIDER frame=(")) << slider.transcript();
    EXPECT_TRUE(slider.errLine("SLIDER 每次事件平均 ")) << slider.transcript();
    // The drag to the right zooms in.
    const std::optional<QString> after = slider.errLine("SLIDER 拖后 zoom=");
    ASSERT_TRUE(after) << slider.transcript();
    const double dragged = after->section(u'=', 1, 1).section(u' ', 0, 0).toDouble();
    EXPECT_GT(dragged, 1.0) << slider.transcript();
    // The click lands on the plus button, which zooms in one step.
    EXPECT_NEAR(after->section(u'=', 2, 2).toDouble(), dragged * 1.35, 1e-6 * dragged) << slider.transcript();

    const HookRun repeat = runHook({"TARNELL_REPEATCLICK"});
    EXPECT_ENDED_CLEANLY(repeat);
    EXPECT_TRUE(repeat.errLine("REPEAT 第4次点击后段数=")) << repeat.transcript();
    EXPECT_TRUE(repeat.errLine("REPEAT 初始 1 → 结束 ")) << repeat.transcript();

    const HookRun sweep = runHook({"TARNELL_ZOOMCLICK"});
    EXPECT_ENDED_CLEANLY(sweep);
    ASSERT_GE(sweep.out.size(), 3) << sweep.transcript();
    EXPECT_TRUE(sweep.out[0].startsWith("ZOOMCLICK 头部 frame=(")) << sweep.transcript();
    EXPECT_TRUE(sweep.out[1].startsWith("ZOOMCLICK 头部 y=")) << sweep.transcript();
    EXPECT_TRUE(sweep.out.last().startsWith("ZOOMCLICK 结束 zoom=")) << sweep.transcript();
    EXPECT_GT(zoomAtEnd(sweep.out.last()), 1.01) << sweep.transcript();
}

// ---- Cost measurements: their lines are trends, checked for shape only ----

int linesStarting(const HookRun& run, const QString& prefix)
{
    int count = 0;
    for (const QString& line : run.err)
        count += line.startsWith(prefix) ? 1 : 0;
    return count;
}

TEST(SelfTestRun, CostHooksWriteOneLinePerMeasurement)
{
    const HookRun hover = runHook({"TARNELL_HOVERCOST"});
    EXPECT_ENDED_CLEANLY(hover);
    EXPECT_EQ(linesStarting(hover, "HOVERCOST 第"), 4) << hover.transcript();
    EXPECT_EQ(linesStarting(hover, "PLAYHEADCOST 第"), 4) << hover.transcript();
    EXPECT_TRUE(hover.errLine("PLAYHEADCOST 第4次 ")) << hover.transcript();

    const HookRun zoom = runHook({"TARNELL_ZOOMCOST"});
    EXPECT_ENDED_CLEANLY(zoom);
    EXPECT_EQ(linesStarting(zoom, "ZOOMCOST 第"), 5) << zoom.transcript();
    const std::optional<QString> fifth = zoom.errLine("ZOOMCOST 第5次 一帧耗时 ");
    ASSERT_TRUE(fifth) << zoom.transcript();
    EXPECT_TRUE(fifth->endsWith("(zoom=4.48)")) << zoom.transcript();

    const HookRun switching = runHook({.hook = "TARNELL_SWITCHTEST",
                                       .clips = {"a.mp4", "b.mp4"},
                                       .more = {{"SWITCH_ROUNDS", "3"}}});
    EXPECT_ENDED_CLEANLY(switching);
    EXPECT_EQ(linesStarting(switching, "SWITCH 第"), 3) << switching.transcript();
    EXPECT_TRUE(switching.errLine("SWITCH 第3轮 A放大=")) << switching.transcript();
}

// The largest zoom stays on screen: the snapshot hook ends the run.
TEST(SelfTestRun, MaxZoomDrawsFourFramesAndNamesTheZoom)
{
    const fs::path root = testsupport::freshFolder("run-TARNELL_MAXZOOM");
    const HookRun run = runHook({.hook = "TARNELL_MAXZOOM",
                                 .more = {{"TARNELL_SNAPSHOT", q(root / "shot.png")}, {"TARNELL_DELAY", "4.0"}},
                                 .root = root});
    EXPECT_ENDED_CLEANLY(run);
    EXPECT_EQ(linesStarting(run, "MAXCOST 第"), 4) << run.transcript();
    const std::optional<QString> line = run.errLine("MAXZOOM zoom=");
    ASSERT_TRUE(line) << run.transcript();
    const QStringList parts = line->split(u' ');
    ASSERT_EQ(parts.size(), 3) << run.transcript();
    EXPECT_EQ(parts[1].mid(5), parts[2].mid(4)) << "the zoom is the largest: " << run.transcript();
}

// ---- Hit-test probes: the point files lie in the private data folder ----

TEST(SelfTestRun, HitProbesNameTheViewUnderThePointsOfTheirFiles)
{
    const fs::path root = testsupport::freshFolder("run-hitprobes");
    const fs::path probes = root / "data" / "Velmora";
    fs::create_directories(probes);
    fs::permissions(probes, fs::perms::owner_all, fs::perm_options::replace);
    const auto write = [](const fs::path& path, const QByteArray& text) {
        QFile file(q(path));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(text);
    };
    write(probes / "cut.txt", "100 200");
    write(probes / "cutbtn.txt", "300  700");
    const HookRun run = runHook({.hook = "TARNELL_SETZOOM",
                                 .value = "3",
                                 .more = {{"TARNELL_HITCUT", "1"},
                                          {"TARNELL_ORIGIN", "1"},
                                          {"TARNELL_SNAPSHOT", q(root / "shot.png")},
                                          {"TARNELL_DELAY", "5.5"}},
                                 .root = root});
    EXPECT_ENDED_CLEANLY(run);
    EXPECT_EQ(run.errLine("SETZOOM"), "SETZOOM zoom=3.0") << run.transcript();
    const std::optional<QString> hit = run.errLine("HITTEST");
    ASSERT_TRUE(hit) << run.transcript();
    EXPECT_TRUE(QRegularExpression("^HITTEST at 100,200 → \\w+ frame=\\(").match(*hit).hasMatch()) << run.transcript();
    EXPECT_FALSE(hit->contains("→ nil")) << run.transcript();
    const std::optional<QString> cut = run.errLine("HITCUT");
    ASSERT_TRUE(cut) << run.transcript();
    EXPECT_TRUE(cut->startsWith("HITCUT screen=[300.0, 700.0] inWin=(")) << run.transcript();
    const std::optional<QString> origin = run.errLine("ORIGIN");
    ASSERT_TRUE(origin) << run.transcript();
    const QRegularExpressionMatch width = QRegularExpression(" w=([0-9.]+) filmTop=37.0 filmH=").match(*origin);
    ASSERT_TRUE(width.hasMatch()) << run.transcript();
    EXPECT_GT(width.captured(1).toDouble(), 0) << run.transcript();
}

// ---- The real pointer, moved by an outside tool ----

// The rectangle in the private cluster file once the timeline has laid out
// its zoom cluster; none when the program ended or the time ran out. The
// wait reads the program's output meanwhile, so it never blocks on a pipe.
std::optional<QRectF> awaitClusterFile(QProcess& program, const fs::path& file)
{
    QElapsedTimer waited;
    waited.start();
    while (waited.elapsed() < 60'000 && program.state() != QProcess::NotRunning) {
        QFile read(q(file));
        if (read.open(QIODevice::ReadOnly)) {
            const QStringList numbers = QString::fromUtf8(read.readAll()).split(u' ');
            if (numbers.size() == 4 && numbers[2].toDouble() > 0 && numbers[3].toDouble() > 0)
                return QRectF(numbers[0].toDouble(), numbers[1].toDouble(), numbers[2].toDouble(),
                              numbers[3].toDouble());
        }
        program.waitForFinished(200);
    }
    return std::nullopt;
}

// The program on a real X display: an outside tool reads where the zoom
// cluster is, moves the real pointer onto its plus button and clicks; the
// click is logged on arrival and the final zoom shows it took effect.
TEST(SelfTestRun, RealClickOfAnOutsideToolReachesThePlusButton)
{
    for (const char* tool : {"Xvfb", "xdotool"})
        if (QStandardPaths::findExecutable(tool).isEmpty())
            GTEST_SKIP() << tool << " is not installed (scripts/deps installs it)";
    const VirtualDisplay display;
    ASSERT_FALSE(display.name().isEmpty()) << "Xvfb did not start";

    std::optional<QRectF> cluster;
    QPoint aimed;
    std::optional<QString> clicked;
    const auto clickPlus = [&](QProcess& program, const fs::path& root) {
        cluster = awaitClusterFile(program, root / "data" / "Velmora" / "cluster.txt");
        if (!cluster)
            return;
        const std::optional<QString> window = display.xdotool({"search", "--onlyvisible", "--name", "^Velmora$"});
        if (!window || window->isEmpty())
            return;
        // The plus button is the cluster's last 24 points: aim at its middle.
        aimed = QPoint(int(cluster->right() - 12), int(cluster->center().y()));
        clicked = display.xdotool({"mousemove", "--window", window->section(u'\n', 0, 0), QString::number(aimed.x()),
                                   QString::number(aimed.y()), "click", "1"});
    };
    const HookRun run = runHook({.hook = "TARNELL_REALCLICK",
                                 .more = {{"QT_QPA_PLATFORM", "xcb"}, {"DISPLAY", display.name()}},
                                 .whileRunning = clickPlus,
                                 .timeoutMs = 120'000});
    EXPECT_ENDED_CLEANLY(run);
    ASSERT_TRUE(cluster) << "no cluster file\n" << run.transcript();
    ASSERT_TRUE(clicked) << "xdotool found no window or could not click\n" << run.transcript();
    const std::optional<QString> announced = run.errLine("REALCLICK cluster=");
    ASSERT_TRUE(announced) << run.transcript();
    EXPECT_EQ(run.errLine("MOUSEDOWN at "),
              QStringLiteral("MOUSEDOWN at %1,%2 window=Velmora").arg(aimed.x()).arg(aimed.y()))
        << run.transcript();
    const std::optional<QString> last = run.errLine("REALCLICK 最终 zoom=");
    ASSERT_TRUE(last) << run.transcript();
    EXPECT_GT(zoomAtEnd(*last), 1.0) << "the demo clip opens fitted, at zoom 1\n" << run.transcript();
}

// ---- Online service hooks ----

// A local HTTP server on its own thread: the runs wait for the program with
// this thread blocked, and the program's requests must still be answered.
class ServerThread {
public:
    ServerThread()
    {
        thread_.start();
        call([this] { server_ = new StaticHttpServer; });
    }
    ~ServerThread()
    {
        call([this] { delete server_; });
        thread_.quit();
        thread_.wait();
    }
    // Runs `work` with the server on its thread and waits for it.
    template <typename Work>
    void call(Work work)
    {
        QObject context;
        context.moveToThread(&thread_);
        QMetaObject::invokeMethod(&context, work, Qt::BlockingQueuedConnection);
    }
    StaticHttpServer& server() { return *server_; }
    QString url(const QString& path) { return server_->url(path).toString(); }

private:
    QThread thread_;
    StaticHttpServer* server_ = nullptr;
};

QByteArray packageBytes()
{
    QByteArray bytes(1000, '\0');
    for (int i = 0; i < bytes.size(); ++i)
        bytes[i] = char(i * 13 + 5);
    return bytes;
}

TEST(SelfTestRun, InstallerTestSavesTheVerifiedPackageAndRemovesIt)
{
    ServerThread http;
    const QByteArray package = packageBytes();
    http.call([&] { http.server().serve("/pkg.zip", package); });
    const QString digest = QString::fromLatin1(QCryptographicHash::hash(package, QCryptographicHash::Sha256).toHex());

    const HookRun run = runHook({"QUENBY_DLTEST", {}, kClip, kChinese, http.url("/pkg.zip"),
                                 {{"QUENBY_DLTEST_SHA", digest.toUpper()}, {"QUENBY_DLTEST_SIZE", "1000"}}});
    EXPECT_ENDED_CLEANLY(run);
    const fs::path saved = run.root / "home" / "Downloads" / "Velmora-0.4.4.zip";
    EXPECT_EQ(run.out, QStringList{"DLTEST ok path=" + q(saved) + " size=1000"}) << run.transcript();
    EXPECT_FALSE(fs::exists(saved));

    const HookRun wrong = runHook({"QUENBY_DLTEST", {}, kClip, kChinese, http.url("/pkg.zip"),
                                   {{"QUENBY_DLTEST_SHA", QString(64, u'a')}, {"QUENBY_DLTEST_SIZE", "1000"}}});
    EXPECT_ENDED_CLEANLY(wrong);
    EXPECT_EQ(wrong.out, QStringList{"DLTEST error=安装包校验失败（可能下载不完整或被篡改）"}) << wrong.transcript();
    EXPECT_TRUE(fs::is_empty(wrong.root / "home" / "Downloads"));
}

#ifdef VELMORA_UPDATE_TEST_KEY_BUILD
TEST(SelfTestRun, UpdateTestFindsASignedNewerVersionAndRefusesATamperedOne)
{
    ServerThread http;
    SigningKey key;
    const QByteArray manifest = R"({"version":"1.2","notes":"","url":"https://example.com/velmora"})";
    http.call([&] {
        http.server().serve("/u/latest.json", manifest);
        http.server().serve("/u/latest.sig", key.signBase64(manifest));
        http.server().serve("/t/latest.json", manifest);
        http.server().serve("/t/latest.sig", SigningKey().signBase64(manifest));
    });
    const auto launch = [&](const QString& folder) {
        return runHook({"QUENBY_UPDATETEST", {}, kClip, kChinese, "1",
                        {{"QUENBY_UPDATE_BASE", http.url(folder)}, {"QUENBY_UPDATE_KEY", key.publicKeyBase64()}}});
    };

    const HookRun found = launch("/u");
    EXPECT_ENDED_CLEANLY(found);
    EXPECT_EQ(found.out, (QStringList{"UPDATETEST base=" + http.url("/u/latest.json") + " highestSeen=- current=0.1.0",
                                      "UPDATETEST available=1.2 result=发现新版本 1.2"}))
        << found.transcript();

    for (const QString folder : {"/t", "/empty"}) {
        const HookRun failed = launch(folder);
        EXPECT_ENDED_CLEANLY(failed);
        ASSERT_EQ(failed.out.size(), 2) << failed.transcript();
        EXPECT_TRUE(failed.out[1].startsWith("UPDATETEST available=- result=检查失败：")) << failed.transcript();
    }
}
#endif

TEST(SelfTestRun, ServiceTestQueuesLocallyThenSendsThroughTheService)
{
    const HookRun local = runHook({"QUENBY_SERVICETEST"});
    EXPECT_ENDED_CLEANLY(local);
    ASSERT_EQ(local.out.size(), 4) << local.transcript();
    EXPECT_EQ(local.out[0], "SERVICE mode=本地（不联网）");
    EXPECT_TRUE(local.out[1].startsWith("SERVICE update ")) << local.transcript();
    EXPECT_EQ(local.out[2], "SERVICE queue before=0");
    EXPECT_EQ(local.out[3], "SERVICE feedback ok queue=1");

    // Again on the same folders, with a service: the message is posted, and
    // the one queued before goes out too (by the launch-time sync or by the
    // test's own flush).
    ServerThread http;
    http.call([&] { http.server().answerOthers(200, R"({"ok": true})"); });
    const HookRun online = runHook({"QUENBY_SERVICETEST", {}, kClip, kChinese, "1",
                                    {{"QUENBY_SERVICE_BASE", http.url("/api")}}, local.root});
    EXPECT_ENDED_CLEANLY(online);
    ASSERT_EQ(online.out.size(), 5) << online.transcript();
    EXPECT_EQ(online.out[0], "SERVICE mode=联网（" + http.url("/api") + "）");
    EXPECT_TRUE(QRegularExpression("^SERVICE queue before=[01]$").match(online.out[2]).hasMatch()) << online.transcript();
    EXPECT_EQ(online.out[3], "SERVICE feedback ok queue=0") << online.transcript();
    EXPECT_TRUE(QRegularExpression("^SERVICE sync sent=[01] failed=0 queue=0$").match(online.out[4]).hasMatch())
        << online.transcript();
    int posts = 0;
    http.call([&] {
        for (const StaticHttpServer::Request& request : http.server().requestRecords())
            if (request.method == "POST" && request.path == "/api/feedback"
                && QString::fromUtf8(request.body).contains("mock 反馈"))
                ++posts;
    });
    EXPECT_EQ(posts, 2);
}

// The test-view script runs after the launch restore imported the test clip.
TEST(SelfTestRun, TestViewSetsTheZoomAndTheViewStartAfterTheRestore)
{
    const fs::path root = testsupport::freshFolder("run-testview");
    fs::create_directories(root / "clips");
    placeClip(testsupport::fixture(kClip), root / "clips" / "t.mp4");
    const HookRun run = runHook({.hook = "TARNELL_STATEDBG",
                                 .clips = {},
                                 .prefs = QByteArray(R"({"language":"zh","restoreLastProject":true})"),
                                 .more = {{"QUENBY_TESTCLIP", q(root / "clips" / "t.mp4")},
                                          {"QUENBY_TESTVIEW", "8, 12.5"},
                                          {"TARNELL_SNAPSHOT", q(root / "shot.png")},
                                          {"TARNELL_DELAY", "5.5"}},
                                 .root = root,
                                 .demo = false});
    EXPECT_ENDED_CLEANLY(run);
    // The 12 s clip shows 1.5 s at zoom 8, so the start is clamped to 10.5.
    EXPECT_TRUE(run.err.contains("STATE playhead=0.000 start=10.500 zoom=8.00 slider=0.975 maxZoom=8")) << run.transcript();
}

} // namespace
