// The shell's tests run on two offscreen screens side by side, with window
// decorations, so that window placement meets more than one screen. The
// platform is read when the shared test main makes the application, so it
// is chosen here, before main runs.
#include <cstdlib>

namespace {

const bool twoScreens = [] {
    ::setenv("QT_QPA_PLATFORM", "offscreen:configfile=" VELMORA_TEST_SCREENS, 1);
    return true;
}();

} // namespace
