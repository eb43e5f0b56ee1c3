// The output filter's side-chain high-pass and post filter through the
// program on music: each row runs music-a.wav with a settings file and
// measures, with a windowed FFT of its own, the band levels of the output
// against a reference run that differs in the one control.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/ProgramSpectrum.h"

namespace velorin {

namespace {

using namespace program_spectrum;

// The output filter on with its high-pass always phase linear (so it runs
// late in the chain) at `hz`, and further keys of its section.
std::string outputFilter(int hz, const std::string& more = "")
{
    return "[Output Filter]\nEnabled=1\nHighpass filter linearity=Yes\nHighpass filter=" +
           std::to_string(hz) + "\n" + more;
}

}  // namespace

TEST(OutputFilterProgram, SideChainHighPassKeepsTheBassOutOfTheAgcsMeasurement)
{
    // The legacy AGC, driven 12 dB into its range, measures the music with
    // its bass below the output filter's 150 Hz, which the phase-linear
    // high-pass takes out only late in the chain: with the side chains
    // high-passed it measures less and turns the programme down less.
    const std::string agc = "[Pre Compressor]\nEnabled=1\nAGC Type=AGC 1\nDrive=4\n";
    const std::string plain = agc + outputFilter(150);
    const std::string side = agc + outputFilter(150, "Highpass in side chains=1\n");
    const std::vector<Row> rows = {
        {"side chains high-passed: the AGC turns the bass and low mids down less",
         side,
         plain,
         {150, 300},
         {0.4, 6.0}},
        {"the side chains alone, no AGC: nothing changes",
         outputFilter(150, "Highpass in side chains=1\n"),
         outputFilter(150),
         {150, 300},
         {-0.001, 0.001}},
        // The big-step offset puts the AGC's cut 20 Hz below the high-pass
        // (the block advances its whole length): what the AGC measures
        // changes, and so does its gain.
        {"big-step offset 20 Hz: the AGC's gain moves",
         agc + outputFilter(150, "Highpass in side chains=1\nHighpass in side chain offset - Big step=20\n"),
         side,
         {150, 300},
         {0.2, 4.0}},
    };
    expectRows(rows, "output-filter");
}

TEST(OutputFilterProgram, SideChainOffsetLeavesTheEdgeToTheOutputFilter)
{
    // Natural Dynamics with the side chains high-passed cuts what lies below
    // its low cut from its bands; the offset puts that cut 9 Hz below the
    // output filter's 145 Hz, so the octave below the edge keeps more of
    // what the output filter's own slope lets through.
    const std::string nd = "[Natural Dynamics 2]\nEnabled=1\n";
    const std::string side = nd + outputFilter(145, "Highpass in side chains=1\n");
    const std::vector<Row> rows = {
        {"offset 9 Hz: more below the edge",
         side + "Highpass in side chain offset=9\n",
         side,
         {100, 146},
         {0.3, 6.0}},
        {"offset 9 Hz: the mids stay",
         side + "Highpass in side chain offset=9\n",
         side,
         {300, 3000},
         {-0.2, 0.2}},
    };
    expectRows(rows, "output-filter");
}

TEST(OutputFilterProgram, PostFilterTakesTheDcOffsetOut)
{
    // music-a.wav carries a DC offset of -25 dB in its left channel; the
    // output filter with its high-pass off keeps it, the post filter (a DC
    // blocker behind the chain) takes it out, and its gentle form (the corner
    // an octave lower) keeps more of the lowest bass around 5 Hz.
    const std::string base = "[Output Filter]\nEnabled=1\nHighpass filter=0\n";
    const std::string post = base + "Highpass post filter=1\n";
    const std::vector<Row> rows = {
        {"post filter: the DC offset gone", post, base, {0, 1}, {-80.0, -10.0}},
        {"post filter with the output filter off: nothing changes",
         "[Output Filter]\nEnabled=0\nHighpass post filter=1\n",
         "[Output Filter]\nEnabled=0\n",
         {0, 1},
         {-0.001, 0.001}},
        {"reduced artefacts: more left at 5 Hz",
         post + "Highpass post filter - avoid artifacts=1\n",
         post,
         {4, 7},
         {0.1, 3.0}},
    };
    expectRows(rows, "output-filter");
}

}  // namespace velorin
