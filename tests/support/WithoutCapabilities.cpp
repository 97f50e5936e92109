#include "support/WithoutCapabilities.h"

#include <linux/capability.h>
#include <sys/syscall.h>
#include <thread>
#include <unistd.h>

namespace testsupport {

bool runWithoutCapabilities(const std::function<void()>& work)
{
    bool dropped = false;
    std::thread thread([&] {
        // The raw call, not libcap, so that no package is needed; it changes
        // the calling thread only. Empty permitted and effective sets also
        // cover access(), which checks root against the permitted set.
        __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
        __user_cap_data_struct none[_LINUX_CAPABILITY_U32S_3] = {};
        dropped = ::syscall(SYS_capset, &header, none) == 0;
        if (dropped)
            work();
    });
    thread.join();
    return dropped;
}

} // namespace testsupport
