// Natural Dynamics' punch filter, dynamics detection, band coupling and peak
// detector keys reach its expansion: through the program on five seconds of
// music, each key moves the output, and at its exported default leaves the
// bytes.
#include <cmath>

#include "tests/dynamics/MultibandKeyTable.h"

namespace velorin {

using namespace multiband_key_table;

namespace {

const std::string kNaturalDynamics = "[Natural Dynamics 2]\nEnabled=1\n";

// The root mean square of the sample differences of two 32-bit float WAVs
// the program wrote.
double rmsDifference(const Bytes& a, const Bytes& b)
{
    const size_t head = makeWave({}, 32, true, false).head.size();
    const size_t count = (std::min(a.size(), b.size()) - head) / 4;
    const std::vector<double> x = decodeSamples(a, head, count, 32, true);
    const std::vector<double> y = decodeSamples(b, head, count, 32, true);
    double sum = 0.0;
    for (size_t i = 0; i < count; ++i) sum += (x[i] - y[i]) * (x[i] - y[i]);
    return std::sqrt(sum / static_cast<double>(std::max<size_t>(count, 1)));
}

}  // namespace

TEST(NaturalDynamicsKeysProgram, PunchDetectionAndCouplingKeysReachTheExpansion)
{
    const std::string punch = bandLines("Use Punch detection - band #", "1");
    const std::string coupling = "Band coupling=0.8\n";
    const std::vector<KeyRow> rows = {
        {"Dynamics Detection - band #", "0.2", "0"},
        {"Dynamics Detection - band #", "-0.2", "0"},
        {"Use Punch detection - band #", "1", "0"},
        // The punch values act on the bands whose punch filter is on.
        {"Punch Multiplier - band #", "2", "0.5", punch},
        {"Punch Subtract - band #", "1", "0", punch},
        {"Punch rise time - band #", "0.02", "0.0001", punch},
        {"Punch spread time multiplier - band #", "4", "1", punch},
        {"Punch big spike removal - band #", "8", "0.4", punch},
        {"Band coupling", "0.8", "0", "", true},
        // The freedoms act while the bands are coupled.
        {"Band coupling - First band freedom", "1", "0", coupling, true},
        {"Band coupling - Last band freedom", "1", "0", coupling, true},
    };
    expectEachKeyMoves(kNaturalDynamics, rows);
}

// A band of detection type "Peak" smooths its peak detector, longer in the
// bass bands by the bass detection's power.
TEST(NaturalDynamicsKeysProgram, PeakDetectorKeysReachTheBands)
{
    const std::string peak = kNaturalDynamics + bandLines("Detection type", "Peak");
    const std::vector<KeyRow> rows = {
        {"Peak smoothing ms", "5", "0.1"},
        {"Smoothing bass power", "3", "0", bandLines("Peak bass detection", "400")},
        {"Peak bass detection", "400", "40", bandLines("Smoothing bass power", "3")},
    };
    expectEachKeyMoves(peak, rows);
}

// The punch filter removes boosts: with it on in every band the output lies
// nearer the music than the expansion's own, and a freer filter (a larger
// punch multiplier) lets more of the boost through again.
TEST(NaturalDynamicsKeysProgram, PunchFilterOnlyRemovesBoosts)
{
    const std::string punch = bandLines("Use Punch detection - band #", "1", 9);
    const Bytes& off = outputOf("[Natural Dynamics 2]\nEnabled=0\n");
    const Bytes& expanded = outputOf(kNaturalDynamics);
    const Bytes& filtered = outputOf(kNaturalDynamics + punch);
    const Bytes& freer = outputOf(kNaturalDynamics + punch + bandLines("Punch Multiplier - band #", "2", 9) +
                                  bandLines("Punch big spike removal - band #", "10", 9));
    const double full = rmsDifference(expanded, off);
    ASSERT_GT(full, 1e-4) << "the expansion changes nothing to filter";
    EXPECT_LT(rmsDifference(filtered, off), 0.9 * full);
    EXPECT_GT(rmsDifference(freer, off), rmsDifference(filtered, off));
    EXPECT_TRUE(allSamplesFinite(filtered));
}

}  // namespace velorin
