// Spectral Balance Compensation of Multiband 1 and 2: through the program on
// five seconds of music with five bands compressing (Drive 8), a band turned
// down more than the bands' mean past its threshold gets part of that back.
// Each key moves the output of every type that runs an AGC engine per band
// and leaves the bytes at its exported default; the compensation only ever
// gives gain back, so the output is louder; with the Digital type (band
// engines, the page greyed) the switch changes nothing.
#include "tests/dynamics/MultibandKeyTable.h"

namespace velorin {

using namespace multiband_key_table;

namespace {

std::string compressing(const char* section, const char* type)
{
    return std::string("[") + section + "]\nEnabled=1\nNumber of bands=5\nDrive=8\nCompressor Type=" + type +
           "\n";
}

struct SectionTypes {
    const char* section;
    std::vector<const char*> types;
};
const std::vector<SectionTypes> kCompressors = {
    {"Multiband Compressor 3", {"Dynamic", "New"}},
    {"Multiband Compressor 5", {"New", "Dynamic", "Dynamic (Full)"}},
};

// From 100 %, so that the bands a little below the mean are compensated.
const std::string kOn = "Spectral Balance Compensation on=1\n";
const std::string kLowThresholds = [] {
    std::string s;
    for (int b = 1; b <= 5; ++b) s += "Band " + std::to_string(b) + " SBC threshold=1\n";
    return s;
}();

}  // namespace

TEST(SpectralBalanceProgram, KeysMoveEveryAgcType)
{
    const std::vector<KeyRow> rows = {
        {"Spectral Balance Compensation on", "1", "0", kLowThresholds, true},
        {"Spectral Balance Compensation  - Start from 100%", "1", "0", kOn, true},
        {"Band # SBC threshold", "1", "2", kOn},
        {"Band # SBC slope", "4", "1", kOn + kLowThresholds},
        {"Band # SBC power", "2", "1", kOn + kLowThresholds},
    };
    for (const SectionTypes& c : kCompressors)
        for (const char* type : c.types) {
            SCOPED_TRACE(std::string(c.section) + ", " + type);
            expectEachKeyMoves(compressing(c.section, type), rows);
        }
}

// Only gain goes back: louder than the uncompensated bands, more so at a
// steeper slope; the Digital type's band engines are left as they are.
TEST(SpectralBalanceProgram, GivesBackGainAndLeavesTheDigitalType)
{
    for (const SectionTypes& c : kCompressors) {
        SCOPED_TRACE(c.section);
        const std::string base = compressing(c.section, c.types.front());
        const double own = floatWavRms(outputOf(base));
        const double some = floatWavRms(outputOf(base + kOn + kLowThresholds));
        std::string steep = base + kOn + kLowThresholds;
        for (int b = 1; b <= 5; ++b) steep += "Band " + std::to_string(b) + " SBC slope=4\n";
        const double more = floatWavRms(outputOf(steep));
        ASSERT_GT(own, 1e-3);
        EXPECT_GT(some, own * 1.001) << "the compensation gives no gain back";
        EXPECT_GT(more, some) << "a steeper slope gives no more back";
    }
    const std::string digital = compressing("Multiband Compressor 3", "Old");
    EXPECT_TRUE(outputOf(digital) == outputOf(digital + kOn + kLowThresholds));
}

}  // namespace velorin
