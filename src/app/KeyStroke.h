#pragma once

#include <QString>

class QKeyEvent;

// One key press as the shortcut table reads it: the characters the key
// types with shift but no other modifier, lower-cased, and the modifiers
// held. Keys that type nothing but have a shortcut of their own (arrows,
// Home, End, Escape, Delete, Backspace) carry a private-use character each,
// so that every row of the table matches on characters alone.
struct KeyStroke {
    static constexpr char16_t upArrow = 0xF700;
    static constexpr char16_t downArrow = 0xF701;
    static constexpr char16_t leftArrow = 0xF702;
    static constexpr char16_t rightArrow = 0xF703;
    static constexpr char16_t home = 0xF729;
    static constexpr char16_t end = 0xF72B;
    static constexpr char16_t escape = 0x001B;
    static constexpr char16_t deleteKey = 0x007F;
    static constexpr char16_t backspace = 0x0008;

    QString characters;
    // Ctrl here stands where the design's Command key stands, Alt for Option
    // and the Meta (Super) key for Control.
    bool command = false;
    bool option = false;
    bool control = false;
    bool shift = false;

    static KeyStroke fromEvent(const QKeyEvent& event);
};
