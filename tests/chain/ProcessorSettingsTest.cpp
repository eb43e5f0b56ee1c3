#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "chain/ProcessorSettings.h"
#include "dsp/ParametricEqState.h"
#include "support/SettingsFixture.h"

namespace velorin {

namespace {

bool aligned64(const void* p)
{
    return reinterpret_cast<uintptr_t>(p) % 64 == 0;
}

std::vector<MultibandSettings*> multibands(ProcessorSettings& s)
{
    return {&s.autoEq,     &s.bassEq,          &s.agcMultiband,     &s.multiband1,
            &s.multiband2, &s.naturalDynamics, &s.fourBandMultiband};
}

// The equalisers whose change counter setDefaults advances.
std::vector<ParametricEq*> restartedEqualizers(ProcessorSettings& s)
{
    std::vector<ParametricEq*> eqs = {
        &s.mainEqualizer.eq,  &s.phaseDelay.curve.eq, &s.subBassBoostEq.eq,
        &s.equalizer3.eq,     &s.equalizerBlock1.eq,  &s.equalizerBlock2.eq,
        &s.outputEmphasis.eq, &s.inputDeemphasis.eq,  &s.subBassBoostAgcSub.sidechainEq};
    for (MultibandSettings* m : multibands(s))
        for (AgcEngineSubSettings* e : m->bandEngine) eqs.push_back(&e->sidechainEq);
    return eqs;
}

// Raw bytes of the record and of every record it owns.
std::string snapshot(ProcessorSettings& s)
{
    std::string bytes(reinterpret_cast<const char*>(&s), sizeof s);
    auto add = [&](const void* p, size_t n) {
        if (p) bytes.append(static_cast<const char*>(p), n);
    };
    for (MultibandSettings* m : multibands(s))
        for (int b = 0; b < kMultibandMaxBands; ++b) {
            add(m->bandEngine[b], sizeof(AgcEngineSubSettings));
            add(m->bandCompressor[b], sizeof(CompressorTypeSettings));
            add(m->bandAgc[b], sizeof(AgcEngineSettings));
        }
    add(s.levelHistory.compressorSubSettings, sizeof(AgcEngineSubSettings));
    add(s.levelHistory.compressorSettings, sizeof(AgcEngineSettings));
    return bytes;
}

}  // namespace

TEST(ProcessorSettings, FactoryStateSwitchesEverythingOff)
{
    SettingsPtr s = makeSettings();
    ASSERT_TRUE(s);
    // Module switches.
    const uint8_t switches[] = {s->dehummer1.enable,
                                s->dehummer1.continuousLearning,
                                s->declipper.enabled,
                                s->dequantizer.enabled,
                                s->delossifier.enabled,
                                s->noiseGate[0].enabled,
                                s->naturalDynamics.enabled,
                                s->phaseRotation.enabled,
                                s->phaseDelay.curve.enabled,
                                s->autoEq.enabled,
                                s->agc.engine->enabled,
                                s->stereo[0].azimuthEnabled,
                                s->stereo[0].enabled,
                                s->stereo[1].boostEnabled,
                                s->stereo[1].enabled,
                                s->reverbProtection.enabled,
                                s->mainEqualizer.enabled,
                                s->mainEqualizer.difference,
                                s->bassEq.enabled,
                                s->oldMultiband.enabled,
                                s->multiband1.enabled,
                                s->multiband2.enabled,
                                s->immersiveBass.enabled,
                                s->trueBass.enabled,
                                s->bassBoost.enabled,
                                s->legacyBassBoost.enabled,
                                s->widebandCompressor.enabled,
                                s->finalLimiter.enabled,
                                s->hardLimit.enabled,
                                s->fm.deemphasisOn,
                                s->fm.enabled,
                                s->fm.stereoEncoder,
                                s->fm.stereoPilot,
                                s->fm.rdsEncoder,
                                s->fm.bs412On,
                                s->codec.enabled};
    for (size_t i = 0; i < sizeof switches; ++i) EXPECT_EQ(switches[i], 0) << "switch " << i;
    EXPECT_EQ(s->mainEqualizer.placement, 0);

    // Output pre-emphasis on with 50 us.
    EXPECT_EQ(s->fm.preemphasisOn, 1);
    EXPECT_EQ(s->outputEmphasis.mode, 0);

    // Band counts.
    EXPECT_EQ(s->naturalDynamics.bandCount, 9);
    EXPECT_EQ(s->autoEq.bandCount, 5);
    EXPECT_EQ(s->bassEq.bandCount, 3);
    EXPECT_EQ(s->multiband1.bandCount, 5);
    EXPECT_EQ(s->multiband2.bandCount, 7);
    EXPECT_EQ(s->agcMultiband.bandCount, 1);
    EXPECT_EQ(s->fourBandMultiband.bandCount, 4);
    // Band frequencies: the factory lower edges of each band count, the
    // bands above the count in equal steps from the last one.
    EXPECT_FLOAT_EQ(s->naturalDynamics.lowerEdge[0], 40.0f);
    EXPECT_FLOAT_EQ(s->naturalDynamics.lowerEdge[8], 11000.0f);
    EXPECT_FLOAT_EQ(s->bassEq.lowerEdge[2], 2240.0f);
    EXPECT_FLOAT_EQ(s->multiband2.lowerEdge[6], 6538.0f);
    EXPECT_FLOAT_EQ(s->multiband2.lowerEdge[7], 9538.0f);

    // Bandpass edges of the chain's filter record.
    EXPECT_FLOAT_EQ(s->bandpass.filter[0].highPassHz, 30.0f);
    EXPECT_FLOAT_EQ(s->bandpass.filter[0].lowPassHz, 20000.0f);
    EXPECT_EQ(s->bandpass.filter[0].highPassOn, false);
    EXPECT_EQ(s->bandpass.order, 6);

    // Values other parts read.
    ASSERT_NE(s->agc.engine, nullptr);
    EXPECT_FLOAT_EQ(s->agc.engine->threshold, 21344.451f);
    EXPECT_FLOAT_EQ(s->stftLimiter.targetLevel, 25000.0f);
    EXPECT_FLOAT_EQ(s->finalLimiter.preAmp, 1.0f);
    EXPECT_EQ(s->delossifier.preRingingKiller, 1);
    EXPECT_FLOAT_EQ(s->delossifier.effectStrength, 1.5f);
    EXPECT_EQ(s->codec.version, 3);
    EXPECT_FLOAT_EQ(s->stereo[0].maxAngle, 0.6666667f);
    EXPECT_FLOAT_EQ(s->stereo[0].centerAngle, 0.7777778f);

    // Noise gate thresholds from the default levels: 40.96 for gates 1 and 3,
    // 409.6 for gate 2; entry 0 keeps 32.768.
    for (int b = 1; b < 8; ++b) {
        EXPECT_FLOAT_EQ(s->noiseGate[0].bandThreshold[b], 40.96f);
        EXPECT_FLOAT_EQ(s->noiseGate[1].bandThreshold[b], 409.6f);
        EXPECT_FLOAT_EQ(s->noiseGate3.bandThreshold[b], 40.96f);
    }
    EXPECT_FLOAT_EQ(s->noiseGate[0].bandThreshold[0], 32.768f);
    EXPECT_FLOAT_EQ(s->noiseGateLevels3.scale, 1.0f);  // 2.0 from construction is reset

    // Hear block.
    EXPECT_EQ(s->hear.hearIndex, 99);
    EXPECT_EQ(s->hear.hearSelection, 99);
    EXPECT_EQ(s->hear.hearButtonsEnabled, 1);
    EXPECT_EQ(s->hear.immersiveBassSelector, 4);
    EXPECT_EQ(s->hear.highsExciterSelector, 3);
    for (uint8_t f : s->hear.hearFlags) EXPECT_EQ(f, 0);
}

TEST(ProcessorSettings, BlocksAreAlignedAndLinked)
{
    SettingsPtr s = makeSettings();
    ASSERT_TRUE(s);
    const void* blocks[] = {s.get(),
                            &s->stereo[1],
                            &s->stereo[3],
                            &s->oldMultiband,
                            &s->bandpass.filter[1],
                            &s->noiseGate[1],
                            &s->noiseGateLevels[1],
                            &s->compressorType1,
                            &s->dehummer1,
                            &s->postAgcSub,
                            &s->stereoClip[1],
                            &s->levelHistory,
                            &s->fm,
                            &s->codec,
                            &s->hear,
                            &s->agcEmphasis};
    for (const void* b : blocks) EXPECT_TRUE(aligned64(b));
    std::printf("ProcessorSettings: %zu bytes\n", sizeof(ProcessorSettings));

    EXPECT_EQ(s->agc.emphasis, &s->agcEmphasis);
    EXPECT_EQ(s->preAgc.subSettings, s->agcMultiband.bandEngine[1]);
    EXPECT_EQ(s->agc.engine, s->agcMultiband.bandEngine[1]);
    EXPECT_EQ(s->compressorType1.engine, &s->widebandAgcSub);
    EXPECT_EQ(s->compressorType2.engine, &s->postAgcSub);
    EXPECT_EQ(s->widebandAgc.subSettings, &s->widebandAgcSub);
    EXPECT_EQ(s->postAgcCompressor.subSettings, &s->postAgcSub);
    EXPECT_EQ(s->lowLevelBoost.subSettings, &s->lowLevelBoostSub);
    EXPECT_EQ(s->subBassBoostAgc.subSettings, &s->subBassBoostAgcSub);
    ASSERT_NE(s->levelHistory.compressorSettings, nullptr);
    EXPECT_EQ(s->levelHistory.compressorSettings->subSettings, s->levelHistory.compressorSubSettings);

    // Kinds and variants chosen at construction.
    EXPECT_EQ(s->widebandAgcSub.kind, 3);
    EXPECT_EQ(s->postAgcSub.kind, 2);
    EXPECT_EQ(s->preAgc.symmetricAgc, 1);
    EXPECT_EQ(s->preAgc.variantModifier, 1);
    EXPECT_EQ(s->lowLevelBoost.lowLevelBoostMode, 1);
    EXPECT_EQ(s->subBassBoostAgc.eqVariantFlag, 1);
    EXPECT_EQ(s->compressorType1.type, 0);
    EXPECT_EQ(s->compressorType2.type, 1);
    const int32_t modes[4] = {0, 0, 2, 3};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(s->stereo[i].mode, modes[i]);
        EXPECT_EQ(s->stereo[i].active, 1);
    }
    EXPECT_EQ(s->highsWorker.on, 0);
    EXPECT_EQ(s->holeFillerWorker.variantA, 1);
    EXPECT_EQ(s->holeFillerWorker.on, 1);
    EXPECT_EQ(s->bassExciterWorker.variantB, 1);

    // Per-band records exist as the band-kind bits ask, 64-byte aligned.
    for (MultibandSettings* m : multibands(*s)) {
        EXPECT_EQ(m->configured, 1);
        for (int b = 0; b < kMultibandMaxBands; ++b) {
            ASSERT_NE(m->bandEngine[b], nullptr);
            EXPECT_TRUE(aligned64(m->bandEngine[b]));
            EXPECT_EQ(m->bandCompressor[b] != nullptr, (m->bandKinds & 1) != 0);
            EXPECT_EQ(m->bandAgc[b] != nullptr, (m->bandKinds & 2) != 0);
            if (m->bandCompressor[b]) {
                EXPECT_EQ(m->bandCompressor[b]->engine, m->bandEngine[b]);
            }
            if (m->bandAgc[b]) {
                EXPECT_EQ(m->bandAgc[b]->subSettings, m->bandEngine[b]);
            }
        }
    }
}

TEST(ProcessorSettings, SetDefaultsKeepsLearnedDataHearLayoutAndPointers)
{
    SettingsPtr s = makeSettings();
    ASSERT_TRUE(s);
    AgcEngineSubSettings* band3 = s->multiband1.bandEngine[3];
    s->dehummer1.instance[0].mean[1][100] = 5.0f;
    s->dehummer1.instance[1].length = 4096;
    s->dehummer2.sigmaMultiplier = 7.0f;
    s->hear.hearFlags[27] = 1;
    s->hear.hearIndex = 27;
    s->hear.immersiveBassSelector = 1;
    s->emphasisC.mode = 1;
    s->widebandAgcSub.threshold = 123.0f;  // a detector record setDefaults keeps
    // Values setDefaults restores.
    s->noiseGate[0].enabled = 1;
    s->noiseGateLevels[0].level[2] = 0.5f;
    s->multiband1.enabled = 1;
    s->multiband1.bandCount = 2;
    s->fm.enabled = 1;
    s->codec.port[5] = 1;
    s->agc.engine->threshold = 1.0f;
    s->levelHistory.targetLevelDb = -3.0f;
    s->subBassBoostAgcSub.threshold = 5.0f;
    s->mainEqualizer.placement = 3;

    s->setDefaults();

    EXPECT_EQ(s->dehummer1.instance[0].mean[1][100], 5.0f);
    EXPECT_EQ(s->dehummer1.instance[1].length, 4096);
    EXPECT_EQ(s->dehummer2.sigmaMultiplier, 7.0f);
    EXPECT_EQ(s->hear.hearFlags[27], 1);
    EXPECT_EQ(s->hear.hearIndex, 27);
    EXPECT_EQ(s->hear.immersiveBassSelector, 1);
    EXPECT_EQ(s->emphasisC.mode, 1);
    EXPECT_EQ(s->widebandAgcSub.threshold, 16384.0f);  // rewritten through compressor type 0
    EXPECT_EQ(s->multiband1.bandEngine[3], band3);

    EXPECT_EQ(s->noiseGate[0].enabled, 0);
    EXPECT_FLOAT_EQ(s->noiseGate[0].bandThreshold[3], 40.96f);
    EXPECT_EQ(s->multiband1.enabled, 0);
    EXPECT_EQ(s->multiband1.bandCount, 5);
    EXPECT_EQ(s->fm.enabled, 0);
    EXPECT_EQ(s->codec.port[5], 8854);
    EXPECT_FLOAT_EQ(s->agc.engine->threshold, 21344.451f);
    EXPECT_EQ(s->levelHistory.targetLevelDb, 0.0f);
    EXPECT_EQ(s->subBassBoostAgcSub.threshold, 8192.0f);
    EXPECT_EQ(s->mainEqualizer.placement, 0);
}

namespace {

// A block reset from a temporary copies the temporary's padding bytes,
// which hold whatever the stack held: the byte snapshots compare equal only
// when both resets run on the same (zeroed) stack.
__attribute__((noinline)) void zeroStack()
{
    volatile char area[512 * 1024];
    for (size_t i = 0; i < sizeof area; ++i) area[i] = 0;
}

__attribute__((noinline)) void setDefaultsOnZeroedStack(ProcessorSettings& s)
{
    zeroStack();
    s.setDefaults();
}

}  // namespace

TEST(ProcessorSettings, SetDefaultsTwiceOnlyAdvancesTheEqualizerCounters)
{
    SettingsPtr s(ProcessorSettings::create());
    ASSERT_TRUE(s);
    setDefaultsOnZeroedStack(*s);
    const std::string before = snapshot(*s);
    std::vector<int32_t> counters;
    for (ParametricEq* eq : restartedEqualizers(*s)) counters.push_back(eq->changeCounter());

    setDefaultsOnZeroedStack(*s);

    std::vector<ParametricEq*> eqs = restartedEqualizers(*s);
    for (size_t i = 0; i < eqs.size(); ++i) {
        EXPECT_EQ(eqs[i]->changeCounter(), counters[i] + 1) << "equaliser " << i;
        PeqState::changeCounter(*eqs[i]) = counters[i];
    }
    EXPECT_TRUE(snapshot(*s) == before) << "a value differs after the second setDefaults";
}

TEST(MultibandSettings, LayoutBytesGiveBandCountAndFirstEdge)
{
    struct Case {
        uint8_t nine, seven, eq, bass, highCut, single;
        int32_t bands;
        float firstEdge;
    };
    const Case cases[] = {
        {0, 0, 0, 0, 0, 0, 5, 51.0f},
        {0, 1, 0, 0, 0, 0, 7, 50.0f},
        {0, 1, 0, 1, 0, 1, 1, 50.0f},  // single band wins over the others
        {0, 1, 1, 1, 1, 1, 1, 50.0f},
        {1, 0, 0, 0, 0, 1, 9, 40.0f},  // unless nine-band
        {1, 1, 1, 1, 1, 0, 9, 40.0f},
        {0, 0, 1, 0, 0, 0, 5, 51.0f},
        {0, 1, 1, 1, 0, 0, 7, 50.0f},
        {0, 0, 1, 1, 1, 0, 3, 50.0f},
        {0, 0, 1, 0, 1, 0, 3, 50.0f},
        {0, 0, 0, 1, 1, 0, 5, 51.0f},  // bass and high-cut only count with the eq layout
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << int(c.nine) << int(c.seven) << int(c.eq) << int(c.bass)
                                        << int(c.highCut) << int(c.single));
        auto m = std::make_unique<MultibandSettings>();
        ASSERT_TRUE(m->init(c.nine, 2, 3, c.seven, c.eq, c.bass, c.single, 0));
        m->highCutLayout = c.highCut;
        m->setDefaults();
        EXPECT_EQ(m->bandCount, c.bands);
        EXPECT_FLOAT_EQ(m->lowerEdge[0], c.firstEdge);
        for (int b = 0; b + 1 < kMultibandMaxBands; ++b) EXPECT_LT(m->lowerEdge[b], m->lowerEdge[b + 1]);
        // Variant bytes of the band engines follow eq layout and single band.
        EXPECT_EQ(m->bandAgc[0]->secondGainPath, c.eq && !c.single);
        EXPECT_EQ(m->bandAgc[0]->symmetricAgc, c.single && !c.eq);
        EXPECT_EQ(m->bandAgc[0]->lowLevelBoostMode, c.single && c.eq);
        EXPECT_EQ(m->bandCompressor[0]->variant, c.nine);
    }
}

TEST(MultibandSettings, FourBandDefaults)
{
    auto m = std::make_unique<MultibandSettings>();
    ASSERT_TRUE(m->init(0, 2, 2, 0, 0, 0, 0, 0));
    m->setFourBandDefaults();
    EXPECT_EQ(m->bandCount, 4);
    const float edges[9] = {20, 52, 355, 1160, 8800, 15000, 16000, 17000, 18000};
    for (int b = 0; b < 9; ++b) {
        EXPECT_EQ(m->lowerEdge[b], edges[b]);
        EXPECT_EQ(m->leftSlope[b], 12.0f);
        EXPECT_EQ(m->rightSlope[b], 12.0f);
        EXPECT_EQ(m->bandAgc[b]->feedbackSquared, 1);
        EXPECT_EQ(m->bandEngine[b]->detectionType, 9);
        EXPECT_EQ(m->bandEngine[b]->threshold, 8192.0f);
        EXPECT_EQ(m->bandEngine[b]->knee, 10.0f);
        EXPECT_EQ(m->bandEngine[b]->attackMs, 10.0f);
        EXPECT_EQ(m->bandEngine[b]->releaseMs, 500.0f);
        EXPECT_EQ(m->bandEngine[b]->ratio, 1000.0f);
    }
    EXPECT_EQ(m->releaseMultiplier, 2.0f);
    EXPECT_EQ(m->attackMultiplier, 2.0f);
    const float limits[4] = {35000, 46000, 46000, 48000};
    for (int b = 0; b < 4; ++b) EXPECT_EQ(m->bandEngine[b]->limitLevel, limits[b]);
    EXPECT_EQ(m->bandEngine[4]->limitLevel, 2050000.0f);
    EXPECT_EQ(m->bandAgc[3]->thresholdFactor, 2.0f);
    EXPECT_EQ(m->bandAgc[2]->thresholdFactor, 1.0f);
}

TEST(AgcEngineSettings, VariantDefaults)
{
    struct Case {
        const char* name;
        uint8_t second, symmetric, modifier, lowLevel;
        float maxRelease, maxAttack, linking, extraA, extraB, slowdown;
        float threshold, attack, release, ratio;
        int32_t detection;
    };
    const Case cases[] = {
        {"base", 0, 0, 0, 0, 50, 50, 32, 12, 18, 12, 8192, 30, 75, 1000, 0},
        {"second gain path", 1, 0, 0, 0, 50, 50, 32, 12, 18, 6, 32768, 4, 2.5f, 1000, 5},
        {"symmetric", 0, 1, 0, 0, 45, 6, 2, 10, 16, 12, 21344.451f, 1680, 2625, 1000, 9},
        {"low level boost", 0, 0, 0, 1, 45, 6, 2, 12, 18, 12, 8192, 1680, 2625, 2, 9},
        {"symmetric before the others", 1, 1, 0, 1, 45, 6, 2, 10, 16, 12, 21344.451f, 1680, 2625, 1000, 9},
        {"second before low level boost", 1, 0, 0, 1, 50, 50, 32, 12, 18, 6, 32768, 4, 2.5f, 1000, 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto sub = std::make_unique<AgcEngineSubSettings>();
        auto e = std::make_unique<AgcEngineSettings>();
        e->configured = 1;
        e->secondGainPath = c.second;
        e->symmetricAgc = c.symmetric;
        e->variantModifier = c.modifier;
        e->lowLevelBoostMode = c.lowLevel;
        e->subSettings = sub.get();
        e->maxReleaseSpeed = -1.0f;  // must be rewritten
        e->setDefaults();
        EXPECT_EQ(e->autoFixAttackShape, 1);
        EXPECT_EQ(e->autoFixReleaseShape, 1);
        EXPECT_EQ(e->configured, 1);
        EXPECT_EQ(e->subSettings, sub.get());
        EXPECT_EQ(e->secondGainPath, c.second);
        EXPECT_FLOAT_EQ(e->exceedAttackPercent, 0.1f);
        EXPECT_FLOAT_EQ(e->maxReleaseSpeed, c.maxRelease);
        EXPECT_FLOAT_EQ(e->maxAttackSpeed, c.maxAttack);
        EXPECT_FLOAT_EQ(e->channelLinking, c.linking);
        EXPECT_FLOAT_EQ(e->extraLevelA, c.extraA);
        EXPECT_FLOAT_EQ(e->extraLevelB, c.extraB);
        EXPECT_FLOAT_EQ(e->attackSlowdownAbove, c.slowdown);
        EXPECT_FLOAT_EQ(e->denseBoost, 1.2589f);
        EXPECT_FLOAT_EQ(sub->threshold, c.threshold);
        EXPECT_FLOAT_EQ(sub->attackMs, c.attack);
        EXPECT_FLOAT_EQ(sub->releaseMs, c.release);
        EXPECT_FLOAT_EQ(sub->ratio, c.ratio);
        EXPECT_EQ(sub->detectionType, c.detection);
    }
    AgcEngineSettings pre;
    pre.variantModifier = 1;
    pre.setDefaults();
    EXPECT_FLOAT_EQ(pre.preAgcAttackSpeedup, 20.0f);
    EXPECT_FLOAT_EQ(pre.preAgcReleaseSpeedup, 4.0f);
}

TEST(AgcEngineSettings, DetectorDefaultsKeepKindInitAndRestartTheCurve)
{
    auto sub = std::make_unique<AgcEngineSubSettings>();
    sub->kindInit = 3;
    sub->threshold = 1.0f;
    sub->enabled = 1;
    sub->sidechainEq.setCurvePoint(5, 4.0f);
    const int32_t counter = sub->sidechainEq.changeCounter();
    sub->setDefaults();
    EXPECT_EQ(sub->kind, 3);
    EXPECT_EQ(sub->kindInit, 3);
    EXPECT_EQ(sub->enabled, 0);
    EXPECT_EQ(sub->limitBeforeCompress, 1);
    EXPECT_EQ(sub->threshold, 8192.0f);
    EXPECT_EQ(sub->knee, 0.5f);
    EXPECT_EQ(sub->limitLevel, 2050000.0f);
    EXPECT_EQ(sub->gateLevel, 512.0f);
    EXPECT_EQ(sub->sidechainEq.curve()[5], 0.0f);
    EXPECT_EQ(sub->sidechainEq.changeCounter(), counter + 1);
}

TEST(CompressorTypeSettings, DefaultsByType)
{
    struct Case {
        int32_t type;
        uint8_t variant;
        float threshold, ratio, limit, attack, release;
        int32_t detection;
        float separation;
    };
    const Case cases[] = {
        {0, 0, 16384, 6, 2050000, 30, 250, 0, 1.0f}, {1, 0, 1.5f, 3, 2050000, 30, 50, 0, 1.0f},
        {2, 0, 8192, 3, 2050000, 30, 250, 0, 1.0f},  {3, 0, 16384, 1, 24525, 10, 250, 0, 1.0f},
        {0, 1, 16384, 6, 2050000, 30, 250, 1, 0.5f}, {3, 1, 16384, 1, 24525, 10, 250, 0, 0.5f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "type " << c.type << " variant " << int(c.variant));
        auto sub = std::make_unique<AgcEngineSubSettings>();
        auto rec = std::make_unique<CompressorTypeSettings>();
        sub->detectionType = 7;
        rec->engine = sub.get();
        rec->type = c.type;
        rec->variant = c.variant;
        rec->setDefaults();
        EXPECT_EQ(sub->threshold, c.threshold);
        EXPECT_EQ(sub->ratio, c.ratio);
        EXPECT_EQ(sub->limitLevel, c.limit);
        EXPECT_EQ(sub->attackMs, c.attack);
        EXPECT_EQ(sub->releaseMs, c.release);
        EXPECT_EQ(sub->detectionType, c.detection);
        EXPECT_EQ(sub->channelSeparation, c.separation);
    }
}

TEST(StereoProcessorSettings, ApplyModeWritesTheModeValuesAndKeepsModeAndActive)
{
    struct Case {
        int32_t mode;
        float phase, separation, maxAngle, rampStart, rampEnd;
    };
    const Case cases[] = {
        {0, 1.0f, 1.0f, 1.0f, 0, 0},
        {1, 0.0f, 0.0f, 1.0f, 0, 0},
        {2, 1.0f, 1.0f, 0.5f, 0, 0},
        {3, 0.5f, 0.5f, 0.8888889f, 1000, 1400},
    };
    for (const Case& c : cases) {
        StereoProcessorSettings r;
        r.mode = c.mode;
        r.active = 1;
        r.azimuthEnabled = r.enabled = r.boostEnabled = 1;
        r.applyMode();
        EXPECT_EQ(r.mode, c.mode);
        EXPECT_EQ(r.active, 1);
        EXPECT_EQ(r.azimuthEnabled, 0);
        EXPECT_EQ(r.enabled, 0);
        EXPECT_EQ(r.boostEnabled, 0);
        EXPECT_EQ(r.phaseMultiplier, c.phase);
        EXPECT_EQ(r.separationMultiplier, c.separation);
        EXPECT_EQ(r.maxAngle, c.maxAngle);
        EXPECT_EQ(r.centerAngle, -1.0f);
        EXPECT_EQ(r.rampStartFrequency, c.rampStart);
        EXPECT_EQ(r.rampEndFrequency, c.rampEnd);
        EXPECT_EQ(r.centerBassFrequency, 70.0f);
        EXPECT_EQ(r.phaseFixBadThreshold, 155.0f);
        EXPECT_FLOAT_EQ(r.lminRBoost, 1.2589254f);
    }
    // Another mode changes only the common part.
    StereoProcessorSettings odd;
    odd.mode = 7;
    odd.maxAngle = 0.25f;
    odd.azimuthEnabled = 1;
    odd.enabled = 1;
    odd.applyMode();
    EXPECT_EQ(odd.maxAngle, 0.25f);
    EXPECT_EQ(odd.azimuthEnabled, 1);
    EXPECT_EQ(odd.enabled, 0);
}

TEST(SpectralWorkerSettings, VariantBytesChooseTheFeatureDefaults)
{
    SpectralWorkerSettings highs, holes, bass;
    holes.variantA = 1;
    bass.variantB = 1;
    for (SpectralWorkerSettings* w : {&highs, &holes, &bass}) {
        w->diff = 1;
        w->volume = 9.0f;
        w->setDefaults();
        EXPECT_EQ(w->diff, 0);
        EXPECT_EQ(w->before_mb, 2);
        EXPECT_EQ(w->tuning[0], 1.5f);
        EXPECT_EQ(w->tuning[5], 160.0f);
        EXPECT_EQ(w->original_end_freq[0], 5000.0f);
        EXPECT_EQ(w->original_end_freq[1], 300.0f);
    }
    EXPECT_EQ(highs.on, 0);
    EXPECT_EQ(holes.on, 1);
    EXPECT_EQ(bass.on, 0);
    EXPECT_EQ(highs.volume, 1.0f);
    EXPECT_EQ(holes.volume, 1.41f);
    EXPECT_EQ(bass.volume, 1.0f);
    EXPECT_EQ(highs.start_at_freq_1, 11025.0f);
    EXPECT_EQ(holes.start_at_freq_2, 600.0f);
    EXPECT_EQ(bass.start_at_freq_1, 0.0f);
    EXPECT_EQ(bass.phase_shift[0], 0.5f);
    EXPECT_EQ(holes.variantA, 1);
    EXPECT_EQ(bass.variantB, 1);
}

TEST(LevelHistorySettings, DefaultsAndSafetyCompressor)
{
    auto h = std::make_unique<LevelHistorySettings>();
    ASSERT_TRUE(h->allocateCompressor());
    h->setDefaults();
    EXPECT_EQ(h->inputGainAuto, 1);
    EXPECT_EQ(h->allowedDynamics, 2.75f);
    EXPECT_FLOAT_EQ(h->compressorExtraDynamics, 1.1220185f);
    EXPECT_NEAR(h->windowWeight[0], std::pow(10.0, -0.06), 1e-6);
    EXPECT_NEAR(h->windowWeight[1], std::pow(10.0, -0.055), 1e-6);
    EXPECT_NEAR(h->windowWeight[4], std::pow(10.0, -0.04), 1e-6);
    EXPECT_NEAR(h->windowWeight[7], 0.94406, 1e-5);  // -0.5 dB
    for (int k = 0; k < 8; ++k)
        EXPECT_EQ(h->windowWeight[k], static_cast<float>(std::pow(10.0, -0.06 + 0.005 * k))) << k;
    EXPECT_EQ(h->dropMix, 0.5f);
    AgcEngineSettings* c = h->compressorSettings;
    AgcEngineSubSettings* sub = h->compressorSubSettings;
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->subSettings, sub);
    EXPECT_EQ(c->lookaheadMs, 5.0f);
    EXPECT_EQ(c->rmsSizeMs, 25);
    EXPECT_EQ(c->limitType, 2);
    EXPECT_EQ(c->channelLinking, 0.0f);
    EXPECT_EQ(sub->kind, 2);
    EXPECT_EQ(sub->detectionType, 9);
    EXPECT_FLOAT_EQ(sub->threshold, 7770.516f);
    EXPECT_FLOAT_EQ(sub->limitLevel, 13045.164f);
    EXPECT_EQ(sub->ratio, 2.4f);
}

TEST(CodecDestinationSettings, Defaults)
{
    auto c = std::make_unique<CodecDestinationSettings>();
    EXPECT_EQ(c->enabled, 0);
    EXPECT_EQ(c->version, 3);
    EXPECT_EQ(c->destinationOn[0], 1);
    for (int n = 1; n < kCodecDestinations; ++n) EXPECT_EQ(c->destinationOn[n], 0);
    EXPECT_EQ(c->port[99], 8854);
    EXPECT_EQ(c->multicastTtl[42], 1);
    EXPECT_EQ(c->ristMode[7], 21);
    EXPECT_STREQ(c->advancedUrl[99], "rist://127.0.0.1:8854");
    EXPECT_STREQ(c->address[0], "");
    EXPECT_EQ(c->bitrateV1, 320);
    EXPECT_EQ(c->bitrateV4Plus, 256);
    EXPECT_EQ(c->redundancyDelay, 64);
    EXPECT_EQ(c->redundancyCount, 4);
    EXPECT_EQ(c->rateLimitMargin, 100);
    EXPECT_EQ(c->gpsDeviceChoice, -1);
    EXPECT_EQ(c->gpsBaudRate, 9600);
    EXPECT_FLOAT_EQ(c->gpsStampingDelay, 0.05f);
}

TEST(NoiseGateLevels, ThresholdsAreFlooredAtOneTenth)
{
    NoiseGateSettings gate;
    NoiseGateLevels levels;
    levels.scale = 0.5f;
    levels.level[0] = 2.0f;
    levels.level[1] = 0.001f;
    levels.applyTo(gate, 409.6f);
    EXPECT_FLOAT_EQ(gate.bandThreshold[1], 409.6f);
    EXPECT_FLOAT_EQ(gate.bandThreshold[2], 0.2048f);
    EXPECT_FLOAT_EQ(gate.bandThreshold[3], 204.8f);
    levels.level[1] = 0.0001f;
    levels.applyTo(gate, 409.6f);
    EXPECT_FLOAT_EQ(gate.bandThreshold[2], 0.1f);
    EXPECT_FLOAT_EQ(gate.bandThreshold[0], 32.768f);  // entry 0 is never derived
}

TEST(HearSettings, StageNames)
{
    EXPECT_STREQ(hearStageName(0), "Dehummer");
    EXPECT_STREQ(hearStageName(23), "Pre-AGC");
    EXPECT_STREQ(hearStageName(27), "Equalizer");
    EXPECT_STREQ(hearStageName(35), "Zivodiva Ridid");
    EXPECT_STREQ(hearStageName(42), "Old Multiband Compressor");
    EXPECT_STREQ(hearStageName(59), "Bandpass filter");
    EXPECT_STREQ(hearStageName(64), "cleanup stage");
    EXPECT_STREQ(hearStageName(66), "Advanced Clipper");
    for (int32_t i : {67, 99, 1000, -1}) EXPECT_STREQ(hearStageName(i), "(unknown)");
    for (int32_t i : {14, 38, 43, 51, 63}) EXPECT_STREQ(hearStageName(i), "(unknown)");
    int unknown = 0;
    for (int i = 0; i < kHearStageCount; ++i) unknown += std::string(kHearStageNames[i]) == "(unknown)";
    EXPECT_EQ(unknown, 5);
}

}  // namespace velorin
