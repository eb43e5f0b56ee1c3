// The record side of the chain tests: built with its factory values, and
// its blocks reached through its members. Kept apart from the tests that
// include the emphasis filters.
#include <gtest/gtest.h>

#include "ChainTestSupport.h"
#include "chain/ProcessorSettings.h"
#include "chain/SettingsBlocks.h"

namespace velorin {

TestSettings::TestSettings() : settings_(ProcessorSettings::create())
{
    if (settings_) settings_->setDefaults();
}

TestSettings::~TestSettings()
{
    ProcessorSettings::destroy(settings_);
}

void* settingsMember(ProcessorSettings* s, SettingsMember member)
{
    switch (member) {
    case SettingsMember::FirstBandLimits: return &s->bandpass.filter[0];
    case SettingsMember::InputDeemphasis: return &s->inputDeemphasis;
    case SettingsMember::OutputEmphasis: return &s->outputEmphasis;
    case SettingsMember::SampleRing: return &s->sampleRing;
    case SettingsMember::LongSampleRing: return &s->longSampleRing;
    }
    return nullptr;
}

namespace {

// Each block a path names is that member of the record, arrays and nested
// records included.
TEST(SettingsBlocks, EveryBlockIsItsMemberOfTheRecord)
{
    TestSettings settings;
    ProcessorSettings* s = settings.get();
    ASSERT_NE(s, nullptr);
    using PS = ProcessorSettings;
    const struct {
        const char* name;
        const void* block;
        const void* member;
    } cases[] = {
        {"stereo[0]", SettingsBlock<&PS::stereo, 0>::in(s), &s->stereo[0]},
        {"stereo[1]", SettingsBlock<&PS::stereo, 1>::in(s), &s->stereo[1]},
        {"stereo[2]", SettingsBlock<&PS::stereo, 2>::in(s), &s->stereo[2]},
        {"stereo[3]", SettingsBlock<&PS::stereo, 3>::in(s), &s->stereo[3]},
        {"oldMultiband", SettingsBlock<&PS::oldMultiband>::in(s), &s->oldMultiband},
        {"phaseRotation", SettingsBlock<&PS::phaseRotation>::in(s), &s->phaseRotation},
        {"widebandCompressor", SettingsBlock<&PS::widebandCompressor>::in(s), &s->widebandCompressor},
        {"autoEq", SettingsBlock<&PS::autoEq>::in(s), &s->autoEq},
        {"bassEq", SettingsBlock<&PS::bassEq>::in(s), &s->bassEq},
        {"agc", SettingsBlock<&PS::agc>::in(s), &s->agc},
        {"preAgc", SettingsBlock<&PS::preAgc>::in(s), &s->preAgc},
        {"agcMultiband", SettingsBlock<&PS::agcMultiband>::in(s), &s->agcMultiband},
        {"sampleRing", SettingsBlock<&PS::sampleRing>::in(s), &s->sampleRing},
        {"bandpass", SettingsBlock<&PS::bandpass>::in(s), &s->bandpass},
        {"bandpass.filter[0]", SettingsBlock<&PS::bandpass, &BandpassSettings::filter, 0>::in(s),
         &s->bandpass.filter[0]},
        {"outputEmphasis", SettingsBlock<&PS::outputEmphasis>::in(s), &s->outputEmphasis},
        {"noiseGate[0]", SettingsBlock<&PS::noiseGate, 0>::in(s), &s->noiseGate[0]},
        {"noiseGate[1]", SettingsBlock<&PS::noiseGate, 1>::in(s), &s->noiseGate[1]},
        {"bassExciter", SettingsBlock<&PS::bassExciter>::in(s), &s->bassExciter},
        {"stftLimiter", SettingsBlock<&PS::stftLimiter>::in(s), &s->stftLimiter},
        {"fmHissRemover", SettingsBlock<&PS::fmHissRemover>::in(s), &s->fmHissRemover},
        {"limiterStage", SettingsBlock<&PS::limiterStage>::in(s), &s->limiterStage},
        {"bassAgc", SettingsBlock<&PS::bassAgc>::in(s), &s->bassAgc},
        {"lowLatencyPhaseRotator", SettingsBlock<&PS::lowLatencyPhaseRotator>::in(s),
         &s->lowLatencyPhaseRotator},
        {"declipper", SettingsBlock<&PS::declipper>::in(s), &s->declipper},
        {"dequantizer", SettingsBlock<&PS::dequantizer>::in(s), &s->dequantizer},
        {"longSampleRing", SettingsBlock<&PS::longSampleRing>::in(s), &s->longSampleRing},
        {"finalLimiter", SettingsBlock<&PS::finalLimiter>::in(s), &s->finalLimiter},
        {"preemphasisLimiter", SettingsBlock<&PS::preemphasisLimiter>::in(s), &s->preemphasisLimiter},
        {"laneClipper", SettingsBlock<&PS::laneClipper>::in(s), &s->laneClipper},
        {"multiband1", SettingsBlock<&PS::multiband1>::in(s), &s->multiband1},
        {"multiband2", SettingsBlock<&PS::multiband2>::in(s), &s->multiband2},
        {"mainEqualizer", SettingsBlock<&PS::mainEqualizer>::in(s), &s->mainEqualizer},
        {"phaseDelay", SettingsBlock<&PS::phaseDelay>::in(s), &s->phaseDelay},
        {"compressorType2", SettingsBlock<&PS::compressorType2>::in(s), &s->compressorType2},
        {"naturalDynamics", SettingsBlock<&PS::naturalDynamics>::in(s), &s->naturalDynamics},
        {"delossifier", SettingsBlock<&PS::delossifier>::in(s), &s->delossifier},
        {"dehummer1", SettingsBlock<&PS::dehummer1>::in(s), &s->dehummer1},
        {"widebandAgc", SettingsBlock<&PS::widebandAgc>::in(s), &s->widebandAgc},
        {"postAgcCompressor", SettingsBlock<&PS::postAgcCompressor>::in(s), &s->postAgcCompressor},
        {"bassBoost", SettingsBlock<&PS::bassBoost>::in(s), &s->bassBoost},
        {"immersiveBass", SettingsBlock<&PS::immersiveBass>::in(s), &s->immersiveBass},
        {"legacyBassBoost", SettingsBlock<&PS::legacyBassBoost>::in(s), &s->legacyBassBoost},
        {"bassClipper", SettingsBlock<&PS::bassClipper>::in(s), &s->bassClipper},
        {"hardLimit", SettingsBlock<&PS::hardLimit>::in(s), &s->hardLimit},
        {"reverbProtection", SettingsBlock<&PS::reverbProtection>::in(s), &s->reverbProtection},
        {"stereoDelay", SettingsBlock<&PS::stereoDelay>::in(s), &s->stereoDelay},
        {"trueBass", SettingsBlock<&PS::trueBass>::in(s), &s->trueBass},
        {"subBassBoostEq", SettingsBlock<&PS::subBassBoostEq>::in(s), &s->subBassBoostEq},
        {"subBassBoostAgc", SettingsBlock<&PS::subBassBoostAgc>::in(s), &s->subBassBoostAgc},
        {"highsWorker", SettingsBlock<&PS::highsWorker>::in(s), &s->highsWorker},
        {"highsCrossover", SettingsBlock<&PS::highsCrossover>::in(s), &s->highsCrossover},
        {"stereoClip[0]", SettingsBlock<&PS::stereoClip, 0>::in(s), &s->stereoClip[0]},
        {"stereoClip[1]", SettingsBlock<&PS::stereoClip, 1>::in(s), &s->stereoClip[1]},
        {"holeFillerWorker", SettingsBlock<&PS::holeFillerWorker>::in(s), &s->holeFillerWorker},
        {"bassExciterWorker", SettingsBlock<&PS::bassExciterWorker>::in(s), &s->bassExciterWorker},
        {"levelHistory", SettingsBlock<&PS::levelHistory>::in(s), &s->levelHistory},
        {"inputDeemphasis", SettingsBlock<&PS::inputDeemphasis>::in(s), &s->inputDeemphasis},
        {"lowLevelBoost", SettingsBlock<&PS::lowLevelBoost>::in(s), &s->lowLevelBoost},
        {"stereoReverb", SettingsBlock<&PS::stereoReverb>::in(s), &s->stereoReverb},
        {"equalizer3", SettingsBlock<&PS::equalizer3>::in(s), &s->equalizer3},
        {"analFmDe", SettingsBlock<&PS::analFmDe>::in(s), &s->analFmDe},
    };
    for (const auto& c : cases) EXPECT_EQ(c.block, c.member) << c.name;
    EXPECT_EQ(SettingsBlock<&PS::agc>::in(nullptr), nullptr);
}

}  // namespace

}  // namespace velorin
