// The record side of the chain tests: built with its factory values, and
// its blocks reached through its members. Kept apart from the tests that
// include the emphasis filters.
#include <gtest/gtest.h>

#include "chain/ProcessorSettings.h"
#include "chain/SettingsBlocks.h"
#include "ChainTestSupport.h"

namespace velorin {

TestSettings::TestSettings() : settings_(ProcessorSettings::create())
{
    if (settings_)
        settings_->setDefaults();
}

TestSettings::~TestSettings()
{
    ProcessorSettings::destroy(settings_);
}

void* settingsMember(ProcessorSettings* s, SettingsMember member)
{
    switch (member) {
    case SettingsMember::FirstBandLimits:
        return &s->bandpass.filter[0];
    case SettingsMember::InputDeemphasis:
        return &s->inputDeemphasis;
    case SettingsMember::OutputEmphasis:
        return &s->outputEmphasis;
    case SettingsMember::EmphasisB:
        return &s->emphasisB;
    case SettingsMember::SampleRing:
        return &s->sampleRing;
    case SettingsMember::LongSampleRing:
        return &s->longSampleRing;
    }
    return nullptr;
}

namespace {

// Each named block of the chain's table is the record member of that name.
TEST(SettingsBlocks, EveryBlockIsItsMemberOfTheRecord)
{
    TestSettings settings;
    ProcessorSettings* s = settings.get();
    ASSERT_NE(s, nullptr);
    using B = SettingsBlock;
    const struct {
        SettingsBlock block;
        const void* member;
    } cases[] = {
        {B::StereoRecord0, &s->stereo[0]},
        {B::StereoRecord1, &s->stereo[1]},
        {B::StereoRecord2, &s->stereo[2]},
        {B::StereoRecord3, &s->stereo[3]},
        {B::OldMultiband, &s->oldMultiband},
        {B::PhaseRotation, &s->phaseRotation},
        {B::WidebandCompressor, &s->widebandCompressor},
        {B::AutoEq, &s->autoEq},
        {B::BassEq, &s->bassEq},
        {B::Agc, &s->agc},
        {B::PreAgc, &s->preAgc},
        {B::Multiband110, &s->agcMultiband},
        {B::SampleRing, &s->sampleRing},
        {B::Bandpass, &s->bandpass},
        {B::BandLimits, &s->bandpass.filter[0]},
        {B::EmphasisA, &s->outputEmphasis},
        {B::EmphasisB, &s->emphasisB},
        {B::NoiseGate1, &s->noiseGate[0]},
        {B::NoiseGate2, &s->noiseGate[1]},
        {B::BassExciter, &s->bassExciter},
        {B::StftLimiter, &s->stftLimiter},
        {B::FmHissRemover, &s->fmHissRemover},
        {B::LimiterStage, &s->limiterStage},
        {B::BassAgc, &s->bassAgc},
        {B::LowLatencyPhaseRotator, &s->lowLatencyPhaseRotator},
        {B::Declipper, &s->declipper},
        {B::Dequantizer, &s->dequantizer},
        {B::LongSampleRing, &s->longSampleRing},
        {B::FinalLimiter, &s->finalLimiter},
        {B::PreemphasisLimiter, &s->preemphasisLimiter},
        {B::LaneClipper, &s->laneClipper},
        {B::WidebandBandEngine, nullptr},
        {B::Multiband1, &s->multiband1},
        {B::Multiband2, &s->multiband2},
        {B::MainEqualizer, &s->mainEqualizer},
        {B::PhaseDelay, &s->phaseDelay},
        {B::BandEngine1, &s->compressorType2},
        {B::NaturalDynamics, &s->naturalDynamics},
        {B::Delossifier, &s->delossifier},
        {B::Dehummer, &s->dehummer1},
        {B::WidebandAgc, &s->widebandAgc},
        {B::PostAgcCompressor, &s->postAgcCompressor},
        {B::BassBoost, &s->bassBoost},
        {B::ImmersiveBass, &s->immersiveBass},
        {B::LegacyBassBoost, &s->legacyBassBoost},
        {B::BassClipper, &s->bassClipper},
        {B::HardLimit, &s->hardLimit},
        {B::ReverbProtection, &s->reverbProtection},
        {B::StereoDelay, &s->stereoDelay},
        {B::TrueBass, &s->trueBass},
        {B::SubBassBoostEq, &s->subBassBoostEq},
        {B::SubBassBoostAgc, &s->subBassBoostAgc},
        {B::SpectralWorkerA, &s->highsWorker},
        {B::HighsCrossover, &s->highsCrossover},
        {B::StereoClip1, &s->stereoClip[0]},
        {B::StereoClip2, &s->stereoClip[1]},
        {B::SpectralWorkerB, &s->holeFillerWorker},
        {B::SpectralWorkerC, &s->bassExciterWorker},
        {B::LevelHistory, &s->levelHistory},
        {B::InputDeemphasis, &s->inputDeemphasis},
        {B::LowLevelBoost, &s->lowLevelBoost},
        {B::StereoReverb, &s->stereoReverb},
        {B::StereoReverbEq, &s->equalizer3},
        {B::AnalFmDe, &s->analFmDe},
    };
    ASSERT_EQ(sizeof(cases) / sizeof(cases[0]), static_cast<size_t>(SettingsBlock::Count));
    for (const auto& c : cases)
        EXPECT_EQ(settingsBlock(s, c.block), c.member) << static_cast<int>(c.block);
    EXPECT_EQ(settingsBlock(nullptr, B::Agc), nullptr);
    EXPECT_EQ(settingsBlock(s, B::None), nullptr);
}

}  // namespace

}  // namespace velorin
