#pragma once

#include <QKeyCombination>
#include <QList>
#include <functional>
#include <span>
#include <string_view>

class QAction;
class QMenuBar;
class ShellModel;

// The menu bar: every command of the program that has a menu item, as one
// table. Each action is a one-line call into the model or the shell.
namespace menucommands {

// Where the commands go. `model` answers the one model, or null once it is
// gone (the commands then do nothing).
struct Targets {
    std::function<ShellModel*()> model;
    std::function<void()> showAbout;
    std::function<void()> checkForUpdates;
    std::function<void()> openSettings;
    std::function<void()> quit;
};

enum class Menu { file, edit, timeline, playback, trim, help };
enum class Enabled { always, whenCanUndo, whenCanRedo };

struct Row {
    Menu menu;
    // The Chinese title, shown through the interface lookup; empty for a divider.
    std::u16string_view title;
    // Portable key sequences separated by ";", empty for none.
    std::string_view keys;
    Enabled enabled;
    void (*run)(const Targets& targets);
};

std::span<const Row> rows();
// The Chinese title of each menu.
std::u16string_view menuTitle(Menu menu);

// Whether the key is the shortcut of an item that needs no Ctrl or Meta
// (I, O, the arrows alone or with Shift or Alt).
bool isPlainKeyShortcut(QKeyCombination key);

// Fills the bar; titles go through the lookup as they are built. Shortcuts
// act whichever of the program's windows is active, except that the key
// filter holds back the plain-key ones while the settings window is shown. Undo and Redo follow
// the model's stacks from now on.
QList<QAction*> build(QMenuBar& bar, const Targets& targets, ShellModel* model);

} // namespace menucommands
