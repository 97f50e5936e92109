/*
 * Checks the path of a key press in two halves that meet at KeyStroke: a Qt key event becomes
 * characters plus modifier flags, and a stroke picks a table row that acts on the model. The row
 * half builds its strokes by hand, then runs match, consumes and perform in that order against a
 * RecordingShellModel and compares the recorded calls with the expected ones. The event half feeds
 * QKeyEvent objects to KeyStroke::fromEvent and needs no model.
 */
#include "app/ShortcutTable.h"

#include "RecordingShellModel.h"

#include <QKeyEvent>
#include <gtest/gtest.h>

namespace {

// One bit each, so that a case can join them: cmd | shf gives 9, which sets command and shift. The
// names follow the KeyStroke fields, not the keyboard: the cases below pair cmd with Ctrl, opt
// with Alt and ctl with Meta.
enum Mods : unsigned { none = 0, cmd = 1, opt = 2, ctl = 4, shf = 8 };

KeyStroke stroke(QString characters, unsigned mods = none)
{
    KeyStroke s;
    s.characters = std::move(characters);
    s.command = mods & cmd;
    s.option = mods & opt;
    s.control = mods & ctl;
    s.shift = mods & shf;
    return s;
}

QString ch(char16_t c)
{
    return QString(QChar(c));
}

struct KeyCase {
    const char* name;
    KeyStroke key;
    // The model's state before the key.
    std::optional<double> duration;
    bool playing;
    // The whole record in order; an empty list means that the key must cause no recorded call.
    QStringList calls;
    // Independent of calls: Escape acts on the model yet is passed on, while End without a source
    // records nothing yet is consumed.
    bool consumed;
};

TEST(ShortcutTable, EachKeyReachesItsRowAndIsConsumedOrPassedAsTheTableSays)
{
    const std::optional<double> noSource;
    const std::optional<double> source = 12.5;
    // Digit keys count from one and segments from zero, so 3 expects activateSegment(2,true) and 0
    // has no row.
    const KeyCase cases[] = {
        {"ctrl-left", stroke(ch(KeyStroke::leftArrow), cmd), source, false, {"jumpToPreviousCut()"}, true},
        {"ctrl-shift-right", stroke(ch(KeyStroke::rightArrow), cmd | shf), source, false, {"jumpToNextCut()"}, true},
        {"home with modifiers", stroke(ch(KeyStroke::home), cmd | opt), source, false, {"setPlayhead(0)"}, true},
        {"end", stroke(ch(KeyStroke::end)), source, false, {"setPlayhead(12.5)"}, true},
        {"end without source", stroke(ch(KeyStroke::end)), noSource, false, {}, true},
        {"escape", stroke(ch(KeyStroke::escape)), source, false, {"cancelEdgeDrag()"}, false},
        {"escape while playing", stroke(ch(KeyStroke::escape), cmd), source, true, {"pause()", "cancelEdgeDrag()"},
         false},
        {"ctrl-e goes to the menu", stroke("e", cmd), source, false, {}, false},
        {"alt-left goes to the menu", stroke(ch(KeyStroke::leftArrow), opt), source, false, {}, false},
        {"meta-i goes to the menu", stroke("i", ctl), source, false, {}, false},
        {"ctrl-equals goes to the menu", stroke("=", cmd), source, false, {}, false},
        {"up", stroke(ch(KeyStroke::upArrow)), source, false, {"moveSelection(-1)"}, true},
        {"shift-down", stroke(ch(KeyStroke::downArrow), shf), source, false, {"moveSelection(1)"}, true},
        {"j", stroke("j"), source, false, {"shuttle(-1)"}, true},
        {"shift-k", stroke("k", shf), source, false, {"pause()"}, true},
        {"l", stroke("l"), source, false, {"shuttle(1)"}, true},
        {"shift-space", stroke(" ", shf), source, false, {"playOtherMode()"}, true},
        {"space", stroke(" "), source, false, {"togglePlay()"}, true},
        {"i", stroke("i"), source, false, {"setInPoint(true,3.5)"}, true},
        {"shift-i", stroke("i", shf), source, false, {"setInPoint(true,3.5)"}, true},
        {"left", stroke(ch(KeyStroke::leftArrow)), source, false, {"stepFrames(-1)"}, true},
        {"right", stroke(ch(KeyStroke::rightArrow)), source, false, {"stepFrames(1)"}, true},
        {"shift-right steps a second", stroke(ch(KeyStroke::rightArrow), shf), source, false, {"stepFrames(29)"}, true},
        {"shift-left without source", stroke(ch(KeyStroke::leftArrow), shf), noSource, false, {"stepFrames(-30)"},
         true},
        {"delete without source", stroke(ch(KeyStroke::deleteKey)), noSource, false, {}, false},
        {"delete", stroke(ch(KeyStroke::deleteKey)), source, false, {"deleteActiveSegment()"}, true},
        {"shift-backspace", stroke(ch(KeyStroke::backspace), shf), source, false, {"deleteActiveSegment()"}, true},
        {"o", stroke("o"), source, false, {"setOutPoint(true,3.5)"}, true},
        {"m", stroke("m"), source, false, {"setPlayMode(whole,true)"}, true},
        {"digit 3", stroke("3"), source, false, {"activateSegment(2,true)"}, true},
        {"digit 9", stroke("9", shf), source, false, {"activateSegment(8,true)"}, true},
        {"digit 0 has no row", stroke("0"), source, false, {}, false},
        {"shifted digit", stroke("!", shf), source, false, {}, false},
        {"equals", stroke("="), source, false, {"zoomIn()"}, true},
        {"plus", stroke("+", shf), source, false, {"zoomIn()"}, true},
        {"minus", stroke("-"), source, false, {"zoomOut()"}, true},
        {"other letter", stroke("x"), source, false, {}, false},
    };
    for (const KeyCase& c : cases) {
        SCOPED_TRACE(c.name);
        RecordingShellModel model;
        model.duration = c.duration;
        // The fractional rate shows how a one-second step is cut: 29.97 must give 29 frames, where
        // rounding would give 30, the same count as the step expected when there is no rate.
        model.fps = c.duration ? std::optional<double>(29.97) : std::nullopt;
        model.playing = c.playing;
        model.playheadValue = 3.5;
        const shortcuts::Row* row = shortcuts::match(c.key);
        // Asked before perform, so the answer rests on the state set up above and not on what the
        // action does to the model. A stroke without a row counts as not consumed.
        const bool consumed = row != nullptr && shortcuts::consumes(*row, model);
        if (row != nullptr)
            shortcuts::perform(*row, model, c.key, {});
        EXPECT_EQ(model.calls, c.calls);
        EXPECT_EQ(consumed, c.consumed);
    }
}

// The table above expects m to lead to whole from the model's starting mode; this starts in whole
// and expects segment, so a key that only ever set whole would fail here.
TEST(ShortcutTable, PlayModeKeySwitchesBothWays)
{
    RecordingShellModel model;
    model.mode = AppState::PlayMode::whole;
    const shortcuts::Row* row = shortcuts::match(stroke("m"));
    // Must stop the test on failure, because the row is dereferenced next.
    ASSERT_NE(row, nullptr);
    shortcuts::perform(*row, model, stroke("m"), {});
    EXPECT_EQ(model.calls, QStringList{"setPlayMode(segment,true)"});
}

struct EventCase {
    Qt::Key key;
    Qt::KeyboardModifiers modifiers;
    QString text;
    QString characters;
};

TEST(ShortcutTable, KeyEventsBecomeCharactersWithoutModifiers)
{
    const EventCase cases[] = {
        {Qt::Key_I, Qt::NoModifier, "i", "i"},
        {Qt::Key_I, Qt::ShiftModifier, "I", "i"},
        {Qt::Key_E, Qt::ControlModifier, QString(QChar(5)), "e"},
        {Qt::Key_Plus, Qt::ShiftModifier, "+", "+"},
        {Qt::Key_Exclam, Qt::ShiftModifier, "!", "!"},
        {Qt::Key_3, Qt::KeypadModifier, "3", "3"},
        {Qt::Key_Left, Qt::AltModifier, "", ch(KeyStroke::leftArrow)},
        {Qt::Key_Backspace, Qt::NoModifier, "\b", ch(KeyStroke::backspace)},
        {Qt::Key_Delete, Qt::NoModifier, "", ch(KeyStroke::deleteKey)},
        {Qt::Key_Space, Qt::ShiftModifier, " ", " "},
        {Qt::Key_Shift, Qt::ShiftModifier, "", ""},
        {Qt::Key_F5, Qt::NoModifier, "", ""},
    };
    for (const EventCase& c : cases) {
        SCOPED_TRACE(c.characters.toStdString());
        const QKeyEvent event(QEvent::KeyPress, c.key, c.modifiers, c.text);
        const KeyStroke s = KeyStroke::fromEvent(event);
        EXPECT_EQ(s.characters, c.characters);
        // (Qt reports a modifier key's own press without that modifier.)
        EXPECT_EQ(s.command, event.modifiers().testFlag(Qt::ControlModifier));
        EXPECT_EQ(s.option, event.modifiers().testFlag(Qt::AltModifier));
        EXPECT_EQ(s.shift, event.modifiers().testFlag(Qt::ShiftModifier));
        // Ctrl is reported through command, so control stays false even for Ctrl+E; no case here
        // holds Meta.
        EXPECT_FALSE(s.control);
    }
}

} // namespace
