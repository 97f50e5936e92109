#pragma once

#include "app/KeyStroke.h"

#include <span>

class ShellModel;

// The single-key shortcuts that act before windows and menus see a key. One
// table, read top to bottom: the first row that matches decides. Keys with
// Ctrl, Alt or Meta go on to the menus, apart from the rows above that rule.
namespace shortcuts {

enum class ModifierRule {
    commandHeld,             // Ctrl held, whatever else is
    any,                     // whatever is held
    commandOptionOrControl,  // Ctrl, Alt or Meta held
    noneOrShift,             // nothing held but maybe Shift
    shiftOnly,               // Shift and nothing else
    none,                    // nothing held
};

enum class KeyResult {
    consumed,           // the key goes no further
    passes,             // the key goes on to the window and the menus
    consumedWithSource, // consumed when there is a current source, else passes
};

struct Context {
    // The development variable is "1": some rows log what they did.
    bool devMode = false;
};

using Action = void (*)(ShellModel& model, const KeyStroke& stroke, const Context& context);

struct Row {
    // The row matches any one of these characters; empty matches every key.
    std::u16string_view keys;
    ModifierRule modifiers;
    Action action; // may be null
    KeyResult result;
};

std::span<const Row> rows();

// The first row that matches, or null: no row, the key passes untouched.
const Row* match(const KeyStroke& stroke);
// Whether the row keeps the key from going further, for this model.
bool consumes(const Row& row, const ShellModel& model);
void perform(const Row& row, ShellModel& model, const KeyStroke& stroke, const Context& context);

} // namespace shortcuts
