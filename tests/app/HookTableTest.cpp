/*
 * Checks the table of development hooks that environment variables arm: its order and timings, the
 * values that arm an entry, and the parsed value and delay a triggered entry carries. The tests
 * build an environment by hand, pass it to triggeredHooks and compare the result as short
 * "VARIABLE@delay" strings. Those strings go through plainNumber, which has its own test at the
 * end, so a change to number formatting shows up in the trigger tests too. The tests stop at the
 * list of armed entries and run none of them.
 */
#include "app/HookOutput.h"
#include "app/HookTable.h"
#include "support/QtPrinters.h"

#include <QRegularExpression>
#include <gtest/gtest.h>
#include <limits>

namespace {

using devhooks::HookValue;
using devhooks::TriggeredHook;

QProcessEnvironment environmentOf(std::initializer_list<std::pair<const char*, const char*>> variables)
{
    // Starts empty rather than from the system environment, so a hook variable set in the shell
    // that runs the tests cannot arm anything here.
    QProcessEnvironment environment;
    // insert replaces an earlier value, so of two pairs with the same name the later one counts.
    for (const auto& [name, value] : variables)
        environment.insert(QString::fromUtf8(name), QString::fromUtf8(value));
    return environment;
}

// Each triggered entry as "VARIABLE@delay", in the order of the result.
QStringList described(const QList<TriggeredHook>& hooks)
{
    QStringList out;
    for (const TriggeredHook& hook : hooks)
        out.append(hook.entry->name() + u'@' + devhooks::plainNumber(hook.delaySeconds));
    return out;
}

// The dispatch order as designed, with each entry's delay in seconds.
constexpr const char* kDesignedOrder =
    "QUENBY_OPENSETTINGS (1.5), TARNELL_ABOUT (1.0), TARNELL_AUTOEXPORT (2.5), TARNELL_SEEK (3.0), "
    "TARNELL_SELECTALL (3.0), TARNELL_SPLITONLY (3.0), TARNELL_SPLITTEST (3.0), TARNELL_UNDOTEST (3.0), "
    "TARNELL_DUMP (3.5), TARNELL_FAKE_RECENTS (1.0), TARNELL_CANCELTEST (3.0), QUENBY_KEYTEST (2.5), "
    "QUENBY_RESETTEST (2.0), QUENBY_FOLLOWTEST (2.5), QUENBY_SET_PLAYHEAD (2.0), QUENBY_SCRUBTEST (2.5), "
    "QUENBY_PLAYTEST (2.5), QUENBY_PLAYTEST (2.0), QUENBY_DLTEST (task), QUENBY_UPDATE_ALERT (task), "
    "QUENBY_PICKTEST (inline), QUENBY_UPDATETEST (task), QUENBY_SERVICETEST (task), QUENBY_RESETMENU (2.0), "
    "QUENBY_KEYTEST (2.5), QUENBY_RESETTEST (2.0), QUENBY_SNAPTEST (inline), QUENBY_PLAYTEST (2.0), "
    "QUENBY_PLAYTEST (2.0), QUENBY_PLAYTEST (2.0), TARNELL_EXPORTALL (3.0), TARNELL_PLAYHOLD (2.5), "
    "TARNELL_PLAYTEST (2.5), TARNELL_HOVER (3.5), TARNELL_NKTEST (3.0), TARNELL_RCTIMELINE (3.0), "
    "TARNELL_MOUSETEST (3.0), TARNELL_HOVERCOST (3.0), TARNELL_ZOOMCOST (3.0), TARNELL_HITCUT (4.0), "
    "TARNELL_SETZOOM (2.5), TARNELL_MAXZOOM (3.0), TARNELL_REALCLICK (monitor), TARNELL_ZOOMCLICKS (3.0), "
    "TARNELL_SLIDERDRAG (3.0), TARNELL_REPEATCLICK (3.0), TARNELL_SIDEBARCLICK (3.5), TARNELL_ORIGIN (4.5), "
    "TARNELL_ZOOMPLAY (3.0), TARNELL_ZOOMCLICK (3.2), TARNELL_ZOOMTEST (3.0), TARNELL_ZOOM (3.0), "
    "TARNELL_UNDO2 (2.0), TARNELL_HOVERSHOT (3.0), TARNELL_HOVERTEST (3.5), TARNELL_LISTDBG (4.0), "
    "TARNELL_HOVEREDGE (3.5), TARNELL_MANYSEG (3.2), TARNELL_GAP (3.2), TARNELL_SEGTEST (3.0), "
    "TARNELL_CLEARTEST (4.0), TARNELL_REMOVETEST (3.0), TARNELL_KFTEST (2.5), TARNELL_KEYTEST (2.5), "
    "TARNELL_TESTSETTINGS (1.5), TARNELL_SHOWSETTINGS (0.8), TARNELL_SHOWDROP (1.5), TARNELL_SWITCHTEST (3.0), "
    "TARNELL_STATEDBG (timer), TARNELL_SAVEWIDTH (2.0), TARNELL_RESIZEDBG (2.5), TARNELL_FAKERECENT (2.0), "
    "TARNELL_STEPTEST (3.0), TARNELL_SNAPSHOT (2.0)";

QString describedTiming(const devhooks::HookEntry& entry)
{
    switch (entry.timing) {
    case devhooks::Timing::task: return QStringLiteral("task");
    case devhooks::Timing::inlineRun: return QStringLiteral("inline");
    case devhooks::Timing::monitor: return QStringLiteral("monitor");
    case devhooks::Timing::repeating: return QStringLiteral("timer");
    // Leaves the switch for the number below. Without a default label, a compiler that checks enum
    // switches can report a timing added later.
    case devhooks::Timing::delayed: break;
    }
    // One fixed decimal: 3 gives "3.0" and 3.2 stays "3.2", but a delay with two decimals would be
    // rounded and no longer compared exactly.
    return QString::number(entry.seconds, 'f', 1);
}

// Compares the whole table as one string, so an entry that is added, moved or retimed needs the
// same edit in kDesignedOrder, and the counts below follow when entries or names come or go.
TEST(HookTable, HoldsTheDevelopmentEntriesInTheirDispatchOrder)
{
    QStringList table;
    QSet<QString> variables;
    for (const devhooks::HookEntry& entry : devhooks::hookTable()) {
        table.append(entry.name() + QStringLiteral(" (") + describedTiming(entry) + u')');
        variables.insert(entry.name());
    }
    EXPECT_EQ(table.join(QStringLiteral(", ")), QString::fromUtf8(kDesignedOrder));
    EXPECT_EQ(table.size(), 74);
    // Fewer names than entries, because QUENBY_PLAYTEST has five rows and QUENBY_KEYTEST and
    // QUENBY_RESETTEST have two each: 74 - 4 - 1 - 1 = 68.
    EXPECT_EQ(variables.size(), 68);
}

struct TriggerCase {
    const char* variable;
    const char* value;
    // The entries it arms, as "VARIABLE@delay"; empty for none.
    QStringList expected;
};

// Variable and value select an entry together: of the five QUENBY_PLAYTEST rows, "segment" arms
// the one at 2.5 seconds and "whole" arms none. Near misses such as "01", "1 " and "All" show that
// values are neither trimmed nor matched without regard to case.
TEST(HookTable, EachEntryFiresOnlyOnAValueOfItsForm)
{
    const TriggerCase cases[] = {
        // Flags: exactly "1".
        {"TARNELL_SELECTALL", "1", {"TARNELL_SELECTALL@3.0"}},
        {"TARNELL_SELECTALL", "true", {}},
        {"TARNELL_SELECTALL", "01", {}},
        {"TARNELL_SELECTALL", "1 ", {}},
        {"TARNELL_SELECTALL", "", {}},
        // Keywords: one entry per accepted word, "1" is its own entry.
        {"QUENBY_PLAYTEST", "whole", {}},
        {"QUENBY_PLAYTEST", "all", {"QUENBY_PLAYTEST@2.0"}},
        {"QUENBY_PLAYTEST", "segment", {"QUENBY_PLAYTEST@2.5"}},
        {"QUENBY_PLAYTEST", "1", {"QUENBY_PLAYTEST@2.0"}},
        {"QUENBY_PLAYTEST", "All", {}},
        // Two entries armed together.
        {"QUENBY_KEYTEST", "1", {"QUENBY_KEYTEST@2.5", "QUENBY_KEYTEST@2.5"}},
        // The reset test's two sequences each have their own value.
        {"QUENBY_RESETTEST", "1", {"QUENBY_RESETTEST@2.0"}},
        {"QUENBY_RESETTEST", "layout", {"QUENBY_RESETTEST@2.0"}},
        {"QUENBY_RESETTEST", "Layout", {}},
        // Numbers: the whole text, finite.
        {"TARNELL_SEEK", "abc", {}},
        {"TARNELL_SEEK", "3", {"TARNELL_SEEK@3.0"}},
        {"TARNELL_SEEK", "-0.5e1", {"TARNELL_SEEK@3.0"}},
        {"TARNELL_SEEK", "3s", {}},
        {"TARNELL_SEEK", "nan", {}},
        {"TARNELL_SEEK", "inf", {}},
        // Integers: digits and one optional sign, within 64 bits.
        {"TARNELL_HOVER", "2.5", {}},
        {"TARNELL_HOVER", "-1", {"TARNELL_HOVER@3.5"}},
        {"TARNELL_HOVER", "+7", {"TARNELL_HOVER@3.5"}},
        {"TARNELL_HOVER", "9223372036854775807", {"TARNELL_HOVER@3.5"}},
        {"TARNELL_HOVER", "9223372036854775808", {}},
        {"TARNELL_HOVER", "-9223372036854775809", {}},
        {"TARNELL_HOVER", "1e3", {}},
        {"TARNELL_HOVER", "0x10", {}},
        {"TARNELL_HOVER", "+-1", {}},
        {"TARNELL_HOVER", " 1", {}},
        {"TARNELL_HOVER", "+", {}},
        // URLs.
        {"QUENBY_DLTEST", "https://example.com/Velmora-2.0.zip", {"QUENBY_DLTEST@0.0"}},
        {"QUENBY_DLTEST", "", {}},
        {"QUENBY_DLTEST", "http://exa mple.com/", {}},
        // Paths: present is enough.
        {"TARNELL_SNAPSHOT", "", {"TARNELL_SNAPSHOT@2.0"}},
    };
    for (const TriggerCase& c : cases) {
        // Names the variable and value in a failure, which the assertion's own line number cannot
        // tell apart.
        SCOPED_TRACE(std::string(c.variable) + "=" + c.value);
        EXPECT_EQ(described(devhooks::triggeredHooks(environmentOf({{c.variable, c.value}}))), c.expected);
    }
    EXPECT_TRUE(devhooks::triggeredHooks({}).isEmpty());
    // A variable of another case is another variable.
    EXPECT_TRUE(devhooks::triggeredHooks(environmentOf({{"tarnell_selectall", "1"}})).isEmpty());
}

TEST(HookTable, TriggeredEntriesCarryTheirParsedValues)
{
    // The variables are listed out of table order on purpose: the result must follow the table,
    // with TARNELL_SEEK first and TARNELL_SNAPSHOT last.
    const QList<TriggeredHook> hooks = devhooks::triggeredHooks(environmentOf({
        {"TARNELL_SNAPSHOT", "/tmp/shot.png"},
        {"TARNELL_HOVER", "-9223372036854775808"},
        {"TARNELL_SEEK", "12.5"},
        {"TARNELL_DUMP", "1"},
    }));
    ASSERT_EQ(described(hooks), (QStringList{"TARNELL_SEEK@3.0", "TARNELL_DUMP@3.5", "TARNELL_HOVER@3.5",
                                             "TARNELL_SNAPSHOT@2.0"}));
    EXPECT_EQ(hooks[0].value, HookValue{12.5});
    // A flag carries no value, so its HookValue stays in the default state.
    EXPECT_EQ(hooks[1].value, HookValue{});
    // The smallest 64-bit integer has no positive counterpart, so a parser that reads the digits
    // first and negates afterwards would overflow on it.
    EXPECT_EQ(hooks[2].value, HookValue{std::numeric_limits<int64_t>::min()});
    EXPECT_EQ(hooks[3].value, HookValue{QStringLiteral("/tmp/shot.png")});
    // The row must index the table and the entry must point into that same storage, not at a copy,
    // since addresses are compared.
    for (const TriggeredHook& hook : hooks)
        EXPECT_EQ(&devhooks::hookTable()[hook.row], hook.entry);
}

// TARNELL_DELAY replaces the snapshot's 2.0 seconds when it is a finite number. Text, an empty
// value, "nan" and "inf" fall back to 2.0, while a negative number is raised to zero, so "-3"
// gives 0.0.
TEST(HookTable, SnapshotWaitsForTheDelayVariable)
{
    const std::pair<const char*, double> cases[] = {
        {"0.5", 0.5}, {"x", 2.0}, {"", 2.0}, {"7", 7.0}, {"nan", 2.0}, {"inf", 2.0}, {"-3", 0.0},
    };
    for (const auto& [delay, expected] : cases) {
        SCOPED_TRACE(delay);
        const QList<TriggeredHook> hooks = devhooks::triggeredHooks(
            environmentOf({{"TARNELL_SNAPSHOT", "/tmp/shot.png"}, {"TARNELL_DELAY", delay}}));
        // Stops before hooks[0] is read from an empty list.
        ASSERT_EQ(hooks.size(), 1);
        EXPECT_EQ(hooks[0].delaySeconds, expected);
    }
    // Without the variable the default equals the 2.0 seconds listed for TARNELL_SNAPSHOT in
    // kDesignedOrder; the two have to change together.
    EXPECT_EQ(devhooks::snapshotDelaySeconds({}), 2.0);
    // The delay variable alone arms nothing.
    EXPECT_TRUE(devhooks::triggeredHooks(environmentOf({{"TARNELL_DELAY", "0.5"}})).isEmpty());
}

TEST(HookOutput, NumbersInTheirShortestFormWithAFraction)
{
    // The digits are as few as still read back to the same double, which is why 0.1 + 0.2 needs
    // seventeen of them. Whole numbers gain ".0", and very large or small ones switch to an
    // exponent: 1e8 is written out, 1e16 is not.
    const std::pair<double, const char*> cases[] = {
        {6.0, "6.0"},     {0.5, "0.5"},         {-1.0, "-1.0"},   {12.345, "12.345"}, {0.0, "0.0"},
        {1e8, "100000000.0"}, {0.1 + 0.2, "0.30000000000000004"}, {1e16, "1e+16"}, {1e-5, "1e-05"},
    };
    for (const auto& [value, expected] : cases)
        EXPECT_EQ(devhooks::plainNumber(value), QString::fromLatin1(expected));
}

} // namespace
