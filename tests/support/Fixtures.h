#pragma once

#include <filesystem>
#include <string>

namespace testsupport {

// The folder tests/fixtures/make-fixtures.sh generates the fixtures into.
std::filesystem::path fixtureFolder();

// Path of a generated media clip in it. Fails the calling test when the
// fixtures were not generated.
std::string fixture(const std::string& name);

// The private temporary folder this test process runs in (HOME points there).
std::filesystem::path sandbox();

// A fresh empty folder inside the sandbox.
std::filesystem::path freshFolder(const std::string& stem);

} // namespace testsupport
