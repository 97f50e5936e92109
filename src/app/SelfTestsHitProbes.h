#pragma once

#include "app/SelfTests.h"

#include <QPointF>
#include <QString>
#include <optional>

class QWidget;

// Probes that work with a tool outside the program: it names a point in a
// small file, the probe tells which view lies there. The point files, which
// scripts traditionally kept under fixed names in /tmp, live in the per-user
// private diagnostics folder instead ("cut.txt", "cutbtn.txt"), and are
// opened without following a symbolic link, so another user can neither
// plant nor redirect them. None of the probes ends the program.
namespace selftests {

// The private folder's file of that name.
QString probeFilePath(const QString& name);

// Two numbers separated by blanks (U+0020 only; empty pieces dropped, pieces
// that are no number dropped); none unless exactly two remain. A line feed
// is no separator: "100 200\n" leaves one number. None as well when the file
// is missing, unreadable or a symbolic link.
std::optional<QPointF> readPointFile(const QString& path);
std::optional<QPointF> parsePointText(const QString& text);

// "HITCUT screen=[a, b] inWin=(x, y) → Class frame=(…)": the view under the
// screen point of "cutbtn.txt" (top-left origin of the primary screen).
void hitCutProbe(const Harness& harness);   // TARNELL_HITCUT
// "HITTEST at x,y → Class frame=(…)": the view under the window point of
// "cut.txt"; follows the zoom hook a second later.
void hitTestProbe();
// "ORIGIN x=… y=… w=… filmTop=… filmH=…" from the timeline probe.
void printTimelineOrigin(const Harness& harness); // TARNELL_ORIGIN

// "Class frame=(x, y, w, h)" of the window's widget under the window point,
// its frame in its parent; "nil frame=(0.0, 0.0, 0.0, 0.0)" when none.
QString hitLine(QWidget* window, QPointF point);

} // namespace selftests
