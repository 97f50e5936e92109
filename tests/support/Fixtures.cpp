/*
 * Locates test media and makes scratch folders, with roots taken from the environment or a
 * fallback.
 */
#include "support/Fixtures.h"

#include <atomic>
#include <cstdlib>
#include <gtest/gtest.h>

namespace testsupport {

std::filesystem::path fixtureFolder()
{
    const char* folder = std::getenv("VELMORA_FIXTURES");
    return folder != nullptr ? folder : "fixtures";
}

std::string fixture(const std::string& name)
{
    const std::filesystem::path path = fixtureFolder() / name;
    // ADD_FAILURE marks the test as failed but does not stop it, so the path is returned either
    // way.
    if (!std::filesystem::exists(path))
        ADD_FAILURE() << "missing media fixture " << path << " (run through ctest)";
    return path.string();
}

std::filesystem::path sandbox()
{
    const char* home = std::getenv("HOME");
    return home != nullptr ? home : std::filesystem::temp_directory_path();
}

std::filesystem::path freshFolder(const std::string& stem)
{
    static std::atomic<int> counter{0};
    // The counter separates equal stems within one process; remove_all clears what an earlier run
    // left under that name.
    std::filesystem::path path = sandbox() / (stem + "-" + std::to_string(counter++));
    std::filesystem::remove_all(path);
    std::filesystem::create_directories(path);
    return path;
}

} // namespace testsupport
