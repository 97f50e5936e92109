#pragma once

#include "engine/ExportControl.h"

#include <atomic>

extern "C" {
#include <libavformat/avio.h>
}

// One running trim as the export registry sees it. Cancelling sets a flag that
// the packet loop polls between packets and that the demuxer and muxer check
// through their I/O interrupt callback, so even a read or write stuck on a slow
// disk gives up within a fraction of a second.
class TrimSession final : public ExportSession {
public:
    void cancelExport() override { cancelled_.store(true, std::memory_order_relaxed); }
    bool isCancelled() const { return cancelled_.load(std::memory_order_relaxed); }

    // Valid for as long as the session lives.
    AVIOInterruptCB interruptCallback() const;

private:
    static int interrupted(void* opaque);

    std::atomic<bool> cancelled_{false};
};
