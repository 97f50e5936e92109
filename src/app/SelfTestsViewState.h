#pragma once

#include "app/SelfTests.h"

class QWidget;

// The view-state hooks that print what they did, and the window snapshot.
// Each runs once on the main thread; only the zoom test and the snapshot end
// the application.
namespace selftests {

// TARNELL_PLAYHOLD=1: In point at 2.0 s (the playhead follows), then play.
void playAndHold(const Harness& harness);
// TARNELL_ZOOMPLAY=1: playhead to 6 s, two zoom-in steps, one "ZOOMPLAY"
// line on standard error.
void zoomAndPlay(const Harness& harness);
// TARNELL_ZOOMTEST=1: the view before, after each of two zoom-in steps and
// after zoom-to-fit, four "ZOOMTEST" lines; then the end.
void zoomTest(const Harness& harness);
// TARNELL_LISTDBG=1: the source list's content height, offset and count on
// standard error.
void listGeometry(const Harness& harness);

// TARNELL_SNAPSHOT=<path>: a PNG of the chosen window's content at the path
// (see writeWindowSnapshot), then the end, whether or not it was written.
void windowSnapshot(const Harness& harness);

// The window the snapshot shows: the key window when `preferKeyWindow` and
// there is one, else the first visible window; null when none is visible.
QWidget* snapshotWindow(bool preferKeyWindow);
// Renders the window's content and writes it as PNG through a temporary file
// in the target's folder. A symbolic link at the path is never followed: it
// is left alone and nothing is written. Answers whether the file was written.
bool writeWindowSnapshot(QWidget* window, const QString& path);

} // namespace selftests
