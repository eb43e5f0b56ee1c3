// The walkers over the spectral stages' pages: the highs gate's working
// levels, the extra bass exciters' rows per harmonic, and which rows of the
// spectral hole filler and speech detection pages their switches leave shown.
#include <gtest/gtest.h>

#include <string>

#include "WalkersTestSupport.h"
#include "chain/ProcessorSettings.h"
#include "model/ParameterIds.h"
#include "pages/PageRules.h"

namespace velorin {

namespace {

struct SpectralTree : WalkedTree {
    void set(int32_t id, double value) { setParameterValue(byId(id), value); }
    bool shown(int32_t id) { return byId(id)->enabled != 0; }
    ProcessorSettings& settings() { return *tree.settings; }
};

}  // namespace

TEST(SpectralStagesWalkers, HighsGateWorksAtItsBandLevels)
{
    struct Case {
        double level;
        float band;
    };
    // 409.6 x level, and 0.1 below 1/4096.
    for (const Case& c : {Case{0.0, 0.1f}, Case{0.0002, 0.1f}, Case{0.25, 102.4f}, Case{2.0, 819.2f}}) {
        SCOPED_TRACE(c.level);
        SpectralTree t;
        t.set(PARAM_hiyf_NoiseLevel, c.level);
        t.walkers.storeParametersInSettings();
        EXPECT_FLOAT_EQ(t.settings().noiseGateLevels[1].scale, static_cast<float>(c.level));
        for (int band = 1; band < 8; ++band)
            EXPECT_FLOAT_EQ(t.settings().noiseGate[1].bandThreshold[band], c.band) << band;
    }
}

TEST(SpectralStagesWalkers, ExtraExcitersStoreOneHarmonicEach)
{
    SpectralTree t;
    ParSet& s = t.parSet();
    // The rows of the second pass (3rd harmonic) reach element 1 only.
    for (size_t i = 0; i < s.creationOrder.size(); ++i) {
        const RowPosition& p = s.rowPositions[i];
        if (p.row->id == PARAM_exciter_volume_2 && p.index == 1) setParameterValue(s.creationOrder[i], 0.125);
        if (p.row->id == PARAM_exciter_original_end_freq_2 && p.index == 1)
            setParameterValue(s.creationOrder[i], 700);
    }
    t.walkers.storeParametersInSettings();
    const SpectralWorkerSettings& w = t.settings().bassExciterWorker;
    EXPECT_FLOAT_EQ(w.harmonic_volume[0], 0.5f);
    EXPECT_FLOAT_EQ(w.harmonic_volume[1], 0.125f);
    EXPECT_FLOAT_EQ(w.original_end_freq[0], 5000.0f);
    EXPECT_FLOAT_EQ(w.original_end_freq[1], 700.0f);
}

TEST(SpectralStagesWalkers, GroupsFollowTheirSwitches)
{
    struct Case {
        int32_t switchId;
        double value;
        int32_t row;
        bool shown;
    };
    const Case cases[] = {
        {PARAM_VoiceDetection_On, 0, PARAM_VoiceDetection_VoiceMonoOn, false},
        {PARAM_VoiceDetection_On, 1, PARAM_VoiceDetection_VoiceMonoOn, true},
        {PARAM_VoiceDetection_On, 0, PARAM_VoiceDetection_stereo_voice_below, false},
        {PARAM_VoiceDetection_VoiceMonoOn, 0, PARAM_VoiceDetection_stereo_voice_below, false},
        {PARAM_VoiceDetection_VoiceMonoOn, 1, PARAM_VoiceDetection_stereo_voice_below, true},
        {PARAM_VoiceDetection_VoiceSibilanceOn, 0, PARAM_VoiceDetection_voice_threshold, false},
        {PARAM_VoiceDetection_VoiceSibilanceOn, 1, PARAM_VoiceDetection_voice_threshold, true},
        {PARAM_Delossifier_SpectralHole_On, 0, PARAM_Delossifier_SpectralHole_Volume, false},
        {PARAM_Delossifier_SpectralHole_On, 1, PARAM_Delossifier_SpectralHole_Volume, true},
        {PARAM_Delossifier_SpectralHole_On, 1, ID_OPEN_DELOSSIFIERSPECTRAL, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(parameterIdName(c.switchId) + std::string(" ") + parameterIdName(c.row));
        SpectralTree t;
        t.set(PARAM_VoiceDetection_On, 1);
        t.set(PARAM_DelossifierEnabled, 1);
        t.set(PARAM_QualityLatency_BlockSize, 12);
        t.set(c.switchId, c.value);
        // Rows read before their switch follow it one walk late.
        t.walkers.updateVisibility();
        t.walkers.updateVisibility();
        EXPECT_EQ(t.shown(c.row), c.shown);
    }
}

}  // namespace velorin
