/*
 * Keeps one process-wide table of replaceable system calls, filled with the real ones on first
 * use. An override swaps the whole table and its destructor puts the former one back.
 */
#include "system/SystemCalls.h"

#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

namespace files {

namespace {

SystemCalls& current()
{
    static SystemCalls calls = realSystemCalls();
    return calls;
}

} // namespace

const SystemCalls& systemCalls()
{
    return current();
}

SystemCalls realSystemCalls()
{
    SystemCalls calls;
    // A lambda gives the variadic openat the fixed signature the table needs; mode is passed even
    // when the flags make no use of it.
    calls.openat = [](int folder, const char* name, int flags, mode_t mode) {
        return ::openat(folder, name, flags, mode);
    };
    calls.renameat2 = [](int fromFolder, const char* from, int toFolder, const char* to, unsigned flags) {
        return ::renameat2(fromFolder, from, toFolder, to, flags);
    };
    calls.linkat = [](int fromFolder, const char* from, int toFolder, const char* to, int flags) {
        return ::linkat(fromFolder, from, toFolder, to, flags);
    };
    calls.statvfs = [](const char* path, struct statvfs* info) { return ::statvfs(path, info); };
    return calls;
}

// The table in force is saved before it is replaced, so nested overrides must end in reverse
// order.
SystemCallsOverride::SystemCallsOverride(SystemCalls calls) : previous_(current())
{
    const SystemCalls real = realSystemCalls();
    current() = SystemCalls{
        calls.openat ? calls.openat : real.openat,
        calls.renameat2 ? calls.renameat2 : real.renameat2,
        calls.linkat ? calls.linkat : real.linkat,
        calls.statvfs ? calls.statvfs : real.statvfs,
    };
}

SystemCallsOverride::~SystemCallsOverride()
{
    current() = previous_;
}

} // namespace files
