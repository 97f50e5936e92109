/*
 * Bridges FFmpeg's C interrupt callback to the session's cancel flag.
 */
#include "engine/TrimSession.h"

AVIOInterruptCB TrimSession::interruptCallback() const
{
    return AVIOInterruptCB{&TrimSession::interrupted, const_cast<TrimSession*>(this)};
}

int TrimSession::interrupted(void* opaque)
{
    // Nonzero makes FFmpeg abort the blocking operation.
    return static_cast<const TrimSession*>(opaque)->isCancelled() ? 1 : 0;
}
