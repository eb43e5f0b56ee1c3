#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "app/VerboseSummary.h"
#include "chain/ProcessorSettings.h"
#include "support/TestSupport.h"

namespace velorin {

namespace {

std::string summaryOf(const ProcessorSettings& settings, const SummaryProcessorValues& values)
{
    return printedBy([&](FILE* out) { printVerboseSummary(settings, values, out); });
}

const char* const kRule = "----------------------------------------------------------------------------\n";

class VerboseSummary : public testing::Test {
protected:
    void SetUp() override
    {
        settings = ProcessorSettings::create();
        ASSERT_NE(settings, nullptr);
        settings->setDefaults();
    }
    void TearDown() override { ProcessorSettings::destroy(settings); }
    ProcessorSettings* settings = nullptr;
};

}  // namespace

TEST_F(VerboseSummary, FactorySettings)
{
    const std::string expected = std::string(kRule) +
                                 "DEHUMMER:       OFF\n"
                                 "DECLIPPER:      OFF\n"
                                 "DEQUANTIZER:    OFF\n"
                                 "DELOSSIFIER:    OFF\n"
                                 "NOISE GATE:     OFF\n"
                                 "PRE AMP:        x1.00\n"
                                 "NAT. DYNAMICS:  OFF\n"
                                 "PHASE ROTATION: OFF\n"
                                 "PHASE DELAY:    OFF\n"
                                 "AUTO EQ:        OFF\n"
                                 "AGC:            OFF\n"
                                 "STEREO:         No_AZIMUTH, No_BOOST, No_STIMAGE\n"
                                 "EQUALIZER:      OFF\n"
                                 "BASS EQ:        OFF\n"
                                 "OLD MULTIBAND:  OFF\n"
                                 "MULTIBAND 1:    OFF\n"
                                 "MULTIBAND 2:    OFF\n"
                                 "BANDPASS:       OFF\n"
                                 "BASS EFFECTS:   \n"
                                 "WIDEBAND COMPR: OFF\n"
                                 "FINAL LIMITER:  OFF\n"
                                 "CLIPPER:        OFF\n"
                                 "HARD LIMIT:     OFF\n"
                                 "PRE-EMPHASIS:   ON  50us (FM Europe)\n"
                                 "DE-EMPHASIS:    OFF\n"
                                 "POST AMP:       x1.00\n" +
                                 kRule + "\n";
    EXPECT_EQ(summaryOf(*settings, SummaryProcessorValues()), expected);
}

TEST_F(VerboseSummary, SwitchedOnStages)
{
    ProcessorSettings& s = *settings;
    s.dehummer1.enable = 1;
    s.noiseGate[0].enabled = 1;
    s.noiseGateLevels[0].scale = 2.0f;
    s.noiseGateLevels[0].level[6] = 3.25f;
    s.naturalDynamics.enabled = 1;
    s.autoEq.enabled = 1;
    s.bassEq.enabled = 1;
    s.multiband1.enabled = 1;
    s.multiband2.enabled = 1;
    s.agc.engine->enabled = 1;
    s.stereo[0].azimuthEnabled = 1;
    s.stereo[0].azimuthLimit = 10.0f;
    s.stereo[0].azimuthSpeed = 5.0f;
    s.stereo[1].boostEnabled = 1;
    s.stereo[1].enabled = 1;
    s.oldMultiband.enabled = 1;
    s.oldMultiband.equalizerEnabled = 1;
    s.oldMultiband.equalizeAfter = 1;
    s.immersiveBass.enabled = 1;
    s.legacyBassBoost.enabled = 1;
    s.widebandCompressor.enabled = 1;
    s.finalLimiter.enabled = 1;
    s.finalLimiter.preAmp = 1.5f;
    s.fm.preemphasisOn = 0;
    s.fm.deemphasisOn = 1;

    SummaryProcessorValues p;
    p.preAmp = 2.0f;
    p.clipperOn = true;
    p.clipperDrive = 0.25f;
    p.bandpassOn = true;
    p.lossyEmphasisOn = true;
    p.lossyEmphasisMicroseconds = 35.0f;
    const std::string text = summaryOf(s, p);
    // The old multiband's entry: its limits and its equaliser, two lines.
    const char* const oldMultiband =
        "OLD MULTIBAND:  ON  limit: 6270 7290 7290 7120 7120 6780 5420 3560 2200 1190\n"
        "                 equalize: 1.00 1.00 1.00 1.00 1.00 1.00 1.00 1.00 1.00 1.00\n";
    const char* lines[] = {
        "DEHUMMER:       ON\n",
        "NOISE GATE:     ON  remove below:  2.0%  2.0%  2.0%  2.0%  2.0%  2.0%  6.5%\n",
        "PRE AMP:        x2.00\n",
        "NAT. DYNAMICS:  ON  9 bands\n",
        "AUTO EQ:        ON  5 bands\n",
        "BASS EQ:        ON  3 bands\n",
        "MULTIBAND 1:    ON  5 bands\n",
        "MULTIBAND 2:    ON  7 bands\n",
        "AGC:            ON  target: 21344 (",
        "STEREO:         AZIMUTH, BOOST x1.00 <x3.00 NoReverbProtect, ST.IMAGE\n",
        oldMultiband,
        "BANDPASS:       ON  30-20000 Hz\n",
        "BASS EFFECTS:   IMMERSIVE BASSTARDIZER \n",
        "WIDEBAND COMPR: ON  x1.50 limit: 32767\n",
        "FINAL LIMITER:  ON  x1.50\n",
        "CLIPPER:        ON  x1.25\n",
        "PRE-EMPHASIS:   ON  35us (lossy compression protection)\n",
        "DE-EMPHASIS:    ON\n",
    };
    for (const char* line : lines) EXPECT_NE(text.find(line), std::string::npos) << line << "\n" << text;

    p.widebandAgcStyle = true;
    s.outputEmphasis.mode = 1;
    s.fm.preemphasisOn = 1;
    const std::string agcStyle = summaryOf(s, p);
    EXPECT_NE(agcStyle.find("WIDEBAND COMPR: ON  target: 25000 ("), std::string::npos) << agcStyle;
    EXPECT_NE(agcStyle.find("dB RMS, AGC style)\n"), std::string::npos);
    EXPECT_NE(agcStyle.find("PRE-EMPHASIS:   ON  75us (FM US)\n"), std::string::npos);
}

TEST(VerboseSummaryLevels, AgcTargetInDecibels)
{
    // (log2(t x 2.29621125144e-05) - 1) x 6: 0 dB at 2 / 2.296e-5, 6 dB per
    // doubling.
    EXPECT_NEAR(agcTargetDb(87101.0f), 0.0, 0.001);
    EXPECT_NEAR(agcTargetDb(174202.0f), 6.0, 0.001);
    EXPECT_NEAR(agcTargetDb(21344.451f), -12.1729, 0.0001);
}

}  // namespace velorin
