#pragma once

#include <QString>

// Names that come from outside (file names, folder names, paths) as the
// window shows them, so that no name can hide part of itself or make the
// text around it read differently.
namespace displayname {

// True for a character that changes how text is laid out or read without
// being seen: C0 and C1 controls, DEL, the line and paragraph separators,
// and the bidirectional marks, embeddings, overrides and isolates.
bool isHiddenControl(char32_t c);

// `text` with every hidden control made visible as an escape such as
// "⟨U+000A⟩" or "⟨U+202E⟩" (the control pictures "␊" are missing from many
// fonts and would show as empty boxes).
QString visible(const QString& text);

// visible(name) isolated from the text around it (first-strong isolate ...
// pop directional isolate) when it holds right-to-left text, ready to be put
// into a sentence, a list row, a menu item or a tooltip.
QString isolated(const QString& name);

// isolated(name) for a menu item: a single "&" would make the next letter a
// keyboard accelerator and vanish.
QString forMenu(const QString& name);

} // namespace displayname
