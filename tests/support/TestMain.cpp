// Shared main for every test executable: each process gets its own HOME and
// XDG folders, so no test can read or write a real user's settings or data.
#include <QApplication>
#include <cstdlib>
#include <filesystem>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <string>
#include <unistd.h>

int main(int argc, char** argv)
{
    std::string templ = (std::filesystem::temp_directory_path() / "velmora-test-XXXXXX").string();
    const char* root = ::mkdtemp(templ.data());
    if (root == nullptr)
        return 2;
    const std::filesystem::path home = root;
    for (const char* sub : {"config", "data", "tarnell"})
        std::filesystem::create_directories(home / sub);
    ::setenv("HOME", root, 1);
    ::setenv("XDG_CONFIG_HOME", (home / "config").c_str(), 1);
    ::setenv("XDG_DATA_HOME", (home / "data").c_str(), 1);
    ::setenv("TARNELL_HOME", (home / "tarnell").c_str(), 1);
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);

    int status = 0;
    {
        QApplication app(argc, argv);
        ::testing::InitGoogleMock(&argc, argv);
        status = RUN_ALL_TESTS();
    }
    std::error_code ignored;
    std::filesystem::remove_all(home, ignored);
    return status;
}
