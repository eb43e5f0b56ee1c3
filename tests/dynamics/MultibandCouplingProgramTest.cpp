// The band coupling of Multiband 1 and 2 moves each band's gain towards its
// neighbours' (its links make one band follow another, its matrix makes a
// band follow the bands its row weighs): through the program on five seconds
// of music with five bands compressing (Drive 8; of nine bands the top ones
// hold too little of the music to compress, so their gains are their
// neighbours' already), each coupling key moves the output of every
// compressor type (band engines and AGC engines alike), leaves the bytes at its
// exported default, and "Only pull down" only ever lowers the bands.
#include "tests/dynamics/MultibandKeyTable.h"

namespace velorin {

using namespace multiband_key_table;

namespace {

std::string compressing(const char* type, const char* section = "Multiband Compressor 5")
{
    // Multiband 1's top band, whose factory threshold the music does not
    // reach with the type Dynamic, at -30 dB.
    const std::string top = std::string(section) == "Multiband Compressor 3" ? "Threshold level band 5=1024\n"
                                                                             : "";
    return std::string("[") + section + "]\nEnabled=1\nNumber of bands=5\nDrive=8\nCompressor Type=" + type +
           "\n" + top;
}

// The two compressors and their types.
struct SectionTypes {
    const char* section;
    std::vector<const char*> types;
};
const std::vector<SectionTypes> kCompressors = {
    {"Multiband Compressor 3", {"Dynamic", "Old", "New"}},  // "Old": the band engines
    {"Multiband Compressor 5", {"New", "Dynamic", "Dynamic (Full)"}},
};

}  // namespace

TEST(MultibandCouplingProgram, CouplingAndLinkKeysMoveEveryType)
{
    const std::string coupled = "Band coupling=0.8\n";
    const std::vector<KeyRow> rows = {
        {"Band coupling", "0.8", "0", "", true},
        // The pull-down switch and the end bands' freedoms act while the
        // bands are coupled.
        {"Band coupling - only pull down", "1", "0", coupled, true},
        {"Band coupling - First band freedom", "1", "0", coupled, true},
        {"Band coupling - Last band freedom", "1", "0", coupled, true},
        // Each link makes its band follow its leader's gain.
        {"Band coupling - 2 -> 1", "1", "0", "", true},
        {"Band coupling - 3 -> 2", "1", "0", "", true},
        {"Band coupling - N-2 -> N-1", "1", "0", "", true},
        {"Band coupling - N-1 -> N", "1", "0", "", true},
    };
    for (const SectionTypes& c : kCompressors)
        for (const char* type : c.types) {
            SCOPED_TRACE(std::string(c.section) + ", " + type);
            expectEachKeyMoves(compressing(type, c.section), rows);
        }
}

// The coupling matrix: a cell moves its row's band towards its column's, an
// automatic row takes the bands' overlap, "Norm" makes a row's weights a
// mean, and a band's own cell holds it back once its row sums above 1.
TEST(MultibandCouplingProgram, MatrixKeysMoveEveryType)
{
    const std::vector<KeyRow> rows = {
        {"Band 2 coupling to band 3", "0.5", "0", "", true},
        {"Band 4 coupling to band 1", "0.5", "0", "", true},
        {"Band 3 coupling automatic", "1", "0", "", true},
        {"Band 2 coupling normalize", "1", "0", "Band 2 coupling to band 3=0.5\n", true},
        {"Band 2 coupling to band 2", "1", "0", "Band 2 coupling to band 3=1\n", true},
    };
    for (const SectionTypes& c : kCompressors)
        for (const char* type : c.types) {
            SCOPED_TRACE(std::string(c.section) + ", " + type);
            expectEachKeyMoves(compressing(type, c.section), rows);
        }
}

// A full matrix cell from band 1 to band 2 and the link "2 -> 1" both make
// band 1 take band 2's gain: the same output bytes, unlike the uncoupled
// bands' (a matrix read by column instead of row moves band 2 instead).
TEST(MultibandCouplingProgram, MatrixCellFollowsItsColumnLikeTheLink)
{
    for (const SectionTypes& c : kCompressors) {
        SCOPED_TRACE(c.section);
        const std::string base = compressing("Dynamic", c.section);
        const Bytes& own = outputOf(base);
        const Bytes& cell = outputOf(base + "Band 1 coupling to band 2=1\n");
        const Bytes& link = outputOf(base + "Band coupling - 2 -> 1=1\n");
        EXPECT_TRUE(cell != own);
        EXPECT_TRUE(cell == link) << "the matrix cell and the link move different bands";
    }
}

// Pulling down only: every band keeps its own gain or takes a lower one, so
// the output is quieter than the uncoupled bands'; coupled both ways the
// bands that compress less are pulled down and those that compress more are
// let up, which differs from both.
TEST(MultibandCouplingProgram, OnlyPullDownLowersTheBands)
{
    for (const SectionTypes& c : kCompressors) {
        SCOPED_TRACE(c.section);
        const std::string base = compressing("Dynamic", c.section);
        const Bytes& own = outputOf(base);
        const Bytes& down = outputOf(base + "Band coupling=1\nBand coupling - only pull down=1\n");
        const Bytes& both = outputOf(base + "Band coupling=1\n");
        const double ownRms = floatWavRms(own);
        ASSERT_GT(ownRms, 1e-3);
        EXPECT_LT(floatWavRms(down), ownRms * 0.995) << "pulling the bands down leaves the level";
        EXPECT_TRUE(both != down);
        EXPECT_TRUE(both != own);
    }
}

}  // namespace velorin
