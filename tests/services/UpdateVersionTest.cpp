#include "services/UpdateVersion.h"

#include <gtest/gtest.h>

namespace {

struct OrderCase {
    const char* a;
    const char* b;
    bool newer;
};

TEST(UpdateVersion, OrdersDottedTextsPartByPart)
{
    const OrderCase cases[] = {
        {"1.2.10", "1.2.9", true},  // numbers, not texts
        {"0.10", "0.9", true},
        {"1.2", "1.2.0", false},    // a missing part is 0
        {"1.2.0", "1.2", false},
        {"1.2.0.1", "1.2", true},
        {"01.0", "1", false},       // equal as integers
        {"1.2-beta", "1.2", true},  // not a number: compared as text
        {"1.2", "1.2-beta", false},
        {"1.a", "1.9", true},
        {"1..3", "1.3", false},     // empty parts are dropped
        {"", "0.0", false},
        {"", "", false},
        {"-1", "-2", true},         // signed
        {"99999999999999999999", "2", true}, // past 64 bits: a text, "9" sorts after "2"
        {"1.\U0001F600", "1.\uFFFD", true},   // code points, not UTF-16 units
    };
    for (const OrderCase& c : cases) {
        SCOPED_TRACE(std::string(c.a) + " vs " + c.b);
        EXPECT_EQ(UpdateVersion::isNewer(QString::fromUtf8(c.a), QString::fromUtf8(c.b)), c.newer);
    }
}

} // namespace
