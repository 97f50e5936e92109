#pragma once

#include <QList>
#include <QProcessEnvironment>
#include <QString>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <variant>

class AppDelegate;

// The development hooks as one table of data: each entry names its
// variable, the form of value that triggers it, when its action runs and the
// action itself. The dispatch at the end of the bootstrap (DevHooks.cpp)
// walks this table in order; triggeredHooks() is the same walk without
// windows or timers, so the table can be checked on its own.
namespace devhooks {

enum class Trigger {
    flag,    // exactly "1"
    keyword, // exactly the entry's word
    number,  // parseNumber accepts the whole text and it is finite
    integer, // decimal digits with an optional sign, within 64 bits
    url,     // a non-empty, well-formed URL
    path,    // any text, the empty one included: a file-system path
};

enum class Timing {
    delayed,   // a call `seconds` after the dispatch (or `repeats` of them)
    task,      // an immediate call on the next turn of the main loop
    inlineRun, // run by the dispatch itself
    repeating, // every `seconds`, for the life of the process
    monitor,   // installed by the dispatch; its own steps follow `seconds` later
};

struct TriggeredHook;

// Runs on the main thread with the delegate, which holds the model weakly.
using HookAction = void (*)(AppDelegate& delegate, const TriggeredHook& hook);

struct HookEntry {
    std::string_view variable;
    Trigger trigger;
    std::string_view word; // Trigger::keyword only
    Timing timing;
    double seconds;
    // Timing::delayed: `repeats` calls at seconds + i * spacingSeconds.
    int repeats = 1;
    double spacingSeconds = 0;
    // Null while the routine behind the entry is still to be written: the
    // entry is recognised and then schedules nothing.
    HookAction action = nullptr;

    QString name() const;
};

// The value a trigger read: nothing for a flag or a keyword, the number, the
// integer, or the text of a URL or path.
using HookValue = std::variant<std::monostate, double, int64_t, QString>;

struct TriggeredHook {
    const HookEntry* entry = nullptr;
    qsizetype row = 0; // position in the table
    HookValue value;
    // When the first call is due, in seconds after the dispatch.
    double delaySeconds = 0;
};

// The table in dispatch order.
std::span<const HookEntry> hookTable();

// Every entry whose variable is set with a value of the entry's form, in
// table order. Entries without an action are listed too.
QList<TriggeredHook> triggeredHooks(const QProcessEnvironment& environment);

// The integer form: an optional "+" or "-" and decimal digits that fit a
// signed 64-bit integer; nothing else, not even white space.
std::optional<int64_t> parseInteger(const QString& text);

// The snapshot's delay: TARNELL_DELAY read as a number, 2.0 when it is
// absent or not a finite number, never below zero.
double snapshotDelaySeconds(const QProcessEnvironment& environment);

} // namespace devhooks
