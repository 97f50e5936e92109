/*
 * Holds the menu commands in one table and builds the menus, actions and shortcuts from it. build
 * goes through the menus in kMenuOrder and picks each one's rows from kRows, so the order of rows
 * within a menu is their order in the table. A triggered action passes its own copy of the Targets
 * to the row's run function; rows made with onModel then ask for the model at that moment.
 * isPlainKeyShortcut reads the same table, so a key changed there changes both the action and the
 * answer.
 */
#include "app/MenuCommands.h"

#include "app/ShellModel.h"
#include "store/Loc.h"

#include <QAction>
#include <QKeySequence>
#include <QMenu>
#include <QMenuBar>

namespace menucommands {
namespace {

using E = Enabled;
using M = Menu;

// Calls the model when there is one.
template <auto Call>
void onModel(const Targets& targets)
{
    // The function itself is tested first because calling an empty std::function throws. The model
    // is asked for at each call, not kept, so a command triggered after the model is gone does
    // nothing.
    if (ShellModel* model = targets.model ? targets.model() : nullptr)
        Call(*model);
}

void end(ShellModel& m)
{
    // Without a current duration the playhead stays where it is.
    if (const std::optional<double> duration = m.currentDuration())
        m.setPlayhead(*duration);
}

// A divider has an empty title and a null run, so the title must be tested before run is used. The
// lambdas capture nothing, as they must to become plain function pointers; whatever a command
// needs comes through Targets. Some titles name a key while the key column is empty: the action
// then gets no shortcut, and the title is only a hint to the reader.
constexpr Row kRows[] = {
    {M::file, u"导入视频 / 文件夹…", "Ctrl+O", E::always, onModel<[](ShellModel& m) { m.openImportPanel(); }>},
    {M::file, u"打开项目…", "Ctrl+Shift+O", E::always, onModel<[](ShellModel& m) { m.openProject(); }>},
    {M::file, u"", "", E::always, nullptr},
    {M::file, u"立即保存", "Ctrl+S", E::always, onModel<[](ShellModel& m) { m.saveProject(); }>},
    {M::file, u"项目另存为…", "Ctrl+Shift+S", E::always, onModel<[](ShellModel& m) { m.saveProjectAs(); }>},
    {M::file, u"", "", E::always, nullptr},
    {M::file, u"退出", "Ctrl+Q", E::always, [](const Targets& t) { if (t.quit) t.quit(); }},

    {M::edit, u"撤销", "Ctrl+Z", E::whenCanUndo, onModel<[](ShellModel& m) { m.undo(); }>},
    {M::edit, u"重做", "Ctrl+Shift+Z", E::whenCanRedo, onModel<[](ShellModel& m) { m.redo(); }>},
    {M::edit, u"", "", E::always, nullptr},
    {M::edit, u"设置…", "Ctrl+,", E::always, [](const Targets& t) { if (t.openSettings) t.openSettings(); }},

    {M::timeline, u"放大时间轴（Ctrl+=）", "Ctrl+=;Ctrl++", E::always, onModel<[](ShellModel& m) { m.zoomIn(); }>},
    {M::timeline, u"缩小时间轴（Ctrl+-）", "Ctrl+-", E::always, onModel<[](ShellModel& m) { m.zoomOut(); }>},
    {M::timeline, u"整段适配（Ctrl+0）", "Ctrl+0", E::always, onModel<[](ShellModel& m) { m.zoomToFit(); }>},
    {M::timeline, u"", "", E::always, nullptr},
    {M::timeline, u"上一个切点（Ctrl+←）", "", E::always, onModel<[](ShellModel& m) { m.jumpToPreviousCut(); }>},
    {M::timeline, u"下一个切点（Ctrl+→）", "", E::always, onModel<[](ShellModel& m) { m.jumpToNextCut(); }>},
    {M::timeline, u"", "", E::always, nullptr},
    {M::timeline, u"到素材开头（Home）", "", E::always, onModel<[](ShellModel& m) { m.setPlayhead(0); }>},
    {M::timeline, u"到素材结尾（End）", "", E::always, onModel<end>},

    {M::playback, u"播放 / 暂停（空格 / K）", "", E::always, onModel<[](ShellModel& m) { m.togglePlay(); }>},
    {M::playback, u"倒放 / 加速（J）", "", E::always, onModel<[](ShellModel& m) { m.shuttle(-1); }>},
    {M::playback, u"正放 / 加速（L）", "", E::always, onModel<[](ShellModel& m) { m.shuttle(1); }>},

    {M::trim, u"在播放头处剪切 (Ctrl+K)", "Ctrl+K", E::always, onModel<[](ShellModel& m) { m.splitAtPlayhead(); }>},
    {M::trim, u"", "", E::always, nullptr},
    {M::trim, u"设置入点 (I)", "I", E::always, onModel<[](ShellModel& m) { m.setInPoint(true, m.playhead()); }>},
    {M::trim, u"设置出点 (O)", "O", E::always, onModel<[](ShellModel& m) { m.setOutPoint(true, m.playhead()); }>},
    {M::trim, u"", "", E::always, nullptr},
    {M::trim, u"上一帧 (←)", "Left", E::always, onModel<[](ShellModel& m) { m.nudgeFrames(-1); }>},
    {M::trim, u"下一帧 (→)", "Right", E::always, onModel<[](ShellModel& m) { m.nudgeFrames(1); }>},
    {M::trim, u"后退 10 帧 (Shift+←)", "Shift+Left", E::always, onModel<[](ShellModel& m) { m.nudgeFrames(-10); }>},
    {M::trim, u"前进 10 帧 (Shift+→)", "Shift+Right", E::always, onModel<[](ShellModel& m) { m.nudgeFrames(10); }>},
    {M::trim, u"上一个关键帧 (Alt+←)", "Alt+Left", E::always, onModel<[](ShellModel& m) { m.jumpToKeyframe(-1); }>},
    {M::trim, u"下一个关键帧 (Alt+→)", "Alt+Right", E::always, onModel<[](ShellModel& m) { m.jumpToKeyframe(1); }>},
    {M::trim, u"", "", E::always, nullptr},
    {M::trim, u"移除选中素材", "Ctrl+Backspace;Ctrl+Del", E::always, onModel<[](ShellModel& m) { m.removeSelected(); }>},
    {M::trim, u"", "", E::always, nullptr},
    {M::trim, u"导出当前片段", "Ctrl+E", E::always, onModel<[](ShellModel& m) { m.exportCurrent(); }>},
    {M::trim, u"批量导出全部", "Ctrl+Shift+E", E::always, onModel<[](ShellModel& m) { m.exportAll(); }>},

    {M::help, u"关于 Velmora", "", E::always, [](const Targets& t) { if (t.showAbout) t.showAbout(); }},
    {M::help, u"", "", E::always, nullptr},
    {M::help, u"检查更新…", "", E::always, [](const Targets& t) { if (t.checkForUpdates) t.checkForUpdates(); }},
};

// The order of the menus in the bar. A menu absent from this list would not be built, and its rows
// would be skipped without any error.
constexpr Menu kMenuOrder[] = {M::file, M::edit, M::timeline, M::playback, M::trim, M::help};

QString text(std::u16string_view chinese)
{
    // The size is passed along because a string view does not promise an ending NUL.
    return QString::fromUtf16(chinese.data(), static_cast<qsizetype>(chinese.size()));
}

QList<QKeySequence> keySequences(std::string_view keys)
{
    QList<QKeySequence> sequences;
    const QString all = QString::fromLatin1(keys.data(), static_cast<qsizetype>(keys.size()));
    // "Ctrl+=;Ctrl++" gives two sequences that trigger the same action, and an empty string gives
    // none. As the separator, ";" cannot itself be written as a key in the table.
    for (const QString& one : all.split(u';', Qt::SkipEmptyParts))
        sequences.append(QKeySequence::fromString(one, QKeySequence::PortableText));
    return sequences;
}

} // namespace

std::span<const Row> rows()
{
    return kRows;
}

std::u16string_view menuTitle(Menu menu)
{
    switch (menu) {
    case M::file: return u"文件";
    case M::edit: return u"编辑";
    case M::timeline: return u"时间轴";
    case M::playback: return u"播放";
    case M::trim: return u"裁切";
    case M::help: return u"帮助";
    }
    return {};
}

bool isPlainKeyShortcut(QKeyCombination key)
{
    // Arrow keys carry the keypad flag on some keyboards; it names no key.
    const Qt::KeyboardModifiers modifiers = key.keyboardModifiers() & ~Qt::KeypadModifier;
    // Shift and Alt pass this test, since items reached with them still count as plain keys.
    if (modifiers & (Qt::ControlModifier | Qt::MetaModifier))
        return false;
    const QKeyCombination plain(modifiers, key.key());
    for (const Row& row : kRows)
        for (const QKeySequence& sequence : keySequences(row.keys))
            if (sequence.count() == 1 && sequence[0] == plain)
                return true;
    return false;
}

QList<QAction*> build(QMenuBar& bar, const Targets& targets, ShellModel* model)
{
    // Collects the actions menu by menu, in the order shown and without the dividers. The list
    // does not own them: each action belongs to its menu.
    QList<QAction*> actions;
    for (Menu menuID : kMenuOrder) {
        QMenu* menu = bar.addMenu(Lmenu(text(menuTitle(menuID))));
        for (const Row& row : kRows) {
            if (row.menu != menuID)
                continue;
            // Must come before the action is made: a divider has no function to run.
            if (row.title.empty()) {
                menu->addSeparator();
                continue;
            }
            QAction* action = menu->addAction(Lmenu(text(row.title)));
            action->setShortcuts(keySequences(row.keys));
            // The default context would limit the shortcut to the window that holds the menu bar.
            action->setShortcutContext(Qt::ApplicationShortcut);
            const auto run = row.run;
            // The lambda holds copies of run and targets, so the caller's Targets may go away once
            // build returns. The checked flag that triggered carries is dropped, as run takes no
            // such argument.
            QObject::connect(action, &QAction::triggered, action, [run, targets] { run(targets); });
            if (row.enabled == E::whenCanUndo) {
                // The signal only tells of later changes, so the state at this moment is read from
                // the model first. With no model the item starts disabled, and nothing is
                // connected to enable it.
                action->setEnabled(model != nullptr && model->canUndo());
                if (model != nullptr)
                    QObject::connect(model, &ShellModel::undoAvailable, action, &QAction::setEnabled);
            } else if (row.enabled == E::whenCanRedo) {
                // Redo is handled the same way with its own query and signal; rows marked always
                // keep the enabled state a new action has.
                action->setEnabled(model != nullptr && model->canRedo());
                if (model != nullptr)
                    QObject::connect(model, &ShellModel::redoAvailable, action, &QAction::setEnabled);
            }
            actions.append(action);
        }
    }
    return actions;
}

} // namespace menucommands
