#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "ModelTestSupport.h"
#include "model/BandDefaults.h"
#include "params/BandParameters.h"

namespace velorin {

using namespace modeltest;

namespace {

// Options "1".."9" with values 1..9, and a few more for the compressor types.
const OptionList& countOptions()
{
    static OptionVectorList list = [] {
        OptionVectorList l;
        for (int v = 1; v <= 9; ++v) {
            const std::string text = std::to_string(v);
            l.add(v, text.c_str(), text.c_str());
        }
        l.add(12, "12", "12");
        return l;
    }();
    return list;
}

class BandTree : public ::testing::Test {
protected:
    BandTree()
    {
        fixture.attachProcessor("unused");
        TreeBuilder b(*fixture.parSet);
        mb1Bands = b.choice(PARAM_Multiband3_Bands, "Mb3Bands", &countOptions(), 3);
        for (int i = 0; i <= 9; ++i)
            mb1Freq.push_back(b.slider(PARAM_Multiband3_Freq_band0 + i, "F", 100.0f * (i + 1)));
        for (int i = 0; i < 9; ++i) {
            mb1Rms.push_back(b.slider(PARAM_Multiband3_RMS_block_size_band0 + i, "R", 5.0f));
            mb1Distortion.push_back(
                b.slider(PARAM_Multiband3_limiter_attack_distortion_band0 + i, "D", 0.1f));
        }
        mb2Bands = b.intValue(PARAM_Multiband5_Bands, "Mb5Bands", 12);
        for (int i = 0; i <= 9; ++i) mb2Freq.push_back(b.slider(PARAM_Multiband5_Freq_band0 + i, "F", 1.0f));
        autoEqBands = b.choice(PARAM_NCME_Bands, "NCMBands", &countOptions(), 4);
        for (int i = 0; i < 9; ++i) autoEqFreq.push_back(b.slider(PARAM_NCME_Freq_band0 + i, "F", 1.0f));
        b.finish();
    }

    ModelFixture fixture;
    PEnum* mb1Bands;
    PIntBase* mb2Bands;
    PEnum* autoEqBands;
    std::vector<PFloat*> mb1Freq, mb1Rms, mb1Distortion, mb2Freq, autoEqFreq;
};

}  // namespace

TEST_F(BandTree, ResetWithThreeBandsUsesTheFactoryRowAndEqualStepsAbove)
{
    setDefaultBandFrequencies(*fixture.parSet, 0, true);
    const double ratio = std::sqrt(15000.0 / 50.0);
    const double expected[9] = {50,
                                335,
                                2240,
                                2240 + 9000.0 / 7,
                                2240 + 2 * 9000.0 / 7,
                                2240 + 3 * 9000.0 / 7,
                                2240 + 4 * 9000.0 / 7,
                                2240 + 5 * 9000.0 / 7,
                                2240 + 6 * 9000.0 / 7};
    for (int i = 0; i < 9; ++i) {
        EXPECT_NEAR(mb1Freq[i]->value(ValueCopy::Default), expected[i], expected[i] * 1e-5) << "band " << i;
        EXPECT_EQ(mb1Freq[i]->value(ValueCopy::Current), mb1Freq[i]->value(ValueCopy::Default))
            << "band " << i;
        const double x = 1000.0 / (expected[i] / ratio);
        const double rms = x <= 38.0 ? x + 2.0 : 40.0;
        EXPECT_NEAR(mb1Rms[i]->value(ValueCopy::Current), rms, rms * 1e-4) << "band " << i;
    }
    EXPECT_FLOAT_EQ(mb1Rms[0]->value(ValueCopy::Default), 40.0f);  // x is about 346
    EXPECT_FLOAT_EQ(mb1Distortion[0]->value(ValueCopy::Current), 0.003125f);
    EXPECT_FLOAT_EQ(mb1Distortion[1]->value(ValueCopy::Current), 0.0209375f);
    EXPECT_FLOAT_EQ(mb1Distortion[2]->value(ValueCopy::Current), 0.04f);  // at most 0.04 above band 0
    EXPECT_FLOAT_EQ(mb1Distortion[3]->value(ValueCopy::Default), 0.1f);   // bands above the count keep theirs
    // Band 9 is never touched.
    EXPECT_FLOAT_EQ(mb1Freq[9]->value(ValueCopy::Default), 1000.0f);
    EXPECT_FLOAT_EQ(mb1Freq[9]->value(ValueCopy::Current), 1000.0f);
}

TEST_F(BandTree, WithoutResetDefaultsFollowTheCurrentFrequencies)
{
    mb1Freq[0]->setValue(100.0f);
    mb1Freq[1]->setValue(400.0f);
    mb1Freq[2]->setValue(1600.0f);
    setDefaultBandFrequencies(*fixture.parSet, 0, false);
    const double expected[9] = {100, 400, 1600, 4800, 8000, 11200, 14400, 17600, 20800};
    for (int i = 0; i < 9; ++i) {
        EXPECT_NEAR(mb1Freq[i]->value(ValueCopy::Default), expected[i], expected[i] * 1e-5) << "band " << i;
    }
    // No current value changes.
    EXPECT_FLOAT_EQ(mb1Freq[3]->value(ValueCopy::Current), 400.0f);
    EXPECT_FLOAT_EQ(mb1Rms[0]->value(ValueCopy::Current), 5.0f);
    EXPECT_FLOAT_EQ(mb1Distortion[0]->value(ValueCopy::Current), 0.1f);
    EXPECT_FLOAT_EQ(mb1Distortion[0]->value(ValueCopy::Default), 0.00625f);
}

TEST_F(BandTree, MoreThanNineBandsCountAsNine)
{
    setDefaultBandFrequencies(*fixture.parSet, 2, true);
    const float row[9] = {40, 90, 190, 375, 750, 1500, 3000, 6000, 11000};
    for (int i = 0; i < 9; ++i)
        EXPECT_FLOAT_EQ(mb2Freq[i]->value(ValueCopy::Current), row[i]) << "band " << i;
    EXPECT_FLOAT_EQ(mb2Freq[9]->value(ValueCopy::Default), 1.0f);
}

TEST_F(BandTree, ModuleRowsReplaceTheCommonRows)
{
    setDefaultBandFrequencies(*fixture.parSet, 4, true);
    const float row[4] = {68, 350, 1410, 4530};
    for (int i = 0; i < 4; ++i) EXPECT_FLOAT_EQ(autoEqFreq[i]->value(ValueCopy::Current), row[i]);
    // The step above the count still starts from the common upper edge.
    EXPECT_NEAR(autoEqFreq[4]->value(ValueCopy::Current), 4530 + 9000.0 / 6, 0.01);
    EXPECT_FLOAT_EQ(factoryBandFrequencies(3, 8)[0], 26.0f);
    EXPECT_FLOAT_EQ(factoryBandFrequencies(5, 2)[1], 100.0f);
    EXPECT_FLOAT_EQ(factoryBandFrequencies(0, 8)[0], 49.0f);
    EXPECT_EQ(factoryBandFrequencies(0, 0), nullptr);
    EXPECT_EQ(factoryBandFrequencies(0, 10), nullptr);
}

TEST_F(BandTree, ModuleOneAndUnknownModulesDoNothing)
{
    for (int module : {1, 6, -1}) setDefaultBandFrequencies(*fixture.parSet, module, true);
    EXPECT_FLOAT_EQ(mb1Freq[0]->value(ValueCopy::Current), 100.0f);
    EXPECT_FLOAT_EQ(mb2Freq[0]->value(ValueCopy::Current), 1.0f);
}

TEST_F(BandTree, ResetsOfSaveKindsSetTheBandDefaults)
{
    fixture.parSet->resetSaveKind(ID_SUBLEVEL_MULTIBAND, ValueCopy::Default, false, false, -1);
    EXPECT_FLOAT_EQ(mb1Freq[1]->value(ValueCopy::Current), 335.0f);
    EXPECT_FLOAT_EQ(mb2Freq[1]->value(ValueCopy::Current), 90.0f);
    EXPECT_FLOAT_EQ(autoEqFreq[1]->value(ValueCopy::Current), 1.0f);  // Auto EQ is not part of it
}

TEST_F(BandTree, ResetAllRestartsTheStartUpCounter)
{
    static int restarts = 0;
    restarts = 0;
    fixture.services.onRestartStartupCounter = [](Processor&) { ++restarts; };
    resetAllBandFrequencies(*fixture.parSet, true);
    EXPECT_EQ(restarts, 1);
    EXPECT_FLOAT_EQ(autoEqFreq[0]->value(ValueCopy::Current), 68.0f);
    EXPECT_FLOAT_EQ(mb1Freq[2]->value(ValueCopy::Current), 2240.0f);
}

// The Bass EQ's band frequencies are a family whose ids are not consecutive:
// the defaults land on each band's own parameter, never on the parameters
// that follow the first band's id.
TEST(BandDefaults, BassEqBandsTakeTheirFamilysIds)
{
    ModelFixture fixture;
    fixture.attachProcessor("unused");
    TreeBuilder b(*fixture.parSet);
    b.choice(PARAM_NCME_BASS_Bands, "NCBBands", &countOptions(), 3);
    std::vector<PFloat*> frequency;
    for (int i = 0; i < 9; ++i)
        frequency.push_back(b.slider(familyMemberId(PARAM_NCME_BASS_Freq_band0, i), "F", 1.0f));
    PFloat* neighbour = b.slider(PARAM_NCME_BASS_Freq_band0 + 1, "T", 7.0f);
    b.finish();
    setDefaultBandFrequencies(*fixture.parSet, 5, true);
    const float* row = factoryBandFrequencies(5, 3);
    for (int i = 0; i < 3; ++i)
        EXPECT_FLOAT_EQ(frequency[i]->value(ValueCopy::Current), row[i]) << "band " << i;
    EXPECT_FLOAT_EQ(neighbour->value(ValueCopy::Current), 7.0f);
    EXPECT_NE(familyMemberId(PARAM_NCME_BASS_Freq_band0, 1), PARAM_NCME_BASS_Freq_band0 + 1);
}

TEST(BandDefaults, StartupFrameLimit)
{
    EXPECT_EQ(startupFrameLimit(44100.0f), 176400);
    EXPECT_EQ(startupFrameLimit(-1.0f), 192000);
    EXPECT_EQ(startupFrameLimit(NAN), 192000);
    EXPECT_EQ(startupFrameLimit(1000.0f), 48000);
    EXPECT_EQ(startupFrameLimit(1e6f), 1920000);
}

// ---- copy of Multiband compressor 1 into 2 ----

namespace {

const OptionList& typeOptions()
{
    static OptionVectorList list = [] {
        OptionVectorList l;
        for (int v : {1, 2, 3, 7}) {
            const std::string text = std::to_string(v);
            l.add(v, text.c_str(), text.c_str());
        }
        return l;
    }();
    return list;
}

}  // namespace

TEST(CopyMultiband, CopiesEachSettingByItsValueType)
{
    static int updates = 0;
    updates = 0;
    ModelFixture fixture;
    fixture.services.onUpdateVisibility = [](ParSet&) { ++updates; };
    fixture.attachProcessor("unused");
    TreeBuilder b(*fixture.parSet);
    PEnum* type1 = b.choice(PARAM_Multiband34_Type12, "T1", &typeOptions(), 3);
    PEnum* type2 = b.choice(PARAM_Multiband55_Type12, "T2", &typeOptions(), 1);
    b.slider(PARAM_Multiband3_Drive, "D1", 2.5f);
    PFloat* drive2 = b.slider(PARAM_Multiband5_Drive, "D2", 0.0f);
    std::vector<PFloat*> down1, down2;
    for (int i = 0; i < 9; ++i)
        down1.push_back(b.slider(PARAM_Multiband3_downspeed_band0 + i, "S", 10.0f + i));
    for (int i = 0; i < 9; ++i) down2.push_back(b.slider(PARAM_Multiband5_downspeed_band0 + i, "S", 0.0f));
    b.boolValue(PARAM_Multiband3_wavessquared, "W1", true);
    PBoolBase* waves2 = b.boolValue(PARAM_Multiband5_wavessquared, "W2", false);
    b.choice(PARAM_Multiband3_Bands, "B1", &countOptions(), 6);
    PEnum* bands2 = b.choice(PARAM_Multiband5_Bands, "B2", &countOptions(), 2);
    b.choice(PARAM_Multiband4A_dBlink_soft, "L1", &countOptions(), kEnumUnknown, true);
    PEnum* soft2 = b.choice(PARAM_Multiband5A_dBlink_soft, "L2", &countOptions(), 1, true);
    b.intValue(PARAM_Multiband3_rms_size_band0 + 4, "R1", 33);
    PIntBase* rms2 = b.intValue(PARAM_Multiband5_rms_size_band0 + 4, "R2", 0);
    b.slider(PARAM_Multiband3_steepness_left_band0, "SL0", 5.0f);
    PFloat* left0 = b.slider(PARAM_Multiband5_steepness_left_band0, "SL0", 0.0f);
    b.slider(PARAM_Multiband3_steepness_left_band0 + 1, "SL1", 6.0f);
    PFloat* left1 = b.slider(PARAM_Multiband5_steepness_left_band0 + 1, "SL1", 0.0f);
    PFloat* amplification2 = b.slider(PARAM_Multiband5_Amplification, "A2", 0.0f);  // no source
    b.finish();

    ::testing::internal::CaptureStderr();
    copyMultiband1To2(*fixture.parSet);
    const std::string messages = ::testing::internal::GetCapturedStderr();

    EXPECT_EQ(type2->value(ValueCopy::Current), 7);
    EXPECT_FLOAT_EQ(drive2->value(ValueCopy::Current), 2.5f);
    for (int i = 0; i < 9; ++i) EXPECT_FLOAT_EQ(down2[i]->value(ValueCopy::Current), 10.0f + i);
    EXPECT_TRUE(waves2->value(ValueCopy::Current));
    EXPECT_EQ(bands2->value(ValueCopy::Current), 6);
    EXPECT_EQ(soft2->value(ValueCopy::Current), kEnumUnknown);
    EXPECT_EQ(rms2->value(ValueCopy::Current), 33);
    EXPECT_FLOAT_EQ(left0->value(ValueCopy::Current), 0.0f);  // the left steepness of band 0 is not copied
    EXPECT_FLOAT_EQ(left1->value(ValueCopy::Current), 6.0f);
    EXPECT_FLOAT_EQ(amplification2->value(ValueCopy::Current), 0.0f);
    EXPECT_EQ(updates, 1);

    // Missing parameters are reported per copy and the copy goes on.
    const std::string sourceOnly = "Invalid parameters! Source #" +
                                   std::to_string(PARAM_Multiband3_Amplification) + "\n";
    EXPECT_NE(messages.find(sourceOnly), std::string::npos);
    const std::string both = "Invalid parameters! Source #" +
                             std::to_string(PARAM_Multiband3_TotalMultiplier) + " Target #" +
                             std::to_string(PARAM_Multiband5_TotalMultiplier) + "\n";
    EXPECT_NE(messages.find(both), std::string::npos);

    // Any other compressor type gives type 2.
    type1->setValue(1);
    ::testing::internal::CaptureStderr();
    copyMultiband1To2(*fixture.parSet);
    ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(type2->value(ValueCopy::Current), 2);
}

}  // namespace velorin
