/*
 * Points the home variables at a temporary folder, then starts Qt; member order in the class fixes
 * that sequence.
 */
#include "BenchApplication.h"

#include <cstdlib>

namespace bench {

BenchApplication::PrivateHome::PrivateHome()
{
    for (const char* variable : {"HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "TARNELL_HOME"})
        ::setenv(variable, folder.path().toLocal8Bit().constData(), 1);
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
}

BenchApplication::BenchApplication() : application_(argc_, argv_) {}

} // namespace bench
