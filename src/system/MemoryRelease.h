#pragma once

// How the process gives memory back to the system (glibc's allocator).
//
// Decoders allocate their pictures in blocks of megabytes (a 4K picture is
// about 12 MB), many threads at a time. By default glibc raises its
// threshold for serving a block from its own arenas each time a large block
// is freed, so after the first 4K decoder has come and gone such pictures no
// longer come from the system and are no longer returned to it: every clip
// of a browsing session left its decoders' pictures behind in the arenas of
// whichever threads had touched them, and the process grew by gigabytes.
namespace memoryrelease {

// Large blocks (1 MiB and up: decoded pictures) come straight from the
// system and go back to it when freed, however many were freed before. Call
// once at start-up; it holds for the life of the process.
void keepLargeBlocksReturnable();

// Hands the free memory of every arena back to the system. It walks and
// locks every arena in turn: call it off the main thread, after a large piece
// of work has let go of its memory (a player torn down).
void releaseFreeMemory();

} // namespace memoryrelease
