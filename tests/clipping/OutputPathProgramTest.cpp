// Controls of the clipping's output paths through the program on music: the
// HD/streaming output's own clipper drive and the FM form of the lossy-codec
// protection. Each row runs
// music-a.wav with a settings file and measures, with a windowed FFT of the
// test's own, a band level of the output against a reference run that
// differs in the one control.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/ProgramSpectrum.h"

namespace velorin {

namespace {

using namespace program_spectrum;

const std::string kClipper = "[Common]\nExtra loudness - Enabled=1\n";

}  // namespace

TEST(OutputPathProgram, NonFmDriveSetsTheHdOutputsClipperDrive)
{
    // "Web/HD/DAB clipper drive": the HD/streaming output (no FM, no AM)
    // drives its clipper by the factor; the FM output keeps its own drive.
    const std::string fm = "[FM Transmitter]\nEnabled=1\nStereo encoder enabled=0\n";
    const std::vector<Row> rows = {
        {"x2 drives the HD output's clipper harder: louder",
         kClipper + "Relative loudness for non-FM=2\n",
         kClipper,
         {200, 5000},
         {0.5, 6.5}},
        {"x0.5 drives it less: quieter",
         kClipper + "Relative loudness for non-FM=0.5\n",
         kClipper,
         {200, 5000},
         {-6.5, -0.5}},
        {"the FM output keeps its drive",
         kClipper + fm + "Relative loudness for non-FM=2\n",
         kClipper + fm,
         {200, 5000},
         {-0.01, 0.01}},
    };
    expectRows(rows, "non-fm-drive");
}

TEST(OutputPathProgram, FmLossyProtectionClipsTheFmOutputPreEmphasised)
{
    // The FM output without its own pre-emphasis, clipped: its extra
    // pre-emphasis ("Extra FM pre/de-emphasis") puts the clipping and
    // limiting on the signal pre-emphasised by the time constant, as the
    // lossy-codec protection of the other outputs does, and the output keeps
    // it: its highs come out higher, the more the longer the time constant.
    const std::string fm = kClipper +
                           "[FM Transmitter]\nEnabled=1\nPre-emphasize=0\nStereo encoder enabled=0\n";
    const std::string on = fm + "[Lossy compression output optimization]\nEnabled FM=1\n";
    const std::vector<Row> rows = {
        {"on at 25 us: the highs pre-emphasised",
         on + "Spike Protation pre-emphasis time FM=25\n",
         fm,
         {6000, 15000},
         {1.0, 10.0}},
        {"40 us against 10 us: more so",
         on + "Spike Protation pre-emphasis time FM=40\n",
         on + "Spike Protation pre-emphasis time FM=10\n",
         {6000, 15000},
         {1.0, 12.0}},
        {"the lows stay", on + "Spike Protation pre-emphasis time FM=25\n", fm, {60, 2000}, {-0.2, 0.2}},
        {"a time of 0 leaves it off", on, fm, {6000, 15000}, {-0.001, 0.001}},
        // The other outputs' switch is not the FM output's.
        {"the other outputs' switch leaves the FM output alone",
         fm + "[Lossy compression output optimization]\nEnabled=1\nSpike Protation pre-emphasis time=25\n",
         fm,
         {6000, 15000},
         {-0.001, 0.001}},
    };
    expectRows(rows, "fm-lossy");
}

}  // namespace velorin
