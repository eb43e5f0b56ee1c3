// The AGC's side-chain equaliser on real blocks: its switch on the AGC's
// engine record brings the equaliser's curve into the AGC's measurement (a
// boost of it turns the programme down further), and the AGC keeps the
// switch in its own copy: the AGC's emphasis block in the settings stays
// as the settings left it.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "StageTestSupport.h"
#include "modules/stages/Agc.h"

namespace velorin {

using namespace stagetest;

namespace {

struct AgcRun {
    float gain = 0.0f;   // the AGC's applied gain (left) after the blocks
    float level = 0.0f;  // RMS of the last block's middle, left channel
    // The settings' AGC emphasis block after the blocks: its switch and
    // type, and whether it is byte for byte as before them.
    uint8_t eqOn = 0;
    int32_t mode = 0;
    bool unchanged = false;
};

// Eight blocks of a loud 500 Hz tone through the one-band AGC, its
// side-chain equaliser raised by 12 dB everywhere and switched as `eqOn`.
AgcRun runAgc(uint8_t eqOn)
{
    ChainHarness h;
    h.setGeometry(1024, 256, 10, 2);
    h.controls().runAgc = 1;
    h.settings->agc.bandCount = 1;
    AgcEngineSubSettings& engine = *h.settings->agc.engine;
    engine.threshold = 8192.0f;
    engine.sidechainEqOn = eqOn;
    for (int32_t k = 0; k < kPeqPoints; ++k) engine.sidechainEq.editCurvePoint(k, 12.0f);
    std::vector<unsigned char> before(sizeof(EmphasisSettings));
    std::memcpy(before.data(), &h.settings->agcEmphasis, before.size());

    std::vector<float> b;
    for (int32_t block = 0; block < 8; ++block) {
        b.assign(2 * kStride, 0.0f);
        for (int32_t c = 0; c < 2; ++c)
            for (int32_t i = 0; i < h.length; ++i) {
                const double t = static_cast<double>(i + block * (h.length - h.overlap)) / 48000.0;
                b[c * kStride + i] = static_cast<float>(20000.0 * std::sin(2.0 * M_PI * 500.0 * t));
            }
        h.runBlock(b.data());
    }
    AgcRun run;
    run.gain = h.chain->agc->gainMeters()[0];
    double sum = 0.0;
    for (int32_t i = 256; i < 768; ++i) sum += static_cast<double>(b[i]) * b[i];
    run.level = static_cast<float>(std::sqrt(sum / 512.0));
    run.eqOn = h.settings->agcEmphasis.eqOn;
    run.mode = h.settings->agcEmphasis.mode;
    run.unchanged = std::memcmp(before.data(), &h.settings->agcEmphasis, before.size()) == 0;
    return run;
}

}  // namespace

TEST(AgcSideChain, TheEqualiserSwitchActsWithoutWritingTheEmphasisBlock)
{
    const AgcRun off = runAgc(0);
    const AgcRun on = runAgc(1);
    // The raised side chain reads 12 dB hotter: the AGC turns the tone down
    // further (its gain and the output level both lower).
    EXPECT_GT(off.gain, 0.0f);
    EXPECT_LT(on.gain, 0.8f * off.gain);
    EXPECT_LT(on.level, 0.8f * off.level);
    // The emphasis block is the settings', not the AGC's scratch record.
    for (const AgcRun* run : {&off, &on}) {
        EXPECT_EQ(run->eqOn, 0);
        EXPECT_EQ(run->mode, 0);
        EXPECT_TRUE(run->unchanged);
    }
}

}  // namespace velorin
