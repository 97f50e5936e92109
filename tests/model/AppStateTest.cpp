/*
 * Checks the application state against the shared preference and theme stores: what it takes from
 * them when built, what it announces when a field changes, and when it writes back. Counters
 * attached to its signals prove how often observers are told, as well as that they are told. The
 * layout tests store new sizes, emit a reset and then look at both the state and real widgets. The
 * stores are shared, so a test that depends on a stored value sets it first.
 */
#include "ModelTestSupport.h"

#include "diagnostics/PrivateLog.h"
#include "store/Loc.h"
#include "store/PrefsStore.h"
#include "store/ThemeStore.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QScreen>
#include <QWidget>
#include <sys/stat.h>
#include <unistd.h>

using namespace modeltest;

namespace {

TEST_F(ModelTest, ANewStateStartsAtRestWithTheStoredPanelSizes)
{
    // The sizes must be stored before the new state is built, since the check is that construction
    // picks them up.
    Prefs prefs = PrefsStore::shared().prefs();
    prefs.sidebarWidth = 311;
    prefs.inspectorWidth = 277;
    prefs.timelinePaneH = 250;
    prefs.filmTrackH = 90;
    prefs.waveTrackH = 40;
    PrefsStore::shared().setPrefs(prefs);

    AppState fresh(scheduler);
    EXPECT_EQ(fresh.status(), L(QStringLiteral("就绪")));
    EXPECT_EQ(fresh.playMode(), AppState::PlayMode::segment);
    EXPECT_EQ(fresh.timelineZoom, 1);
    EXPECT_EQ(fresh.timelinePps, 1);
    EXPECT_EQ(fresh.lastSeekTarget, -1);
    EXPECT_EQ(fresh.volume(), 1);
    EXPECT_FALSE(fresh.isBusy());
    EXPECT_EQ(fresh.zoomTick().v(), 0);
    EXPECT_EQ(fresh.sidebarWidth(), 311);
    EXPECT_EQ(fresh.inspectorWidth(), 277);
    EXPECT_EQ(fresh.timelinePaneH(), 250);
    EXPECT_EQ(fresh.filmTrackH(), 90);
    EXPECT_EQ(fresh.waveTrackH(), 40);
    EXPECT_TRUE(fresh.marquee().isInstalled());
    // Minus infinity makes the time since the last push larger than any finite interval, whatever
    // the clock reads at the first push.
    EXPECT_TRUE(std::isinf(fresh.lastUndoPush) && fresh.lastUndoPush < 0);
}

TEST_F(ModelTest, PublishedFieldsNotifyBeforeStoringAndAlsoWhenUnchanged)
{
    std::vector<QString> seen; // (stored value at signal time) -> new value
    // The slot reads the stored status while the signal runs, so each entry pairs the old value
    // with the coming one. Storing before notifying would give "a->a" for the first change as
    // well.
    QObject::connect(state.get(), &AppState::statusWillChange, state.get(),
                     [&](const QString& next) { seen.push_back(state->status() + "->" + next); });
    Counter model(state.get(), &AppState::objectWillChange);
    state->setStatus("a");
    state->setStatus("a");
    EXPECT_EQ(seen, (std::vector<QString>{L(QStringLiteral("就绪")) + "->a", "a->a"}));
    EXPECT_EQ(model.count, 2);

    // Plain fields tell nobody.
    state->timelineStart = 5;
    state->timelineZoom = 3;
    state->scrubFast = true;
    EXPECT_EQ(model.count, 2);
}

TEST_F(ModelTest, BusyPublishesEitherAnImportOrAnExport)
{
    Counter busy(state.get(), &AppState::isBusyWillChange);
    state->beginImport();
    state->beginImport(); // overlapping imports
    // Two imports have begun and one has ended, so one is still running and the state must stay
    // busy. A plain flag would already be cleared here.
    state->endImport();
    EXPECT_TRUE(state->isBusy());
    EXPECT_TRUE(state->isImporting());
    state->endImport();
    EXPECT_FALSE(state->isBusy());
    // Were the count to drop to -1 here, the next beginImport would only bring it back to 0 and
    // the state would look idle during an import.
    state->endImport(); // an extra end cannot go below zero
    state->beginImport();
    EXPECT_TRUE(state->isBusy());
    state->endImport();

    state->setExportRunning(true);
    EXPECT_TRUE(state->isExporting());
    EXPECT_FALSE(state->isImporting());
    EXPECT_TRUE(state->isBusy());
    state->setExportRunning(false);
    EXPECT_FALSE(state->isBusy());
    // Seven import calls, the surplus end among them, plus two export calls make nine.
    EXPECT_EQ(busy.count, 9); // every assignment tells, changed or not
}

TEST_F(ModelTest, ThemeChangesRedrawEveryObserverOnce)
{
    Counter model(state.get(), &AppState::objectWillChange);
    emit ThemeStore::shared().themeChanged();
    EXPECT_EQ(model.count, 0); // not observed before the bootstrap installs it
    state->installThemeObserver();
    // Installing twice must not connect twice, or the single theme change below would be counted
    // as two.
    state->installThemeObserver();
    emit ThemeStore::shared().themeChanged();
    EXPECT_EQ(model.count, 1);
    state.reset();
    emit ThemeStore::shared().themeChanged(); // a gone model is not called
}

TEST(PlayMode, RawValues)
{
    EXPECT_EQ(AppState::playModeFromRaw("whole"), AppState::PlayMode::whole);
    EXPECT_EQ(AppState::playModeFromRaw("segment"), AppState::PlayMode::segment);
    // Names are matched by exact case, and an unknown one yields no mode rather than a default;
    // falling back to segment is left to loadPlayMode.
    EXPECT_FALSE(AppState::playModeFromRaw("Whole"));
    EXPECT_FALSE(AppState::playModeFromRaw(""));
    EXPECT_EQ(AppState::rawValue(AppState::PlayMode::whole), "whole");
    EXPECT_EQ(AppState::rawValue(AppState::PlayMode::segment), "segment");
}

TEST_F(ModelTest, PlayModeLoadsFromThePreferencesAndSavesOnlyWhenAsked)
{
    using Mode = AppState::PlayMode;
    struct Case {
        const char* stored;
        Mode loaded;
    };
    for (const Case& c : {Case{"whole", Mode::whole}, Case{"segment", Mode::segment}, Case{"Whole", Mode::segment},
                          Case{"", Mode::segment}}) {
        PrefsStore::shared().update([&c](Prefs& prefs) { prefs.playMode = QString::fromUtf8(c.stored); });
        // Start from the opposite mode, so the expected result can only come from loading and not
        // from what was already set.
        state->setPlayModeField(c.loaded == Mode::whole ? Mode::segment : Mode::whole);
        Counter saves(&PrefsStore::shared(), &PrefsStore::prefsChanged);
        state->loadPlayMode();
        EXPECT_EQ(state->playMode(), c.loaded) << c.stored;
        EXPECT_EQ(saves.count, 0);
    }

    PrefsStore::shared().update([](Prefs& prefs) { prefs.playMode = QStringLiteral("segment"); });
    state->loadPlayMode();
    state->setPlayMode(Mode::whole, false);
    EXPECT_EQ(state->playMode(), Mode::whole);
    EXPECT_EQ(state->status(), L("播放范围：整条素材"));
    // With false as the second argument the mode changes for this state alone, and the stored
    // preference keeps its old value.
    EXPECT_EQ(PrefsStore::shared().prefs().playMode, "segment");

    state->setPlayMode(Mode::segment, true);
    EXPECT_EQ(state->status(), L("播放范围：当前片段"));
    // The preference was already "segment", so this alone does not show a save; the switch to
    // whole that follows does.
    EXPECT_EQ(PrefsStore::shared().prefs().playMode, "segment");
    state->setPlayMode(Mode::whole, true);
    EXPECT_EQ(PrefsStore::shared().prefs().playMode, "whole");

    // The same mode again changes nothing, not even the status line.
    state->setStatus(QStringLiteral("x"));
    Counter changes(state.get(), &AppState::playModeWillChange);
    state->setPlayMode(Mode::whole, true);
    EXPECT_EQ(changes.count, 0);
    EXPECT_EQ(state->status(), "x");
}

// Plays a preferences reset with sizes that are easy to recognise, and knows where the optional
// reset log is written.
class LayoutReset : public ModelTest {
protected:
    void resetPrefs()
    {
        Prefs prefs = PrefsStore::shared().prefs();
        prefs.sidebarWidth = 333;
        prefs.inspectorWidth = 290;
        prefs.timelinePaneH = 260;
        prefs.filmTrackH = 100;
        prefs.waveTrackH = 30;
        PrefsStore::shared().setPrefs(prefs);
        // The signal comes after the values are stored, because whoever handles it has to find the
        // new sizes in the store.
        emit PrefsStore::shared().prefsReset();
    }
    static QString resetLog() { return QDir(diagnosticsFolder()).filePath("resettest.log"); }
};

TEST_F(LayoutReset, ReappliesThePanelSizesAndResizesTheMainWindow)
{
    QWidget main;
    main.setWindowTitle("Velmora");
    main.resize(1300, 900);
    main.show();
    QWidget settings; // larger, but the settings window is never the one resized
    settings.setWindowTitle(QStringLiteral("设置"));
    settings.resize(1600, 1000);
    settings.show();
    QWidget tool(nullptr, Qt::Tool); // a panel
    tool.resize(1800, 1100);
    tool.show();

    // Other work may already have moved the tick, so the test compares with its value just before
    // the reset and expects exactly one step.
    const int64_t tick = state->zoomTick().v();
    resetPrefs();

    EXPECT_EQ(state->sidebarWidth(), 333);
    EXPECT_EQ(state->inspectorWidth(), 290);
    EXPECT_EQ(state->timelinePaneH(), 260);
    EXPECT_EQ(state->filmTrackH(), 100);
    EXPECT_EQ(state->waveTrackH(), 30);
    EXPECT_EQ(state->zoomTick().v(), tick + 1);
    EXPECT_EQ(main.size(), QSize(1180, 792));
    EXPECT_EQ(settings.size(), QSize(1600, 1000));
    EXPECT_EQ(tool.size(), QSize(1800, 1100));
    const QRect available = main.screen()->availableGeometry();
    const QRect frame = main.frameGeometry();
    // QRect::center rounds to whole pixels, so two centred rectangles of odd and even size can
    // differ by one.
    EXPECT_LE(std::abs(frame.center().x() - available.center().x()), 1);
    EXPECT_LE(std::abs(frame.center().y() - available.center().y()), 1);
}

TEST_F(LayoutReset, AResetThatKeepsTheSizesLeavesTheWindowAlone)
{
    // This brings state and store to the same sizes before the window exists, so the settings
    // reset below finds no size to change.
    resetPrefs();
    QWidget main;
    main.setWindowTitle("Velmora");
    main.resize(1300, 900);
    main.show();
    // The feature settings only: the panel and track sizes stay.
    PrefsStore::shared().resetSettings();
    EXPECT_EQ(main.size(), QSize(1300, 900));
    EXPECT_EQ(state->sidebarWidth(), 333);
    // The layout itself: the window is re-laid out.
    PrefsStore::shared().resetLayout();
    EXPECT_EQ(main.size(), QSize(1180, 792));
    // The 333 from resetPrefs gives way to the default, taken from a freshly built Prefs.
    EXPECT_EQ(state->sidebarWidth(), Prefs().sidebarWidth);
}

TEST_F(LayoutReset, WithoutWindowsOnlyTheSizesChange)
{
    Counter model(state.get(), &AppState::objectWillChange);
    resetPrefs();
    // Five notifications, as many as the sizes resetPrefs stores.
    EXPECT_EQ(model.count, 5);
    EXPECT_EQ(state->sidebarWidth(), 333);
    EXPECT_FALSE(QFileInfo::exists(resetLog())); // only with RESETTEST=1
}

TEST_F(LayoutReset, ResetTestLogIsPrivateAndRefusesASymlink)
{
    ::setenv("RESETTEST", "1", 1);
    // The first reset happens before any window exists and logs win=false; the second, after main
    // is shown, logs win=true. Both lines must be in the file, so the log is appended to and not
    // rewritten.
    resetPrefs();
    QWidget main;
    main.resize(1300, 900);
    main.show();
    resetPrefs();

    QFile log(resetLog());
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    EXPECT_EQ(QString::fromUtf8(log.readAll()),
              "applyPrefsLayout win=false full=false\napplyPrefsLayout win=true full=false\n");
    log.close();
    struct stat info {};
    ASSERT_EQ(::stat(QFile::encodeName(resetLog()).constData(), &info), 0);
    // The mask drops the file type bits, leaving the permissions: read and write for the owner and
    // nothing for others.
    EXPECT_EQ(info.st_mode & 0777, 0600u);

    // A link planted at the log's name is not followed.
    const QString target = QDir(diagnosticsFolder()).filePath("elsewhere.txt");
    QFile::remove(resetLog());
    // The link's target does not exist, so a writer that followed the link would create it, and
    // its mere existence afterwards would show that.
    ASSERT_EQ(::symlink(QFile::encodeName(target).constData(), QFile::encodeName(resetLog()).constData()), 0);
    resetPrefs();
    EXPECT_FALSE(QFileInfo::exists(target));
    ::unsetenv("RESETTEST");
}

} // namespace
