#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>

namespace testsupport {

// Runs `work` in a child process in which `folder` (made by the caller, with
// what it holds) lies on a read-only mount, as on a disk mounted read-only:
// what it holds reads as before, and every change under it fails with
// EROFS. The rest of the file system and this process are untouched. What
// `work` returned (a note when the child ended otherwise); none when no
// mount of our own could be made here (neither the privilege to mount nor a
// user namespace to do it in).
std::optional<std::string> runOnReadOnlyMount(const std::filesystem::path& folder,
                                              const std::function<std::string()>& work);

} // namespace testsupport
