/*
 * Maps a key stroke to a call on the shell's model through one ordered table. match() returns the
 * first row whose keys and modifiers both fit, perform() runs that row's action, and consumes()
 * tells whether the event stops there or travels on. The last two are separate calls, and a row's
 * result can depend on whether the model has a source at that moment. The table is constant, so
 * all changing state lies in the model.
 */
#include "app/ShortcutTable.h"

#include "app/ShellModel.h"

#include <cstdio>

namespace shortcuts {
namespace {

using PlayMode = AppState::PlayMode;

// The closing 0 ends the key set as it ends a string literal, so the array can stand beside
// literals such as u"j" in the table.
constexpr char16_t kLeft[] = {KeyStroke::leftArrow, 0};
constexpr char16_t kRight[] = {KeyStroke::rightArrow, 0};
constexpr char16_t kLeftRight[] = {KeyStroke::leftArrow, KeyStroke::rightArrow, 0};
constexpr char16_t kUp[] = {KeyStroke::upArrow, 0};
constexpr char16_t kDown[] = {KeyStroke::downArrow, 0};
constexpr char16_t kHome[] = {KeyStroke::home, 0};
constexpr char16_t kEnd[] = {KeyStroke::end, 0};
constexpr char16_t kEscape[] = {KeyStroke::escape, 0};
constexpr char16_t kDelete[] = {KeyStroke::deleteKey, KeyStroke::backspace, 0};

// One second's worth of whole frames of the current source.
int framesPerSecond(const ShellModel& model)
{
    // The fraction is cut off, so 29.97 gives 29 frames for a Shift+arrow step; without a known
    // rate the step is 30.
    const std::optional<double> fps = model.currentFps();
    return fps ? static_cast<int>(*fps) : 30;
}

int stepSign(const KeyStroke& stroke)
{
    // Everything but the left arrow counts as forward, so this suits only rows whose keys are the
    // two horizontal arrows.
    return stroke.characters == QStringView(kLeft) ? -1 : 1;
}

void toggleMode(ShellModel& model, const KeyStroke&, const Context& context)
{
    const PlayMode next = model.playMode() == PlayMode::whole ? PlayMode::segment : PlayMode::whole;
    model.setPlayMode(next, true);
    if (context.devMode)
        std::fprintf(stderr, "KEYMODE %s\n", qPrintable(AppState::rawValue(next)));
}

void jumpToSegment(ShellModel& model, const KeyStroke& stroke, const Context& context)
{
    // Relies on keysMatch having admitted exactly one character from "1" to "9". The model counts
    // segments from zero: "3" gives digit 3 and index 2.
    const int digit = stroke.characters.front().unicode() - u'0';
    model.activateSegment(digit - 1, true);
    if (context.devMode)
        std::fprintf(stderr, "KEYJUMP seg=%d → %.2f\n", digit, model.playhead());
}

// Order decides. The row with empty keys takes every stroke with Command, Option or Control that
// no earlier row claimed and lets it pass, so Command+J never reaches the "j" row. Rows that
// accept those modifiers, such as Command+arrow, Home, End and Escape, must therefore stay above
// it. Shift+Left falls through to the shiftOnly arrow row, while Command+Shift+Left still jumps to
// the previous cut, as commandHeld ignores the other modifiers.
constexpr Row kRows[] = {
    {kLeft, ModifierRule::commandHeld, [](ShellModel& m, const KeyStroke&, const Context&) { m.jumpToPreviousCut(); },
     KeyResult::consumed},
    {kRight, ModifierRule::commandHeld, [](ShellModel& m, const KeyStroke&, const Context&) { m.jumpToNextCut(); },
     KeyResult::consumed},
    {kHome, ModifierRule::any, [](ShellModel& m, const KeyStroke&, const Context&) { m.setPlayhead(0); },
     KeyResult::consumed},
    {kEnd, ModifierRule::any,
     [](ShellModel& m, const KeyStroke&, const Context&) {
         // Without a source the playhead stays where it is, yet the key is still consumed.
         if (const std::optional<double> duration = m.currentDuration())
             m.setPlayhead(*duration);
     },
     KeyResult::consumed},
    {kEscape, ModifierRule::any,
     [](ShellModel& m, const KeyStroke&, const Context&) {
         if (m.isPlaying())
             m.pause();
         // Runs whether or not anything was playing. The row passes the event on, so Escape can
         // still serve others, such as an open dialog.
         m.cancelEdgeDrag();
     },
     KeyResult::passes},
    {u"", ModifierRule::commandOptionOrControl, nullptr, KeyResult::passes},
    {kUp, ModifierRule::noneOrShift, [](ShellModel& m, const KeyStroke&, const Context&) { m.moveSelection(-1); },
     KeyResult::consumed},
    {kDown, ModifierRule::noneOrShift, [](ShellModel& m, const KeyStroke&, const Context&) { m.moveSelection(1); },
     KeyResult::consumed},
    {u"j", ModifierRule::noneOrShift, [](ShellModel& m, const KeyStroke&, const Context&) { m.shuttle(-1); },
     KeyResult::consumed},
    {u"k", ModifierRule::noneOrShift, [](ShellModel& m, const KeyStroke&, const Context&) { m.pause(); },
     KeyResult::consumed},
    {u"l", ModifierRule::noneOrShift, [](ShellModel& m, const KeyStroke&, const Context&) { m.shuttle(1); },
     KeyResult::consumed},
    {u" ", ModifierRule::shiftOnly, [](ShellModel& m, const KeyStroke&, const Context&) { m.playOtherMode(); },
     KeyResult::consumed},
    {u" ", ModifierRule::none, [](ShellModel& m, const KeyStroke&, const Context&) { m.togglePlay(); },
     KeyResult::consumed},
    {u"i", ModifierRule::noneOrShift,
     [](ShellModel& m, const KeyStroke&, const Context&) { m.setInPoint(true, m.playhead()); }, KeyResult::consumed},
    {kLeftRight, ModifierRule::none,
     [](ShellModel& m, const KeyStroke& s, const Context&) { m.stepFrames(stepSign(s)); }, KeyResult::consumed},
    {kLeftRight, ModifierRule::shiftOnly,
     [](ShellModel& m, const KeyStroke& s, const Context&) { m.stepFrames(stepSign(s) * framesPerSecond(m)); },
     KeyResult::consumed},
    {kDelete, ModifierRule::noneOrShift,
     [](ShellModel& m, const KeyStroke&, const Context&) {
         // The same condition as in consumes(): without a source nothing is deleted and the key
         // passes on.
         if (m.currentDuration())
             m.deleteActiveSegment();
     },
     KeyResult::consumedWithSource},
    {u"o", ModifierRule::noneOrShift,
     [](ShellModel& m, const KeyStroke&, const Context&) { m.setOutPoint(true, m.playhead()); }, KeyResult::consumed},
    {u"m", ModifierRule::noneOrShift, toggleMode, KeyResult::consumed},
    {u"123456789", ModifierRule::noneOrShift, jumpToSegment, KeyResult::consumed},
    {u"=+", ModifierRule::noneOrShift, [](ShellModel& m, const KeyStroke&, const Context&) { m.zoomIn(); },
     KeyResult::consumed},
    {u"-", ModifierRule::noneOrShift, [](ShellModel& m, const KeyStroke&, const Context&) { m.zoomOut(); },
     KeyResult::consumed},
};

bool modifiersMatch(ModifierRule rule, const KeyStroke& stroke)
{
    const bool others = stroke.command || stroke.option || stroke.control;
    switch (rule) {
    case ModifierRule::commandHeld: return stroke.command;
    case ModifierRule::any: return true;
    case ModifierRule::commandOptionOrControl: return others;
    case ModifierRule::noneOrShift: return !others;
    case ModifierRule::shiftOnly: return !others && stroke.shift;
    case ModifierRule::none: return !others && !stroke.shift;
    }
    return false;
}

bool keysMatch(std::u16string_view keys, const QString& characters)
{
    // Empty keys fit any stroke, even one with no characters or several, so this test has to
    // precede the length check.
    if (keys.empty())
        return true;
    if (characters.size() != 1)
        return false;
    // The comparison is exact and the table lists lower-case letters, so a stroke has to carry
    // "j", not "J", even with Shift held.
    return keys.find(characters.front().unicode()) != std::u16string_view::npos;
}

} // namespace

std::span<const Row> rows()
{
    return kRows;
}

// The result points into the static table and must not be deleted; null means that no row fits and
// there is nothing to perform.
const Row* match(const KeyStroke& stroke)
{
    for (const Row& row : kRows)
        if (keysMatch(row.keys, stroke.characters) && modifiersMatch(row.modifiers, stroke))
            return &row;
    return nullptr;
}

bool consumes(const Row& row, const ShellModel& model)
{
    switch (row.result) {
    case KeyResult::consumed: return true;
    case KeyResult::passes: return false;
    case KeyResult::consumedWithSource: return model.currentDuration().has_value();
    }
    return false;
}

void perform(const Row& row, ShellModel& model, const KeyStroke& stroke, const Context& context)
{
    // The row that lets modified keys through has no action, so matching it changes nothing in the
    // model.
    if (row.action != nullptr)
        row.action(model, stroke, context);
}

} // namespace shortcuts
