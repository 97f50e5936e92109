#include "support/Locales.h"

#include "support/Fixtures.h"

#include <clocale>
#include <cstdlib>
#include <cstring>

namespace testsupport {

DecimalCommaNumbers::DecimalCommaNumbers()
{
    const char* current = std::setlocale(LC_NUMERIC, nullptr);
    previousLocale_ = current != nullptr ? current : "C";
    if (const char* path = std::getenv("LOCPATH")) {
        hadLocalePath_ = true;
        previousLocalePath_ = path;
    }
    // With LOCPATH set the C library looks there only, so the case does not
    // depend on what the machine happens to have installed.
    const std::filesystem::path folder = fixtureFolder() / "locales";
    ::setenv("LOCPATH", folder.c_str(), 1);
    if (std::setlocale(LC_NUMERIC, "de_DE.UTF-8") == nullptr)
        failure_ = "no de_DE.UTF-8 locale in " + folder.string()
            + " (tests/fixtures/make-fixtures.sh compiles it with localedef from the locales package,"
              " which scripts/deps installs)";
    else if (std::strcmp(std::localeconv()->decimal_point, ",") != 0)
        failure_ = std::string("de_DE.UTF-8 writes numbers with \"") + std::localeconv()->decimal_point + "\"";
}

DecimalCommaNumbers::~DecimalCommaNumbers()
{
    // The path first: the locale before may be one of the machine's.
    if (hadLocalePath_)
        ::setenv("LOCPATH", previousLocalePath_.c_str(), 1);
    else
        ::unsetenv("LOCPATH");
    std::setlocale(LC_NUMERIC, previousLocale_.c_str());
}

} // namespace testsupport
