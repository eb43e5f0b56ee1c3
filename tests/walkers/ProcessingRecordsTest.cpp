// The processing rows whose fields only the walkers name: the spectrum
// correction's band controls, the multiband compressors' sudden-drop values
// and coupling matrix, and the reverb's wall-roughness display.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "WalkersTestSupport.h"
#include "dynamics/MultibandDynamics.h"
#include "pages/PageRules.h"
#include "params/PFloat.h"

namespace velorin {

namespace {

struct RecordsTree : WalkedTree {
    RecordsTree()
    {
        update();
        update();
    }
    ProcessorSettings& settings() { return *tree.settings; }
    void set(int32_t id, double value) { setParameterValue(byId(id), value); }
    double value(int32_t id) { return parameterValue(byId(id)); }
};

using FieldOf = std::function<float&(ProcessorSettings&, int32_t band)>;

}  // namespace

// Each band row reaches its own band's field on a store walk and comes back
// from it on a load walk.
TEST(ProcessingRecords, SpectrumCorrectionBandsReachTheirFields)
{
    struct Case {
        const char* name;
        int32_t firstId;
        double stored;  // a value the row takes, stored through the parameter
        double loaded;  // a value written into the field, loaded back
        FieldOf field;
    };
    const Case cases[] = {
        {"threshold", PARAM_NCME_threshold_band0, 65536.0, 16384.0,
         [](ProcessorSettings& s, int32_t b) -> float& { return s.autoEq.bandEngine[b]->threshold; }},
        {"effect strength", PARAM_NCME_effect_strength_band0, 0.75, 0.25,
         [](ProcessorSettings& s, int32_t b) -> float& { return s.autoEq.effectStrength[b]; }},
        {"max cut", PARAM_NCME_minimum_level_band0, -6.0, -3.0,
         [](ProcessorSettings& s, int32_t b) -> float& { return s.autoEq.minimumLevel[b]; }},
        {"max boost", PARAM_NCME_maximum_level_band0, 12.0, 3.0,
         [](ProcessorSettings& s, int32_t b) -> float& { return s.autoEq.maximumLevel[b]; }},
        {"speech", PARAM_NCME_voice_effect_band0, 0.5, 0.25,
         [](ProcessorSettings& s, int32_t b) -> float& { return s.autoEq.speechReduction[b]; }},
        {"channel linking", PARAM_NCME_channel_linking_band0, 6.0, 12.0,
         [](ProcessorSettings& s, int32_t b) -> float& { return s.autoEq.bandAgc[b]->channelLinking; }},
        {"gate threshold", PARAM_NCME_gate_threshold_hard_band0, 0.25, 0.125,
         [](ProcessorSettings& s, int32_t b) -> float& { return s.autoEq.gateThreshold[b]; }},
        {"gate target speed", PARAM_NCME_gate_target_max_speed_db_per_second_band0, 3.0, 6.0,
         [](ProcessorSettings& s, int32_t b) -> float& { return s.autoEq.gateTargetSpeed[b]; }},
        {"gate recovery speed", PARAM_NCME_gate_recovery_max_speed_db_per_second_band0, 4.0, 2.0,
         [](ProcessorSettings& s, int32_t b) -> float& { return s.autoEq.gateRecoverySpeed[b]; }},
    };
    RecordsTree t;
    const int32_t band = 6;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const float neighbour = c.field(t.settings(), band - 1);
        t.set(c.firstId + band, c.stored);
        t.update();
        EXPECT_FLOAT_EQ(c.field(t.settings(), band), static_cast<float>(c.stored));
        EXPECT_FLOAT_EQ(c.field(t.settings(), band - 1), neighbour) << "the band's own field only";
        c.field(t.settings(), band) = static_cast<float>(c.loaded);
        t.walkers.setParametersFromSettings();
        EXPECT_FLOAT_EQ(t.value(c.firstId + band), c.loaded);
    }
    // The adjustment time is the block's, from 500 ms; the kick time is the
    // attack multiplier.
    EXPECT_FLOAT_EQ(t.value(PARAM_NCME_ReleaseMultiplier), 500.0);
    EXPECT_FLOAT_EQ(t.settings().autoEq.releaseMultiplier, 500.0f);
    t.set(PARAM_NCME_AttackMultiplier, 0.5);
    t.update();
    EXPECT_FLOAT_EQ(t.settings().autoEq.attackMultiplier, 0.5f);
    // A band's output level shows against the factor the module reports.
    t.settings().autoEq.outputFactor[band] = 2.0f;
    t.walkers.updateGreying(false);
    auto* output = dynamic_cast<PFloat*>(t.byId(PARAM_NCME_amplification_out_band0 + band));
    ASSERT_NE(output, nullptr);
    EXPECT_FLOAT_EQ(output->displayMultiplier, 2.0f);
}

// The effective sudden-drop factor of every band of both compressors is
// 1 + (dynamic speed change - 1) x relative slowdown x relative speedup, read
// from the band's record (not from the sliders, which clamp), after a load
// walk and after a store walk.
TEST(ProcessingRecords, SuddenDropFactorOfEveryBand)
{
    struct Case {
        const char* name;
        MultibandSettings ProcessorSettings::*block;
        int32_t speedupId;
        int32_t switchId;
    };
    const Case cases[] = {
        {"Multiband 1", &ProcessorSettings::multiband1, PARAM_Multiband4_sdp_speedup_band0,
         PARAM_Multiband4_sudden_drop_protection_band0},
        {"Multiband 2", &ProcessorSettings::multiband2, PARAM_Multiband5_sdp_speedup_band0,
         PARAM_Multiband5_sudden_drop_protection_band0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RecordsTree t;
        MultibandSettings& block = t.settings().*c.block;
        for (int32_t b = 0; b < kMultibandMaxBands; ++b) {
            AgcEngineSettings& e = *block.bandAgc[b];
            EXPECT_FLOAT_EQ(e.suddenDropFactor, 1.0f) << "no speedup by default";
            e.maxDynamicAdjust = 3.0f;
            e.maxSlowdown = 0.5f;
            e.suddenDropRelativeSpeedup = 2.0f;
        }
        t.walkers.setParametersFromSettings();
        for (int32_t b = 0; b < kMultibandMaxBands; ++b)
            EXPECT_FLOAT_EQ(block.bandAgc[b]->suddenDropFactor, 3.0f) << b;
        // Through the sliders: the speedup of band 4 at 50 %, the switch on.
        t.set(c.speedupId + 4, 0.5);
        t.set(c.switchId + 4, 1);
        t.walkers.storeParametersInSettings();
        EXPECT_EQ(block.bandAgc[4]->suddenDropOn, 1);
        EXPECT_FLOAT_EQ(block.bandAgc[4]->suddenDropRelativeSpeedup, 0.5f);
        EXPECT_FLOAT_EQ(block.bandAgc[4]->suddenDropFactor, 1.0f + 2.0f * 0.5f * 0.5f);
    }
}

// The coupling matrix: each cell is its own matrix entry; once the
// container has measured rows the matrix does not hold, the rows switched to
// automatic take the container's cells as value and default in the next
// load or store walk (the store walk writes them into the matrix); a walk
// that finds them in the matrix leaves the sliders alone.
TEST(ProcessingRecords, CouplingMatrixAndItsAutomaticRows)
{
    struct Case {
        const char* name;
        MultibandSettings ProcessorSettings::*block;
        int32_t switchId, typeId, bandsId, cellId, autoId, normalizeId;
        const AutomaticCouplingRows* PageSources::*rows;
    };
    const Case cases[] = {
        {"Multiband 1", &ProcessorSettings::multiband1, PARAM_multiband3_on, PARAM_Multiband34_Type12,
         PARAM_Multiband3_Bands, PARAM_Multiband3_BandCouplingMatrix_1_1,
         PARAM_Multiband3_BandCouplingMatrix_Auto_1, PARAM_Multiband3_BandCouplingMatrix_Norm_1,
         &PageSources::multiband1Coupling},
        {"Multiband 2", &ProcessorSettings::multiband2, PARAM_multiband5_on, PARAM_Multiband55_Type12,
         PARAM_Multiband5_Bands, PARAM_Multiband5_BandCouplingMatrix_1_1,
         PARAM_Multiband5_BandCouplingMatrix_Auto_1, PARAM_Multiband5_BandCouplingMatrix_Norm_1,
         &PageSources::multiband2Coupling},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RecordsTree t;
        MultibandSettings& block = t.settings().*c.block;
        AutomaticCouplingRows measured;  // the container's rows: none measured yet
        t.tree.sources.*c.rows = &measured;
        t.set(c.switchId, 1);
        t.set(c.typeId, 2);
        t.set(c.bandsId, 4);
        t.set(c.autoId + 1, 1);  // row 2 automatic
        t.set(c.normalizeId + 2, 1);
        t.set(c.cellId + 2 * 10 + 3, 0.4);
        t.update();
        t.update();
        EXPECT_EQ(block.couplingAuto[1], 1);
        EXPECT_EQ(block.couplingNormalize[2], 1);
        EXPECT_FLOAT_EQ(block.couplingMatrix[2][3], 0.4f);
        auto* automatic = dynamic_cast<PFloat*>(t.byId(c.cellId + 10 + 2));
        auto* manual = dynamic_cast<PFloat*>(t.byId(c.cellId + 2 * 10 + 2));
        ASSERT_NE(automatic, nullptr);
        ASSERT_NE(manual, nullptr);
        const float manualDefault = manual->defaultValue();
        for (int32_t j = 0; j < kMultibandMaxBands; ++j) {
            block.couplingMatrix[1][j] = 0.25f;
            block.couplingMatrix[2][j] = 0.75f;
        }
        // Nothing measured: a load takes values only.
        t.walkers.setParametersFromSettings();
        EXPECT_FLOAT_EQ(parameterValue(automatic), 0.25);
        EXPECT_NE(automatic->defaultValue(), 0.25f);
        // Measured rows the matrix does not hold: a load takes the automatic
        // row's cells (value and default) and leaves the matrix as it is.
        measured.rows = 4;
        for (int32_t j = 0; j < kMultibandMaxBands; ++j) {
            measured.cell[1][j] = 0.3f;
            measured.cell[2][j] = 0.9f;  // row 3 is not automatic
        }
        t.walkers.setParametersFromSettings();
        EXPECT_FLOAT_EQ(parameterValue(automatic), 0.3);
        EXPECT_FLOAT_EQ(automatic->defaultValue(), 0.3f);
        EXPECT_FLOAT_EQ(block.couplingMatrix[1][2], 0.25f);
        EXPECT_FLOAT_EQ(manual->defaultValue(), manualDefault) << "a manual row keeps its default";
        EXPECT_FLOAT_EQ(parameterValue(manual), 0.75);
        // A store walk takes the automatic row from the container over the
        // slider into the matrix; a manual row goes into the matrix.
        for (int32_t j = 0; j < kMultibandMaxBands; ++j) measured.cell[1][j] = 0.5f;
        t.set(c.cellId + 10 + 2, 0.1);
        t.set(c.cellId + 2 * 10 + 2, 0.1);
        t.walkers.storeParametersInSettings();
        EXPECT_FLOAT_EQ(parameterValue(automatic), 0.5);
        EXPECT_FLOAT_EQ(automatic->defaultValue(), 0.5f);
        for (int32_t j = 0; j < kMultibandMaxBands; ++j)
            EXPECT_FLOAT_EQ(block.couplingMatrix[1][j], 0.5f) << j;
        EXPECT_FLOAT_EQ(block.couplingMatrix[2][2], 0.1f);
        // The matrix holds the measured row: the next walks leave the
        // sliders alone, and a row measured anew is taken again.
        auto* other = dynamic_cast<PFloat*>(t.byId(c.cellId + 10 + 3));
        ASSERT_NE(other, nullptr);
        other->setDefaultValue(0.125f);
        t.walkers.setParametersFromSettings();
        t.walkers.storeParametersInSettings();
        EXPECT_FLOAT_EQ(other->defaultValue(), 0.125f);
        measured.cell[1][3] = 0.625f;
        t.walkers.storeParametersInSettings();
        EXPECT_FLOAT_EQ(block.couplingMatrix[1][3], 0.625f);
        EXPECT_FLOAT_EQ(other->defaultValue(), 0.625f);
    }
}

// The wall roughness shows against 100 x the reverb's last mirror-source
// distance; before the reverb ran the factor is 0 and typed text is refused.
TEST(ProcessingRecords, WallRoughnessFollowsTheMirrorDistance)
{
    RecordsTree t;
    auto* roughness = dynamic_cast<PFloat*>(t.byId(PARAM_StereoReverb_wall_smoothness_errors));
    ASSERT_NE(roughness, nullptr);
    EXPECT_FLOAT_EQ(roughness->displayMultiplier, 0.0f);
    const double before = parameterValue(roughness);
    roughness->setFromClientText(1, "2");
    EXPECT_EQ(parameterValue(roughness), before);
    const float mirrorDistance = 12.5f;
    t.tree.sources.reverbMirrorDistance = &mirrorDistance;
    for (auto walk : {&ParameterWalkers::updateVisibility, &ParameterWalkers::storeParametersInSettings}) {
        roughness->setDisplayMultiplier(0.0f);
        (t.walkers.*walk)();
        EXPECT_FLOAT_EQ(roughness->displayMultiplier, 1250.0f);
    }
    roughness->setDisplayMultiplier(0.0f);
    t.walkers.updateGreying(false);
    EXPECT_FLOAT_EQ(roughness->displayMultiplier, 1250.0f);
}

// The AGC page shows what the AGC's type, band counts and switches allow:
// one table of settings and the rows they show or hide.
TEST(ProcessingAgcPage, RowsFollowTypeBandsAndSwitches)
{
    struct Setting {
        int32_t id;
        double value;
    };
    struct Expect {
        int32_t id;
        bool shown;
    };
    struct Case {
        const char* name;
        std::vector<Setting> settings;
        std::vector<Expect> expects;
    };
    const Case cases[] = {
        {"current AGC, two bands",
         {{PARAM_Agc_Type12, 2}, {PARAM_AGC2_UseTwoBands, 2}},
         {{PARAM_Agc2_matrix, true},
          {ID_OPEN_AGCMATRIX, false},
          {PARAM_multibandAgc_matrix, false},
          {ID_Agc_OutBarX_1, true},
          {ID_Agc_OutBarX_2, true},
          {ID_Agc_OutBarX_3, false},
          {ID_Agc_OutBarX_4, false},
          {PARAM_AGC2BASS_downspeed, true},
          {PARAM_AGC2BASS_attackSpeedThreshold, true},
          {PARAM_Dualband_Window, true},
          {PARAM_Agc2_matrix_threshold, false}}},
        {"current AGC, one band",
         {{PARAM_Agc_Type12, 2}, {PARAM_AGC2_UseTwoBands, 1}},
         {{ID_Agc_OutBarX_1, false},
          {ID_Agc_OutBarX_2, true},
          {PARAM_AGC2BASS_downspeed, false},
          {PARAM_AGC2BASS_attackSpeedThreshold, false},
          {PARAM_AGC2BASS_DualbandVol1, false},
          {PARAM_Dualband_Window, true},
          {PARAM_AGC2_Freq_band0, false},
          {PARAM_AGC2_Freq_band0 + 1, true}}},
        {"current AGC, four bands",
         {{PARAM_Agc_Type12, 2}, {PARAM_AGC2_UseTwoBands, 4}},
         {{ID_Agc_OutBarX_3, true}, {ID_Agc_OutBarX_4, true}, {PARAM_AGC2_Freq_band3, true}}},
        {"legacy AGC, two bands",
         {{PARAM_Agc_Type12, 1}, {PARAM_Dualband_UseTwoBands, 2}},
         {{PARAM_Agc2_matrix, false},
          {ID_OPEN_AGCMATRIX, true},
          {PARAM_multibandAgc_matrix, true},
          {ID_Agc_OutBarX_Pre, true},
          {ID_Agc_OutBarX_1, true},
          {ID_Agc_OutBarX_2, false},
          {PARAM_AGC2BASS_downspeed, false},
          {PARAM_Dualband_Window, false},
          {PARAM_AGC2_Freq_band1, false}}},
        {"matrix modes",
         {{PARAM_Agc_Type12, 2}, {PARAM_Agc2_matrix, 1}, {PARAM_Agc2_matrix_never_reduce, 1}},
         {{PARAM_Agc2_matrix_threshold, true},
          {PARAM_Agc2_matrix_ratio, true},
          {PARAM_AGC2BASS_matrix_threshold_relative_band1, true}}},
        {"AGC off",
         {{PARAM_DualbandEnabled, 0}},
         {{PARAM_Agc_Type12, false},
          {ID_OPEN_AGC, true},
          {PARAM_Agc2_matrix, false},
          {ID_Agc_OutBarX_2, false},
          {PARAM_AGC2_downspeed, false}}},
        {"sudden jump protection",
         {{PARAM_Agc_Type12, 2}, {PARAM_AGC2_sudden_jump_protection_on, 1}},
         {{PARAM_AGC2_sudden_jump_minimum_detection_threshold, true},
          {PARAM_AGC2_sudden_jump_full_detection_threshold, true},
          {PARAM_AGC2_sudden_jump_level_boost, true}}},
        {"window half-life off",
         {{PARAM_Agc_Type12, 2}, {PARAM_AGC2_window_inside_halflife, 100}},
         {{PARAM_AGC2_window_inside_maxup, false}, {PARAM_AGC2_window_inside_maxdown, false}}},
        {"sudden drop protection on",
         {{PARAM_Agc_Type12, 2}, {PARAM_AGC2_sudden_drop_protection_band1, 1}},
         {{PARAM_AGC2_sdp_threshold_band1, true},
          {PARAM_AGC2_sdp_threshold_end_band1, true},
          {PARAM_AGC2_sdp_threshold_band0, false},
          {PARAM_AGC2_sdp_threshold_end_band0, false}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RecordsTree t;
        t.set(PARAM_DualbandEnabled, 1);
        for (const Setting& s : c.settings) t.set(s.id, s.value);
        t.update();
        t.update();
        for (const Expect& e : c.expects)
            EXPECT_EQ(t.byId(e.id)->enabled != 0, e.shown) << parameterIdName(e.id);
    }
}

// The upper bands' behaviour rows follow their own band: in use below the
// band count, their window and release speed rows deciding the rows under
// them, each band by its own values.
TEST(ProcessingAgcPage, UpperBandRowsFollowTheirBand)
{
    struct Setting {
        int32_t firstId;  // the row family; member = band
        int32_t band;
        double value;
    };
    struct Expect {
        int32_t firstId;
        bool band2;
        bool band3;
    };
    struct Case {
        const char* name;
        double type;
        double bands;
        std::vector<Setting> settings;
        std::vector<Expect> expects;
    };
    constexpr int32_t volume = PARAM_AGC2_DualbandVol2 - 2;
    constexpr int32_t attack = PARAM_AGC2_downspeed2 - 2;
    constexpr int32_t attackLimit = PARAM_AGC2_attackSpeedThreshold2 - 2;
    constexpr int32_t releaseLimit = PARAM_AGC2_releaseSpeedThreshold2 - 2;
    constexpr int32_t window = PARAM_Dualband_Window_band2 - 2;
    constexpr int32_t halfLife = PARAM_AGC2_window_inside_halflife_band2 - 2;
    constexpr int32_t maxUp = PARAM_AGC2_window_inside_maxup_band2 - 2;
    constexpr int32_t linking = PARAM_AGC2_channel_linking_band2 - 2;
    constexpr int32_t matrixThreshold = PARAM_AGC2BASS_matrix_threshold_relative_band0;
    constexpr int32_t monitor = PARAM_AGC2_monitor_band0;
    constexpr int32_t dropSwitch = PARAM_AGC2_sudden_drop_protection_band0;
    constexpr int32_t dropThreshold = PARAM_AGC2_sdp_threshold_band0;
    constexpr int32_t dropSpeedup = PARAM_AGC2_sdp_speedup_band0;
    const Case cases[] = {
        {"three bands, hear and difference buttons",
         2,
         3,
         {{PARAM_GUI_enable_hear_and_difference, -1, 1}},
         {{volume, true, false},
          {attack, true, false},
          {attackLimit, true, false},
          {releaseLimit, true, false},
          {window, true, false},
          {linking, true, false},
          {matrixThreshold, false, false},
          {monitor, true, false}}},
        {"four bands, matrix mode",
         3,
         4,
         {{PARAM_Agc2_matrix, -1, 1}},
         {{volume, true, true}, {window, true, true}, {matrixThreshold, true, true}}},
        {"two bands", 2, 2, {}, {{volume, false, false}, {window, false, false}, {monitor, false, false}}},
        {"legacy AGC",
         1,
         4,
         {},
         {{volume, false, false}, {attackLimit, false, false}, {linking, false, false}}},
        {"window half-life of band 3 only",
         2,
         4,
         {{window, 2, 6}, {window, 3, 6}, {halfLife, 2, 10}, {halfLife, 3, 100}},
         {{halfLife, true, true}, {maxUp, true, false}}},
        {"sudden drop on band 2",
         2,
         4,
         {{dropSwitch, 2, 1}},
         {{dropSwitch, true, true}, {dropThreshold, true, false}, {dropSpeedup, true, false}}},
        {"band 3's window and release speed at their ends",
         2,
         4,
         {{window, 2, 6}, {halfLife, 2, 10}, {window, 3, 0}, {releaseLimit, 3, 50}, {dropSwitch, 3, 1}},
         {{halfLife, true, false},
          {maxUp, true, false},
          {dropSwitch, true, false},
          {dropSpeedup, false, false}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RecordsTree t;
        t.set(PARAM_DualbandEnabled, 1);
        t.set(PARAM_Agc_Type12, c.type);
        t.set(PARAM_AGC2_UseTwoBands, c.bands);
        for (const Setting& s : c.settings)
            t.set(s.band < 0 ? s.firstId : familyMemberId(s.firstId, s.band), s.value);
        t.update();
        t.update();
        for (const Expect& e : c.expects) {
            EXPECT_EQ(t.byId(familyMemberId(e.firstId, 2))->enabled != 0, e.band2)
                << parameterIdName(e.firstId);
            EXPECT_EQ(t.byId(familyMemberId(e.firstId, 3))->enabled != 0, e.band3)
                << parameterIdName(e.firstId);
        }
    }
}

// The Post AGC compressor's page: the switch follows the legacy AGC, the
// meter and the detection rows the engine and the detection type.
TEST(ProcessingPostAgcPage, RowsFollowEngineAndDetection)
{
    struct Setting {
        int32_t id;
        double value;
    };
    struct Expect {
        int32_t id;
        bool shown;
    };
    struct Case {
        const char* name;
        std::vector<Setting> settings;
        std::vector<Expect> expects;
    };
    const Case cases[] = {
        {"Analog engine, RMS",
         {{PARAM_Singleband1_Type12, 2}, {PARAM_Singleband1_DetectionType, 5}},
         {{PARAM_Singleband1_on, true},
          {ID_Singleband1_OutBar, false},
          {ID_Singleband1_OutBar2, true},
          {PARAM_Singleband1A_rms_size, true},
          {PARAM_Singleband1A_covfefe, true},
          {PARAM_Singleband1A_max_release_speedup, false},
          {PARAM_Singleband1_RMS_block_size, true},
          {PARAM_Singleband1_PEAK_base_value, false},
          {PARAM_Singleband1_PEAK_bass_pow, false}}},
        {"Digital engine, peak",
         {{PARAM_Singleband1_Type12, 1}, {PARAM_Singleband1_DetectionType, 0}},
         {{ID_Singleband1_OutBar, true},
          {ID_Singleband1_OutBar2, false},
          {PARAM_Singleband1A_rms_size, false},
          {PARAM_Singleband1_RMS_block_size, false},
          {PARAM_Singleband1_PEAK_base_value, true},
          {PARAM_Singleband1_PEAK_bass_sensitivity, true},
          {PARAM_Singleband1A_peak_mode, true}}},
        {"symmetrical RMS",
         {{PARAM_Singleband1_DetectionType, 9}},
         {{PARAM_Singleband1A_max_release_speedup, true},
          {PARAM_Singleband1A_rms_size, true},
          {PARAM_Singleband1A_covfefe, false},
          {PARAM_Singleband1A_rms_allow_fast_s_db_band0, false}}},
        {"ratio maximum at the ratio",
         {{PARAM_Singleband1_ratio, 4}, {PARAM_Singleband1A_ratio_max, 4}},
         {{PARAM_Singleband1A_ratio_max_at, false}}},
        {"ratio maximum above the ratio",
         {{PARAM_Singleband1_ratio, 4}, {PARAM_Singleband1A_ratio_max, 8}},
         {{PARAM_Singleband1A_ratio_max_at, true}}},
        {"unlimited attack speed",
         {{PARAM_Singleband1A_attackSpeedThreshold, 50}},
         {{PARAM_Singleband1A_attackSpeedLetThrough, false},
          {PARAM_Singleband1A_attack_oil_temperature_rise_speed, false}}},
        {"side chain", {{PARAM_Singleband1_peq_on, 1}}, {{PARAM_Singleband1_peq, true}}},
        {"side chain off", {{PARAM_Singleband1_peq_on, 0}}, {{PARAM_Singleband1_peq, false}}},
        {"compressor off",
         {{PARAM_Singleband1_on, 0}, {PARAM_Singleband1_peq_on, 1}, {PARAM_Singleband1_DetectionType, 0}},
         {{PARAM_Singleband1_on, true},
          {ID_Singleband1_OutBar, false},
          {ID_Singleband1_OutBar2, false},
          {PARAM_Singleband1_peq, false},
          {PARAM_Singleband1_PEAK_base_value, false},
          {PARAM_Singleband1A_gate_speed, false}}},
        {"current AGC",
         {{PARAM_Agc_Type12, 2}},
         {{PARAM_Singleband1_on, false},
          {PARAM_Singleband1_threshold, false},
          {ID_Singleband1_OutBar, false},
          {ID_Singleband1_OutBar2, false}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RecordsTree t;
        t.set(PARAM_DualbandEnabled, 1);
        t.set(PARAM_Agc_Type12, 1);
        t.set(PARAM_Singleband1_on, 1);
        for (const Setting& s : c.settings) t.set(s.id, s.value);
        t.update();
        t.update();
        for (const Expect& e : c.expects)
            EXPECT_EQ(t.byId(e.id)->enabled != 0, e.shown) << parameterIdName(e.id);
    }
}

// A change of the dynamic speed change or of the main band's attack or
// release time marks the two relative speed sliders changed, once.
TEST(ProcessingAgcPage, SpeedChangesMarkTheRelativeSpeedSliders)
{
    RecordsTree t;
    Parameter* fast = t.byId(PARAM_AGC2_dynamicattackrelease_dynamic_speed_change_rel_fast);
    Parameter* slow = t.byId(PARAM_AGC2_dynamicattackrelease_dynamic_speed_change_rel_slow);
    auto takeAll = [](Parameter* p) {
        bool any = false;
        for (int view = 0; view <= kSummaryIndex; ++view) any = p->takeChangeFlag(view) != 0 || any;
        return any;
    };
    for (int32_t id :
         {PARAM_AGC2_downspeed, PARAM_AGC2_upspeed, PARAM_AGC2_dynamicattackrelease_dynamic_speed_change}) {
        SCOPED_TRACE(parameterIdName(id));
        t.walkers.updateVisibility();
        takeAll(fast);
        takeAll(slow);
        Parameter* changed = t.byId(id);
        changed->markChanged(1, 1);
        t.walkers.updateGreying(false);
        EXPECT_TRUE(takeAll(fast));
        EXPECT_TRUE(takeAll(slow));
        t.walkers.updateVisibility();
        EXPECT_FALSE(takeAll(fast)) << "the change is taken once";
    }
}

}  // namespace velorin
