#pragma once

#include "app/SelfTests.h"

#include <QRectF>
#include <QString>

// The real-click probe: a tool outside the program moves the real pointer
// onto the zoom controls and clicks, and the program tells where the
// controls are and what arrived. The rectangle the tool reads, which scripts
// traditionally kept as /tmp/cluster.txt, is "cluster.txt" in the per-user
// private diagnostics folder, replaced whole on every write (so a link
// planted at its name is replaced, never followed, and a reader never sees
// half a rectangle).
namespace selftests {

// TARNELL_REALCLICK: at once, a "MOUSEDOWN at x,y window=title" line for
// every left press any window of the program receives, for the life of the
// process; 3 s later the zoom cluster's rectangle ("REALCLICK cluster=…")
// and from then on the cluster file every 0.3 s; at 16 s the zoom the clicks
// left ("REALCLICK 最终 zoom=…", skipped when the model is gone), then the
// program ends.
void realClickProbe(const Harness& harness);

// The cluster file's one line (no line feed): x, y, width and height of the
// rectangle in window coordinates, blank-separated, as plain numbers.
QString clusterFileText(const QRectF& rect);

// Replaces the file at `path` with the text of `rect`; false when it could
// not be written.
bool writeClusterFile(const QString& path, const QRectF& rect);

} // namespace selftests
