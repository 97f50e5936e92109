// NAL units cut from a start-code stream as the MP4 muxer cuts them, so that
// a sample we rewrite is the same to the byte as one the muxer rewrites.
#include "media/AnnexB.h"

#include <gtest/gtest.h>
#include <random>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

std::vector<Bytes> unitsOf(const Bytes& stream)
{
    std::vector<media::NalUnit> units;
    media::splitNalUnits(stream.data(), stream.size(), units);
    std::vector<Bytes> out;
    for (const media::NalUnit& unit : units)
        out.emplace_back(unit.data, unit.data + unit.size);
    return out;
}

struct SplitCase {
    const char* name;
    Bytes stream;
    std::vector<Bytes> units;
};

void PrintTo(const SplitCase& c, std::ostream* out)
{
    *out << c.name;
}

class SplitNalUnits : public ::testing::TestWithParam<SplitCase> {};

TEST_P(SplitNalUnits, CutsWhereTheMuxerCuts)
{
    EXPECT_EQ(unitsOf(GetParam().stream), GetParam().units);
}

INSTANTIATE_TEST_SUITE_P(Streams, SplitNalUnits,
    ::testing::Values(SplitCase{"ThreeAndFourByteCodes", {0, 0, 0, 1, 9, 0xF0, 0, 0, 1, 0x65, 0x88, 0x80},
                          {{9, 0xF0}, {0x65, 0x88, 0x80}}},
        // One zero before a three-byte code belongs to the code; more stay with the unit.
        SplitCase{"ZerosBeforeACode", {0, 0, 1, 0x41, 7, 0, 0, 0, 0, 1, 0x41, 8}, {{0x41, 7, 0}, {0x41, 8}}},
        // Zeros at the very end stay: no code follows them.
        SplitCase{"TrailingZeros", {0, 0, 1, 0x41, 7, 0, 0}, {{0x41, 7, 0, 0}}},
        SplitCase{"BytesBeforeTheFirstCode", {5, 6, 0, 0, 1, 0x41, 7}, {{0x41, 7}}},
        SplitCase{"EmulationPreventionIsNoCode", {0, 0, 1, 0x41, 0, 0, 3, 1}, {{0x41, 0, 0, 3, 1}}},
        SplitCase{"ACodeAtTheEndIsNoUnit", {0, 0, 1, 0x41, 7, 0, 0, 1}, {{0x41, 7}}},
        SplitCase{"NoCode", {1, 2, 3, 0, 0}, {}}),
    [](const ::testing::TestParamInfo<SplitCase>& info) { return std::string(info.param.name); });

TEST(AnnexB, LengthPrefixesEachUnit)
{
    const Bytes stream{0, 0, 0, 1, 0x67, 1, 2, 0, 0, 1, 0x68, 3};
    std::vector<media::NalUnit> units;
    media::splitNalUnits(stream.data(), stream.size(), units);
    Bytes out(media::lengthPrefixedSize(units));
    media::writeLengthPrefixed(units, out.data());
    EXPECT_EQ(out, (Bytes{0, 0, 0, 3, 0x67, 1, 2, 0, 0, 0, 2, 0x68, 3}));
}

// The search looks at 32 bytes at a time: codes on every side of a block
// boundary, runs of zeros and near misses must be found as a plain scan finds them.
TEST(AnnexB, FindsTheFirstCodeWhereverItLies)
{
    const auto plain = [](const uint8_t* begin, const uint8_t* end) {
        for (const uint8_t* p = begin; p + 3 <= end; ++p) {
            if (p[0] == 0 && p[1] == 0 && p[2] == 1)
                return p;
        }
        return end;
    };
    std::mt19937 random(42);
    for (int round = 0; round < 3000; ++round) {
        Bytes bytes(1 + random() % 200);
        for (uint8_t& byte : bytes)
            byte = static_cast<uint8_t>(random() % 4 == 0 ? random() % 3 : 0x20 + random() % 200);
        const size_t from = random() % bytes.size();
        const uint8_t* begin = bytes.data() + from;
        const uint8_t* end = bytes.data() + bytes.size();
        ASSERT_EQ(media::findStartCode(begin, end) - bytes.data(), plain(begin, end) - bytes.data()) << "round " << round;
    }
}

} // namespace
