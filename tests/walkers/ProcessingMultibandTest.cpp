// The multiband compressors' band limit levels through the walkers: each
// band's row is its limit-level field, in use while the band is and its
// limit type is not the traditional limiter; and which rows of Multiband 1's
// "Digital" band pages are shown.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "WalkersTestSupport.h"
#include "pages/PageRules.h"

namespace velorin {

namespace {

struct LimitCase {
    const char* name;
    int32_t switchId;
    int32_t countId;
    int32_t limitTypeId;  // band 0's; bands follow one by one
    int32_t limitId;
    MultibandSettings ProcessorSettings::*block;
};

const LimitCase kLimitCases[] = {
    {"Multiband 1", PARAM_multiband3_on, PARAM_Multiband3_Bands, PARAM_Multiband4_legacy_limiter_band0,
     PARAM_Multiband3_clip_band0, &ProcessorSettings::multiband1},
    {"Multiband 2", PARAM_multiband5_on, PARAM_Multiband5_Bands, PARAM_Multiband5_legacy_limiter_band0,
     PARAM_Multiband5_clip_band0, &ProcessorSettings::multiband2},
};

// A band row's value to set or shown state to expect (band -1: the
// parameter itself).
struct BandSetting {
    int32_t firstId;
    int32_t band;
    double value;
};
struct BandExpect {
    int32_t firstId;
    int32_t band;
    bool shown;
};
struct BandCase {
    const char* name;
    std::vector<BandSetting> settings;
    std::vector<BandExpect> expects;
};

int32_t bandMemberId(int32_t firstId, int32_t band)
{
    return band < 0 ? firstId : familyMemberId(firstId, band);
}

// Each case on a fresh tree: the start values, the case's values, two
// updates, then the rows' shown states.
template <size_t N>
void expectBandRows(std::initializer_list<std::pair<int32_t, double>> start, const BandCase (&cases)[N])
{
    for (const BandCase& c : cases) {
        SCOPED_TRACE(c.name);
        WalkedTree t;
        for (const auto& [id, value] : start) setParameterValue(t.byId(id), value);
        for (const BandSetting& s : c.settings)
            setParameterValue(t.byId(bandMemberId(s.firstId, s.band)), s.value);
        t.update();
        t.update();
        for (const BandExpect& e : c.expects)
            EXPECT_EQ(t.byId(bandMemberId(e.firstId, e.band))->enabled != 0, e.shown)
                << parameterIdName(e.firstId) << " band " << e.band + 1;
    }
}

}  // namespace

TEST(ProcessingMultiband, BandLimitLevelsAreTheirBandsFields)
{
    for (const LimitCase& c : kLimitCases) {
        SCOPED_TRACE(c.name);
        WalkedTree t;
        t.update();
        MultibandSettings& block = t.tree.settings->*c.block;
        // Every band's row is its own field; a loaded field comes back.
        for (int32_t b = 0; b < kMultibandMaxBands; ++b)
            setParameterValue(t.byId(c.limitId + b), 8192.0 + 1024.0 * b);
        t.update();
        for (int32_t b = 0; b < kMultibandMaxBands; ++b)
            EXPECT_FLOAT_EQ(block.bandEngine[b]->limitLevel, 8192.0f + 1024.0f * b) << b;
        block.bandEngine[4]->limitLevel = 2050000.0f;  // "off", beyond the slider's range
        t.walkers.setParametersFromSettings();
        EXPECT_EQ(parameterValue(t.byId(c.limitId + 4)), 2050000.0);
        EXPECT_EQ(parameterValue(t.byId(c.limitId + 3)), 8192.0 + 3072.0);
    }
}

TEST(ProcessingMultiband, BandLimitLevelsFollowBandCountAndLimitType)
{
    for (const LimitCase& c : kLimitCases) {
        SCOPED_TRACE(c.name);
        WalkedTree t;
        setParameterValue(t.byId(c.switchId), 1);
        setParameterValue(t.byId(c.countId), 3);
        setParameterValue(t.byId(c.limitTypeId + 1), 3);  // band 2: the traditional limiter
        const std::vector<bool> expected = {true, false, true, false, false};
        // Every walker that greys gives the same states.
        for (int walk = 0; walk < 3; ++walk) {
            if (walk == 0) t.update();
            if (walk == 1) t.walkers.setParametersFromSettings();
            if (walk == 2) t.walkers.updateGreying(false);
            for (size_t b = 0; b < expected.size(); ++b)
                EXPECT_EQ(t.byId(c.limitId + static_cast<int32_t>(b))->active != 0, expected[b])
                    << walk << " " << b;
        }
        setParameterValue(t.byId(c.limitTypeId + 1), 0);
        t.update();
        EXPECT_NE(t.byId(c.limitId + 1)->active, 0);
    }
}

// Multiband 1, "Digital", three bands: a band's rows are shown while the
// compressor is on and the band below the count, and some only with the
// values they depend on.
TEST(ProcessingMultiband, DigitalBandRowsShownAsTheirValuesSay)
{
    const BandCase cases[] = {
        {"bands below the count",
         {},
         {{PARAM_Multiband3_ratio_band0, 2, true},
          {PARAM_Multiband3_ratio_band0, 3, false},
          {PARAM_Multiband3_threshold_band0, 0, true},
          {PARAM_Multiband3_threshold_band0, 8, false},
          {PARAM_Multiband3_attack_gamma_band0, 1, true},
          {PARAM_Multiband3_lookahead_band0, 3, false}}},
        {"compressor off",
         {{PARAM_multiband3_on, -1, 0}},
         {{PARAM_Multiband3_ratio_band0, 0, false}, {PARAM_Multiband3_channel_separation_band0, 0, false}}},
        {"limit following the ratio without an RMS window",
         {{PARAM_Multiband4_legacy_limiter_band0, 0, 2},
          {PARAM_Multiband3_DetectionType_band0, 0, 0},
          {PARAM_Multiband3_clip_band0, 0, 8192},
          {PARAM_Multiband4_legacy_limiter_band0, 1, 2},
          {PARAM_Multiband3_DetectionType_band0, 1, 9},
          {PARAM_Multiband3_rms_size_band0, 1, 100},
          {PARAM_Multiband3_clip_band0, 1, 8192}},
         {{PARAM_Multiband3_clip_band0, 0, false},
          {PARAM_Multiband3_limit_before_compress_band0, 0, false},
          {PARAM_Multiband3_clip_band0, 1, true},
          {PARAM_Multiband3_limit_before_compress_band0, 1, true},
          {PARAM_Multiband3_clip_band0, 2, true}}},
        {"limit off",
         {{PARAM_Multiband3_clip_band0, 2, 2050000}},
         {{PARAM_Multiband3_clip_band0, 2, true}, {PARAM_Multiband3_limit_before_compress_band0, 2, false}}},
        {"peak and RMS detection",
         {{PARAM_Multiband3_DetectionType_band0, 0, 0}, {PARAM_Multiband3_DetectionType_band0, 1, 9}},
         {{PARAM_Multiband3_PEAK_base_value_band0, 0, true},
          {PARAM_Multiband3_RMS_block_size_band0, 0, false},
          {PARAM_Multiband3_PEAK_base_value_band0, 1, false},
          {PARAM_Multiband3_RMS_block_size_band0, 1, true}}},
        {"burst protection and squared feedback",
         {{PARAM_Multiband3_fast_attack_on_band0, 0, 1},
          {PARAM_Multiband3_fast_attack_on_band0, 1, 0},
          {PARAM_Multiband4_feedback_pow2_band0, 1, 1}},
         {{PARAM_Multiband3_fast_attack_ratio_band0, 0, true},
          {PARAM_Multiband3_fast_attack_ratio_band0, 1, false},
          // "Feedback²" belongs to the other types' pages: hidden here, it
          // counts as off.
          {PARAM_Multiband3_feedback_band0, 0, true},
          {PARAM_Multiband3_feedback_band0, 1, true}}},
    };
    expectBandRows({{PARAM_multiband3_on, 1}, {PARAM_Multiband34_Type12, 1}, {PARAM_Multiband3_Bands, 3}},
                   cases);
}

// Multiband 2's main page: the link rows follow the band count, the others
// the values they depend on; with the compressor off its rows are hidden.
TEST(ProcessingMultiband, Multiband2MainRowsShownAsTheirValuesSay)
{
    struct Case {
        const char* name;
        std::vector<std::pair<int32_t, double>> settings;
        std::vector<std::pair<int32_t, bool>> expects;
    };
    const Case cases[] = {
        {"two bands",
         {{PARAM_Multiband5_Bands, 2}},
         {{PARAM_Multiband5_link_1_0, true},
          {PARAM_Multiband5_link_Nm1_N, true},
          {PARAM_Multiband5_link_2_1, false},
          {PARAM_Multiband5_link_Nm2_Nm1, false},
          {PARAM_Multiband5A_dBlink_Nm5_Nm5, false}}},
        {"six bands, extra link below its none end",
         {{PARAM_Multiband5_Bands, 6},
          {PARAM_Multiband5A_dBlink_Nm2_Nm1, 6},
          {PARAM_Multiband5A_dBlink_Nm1_N, 32}},
         {{PARAM_Multiband5_link_2_1, true},
          {PARAM_Multiband5A_dBlink_Nm5_Nm5, true},
          {PARAM_Multiband5A_dBlink_Nm5_Nm1, true},
          {PARAM_Multiband5A_dBlink_Nm2_N, false}}},
        {"extra link at its none end",
         {{PARAM_Multiband5_Bands, 6}, {PARAM_Multiband5A_dBlink_Nm2_Nm1, 32}},
         {{PARAM_Multiband5A_dBlink_Nm5_Nm1, false}}},
        {"flat band tops and coupling",
         {{PARAM_Multiband5_wavessquared, 1}, {PARAM_Multiband5_band_coupling, 0.5}},
         {{PARAM_Multiband5_protect_weird_shapes, true},
          {PARAM_Multiband5_flat_frequency_response_new, false},
          {PARAM_Multiband5__compatibility_skip_flat_frequency, false},
          {PARAM_Multiband5_loosen_lowest, true}}},
        {"flat response without flat tops",
         {{PARAM_Multiband5_flat_frequency_response_new, 0.5}, {PARAM_Multiband5_band_coupling, 0}},
         {{PARAM_Multiband5_protect_weird_shapes, false},
          {PARAM_Multiband5__compatibility_skip_flat_frequency, true},
          {PARAM_Multiband5_loosen_lowest, false}}},
        {"pre-emphasis off, parallel with Multiband 1",
         {{PARAM_Multiband5_Preemphasis, 0},
          {PARAM_multiband3_on, 1},
          {PARAM_Multiband55_Type12, 7},
          {PARAM_Multiband5A_parallel_with_mb1, 1}},
         {{PARAM_Multiband5_Preemphasis_upto, false},
          {PARAM_Multiband5A_parallel_with_mb1, true},
          {PARAM_Multiband5A_parallel_mix, true}}},
        {"parallel needs Multiband 1 and a fully adaptive or analog type",
         {{PARAM_multiband3_on, 1}, {PARAM_Multiband55_Type12, 3}, {PARAM_Multiband5A_parallel_with_mb1, 1}},
         {{PARAM_Multiband5A_parallel_with_mb1, false}, {PARAM_Multiband5A_parallel_mix, false}}},
        {"compressor off",
         {{PARAM_multiband5_on, 0}, {PARAM_Multiband5A_dBlink_soft, 1}},
         {{PARAM_Multiband5_link_1_0, false},
          {PARAM_Multiband5A_dBlink_soft, false},
          {PARAM_Multiband5A_dBlink_slow, true},
          {ID_MULTIBAND5_COPY_FROM, true}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WalkedTree t;
        setParameterValue(t.byId(PARAM_multiband5_on), 1);
        setParameterValue(t.byId(PARAM_Multiband5_Bands), 4);
        for (const auto& [id, value] : c.settings) setParameterValue(t.byId(id), value);
        t.update();
        t.update();
        for (const auto& [id, shown] : c.expects)
            EXPECT_EQ(t.byId(id)->enabled != 0, shown) << parameterIdName(id);
    }
}

// Multiband 2, three bands: band rows follow the band count and the values
// they depend on.
TEST(ProcessingMultiband, Multiband2BandRowsShownAsTheirValuesSay)
{
    const BandCase cases[] = {
        {"bands below the count",
         {},
         {{PARAM_Multiband5_feedback_band0, 2, true},
          {PARAM_Multiband5_feedback_band0, 3, false},
          {PARAM_Multiband5_steepness_right_band0, 1, true},
          {PARAM_Multiband5_steepness_right_band0, 2, false},
          {PARAM_Multiband5_ratio_progressive_UPDATED_band0, 8, true}}},
        {"detection types",
         {{PARAM_Multiband5_DetectionType_band0, 0, 5},
          {PARAM_Multiband5_DetectionType_band0, 1, 10},
          {PARAM_Multiband5_DetectionType_band0, 2, 0}},
         {{PARAM_Multiband5_covfefe_band0, 0, true},
          {PARAM_Multiband5_peak_mode_band0, 0, true},
          {PARAM_Multiband5_max_release_speedup_band0, 0, false},
          {PARAM_Multiband5_covfefe_band0, 1, false},
          {PARAM_Multiband5_peak_mode_band0, 1, false},
          {PARAM_Multiband5_max_release_speedup_band0, 1, true},
          {PARAM_Multiband5_peak_mode_attack_speedup_band0, 1, false},
          {PARAM_Multiband5_peak_mode_attack_speedup_band0, 2, true},
          {PARAM_Multiband5_peak_mode_band0, 2, false}}},
        {"limit following the ratio without an RMS window, soft limit, limit off",
         {{PARAM_Multiband5_legacy_limiter_band0, 0, 2},
          {PARAM_Multiband5_DetectionType_band0, 0, 0},
          {PARAM_Multiband5_legacy_limiter_band0, 1, 0},
          {PARAM_Multiband5_clip_band0, 1, 8192},
          {PARAM_Multiband5_clip_band0, 2, 2050000}},
         {{PARAM_Multiband5_clip_band0, 0, false},
          {PARAM_Multiband5_limit_speed_band0, 0, false},
          {PARAM_Multiband5_clip_band0, 1, true},
          {PARAM_Multiband5_limit_before_compress_band0, 1, true},
          {PARAM_Multiband5_clip_band0, 2, true},
          {PARAM_Multiband5_limit_speed_band0, 2, false}}},
        {"squared feedback and flat band tops",
         {{PARAM_Multiband5_feedback_pow2_band0, 1, 1}, {PARAM_Multiband5_wavessquared, -1, 1}},
         {{PARAM_Multiband5_feedback_band0, 0, true},
          {PARAM_Multiband5_feedback_band0, 1, false},
          {PARAM_Multiband5_wavessquaredvalue_band0, 0, true},
          {PARAM_Multiband5_wavessquaredvalue_band0, 4, false}}},
        {"spectral balance",
         {{PARAM_Multiband5_compress2_spectral_balance_on, -1, 1}},
         {{PARAM_Multiband5_compress2_spectral_balance_smoothstart, -1, true},
          {PARAM_Multiband5_compress2_spectral_balance_slope_0, 2, true},
          {PARAM_Multiband5_compress2_spectral_balance_slope_0, 3, false}}},
        {"spectral balance off",
         {{PARAM_Multiband5_compress2_spectral_balance_on, -1, 0}},
         {{PARAM_Multiband5_compress2_spectral_balance_on, -1, true},
          {PARAM_Multiband5_compress2_spectral_balance_smoothstart, -1, false},
          {PARAM_Multiband5_compress2_spectral_balance_slope_0, 0, false}}},
        {"sudden drop with an adaptive type",
         {{PARAM_Multiband55_Type12, -1, 7},
          {PARAM_Multiband5_sudden_drop_protection_band0, 0, 1},
          {PARAM_Multiband5_sudden_drop_protection_band0, 1, 0}},
         {{PARAM_Multiband5_sudden_drop_protection_band0, 0, true},
          {PARAM_Multiband5_sdp_threshold_band0, 0, true},
          {PARAM_Multiband5_sdp_speedup_band0, 0, true},
          {ID_Multiband5_OUT_SDP_band0, 0, true},
          {PARAM_Multiband5_sdp_threshold_band0, 1, false}}},
        {"coupling rows: columns within the count, automatic rows hide their cells",
         {{PARAM_Multiband5_BandCouplingMatrix_Auto_1, 1, 1}},
         {{PARAM_Multiband5_BandCouplingMatrix_1_1 + 2, 0, true},
          {PARAM_Multiband5_BandCouplingMatrix_1_1 + 3, 0, false},
          {PARAM_Multiband5_BandCouplingMatrix_Auto_1, 2, true},
          {PARAM_Multiband5_BandCouplingMatrix_Auto_1, 3, false},
          {PARAM_Multiband5_BandCouplingMatrix_1_1 + 10, -1, false},
          {PARAM_Multiband5_BandCouplingMatrix_Norm_1, 1, false},
          {PARAM_Multiband5_BandCouplingMatrix_Norm_1, 0, true}}},
        {"compressor off",
         {{PARAM_multiband5_on, -1, 0}},
         {{PARAM_Multiband5_feedback_band0, 0, false},
          {PARAM_Multiband5_rms_size_band0, 0, false},
          {PARAM_Multiband5_ratio_progressive_UPDATED_band0, 0, true}}},
    };
    expectBandRows({{PARAM_multiband5_on, 1}, {PARAM_Multiband5_Bands, 3}}, cases);
}

// Multiband 1 or 2 with three bands: every row its pages make for a band
// beyond the count is hidden, with every type (the rows that follow no band:
// the progressive ratio's updated mark, and the sudden-drop switch with an
// adaptive type).
TEST(ProcessingMultiband, RowsBeyondTheBandCountHidden)
{
    struct Compressor {
        const char* name;
        int32_t switchId;
        int32_t countId;
        int32_t typeId;
        std::vector<double> types;
        std::vector<double> adaptiveTypes;
        std::vector<const char*> names;  // what the ids of its rows contain
        int32_t updatedId;
        int32_t dropSwitchId;
    };
    const Compressor compressors[] = {
        {"Multiband 1",
         PARAM_multiband3_on,
         PARAM_Multiband3_Bands,
         PARAM_Multiband34_Type12,
         {1.0, 2.0, 3.0},
         {3.0},
         {"ultiband3", "ultiband4", "ULTIBAND3", "ULTIBAND4"},
         PARAM_Multiband3_ratio_progressive_UPDATED_band0,
         PARAM_Multiband4_sudden_drop_protection_band0},
        {"Multiband 2",
         PARAM_multiband5_on,
         PARAM_Multiband5_Bands,
         PARAM_Multiband55_Type12,
         {2.0, 3.0, 7.0},
         {3.0, 7.0},
         {"ultiband5", "ULTIBAND5"},
         PARAM_Multiband5_ratio_progressive_UPDATED_band0,
         PARAM_Multiband5_sudden_drop_protection_band0},
    };
    for (const Compressor& m : compressors) {
        for (double type : m.types) {
            SCOPED_TRACE(std::string(m.name) + " type " + std::to_string(type));
            const bool adaptive = std::find(m.adaptiveTypes.begin(), m.adaptiveTypes.end(), type) !=
                                  m.adaptiveTypes.end();
            WalkedTree t;
            setParameterValue(t.byId(m.switchId), 1);
            setParameterValue(t.byId(m.countId), 3);
            setParameterValue(t.byId(m.typeId), type);
            t.update();
            t.update();
            ParSet& set = t.parSet();
            int checked = 0;
            for (size_t i = 0; i < set.creationOrder.size(); ++i) {
                const Parameter* p = set.creationOrder[i];
                const RowPosition& at = set.rowPositions[i];
                if (at.index < 3) continue;
                const std::string name = parameterIdName(p->id);
                bool ours = false;
                for (const char* part : m.names) ours = ours || name.find(part) != std::string::npos;
                if (!ours || familyMemberIndex(m.updatedId, p->id, kMultibandMaxBands) >= 0) continue;
                if (adaptive && familyMemberIndex(m.dropSwitchId, p->id, kMultibandMaxBands) >= 0) continue;
                ++checked;
                EXPECT_EQ(p->enabled, 0) << name << " band " << at.index + 1;
            }
            EXPECT_GT(checked, 100);
        }
    }
}

}  // namespace velorin
