#pragma once

#include <string>

namespace testsupport {

// While it lives, LC_NUMERIC is German, whose numbers take a decimal comma:
// the locale the fixture script compiles (a fresh system has none
// installed), found through LOCPATH. The locale and LOCPATH that were set
// before come back at its end.
class DecimalCommaNumbers {
public:
    DecimalCommaNumbers();
    ~DecimalCommaNumbers();
    DecimalCommaNumbers(const DecimalCommaNumbers&) = delete;
    DecimalCommaNumbers& operator=(const DecimalCommaNumbers&) = delete;

    // Empty once the process writes numbers with a comma; else why not.
    const std::string& failure() const { return failure_; }

private:
    std::string previousLocale_;
    bool hadLocalePath_ = false;
    std::string previousLocalePath_;
    std::string failure_;
};

} // namespace testsupport
