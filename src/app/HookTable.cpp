/*
 * Turns the environment passed in into the list of development hooks to run. kHooks pairs
 * variables and forms of value with actions; triggeredHooks walks it from top to bottom, looks up
 * each row's variable, lets valueInForm read the text, and lists the matching rows with the value
 * read and the time of their first call. Nothing is started here: the caller gets the list, and an
 * action later finds its value in the TriggeredHook. No state is kept between calls.
 */
#include "app/HookTable.h"

#include "app/HookActions.h"
#include "app/SelfTestsClicks.h"
#include "app/SelfTestsCost.h"
#include "app/SelfTestsHitProbes.h"
#include "app/SelfTestsKeyboard.h"
#include "app/SelfTestsPlayback.h"
#include "app/SelfTestsPointer.h"
#include "app/SelfTestsRealClick.h"
#include "app/SelfTestsServices.h"
#include "app/SelfTestsSettings.h"
#include "app/SelfTestsViewState.h"
#include "app/StartupEnvironment.h"

#include <QUrl>
#include <algorithm>
#include <charconv>
#include <cmath>

namespace devhooks {
namespace {

namespace a = actions;
using T = Trigger;
using W = Timing;

// In seconds, used twice: in the TARNELL_SNAPSHOT row and as the fallback of snapshotDelaySeconds
// for text that is not a finite number. An absent TARNELL_DELAY takes another path, through the
// literal "2.0" in that function, so a new default has to be written in both places.
constexpr double kDefaultSnapshotDelaySeconds = 2.0;

// Dispatch order. QUENBY_KEYTEST has two entries (both armed for the same
// moment, the first to finish quits); QUENBY_RESETTEST has two as well, but
// "1" runs the preference reset test and "layout" the window-layout reset
// sequence on its own, which behind the first would never get to print;
// and QUENBY_PLAYTEST one per accepted value. An entry with no action is
// recognised but arms nothing yet: its routine comes with the settings
// window, playback, the timeline's input view and probes, the online
// services or the view-state hooks.
constexpr HookEntry kHooks[] = {
    {"QUENBY_OPENSETTINGS", T::flag, {}, W::delayed, 1.5, 1, 0, a::openSettings},
    {"TARNELL_ABOUT", T::flag, {}, W::delayed, 1.0, 1, 0, a::showAbout},
    {"TARNELL_AUTOEXPORT", T::flag, {}, W::delayed, 2.5, 1, 0, a::selfTest<selftests::autoExport>},
    {"TARNELL_SEEK", T::number, {}, W::delayed, 3.0, 1, 0, a::seek},
    {"TARNELL_SELECTALL", T::flag, {}, W::delayed, 3.0, 1, 0, a::selectAll},
    {"TARNELL_SPLITONLY", T::flag, {}, W::delayed, 3.0, 1, 0, a::selfTest<selftests::splitOnly>},
    {"TARNELL_SPLITTEST", T::flag, {}, W::delayed, 3.0, 1, 0, a::selfTest<selftests::splitTest>},
    {"TARNELL_UNDOTEST", T::flag, {}, W::delayed, 3.0, 1, 0, a::selfTest<selftests::undoTest>},
    {"TARNELL_DUMP", T::flag, {}, W::delayed, 3.5, 1, 0, a::selfTest<selftests::dumpSources>},
    {"TARNELL_FAKE_RECENTS", T::flag, {}, W::delayed, 1.0, 1, 0, a::selfTest<selftests::fakeRecents>},
    {"TARNELL_CANCELTEST", T::flag, {}, W::delayed, 3.0, 1, 0, a::selfTest<selftests::cancelTest>},
    {"QUENBY_KEYTEST", T::flag, {}, W::delayed, 2.5, 1, 0, a::selfTest<selftests::keyTest>},
    {"QUENBY_RESETTEST", T::flag, {}, W::delayed, 2.0, 1, 0, a::selfTest<selftests::resetTest>},
    {"QUENBY_FOLLOWTEST", T::flag, {}, W::delayed, 2.5, 1, 0, a::selfTest<selftests::followTest>},
    {"QUENBY_SET_PLAYHEAD", T::number, {}, W::delayed, 2.0, 1, 0, a::setPlayheadAndPrint},
    {"QUENBY_SCRUBTEST", T::flag, {}, W::delayed, 2.5, 1, 0, a::selfTest<selftests::scrubTest>},
    {"QUENBY_PLAYTEST", T::keyword, "segment", W::delayed, 2.5, 1, 0, a::selfTest<selftests::segmentStartTest>},
    {"QUENBY_PLAYTEST", T::keyword, "all", W::delayed, 2.0, 1, 0, a::selfTest<selftests::playAllTest>},
    {"QUENBY_DLTEST", T::url, {}, W::task, 0, 1, 0, a::selfTest<selftests::installerTest>},
    {"QUENBY_UPDATE_ALERT", T::flag, {}, W::task, 0, 1, 0, a::updateAlert},
    {"QUENBY_PICKTEST", T::flag, {}, W::inlineRun, 0, 1, 0, a::selfTest<selftests::pickTest>},
    {"QUENBY_UPDATETEST", T::flag, {}, W::task, 0, 1, 0, a::selfTest<selftests::updateCheckTest>},
    {"QUENBY_SERVICETEST", T::flag, {}, W::task, 0, 1, 0, a::selfTest<selftests::serviceTest>},
    {"QUENBY_RESETMENU", T::flag, {}, W::delayed, 2.0, 1, 0, a::selfTest<selftests::resetMenuTest>},
    {"QUENBY_KEYTEST", T::flag, {}, W::delayed, 2.5, 1, 0, a::selfTest<selftests::keyTest>},
    {"QUENBY_RESETTEST", T::keyword, "layout", W::delayed, 2.0, 1, 0, a::selfTest<selftests::layoutResetSequence>},
    {"QUENBY_SNAPTEST", T::flag, {}, W::inlineRun, 0, 1, 0, a::selfTest<selftests::snapTest>},
    {"QUENBY_PLAYTEST", T::keyword, "multi", W::delayed, 2.0, 1, 0, a::selfTest<selftests::multiSourceTest>},
    {"QUENBY_PLAYTEST", T::keyword, "cut", W::delayed, 2.0, 1, 0, a::selfTest<selftests::playAfterCutTest>},
    {"QUENBY_PLAYTEST", T::flag, {}, W::delayed, 2.0, 1, 0, a::selfTest<selftests::segmentReport>},
    {"TARNELL_EXPORTALL", T::flag, {}, W::delayed, 3.0, 1, 0, a::selfTest<selftests::exportAllTest>},
    {"TARNELL_PLAYHOLD", T::flag, {}, W::delayed, 2.5, 1, 0, a::selfTest<selftests::playAndHold>},
    {"TARNELL_PLAYTEST", T::flag, {}, W::delayed, 2.5, 1, 0, a::selfTest<selftests::rangeStopReport>},
    {"TARNELL_HOVER", T::integer, {}, W::delayed, 3.5, 1, 0, a::hoverHandle},
    {"TARNELL_NKTEST", T::flag, {}, W::delayed, 3.0, 1, 0, a::selfTest<selftests::splitExportTest>},
    {"TARNELL_RCTIMELINE", T::flag, {}, W::delayed, 3.0, 1, 0, a::selfTest<selftests::rightClickTimelineTest>},
    {"TARNELL_MOUSETEST", T::flag, {}, W::delayed, 3.0, 1, 0, a::selfTest<selftests::mouseTest>},
    {"TARNELL_HOVERCOST", T::flag, {}, W::delayed, 3.0, 1, 0, a::selfTest<selftests::hoverCost>},
    {"TARNELL_ZOOMCOST", T::flag, {}, W::delayed, 3.0, 1, 0, a::selfTest<selftests::zoomCost>},
    {"TARNELL_HITCUT", T::flag, {}, W::delayed, 4.0, 1, 0, a::selfTest<selftests::hitCutProbe>},
    {"TARNELL_SETZOOM", T::number, {}, W::delayed, 2.5, 1, 0, a::setZoom},
    {"TARNELL_MAXZOOM", T::flag, {}, W::delayed, 3.0, 1, 0, a::selfTest<selftests::maxZoomCost>},
    {"TARNELL_REALCLICK", T::flag, {}, W::monitor, 3.0, 1, 0, a::selfTest<selftests::realClickProbe>}, // steps at 3 s, 16 s
    {"TARNELL_ZOOMCLICKS", T::flag, {}, W::delayed, 3.0, 1, 0, a::selfTest<selftests::zoomClicksTest>},
    {"TARNELL_SLIDERDRAG", T::flag, {}, W::delayed, 3.0, 1, 0, a::selfTest<selftests::sliderDragTest>},
    {"TARNELL_REPEATCLICK", T::flag, {}, W::delayed, 3.0, 1, 0, a::selfTest<selftests::repeatClickTest>},
    {"TARNELL_SIDEBARCLICK", T::flag, {}, W::delayed, 3.5, 1, 0, a::selfTest<selftests::sidebarClickTest>},
    {"TARNELL_ORIGIN", T::flag, {}, W::delayed, 4.5, 1, 0, a::selfTest<selftests::printTimelineOrigin>},
    {"TARNELL_ZOOMPLAY", T::flag, {}, W::delayed, 3.0, 1, 0, a::selfTest<selftests::zoomAndPlay>},
    {"TARNELL_ZOOMCLICK", T::flag, {}, W::delayed, 3.2, 1, 0, a::selfTest<selftests::zoomClickSweep>},
    {"TARNELL_ZOOMTEST", T::flag, {}, W::delayed, 3.0, 1, 0, a::selfTest<selftests::zoomTest>},
    {"TARNELL_ZOOM", T::number, {}, W::delayed, 3.0, 1, 0, a::writeZoomDirectly},
    {"TARNELL_UNDO2", T::flag, {}, W::delayed, 2.0, 1, 0, a::selfTest<selftests::undoRedoTest>},
    {"TARNELL_HOVERSHOT", T::flag, {}, W::delayed, 3.0, 30, 0.1, a::hoverFirstOutEdge},
    {"TARNELL_HOVERTEST", T::flag, {}, W::delayed, 3.5, 1, 0, a::selfTest<selftests::hoverTest>},
    {"TARNELL_LISTDBG", T::flag, {}, W::delayed, 4.0, 1, 0, a::selfTest<selftests::listGeometry>},
    {"TARNELL_HOVEREDGE", T::flag, {}, W::delayed, 3.5, 1, 0, a::hoverSidebarEdge},
    {"TARNELL_MANYSEG", T::flag, {}, W::delayed, 3.2, 1, 0, a::selfTest<selftests::manySegmentsFixture>},
    {"TARNELL_GAP", T::flag, {}, W::delayed, 3.2, 1, 0, a::selfTest<selftests::gapFixture>},
    {"TARNELL_SEGTEST", T::flag, {}, W::delayed, 3.0, 1, 0, a::selfTest<selftests::seamDragTest>},
    {"TARNELL_CLEARTEST", T::flag, {}, W::delayed, 4.0, 1, 0, a::clearSources},
    {"TARNELL_REMOVETEST", T::flag, {}, W::delayed, 3.0, 1, 0, a::selfTest<selftests::removalTest>},
    {"TARNELL_KFTEST", T::flag, {}, W::delayed, 2.5, 1, 0, a::selfTest<selftests::keyframeStepTest>},
    {"TARNELL_KEYTEST", T::flag, {}, W::delayed, 2.5, 1, 0, a::selfTest<selftests::shuttleKeyTest>},
    {"TARNELL_TESTSETTINGS", T::flag, {}, W::delayed, 1.5, 1, 0, a::selfTest<selftests::windowListTest>},
    {"TARNELL_SHOWSETTINGS", T::flag, {}, W::delayed, 0.8, 1, 0, a::openSettings},
    {"TARNELL_SHOWDROP", T::flag, {}, W::delayed, 1.5, 1, 0, a::showDropTarget},
    {"TARNELL_SWITCHTEST", T::flag, {}, W::delayed, 3.0, 1, 0, a::selfTest<selftests::switchCost>},
    {"TARNELL_STATEDBG", T::flag, {}, W::repeating, 1.0, 1, 0, a::printViewState},
    {"TARNELL_SAVEWIDTH", T::flag, {}, W::delayed, 2.0, 1, 0, a::selfTest<selftests::saveWidthTest>},
    {"TARNELL_RESIZEDBG", T::flag, {}, W::delayed, 2.5, 1, 0, a::selfTest<selftests::resizerProbe>},
    {"TARNELL_FAKERECENT", T::flag, {}, W::delayed, 2.0, 1, 0, a::selfTest<selftests::fakeRecent>},
    {"TARNELL_STEPTEST", T::flag, {}, W::delayed, 3.0, 1, 0, a::selfTest<selftests::frameStepTest>},
    // Its delay is TARNELL_DELAY's (snapshotDelaySeconds), not this one.
    {"TARNELL_SNAPSHOT", T::path, {}, W::delayed, kDefaultSnapshotDelaySeconds, 1, 0, a::selfTest<selftests::windowSnapshot>},
};

QString latin1(std::string_view text)
{
    // The length is passed along because a string_view need not end in a zero byte.
    return QString::fromLatin1(text.data(), static_cast<qsizetype>(text.size()));
}

// The value in the entry's form, or none when the text does not have it.
std::optional<HookValue> valueInForm(const HookEntry& entry, const QString& text)
{
    // A filled optional means that the row fires, even if the value inside is empty: HookValue{}
    // is the monostate of a flag or keyword, while nullopt means no match. The alternative stored
    // here has to be the one that the row's action takes out with std::get, double for a number
    // and int64_t for an integer.
    switch (entry.trigger) {
    case Trigger::flag:
        // The whole text is compared, so "true" or "01" leaves a flag off. The exact match also
        // keeps rows that share a variable apart: QUENBY_PLAYTEST=1 fires its flag row alone,
        // QUENBY_PLAYTEST=cut the row with that word.
        if (text == QStringLiteral("1"))
            return HookValue{};
        return std::nullopt;
    case Trigger::keyword:
        // Case matters: "layout" matches, "Layout" does not.
        if (text == latin1(entry.word))
            return HookValue{};
        return std::nullopt;
    case Trigger::number:
        // NaN or an infinity would reach the playhead and the zoom as they are.
        if (const std::optional<double> number = parseNumber(text); number && std::isfinite(*number))
            return HookValue{*number};
        return std::nullopt;
    case Trigger::integer:
        // The test is on the optional, not on the number, so TARNELL_HOVER=0 fires too.
        if (const std::optional<int64_t> integer = parseInteger(text))
            return HookValue{*integer};
        return std::nullopt;
    case Trigger::url:
        // The parse only decides whether the row fires; the action gets the text as it was given,
        // not a QUrl.
        if (!text.isEmpty() && QUrl(text, QUrl::StrictMode).isValid())
            return HookValue{text};
        return std::nullopt;
    case Trigger::path:
        // The one form that refuses nothing: the row fires whenever its variable is found.
        return HookValue{text};
    }
    // Not reached while the trigger is one of the enumerators, since each case returns. Without a
    // default label, a compiler can warn when a new Trigger has no case.
    return std::nullopt;
}

} // namespace

QString HookEntry::name() const
{
    return latin1(variable);
}

// The span covers a static array, so it and the entry pointers in a TriggeredHook stay valid for
// the life of the process. A new row must pair its action with the right trigger: seek,
// setPlayheadAndPrint, setZoom and writeZoomDirectly need a number, hoverHandle an integer.
std::span<const HookEntry> hookTable()
{
    return kHooks;
}

std::optional<int64_t> parseInteger(const QString& text)
{
    // from_chars skips no white space, ignores the locale and reads base 10 here, which keeps the
    // accepted form narrow: " 5" fails at once, and "0x10" stops at the x and is refused below.
    const QByteArray bytes = text.toLatin1();
    const char* begin = bytes.constData();
    const char* end = begin + bytes.size();
    // from_chars reads a leading minus sign itself, but not a plus.
    if (begin != end && *begin == '+') {
        ++begin;
        // With the plus stepped over, from_chars would still take a minus, and "+-5" would read as
        // -5. Asking for a digit refuses that, and a lone "+" as well.
        if (begin == end || *begin < '0' || *begin > '9')
            return std::nullopt;
    }
    int64_t value = 0;
    const std::from_chars_result result = std::from_chars(begin, end, value);
    // Refuses empty text, text without digits, numbers beyond 64 bits (both reported in ec) and
    // anything left over: for "12a" the pointer stops at the a, short of the end.
    // 9223372036854775807 passes, one more does not.
    if (begin == end || result.ec != std::errc() || result.ptr != end)
        return std::nullopt;
    return value;
}

double snapshotDelaySeconds(const QProcessEnvironment& environment)
{
    const QString text = environmentValue(QStringLiteral("TARNELL_DELAY"), environment)
                             .value_or(QStringLiteral("2.0"));
    const std::optional<double> seconds = parseNumber(text);
    // A delay that is not a finite number would never come or break the timer.
    if (!seconds || !std::isfinite(*seconds))
        return kDefaultSnapshotDelaySeconds;
    // A negative delay means no wait: "-3" gives 0.0, while "0.5" stays 0.5. The finite check must
    // come first, because std::max would let an infinity through.
    return std::max(0.0, *seconds);
}

QList<TriggeredHook> triggeredHooks(const QProcessEnvironment& environment)
{
    QList<TriggeredHook> triggered;
    // Each row is tested on its own, so one variable can give several entries: QUENBY_KEYTEST=1
    // gives two, both due at 2.5 s, which the row number tells apart.
    for (qsizetype row = 0; row < std::ssize(kHooks); ++row) {
        // A reference, because its address goes into the result; the address of a local copy would
        // dangle after this turn of the loop.
        const HookEntry& entry = kHooks[row];
        const std::optional<QString> text = environmentValue(entry.name(), environment);
        if (!text)
            continue;
        // Text that does not have the row's form is passed over silently, and a later row with the
        // same variable may still accept it.
        std::optional<HookValue> value = valueInForm(entry, *text);
        if (!value)
            continue;
        // The one row whose time can come from another variable: with TARNELL_DELAY=5 the snapshot
        // is due after 5 s. For a row with repeats the time is that of the first call:
        // TARNELL_HOVERSHOT starts at 3.0 s, and its 30 calls, 0.1 s apart, end at 3.0 + 29 * 0.1
        // = 5.9 s.
        const bool snapshot = entry.variable == std::string_view("TARNELL_SNAPSHOT");
        triggered.append(TriggeredHook{&entry, row, std::move(*value),
                                       snapshot ? snapshotDelaySeconds(environment) : entry.seconds});
    }
    return triggered;
}

} // namespace devhooks
