/*
 * Builds the menu bar with menucommands::build and triggers the actions it returns, checking what
 * reaches the shell model behind them. Three of the tests use a recording model, where a command
 * leaves its call behind as text; the last one puts a real AppState behind the menu, so that a
 * split, an undo and a redo change actual segments. The returned actions come in the order of the
 * expected table, and the tests pick single items by their index in it. Each test builds its own
 * bar and model, so no calls or undo steps carry over.
 */
#include "app/AppStateShellModel.h"
#include "app/MenuCommands.h"

#include "RecordingShellModel.h"
#include "store/Loc.h"

#include <QAction>
#include <QMenu>
#include <QMenuBar>
#include <gtest/gtest.h>

namespace {

// Rows are matched to actions by index, so a new menu item needs its row at the same place. Items
// 5, 6, 14 and 18 are also addressed by number further down, and a row inserted before them shifts
// those numbers.
struct MenuCase {
    // The title before lookup; the test passes it through L() before comparing.
    const char16_t* title;
    // Portable shortcut text, empty for an item without a shortcut.
    const char* keys;
    // The recorded text with its arguments, so "setInPoint(true,4)" also proves that the playhead
    // was read.
    const char* call;
};

// Every item of the bar, in order, with its shortcut and the call it makes
// (the playhead stands at 4 and the current source is 9 s long).
const MenuCase kExpected[] = {
    {u"导入视频 / 文件夹…", "Ctrl+O", "openImportPanel()"},
    {u"打开项目…", "Ctrl+Shift+O", "openProject()"},
    {u"立即保存", "Ctrl+S", "saveProject()"},
    {u"项目另存为…", "Ctrl+Shift+S", "saveProjectAs()"},
    {u"退出", "Ctrl+Q", "quit"},
    {u"撤销", "Ctrl+Z", "undo()"},
    {u"重做", "Ctrl+Shift+Z", "redo()"},
    {u"设置…", "Ctrl+,", "openSettings"},
    {u"放大时间轴（Ctrl+=）", "Ctrl+=", "zoomIn()"},
    {u"缩小时间轴（Ctrl+-）", "Ctrl+-", "zoomOut()"},
    {u"整段适配（Ctrl+0）", "Ctrl+0", "zoomToFit()"},
    {u"上一个切点（Ctrl+←）", "", "jumpToPreviousCut()"},
    {u"下一个切点（Ctrl+→）", "", "jumpToNextCut()"},
    {u"到素材开头（Home）", "", "setPlayhead(0)"},
    {u"到素材结尾（End）", "", "setPlayhead(9)"},
    {u"播放 / 暂停（空格 / K）", "", "togglePlay()"},
    {u"倒放 / 加速（J）", "", "shuttle(-1)"},
    {u"正放 / 加速（L）", "", "shuttle(1)"},
    {u"在播放头处剪切 (Ctrl+K)", "Ctrl+K", "splitAtPlayhead()"},
    {u"设置入点 (I)", "I", "setInPoint(true,4)"},
    {u"设置出点 (O)", "O", "setOutPoint(true,4)"},
    {u"上一帧 (←)", "Left", "nudgeFrames(-1)"},
    {u"下一帧 (→)", "Right", "nudgeFrames(1)"},
    {u"后退 10 帧 (Shift+←)", "Shift+Left", "nudgeFrames(-10)"},
    {u"前进 10 帧 (Shift+→)", "Shift+Right", "nudgeFrames(10)"},
    {u"上一个关键帧 (Alt+←)", "Alt+Left", "jumpToKeyframe(-1)"},
    {u"下一个关键帧 (Alt+→)", "Alt+Right", "jumpToKeyframe(1)"},
    {u"移除选中素材", "Ctrl+Backspace", "removeSelected()"},
    {u"导出当前片段", "Ctrl+E", "exportCurrent()"},
    {u"批量导出全部", "Ctrl+Shift+E", "exportAll()"},
    {u"关于 Velmora", "", "showAbout"},
    {u"检查更新…", "", "checkForUpdates"},
};

// The lambdas hold the model by reference, so it must outlive every action built from these
// targets. The four commands that do not go through ShellModel write into the same call list,
// which lets one check cover both kinds.
menucommands::Targets recordingTargets(RecordingShellModel& model)
{
    menucommands::Targets targets;
    targets.model = [&model]() -> ShellModel* { return &model; };
    targets.showAbout = [&model] { model.calls.append("showAbout"); };
    targets.checkForUpdates = [&model] { model.calls.append("checkForUpdates"); };
    targets.openSettings = [&model] { model.calls.append("openSettings"); };
    targets.quit = [&model] { model.calls.append("quit"); };
    return targets;
}

TEST(MenuCommands, EveryItemMakesItsOneCall)
{
    RecordingShellModel model;
    model.playheadValue = 4;
    model.duration = 9;
    // A disabled QAction ignores trigger(), so undo and redo must be available for their rows to
    // record a call.
    model.undoable = true;
    model.redoable = true;
    QMenuBar bar;
    const QList<QAction*> actions = menucommands::build(bar, recordingTargets(model), &model);
    // Must stop the test on a mismatch, because the loop indexes the table by action number.
    ASSERT_EQ(actions.size(), static_cast<qsizetype>(std::size(kExpected)));
    for (qsizetype i = 0; i < actions.size(); ++i) {
        const MenuCase& c = kExpected[i];
        const QString title = QString::fromUtf16(c.title);
        SCOPED_TRACE(title.toStdString());
        EXPECT_EQ(actions[i]->text(), L(title));
        const QList<QKeySequence> shortcuts = actions[i]->shortcuts();
        // Only the first shortcut is compared. Portable text keeps the key names independent of
        // platform and language.
        EXPECT_EQ(shortcuts.isEmpty() ? QString() : shortcuts.front().toString(QKeySequence::PortableText),
                  QString::fromLatin1(c.keys));
        EXPECT_EQ(actions[i]->shortcutContext(), Qt::ApplicationShortcut);
        actions[i]->trigger();
        // Comparing with a one-entry list catches a second call as well as a missing one, and
        // relies on take() emptying the record for the next item.
        EXPECT_EQ(model.take(), QStringList{QString::fromLatin1(c.call)});
    }
}

TEST(MenuCommands, MenusComeInOrderWithLookedUpTitles)
{
    RecordingShellModel model;
    QMenuBar bar;
    menucommands::build(bar, recordingTargets(model), &model);
    QStringList titles;
    // A menu bar lists its menus as actions, whose text is the menu title.
    for (QAction* menu : bar.actions())
        titles.append(menu->text());
    EXPECT_EQ(titles, (QStringList{L("文件"), L("编辑"), L("时间轴"), L("播放"), L("裁切"), L("帮助")}));
}

TEST(MenuCommands, EndWithoutASourceDoesNothingAndAGoneModelIsIgnored)
{
    RecordingShellModel model;
    QMenuBar bar;
    menucommands::Targets targets = recordingTargets(model);
    const QList<QAction*> actions = menucommands::build(bar, targets, &model);
    actions[14]->trigger(); // 到素材结尾（End）
    EXPECT_TRUE(model.take().isEmpty());

    // With no model to reach, commands that need one must do nothing instead of using the null
    // pointer.
    targets.model = []() -> ShellModel* { return nullptr; };
    QMenuBar orphan;
    for (QAction* action : menucommands::build(orphan, targets, nullptr))
        action->trigger();
    // Just the four targets outside ShellModel still answer, in bar order: items 4, 7, 30 and 31.
    EXPECT_EQ(model.take(), (QStringList{"quit", "openSettings", "showAbout", "checkForUpdates"}));
}

TEST(MenuCommands, UndoIsGreyedOutUntilASplitAndRedoFollowsItsStack)
{
    ManualScheduler scheduler;
    AppState state(scheduler);
    auto* model = new AppStateShellModel(state);
    QMenuBar bar;
    // The other targets stay unset, since this test triggers only items 5, 6 and 18, which go
    // through the model.
    menucommands::Targets targets;
    targets.model = [model]() -> ShellModel* { return model; };
    const QList<QAction*> actions = menucommands::build(bar, targets, model);
    QAction* undo = actions[5];
    QAction* redo = actions[6];
    ASSERT_EQ(undo->text(), L("撤销"));
    ASSERT_EQ(redo->text(), L("重做"));
    EXPECT_FALSE(undo->isEnabled());
    EXPECT_FALSE(redo->isEnabled());
    const QString before = state.status();
    undo->trigger(); // greyed out: not even the "nothing to undo" status
    EXPECT_EQ(state.status(), before);

    MediaInfo info;
    info.duration = 10;
    info.video.frameRateNum = 25;
    info.video.frameRateDen = 1;
    info.video.frameRate = 25;
    info.syncSamples = {0.0};
    const SourceItem item(QStringLiteral("/clips/a.mp4"), info);
    state.setSources({item});
    state.select(item.id(), false, false, {item.id()});
    // Inside the 10 s clip, so the cut leaves a piece on either side.
    state.setPlayhead(4);
    actions[18]->trigger(); // 在播放头处剪切 (Ctrl+K)
    ASSERT_EQ(state.sources().front().segments.size(), 2);
    // The same action objects are read again without rebuilding the bar, so their enabled state
    // must follow the model by itself.
    EXPECT_TRUE(undo->isEnabled());
    EXPECT_FALSE(redo->isEnabled());

    // The one step moves from undo to redo and back: segments go from 2 to 1 to 2, and exactly one
    // of the two items is enabled each time.
    undo->trigger();
    EXPECT_EQ(state.sources().front().segments.size(), 1);
    EXPECT_FALSE(undo->isEnabled());
    EXPECT_TRUE(redo->isEnabled());
    redo->trigger();
    EXPECT_EQ(state.sources().front().segments.size(), 2);
    EXPECT_TRUE(undo->isEnabled());
    EXPECT_FALSE(redo->isEnabled());
}

} // namespace
