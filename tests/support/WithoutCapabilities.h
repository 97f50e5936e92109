#pragma once

#include <functional>

namespace testsupport {

// Runs `work` on a thread of its own that holds no capabilities, and waits
// for it; false when the capabilities could not be given up (then `work`
// does not run). Root reads and writes any folder through its capabilities,
// whatever the mode bits say; without them it is held to the owner's bits
// like any user, while it keeps its identity and so still reaches the
// private folders a test made. Capabilities belong to a thread on Linux:
// the rest of the process keeps its own. As a normal user this changes
// nothing, so the same case runs as root (as in CI) and as a developer.
bool runWithoutCapabilities(const std::function<void()>& work);

} // namespace testsupport
