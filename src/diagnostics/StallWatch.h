#pragma once

#include <QString>
#include <cstdint>

// The main-thread stall watchdog's log: "stall.log" in the per-user data
// folder "Velmora" ($XDG_DATA_HOME/Velmora). TARNELL_HOME does not move it:
// it belongs to this user and this machine, not to a project data folder.
class StallWatch {
public:
    // Appends "HH:mm:ss <text>\n" (local time, UTF-8) at once, on the calling
    // thread, with the text's control characters escaped. Past maxLogBytes
    // only the newest part is kept. Write errors are ignored: a breadcrumb
    // must never disturb the operation that leaves it.
    static void log(const QString& text);
    // The process's resident memory in MiB, or -1 when it cannot be read.
    static int64_t residentMemoryMB();
    static constexpr int64_t maxLogBytes = 1 << 20;
    // Where log() writes.
    static QString logPath();
};
