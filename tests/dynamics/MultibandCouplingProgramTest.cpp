// Multiband 2's band coupling moves each band's gain towards its
// neighbours' (and its links make one band follow another): through the program on five seconds of music with
// five bands compressing (Drive 8; of nine bands the top ones hold too little of the music to compress, so
// their gains are their neighbours' already), each coupling key moves the output of every compressor type,
// leaves the bytes at its exported default, and "Only pull down" only ever lowers the bands.
#include <cmath>

#include "tests/dynamics/MultibandKeyTable.h"

namespace velorin {

using namespace multiband_key_table;

namespace {

std::string compressing(const char* type)
{
    return std::string("[Multiband Compressor 5]\nEnabled=1\nNumber of bands=5\nDrive=8\nCompressor Type=") +
           type + "\n";
}

// The root mean square of a 32-bit float WAV the program wrote, from half a
// second in.
double rmsOf(const Bytes& wav)
{
    const size_t head = makeWave({}, 32, true, false).head.size();
    const size_t count = (wav.size() - head) / 4;
    const std::vector<double> x = decodeSamples(wav, head, count, 32, true);
    double sum = 0.0;
    size_t n = 0;
    for (size_t i = 2 * 22050; i < x.size(); ++i, ++n) sum += x[i] * x[i];
    return std::sqrt(sum / static_cast<double>(std::max<size_t>(n, 1)));
}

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
    for (const char* type : {"New", "Dynamic", "Dynamic (Full)"}) {
        SCOPED_TRACE(type);
        expectEachKeyMoves(compressing(type), rows);
    }
}

// Pulling down only: every band keeps its own gain or takes a lower one, so
// the output is quieter than the uncoupled bands'; coupled both ways the
// bands that compress less are pulled down and those that compress more are
// let up, which differs from both.
TEST(MultibandCouplingProgram, OnlyPullDownLowersTheBands)
{
    const std::string base = compressing("Dynamic");
    const Bytes& own = outputOf(base);
    const Bytes& down = outputOf(base + "Band coupling=1\nBand coupling - only pull down=1\n");
    const Bytes& both = outputOf(base + "Band coupling=1\n");
    const double ownRms = rmsOf(own);
    ASSERT_GT(ownRms, 1e-3);
    EXPECT_LT(rmsOf(down), ownRms * 0.995) << "pulling the bands down leaves the level";
    EXPECT_TRUE(both != down);
    EXPECT_TRUE(both != own);
}

}  // namespace velorin
