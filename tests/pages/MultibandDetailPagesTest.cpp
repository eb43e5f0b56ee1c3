// The band pages of Multiband Compressors 1 and 2 (release gate, levels,
// limit, detection, behaviour, level drops, bands, spectral balance, band
// coupling and the Digital type's pages): their shape, names, the greying by
// type and band count, the build-time values and their settings files.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "../app/DriverTestSupport.h"
#include "RuleTestSupport.h"
#include "TreeTestSupport.h"
#include "pages/PageRules.h"
#include "pages/TreeBuilder.h"
#include "params/PDisplayText.h"
#include "params/PEnum.h"
#include "params/PFloat.h"

namespace velorin {

namespace {

Parameter* parameter(const BuiltTree& tree, int32_t id)
{
    Parameter* p = tree.byId(id);
    EXPECT_NE(p, nullptr) << parameterIdName(id) << " (" << id << ")";
    return p;
}

bool active(const BuiltTree& tree, int32_t id)
{
    const Parameter* p = parameter(tree, id);
    return p != nullptr && p->active != 0;
}

float sliderValue(const BuiltTree& tree, int32_t id)
{
    auto* slider = dynamic_cast<PFloat*>(parameter(tree, id));
    return slider != nullptr ? slider->currentValue() : -1.0f;
}

using Prepare = std::function<void(ProcessorSettings&)>;

void setTypeAndBands(MultibandSettings& block, int32_t type, int32_t bands)
{
    block.engineKind = type;
    block.bandCount = bands;
}

}  // namespace

// Each page holds its nine bands' controls in one run, whatever the band
// count; the loops' first and last members and the pages follow one another.
TEST(MultibandDetailPages, PagesHoldEveryBandInCreationOrder)
{
    BuiltTree tree({}, [](ProcessorSettings& s) { setTypeAndBands(s.multiband1, 2, 2); });
    struct Page {
        int32_t page, last;
        int size;
    };
    const Page multiband1[] = {
        {ID_SUBLEVEL_MULTIBAND4_GATE, PARAM_Multiband4_gate_move_to_target_hold_speed_seconds_band8, 66},
        {ID_SUBLEVEL_MULTIBAND4_LEVELS, PARAM_Multiband3_threshold_stop_band8, 20},
        {ID_SUBLEVEL_MULTIBAND4_LIMIT, PARAM_Multiband4_clip_soft_band8, 40},
        {ID_SUBLEVEL_MULTIBAND4_SOUND, PARAM_Multiband4_lookahead_band8, 49},
        {ID_SUBLEVEL_MULTIBAND4_BEHAVIOR, PARAM_Multiband4_lowpass_filter_start_band8, 69},
        {ID_SUBLEVEL_MULTIBAND4_SDR, ID_Multiband4_OUT_SDP_band0 + 8, 48},
        {ID_SUBLEVEL_MULTIBAND3_BANDS, ID_MULTIBAND3_GRAPH, 51},
        {ID_SUBLEVEL_MULTIBAND4_SPECTRALBALANCE, PARAM_Multiband4_compress2_spectral_balance_power_8, 32},
        {ID_SUBLEVEL_MULTIBAND3_BANDCOUPLING, PARAM_Multiband3_BandCouplingMatrix_Norm_1 + 8, 101},
        {ID_SUBLEVEL_MULTIBAND3_DETECTION, PARAM_Multiband3_limiter_attack_distortion_band8, 47},
        {ID_SUBLEVEL_MULTIBAND3_TRADITIONAL, PARAM_Multiband3_PEAK_bass_pow_band8, 39},
    };
    const Page multiband2[] = {
        {ID_SUBLEVEL_MULTIBAND5_GATE, PARAM_Multiband5_gate_speed_band8, 38},
        {ID_SUBLEVEL_MULTIBAND5_LEVELS, PARAM_Multiband5_amplification_out_band8, 47},
        {ID_SUBLEVEL_MULTIBAND5_LIMIT, PARAM_Multiband5_clip_soft_band8, 58},
        {ID_SUBLEVEL_MULTIBAND5_SOUND, PARAM_Multiband5_lookahead_band8, 67},
        {ID_SUBLEVEL_MULTIBAND5_BEHAVIOR, PARAM_Multiband5_lowpass_filter_start_band8, 123},
        {ID_SUBLEVEL_MULTIBAND5_SDR, ID_Multiband5_OUT_SDP_band0 + 8, 48},
        {ID_SUBLEVEL_MULTIBAND5_BANDS, ID_MULTIBAND5_GRAPH, 51},
        {ID_SUBLEVEL_MULTIBAND5_SPECTRALBALANCE, PARAM_Multiband5_compress2_spectral_balance_power_8, 32},
        {ID_SUBLEVEL_MULTIBAND5_BANDCOUPLING, PARAM_Multiband5_BandCouplingMatrix_Norm_1 + 8, 101},
    };
    for (const auto& pages : {std::vector<Page>(std::begin(multiband1), std::end(multiband1)),
                              std::vector<Page>(std::begin(multiband2), std::end(multiband2))}) {
        for (size_t i = 0; i < pages.size(); ++i) {
            const Page& p = pages[i];
            SCOPED_TRACE(parameterIdName(p.page));
            ASSERT_GE(tree.indexOf(p.page), 0);
            EXPECT_EQ(tree.indexOf(p.last) - tree.indexOf(p.page) + 1, p.size);
            if (i + 1 < pages.size()) {
                EXPECT_EQ(tree.indexOf(pages[i + 1].page), tree.indexOf(p.last) + 1);
            }
        }
    }
    // Within a pass the members follow one another, the passes the bands.
    const int gate = tree.indexOf(PARAM_Multiband4_gate_threshold_hard_band0);
    EXPECT_EQ(tree.indexOf(PARAM_Multiband4_max_gate_speed_band0), gate + 1);
    EXPECT_EQ(tree.indexOf(PARAM_Multiband4_gate_threshold_hard_band1), gate + 7);
    const int ratio = tree.indexOf(PARAM_Multiband5_ratio_band0);
    EXPECT_EQ(ratio, tree.indexOf(ID_SUBLEVEL_MULTIBAND5_BEHAVIOR) + 6);
    EXPECT_EQ(tree.indexOf(PARAM_Multiband5_lowpass_filter_start_band0), ratio + 12);
    // The spectral balance switch before band 1, the smooth start between
    // bands 1 and 2.
    for (int32_t on :
         {PARAM_Multiband4_compress2_spectral_balance_on, PARAM_Multiband5_compress2_spectral_balance_on}) {
        const int32_t threshold = on + 2;
        EXPECT_EQ(tree.indexOf(threshold), tree.indexOf(on) + 1);
        EXPECT_EQ(tree.indexOf(on + 1), tree.indexOf(threshold) + 3);
        EXPECT_EQ(tree.indexOf(threshold + 1), tree.indexOf(on + 1) + 1);
    }
    // No left slope for band 1, no right slope for band 9, no tenth band or
    // coupling column.
    for (int32_t id :
         {983, 992, 1001, 2890, 2971, 2990, 3000, int32_t{PARAM_Multiband5_steepness_left_band0},
          PARAM_Multiband5_steepness_right_band0 + 8, PARAM_Multiband5_BandCouplingMatrix_1_1 + 9})
        EXPECT_EQ(tree.indexOf(id), -1) << id;
    for (int32_t id : {984, 1000, 3849, 2969, PARAM_Multiband5_BandCouplingMatrix_1_1 + 88})
        EXPECT_GE(tree.indexOf(id), 0) << id;
}

TEST(MultibandDetailPages, NamesKeysAndCaptions)
{
    BuiltTree tree;
    struct Case {
        int32_t id;
        const char* key;
        const char* label;
        const char* caption;
    } cases[] = {
        {PARAM_Multiband3_rms_size_band0 + 2, "bM3RS 3", "RMS size (ms) band 3", "RMS size"},
        {PARAM_Multiband5_rms_size_band0, "bM5RS 1", "RMS size (ms) band 1", "RMS size"},
        {PARAM_Multiband3_BandCouplingMatrix_1_1 + 27, "Mb3Cp3-8", "Band 3 coupling to band 8", "Coupl"},
        {PARAM_Multiband5_BandCouplingMatrix_1_1 + 14, "Mb5Cp2-5", "Band 2 coupling to band 5", "Coupl"},
        {PARAM_Multiband5_ratio_progressive_band0, "Mb5RaP01", "Ratio progressive band 1",
         "Progressive ratio"},
        {PARAM_Multiband5_Freq_band0 + 2, "Mb5Frq03", "Center frequency band 3", "Frequency"},
        {PARAM_Multiband3_Freq_band0 + 8, "Mb3Frq09", "Center frequency band 9", "Frequency"},
        {PARAM_Multiband5_legacy_limiter_band0 + 2, "M5LEGL3", "Legacy limiter 3", "Limit type"},
        {PARAM_Multiband3_steepness_left_band0 + 1, "Mb3StL2", "Steepness left band 2", "Slope from 1"},
        {PARAM_Multiband5_steepness_right_band0 + 7, "Mb5StR8", "Steepness right band 8", "Slope to 9"},
        {PARAM_Multiband4_compress2_spectral_balance_smoothstart, "Mb5SSm2",
         "Spectral Balance Compensation  - Start from 100%", "Smooth slope from 100%"},
        {PARAM_Multiband5_compress2_spectral_balance_on, "Mb5SBO1", "Spectral Balance Compensation on",
         "Spectral Balance Compensation"},
        {PARAM_Multiband4_feedback_pow2_band0, "M4FB21", "Feedback^2 band 1", "Feedback²"},
        {PARAM_Multiband4_gate_threshold_hard_band8, "M4GStp9", "Release Gate Stop band 9",
         "Input gate freeze"},
        {PARAM_Multiband5_sdp_speedup_band0 + 3, "M52SDPR4",
         "Sudden Drop Protection - Relative Speedup - band 4", "Relative speedup (of Max Speed)"},
        {PARAM_Multiband5_ratio_progressive_UPDATED_band0 + 8, "MB5RaU09",
         "Ratio progressive band 9 __UPDATED__", "Progressive ratio __UPDATED__"},
    };
    for (const Case& k : cases) {
        const Parameter* p = parameter(tree, k.id);
        if (p == nullptr) continue;
        SCOPED_TRACE(parameterIdName(k.id));
        EXPECT_STREQ(p->shortKey(), k.key);
        EXPECT_STREQ(p->settingsKey(0), k.label);
        EXPECT_STREQ(p->caption(), k.caption);
    }
    EXPECT_STREQ(tree.byId(ID_Multiband5_OUT_SDP_band0)->caption(), "Speedup action");
    EXPECT_STREQ(tree.byId(PARAM_Multiband3_PEAK_bass_pow_band0)->settingsSectionName(),
                 "Multiband Compressor 3");
    EXPECT_STREQ(tree.byId(PARAM_Multiband5_BandCouplingMatrix_Norm_1 + 8)->settingsSectionName(),
                 "Multiband Compressor 5");
}

// Which band controls are active follows the compressor type and the band
// count, as the greying walker evaluates the rules.
TEST(MultibandDetailPages, Multiband1GreyingFollowsTypeAndBands)
{
    struct Case {
        const char* name;
        int32_t type, bands;
    } cases[] = {{"analog, three bands", 2, 3}, {"digital, nine bands", 1, 9}, {"adaptive, one band", 3, 1}};
    BuiltTree tree;
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        dynamic_cast<PEnum*>(tree.byId(PARAM_Multiband34_Type12))->setValue(k.type);
        dynamic_cast<PEnum*>(tree.byId(PARAM_Multiband3_Bands))->setValue(k.bands);
        const bool notDigital = k.type != 1, analog = k.type == 2, digital = k.type == 1;
        EXPECT_EQ(activeByRule(tree, ID_SUBLEVEL_MULTIBAND4_GATE), notDigital);
        EXPECT_EQ(activeByRule(tree, ID_SUBLEVEL_MULTIBAND3_DETECTION), digital);
        for (int32_t b : {0, 2, 3}) {
            SCOPED_TRACE(b);
            const bool below = b < k.bands, used = below && notDigital;
            EXPECT_EQ(activeByRule(tree, PARAM_Multiband4_gate_threshold_hard_band0 + b), used);
            EXPECT_EQ(activeByRule(tree, PARAM_Multiband4_feedback_pow2_band0 + b), used && analog);
            EXPECT_EQ(activeByRule(tree, PARAM_Multiband3_max_release_speedup_band0 + b), used && analog);
            EXPECT_EQ(activeByRule(tree, PARAM_Multiband4_compress2_spectral_balance_threshold_0 + b), used);
            EXPECT_FALSE(activeByRule(tree, PARAM_Multiband4_covfefe_band0 + b));
            EXPECT_FALSE(activeByRule(tree, PARAM_Multiband4_rms_allow_fast_s_db_band0 + b));
            // The Digital type's pages: the channel separation ignores the
            // type, detection and feedback need it other than adaptive.
            EXPECT_EQ(activeByRule(tree, PARAM_Multiband3_channel_separation_band0 + b), below);
            EXPECT_EQ(activeByRule(tree, PARAM_Multiband3_DetectionType_band0 + b), below && k.type != 3);
            EXPECT_EQ(activeByRule(tree, PARAM_Multiband3_RMS_block_size_band0 + b), below && digital);
            // The band layout and the coupling matrix ignore the type.
            EXPECT_EQ(activeByRule(tree, PARAM_Multiband3_Freq_band0 + b), below);
            EXPECT_EQ(activeByRule(tree, PARAM_Multiband3_BandCouplingMatrix_1_1 + 10 * b + 2),
                      below && k.bands > 2);
        }
        EXPECT_EQ(activeByRule(tree, PARAM_Multiband3_steepness_right_band0 + 2), k.bands > 3);
        EXPECT_EQ(activeByRule(tree, ID_MULTIBAND3_GRAPH), k.bands > 1);
        EXPECT_EQ(activeByRule(tree, PARAM_Multiband4_compress2_spectral_balance_smoothstart),
                  k.bands > 1 && notDigital);
    }
}

// The build-time state: the relative stop threshold shows against the type,
// the detection type's texts follow it, and the limit time follows the
// limiter types of the bands in use.
TEST(MultibandDetailPages, Multiband1StartStates)
{
    struct Case {
        int32_t type;
        int32_t limitType;  // of every band
        float stopFactor, stopMaximum;
        const char* detectionText;
        bool limitTime;
    } cases[] = {
        {3, 0, 0.2512f, 131072.0f, "Symmetric RMS", true},
        {2, 3, 1.0f, 524288.0f, "Symmetric RMS", false},
        {1, 0, 1.0f, 524288.0f, "RMS         (Symmetrical RMS in Analog mode)", false},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.type);
        BuiltTree tree({}, [&](ProcessorSettings& s) {
            setTypeAndBands(s.multiband1, k.type, 4);
            for (int b = 0; b < kMultibandMaxBands; ++b) {
                s.multiband1.bandAgc[b]->limitType = k.limitType;
                s.multiband1.bandEngine[b]->detectionType = 9;
            }
        });
        auto* stop = dynamic_cast<PFloat*>(parameter(tree, PARAM_Multiband3_threshold_stop_band0 + 1));
        ASSERT_NE(stop, nullptr);
        EXPECT_FLOAT_EQ(stop->displayMultiplier, k.stopFactor);
        EXPECT_FLOAT_EQ(stop->maximum(), k.stopMaximum);
        auto* detection = dynamic_cast<PEnum*>(parameter(tree, PARAM_Multiband3_DetectionType_band0));
        ASSERT_NE(detection, nullptr);
        EXPECT_STREQ(detection->valueText(), k.detectionText);
        EXPECT_EQ(active(tree, PARAM_Multiband4_limit_speed_band0 + 3), k.limitTime);
        EXPECT_FALSE(active(tree, PARAM_Multiband4_limit_speed_band0 + 4));
        EXPECT_EQ(active(tree, ID_SUBLEVEL_MULTIBAND4_SDR), k.type != 1);
    }
}

// Multiband 2's closing greying pass: flags summarised over the bands in use
// decide the gate speeds, the peak modes and the sudden drop controls.
TEST(MultibandDetailPages, Multiband2ClosingPassSummarisesTheBands)
{
    struct Case {
        const char* name;
        int32_t type;
        int32_t detection;       // of every band
        int32_t band2Detection;  // band 2's
        float band3Freeze;       // band 3's gate freeze
        bool peakMode, gateSpeed, dropThreshold;
    } cases[] = {
        {"analog, peak detection, gates off", 2, 0, 10, 0.0f, false, false, false},
        {"analog, one band with RMS detection, one gate", 2, 0, 9, 2000.0f, true, true, false},
        {"adaptive", 7, 9, 9, 2000.0f, false, false, true},
        // A band above the count does not count.
        {"analog, gate and detection above the count", 2, 0, 0, 0.0f, false, false, false},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        const bool aboveCount = std::string(k.name).find("above") != std::string::npos;
        BuiltTree tree({}, [&](ProcessorSettings& s) {
            setTypeAndBands(s.multiband2, k.type, 4);
            for (int b = 0; b < kMultibandMaxBands; ++b) {
                s.multiband2.bandEngine[b]->detectionType = k.detection;
                s.multiband2.bandEngine[b]->gateLevel = 0.0f;
                s.multiband2.bandAgc[b]->gateFreeze = 0.0f;
            }
            s.multiband2.bandEngine[1]->detectionType = k.band2Detection;
            s.multiband2.bandAgc[2]->gateFreeze = k.band3Freeze;
            if (aboveCount) {
                s.multiband2.bandEngine[6]->detectionType = 9;
                s.multiband2.bandAgc[6]->gateFreeze = 2000.0f;
            }
        });
        for (int32_t b : {0, 3, 4}) {
            SCOPED_TRACE(b);
            const bool used = b < 4;
            EXPECT_EQ(active(tree, PARAM_Multiband5_peak_mode_band0 + b), used && k.peakMode);
            EXPECT_EQ(active(tree, PARAM_Multiband5_gate_speed_band0 + b), used && k.gateSpeed);
            EXPECT_EQ(active(tree, PARAM_Multiband5_max_gate_speed_band0 + b), used && k.gateSpeed);
            EXPECT_EQ(active(tree, PARAM_Multiband5_sdp_threshold_band0 + b), used && k.dropThreshold);
            EXPECT_EQ(active(tree, ID_Multiband5_OUT_SDP_band0 + b), used && k.dropThreshold);
            // No band has sudden drop protection in effect.
            EXPECT_FALSE(active(tree, PARAM_Multiband5_sdp_speedup_band0 + b));
            // A band's limit level: in use below the count (no band here has
            // the traditional limiter).
            EXPECT_EQ(active(tree, PARAM_Multiband5_clip_band0 + b), used);
            // Greyed whatever the settings.
            for (int32_t never :
                 {PARAM_Multiband5_limit_speed_band0, PARAM_Multiband5_limit_before_compress_band0,
                  PARAM_Multiband5_covfefe_band0, PARAM_Multiband5_rms_allow_fast_s_db_band0,
                  PARAM_Multiband5_ratio_progressive_UPDATED_band0})
                EXPECT_FALSE(active(tree, never + b)) << parameterIdName(never);
            EXPECT_EQ(active(tree, PARAM_Multiband5_feedback_band0 + b), used && k.type == 2);
            EXPECT_EQ(active(tree, PARAM_Multiband5_BandCouplingMatrix_1_1 + 10 * b + 3), used);
            EXPECT_EQ(active(tree, PARAM_Multiband5_BandCouplingMatrix_1_1 + 10 * b + 4), false);
        }
        EXPECT_EQ(active(tree, ID_OPEN_MULTIBAND5_MORE_DETECTION_PEAK), k.peakMode);
        EXPECT_FALSE(active(tree, ID_OPEN_MULTIBAND5_MORE_DEPRECATED));
        auto* stop = dynamic_cast<PFloat*>(parameter(tree, PARAM_Multiband5_threshold_stop_band0));
        ASSERT_NE(stop, nullptr);
        EXPECT_FLOAT_EQ(stop->displayMultiplier, k.type == 7 ? 0.2512f : 1.0f);
        EXPECT_FLOAT_EQ(stop->maximum(), 131072.0f);
    }
}

// A gate slowdown below its band's freeze starts at the freeze; one above
// it keeps its value. The settings fields behind the rows give the first
// values.
TEST(MultibandDetailPages, GateSlowdownStartsAtLeastAtTheFreeze)
{
    BuiltTree tree({}, [](ProcessorSettings& s) {
        s.multiband2.bandAgc[0]->gateFreeze = 2000.0f;
        s.multiband2.bandEngine[0]->gateLevel = 1000.0f;
        s.multiband2.bandAgc[1]->gateFreeze = 2000.0f;
        s.multiband2.bandEngine[1]->gateLevel = 4000.0f;
        s.multiband2.bandEngine[2]->threshold = 4096.0f;
        s.multiband1.bandCompressor[3]->limiterAttackDistortion = 0.1f;
        s.multiband1.lowerEdge[1] = 1234.6f;
    });
    EXPECT_FLOAT_EQ(sliderValue(tree, PARAM_Multiband5_gate_threshold_soft_band0), 2000.0f);
    EXPECT_FLOAT_EQ(sliderValue(tree, PARAM_Multiband5_gate_threshold_soft_band0 + 1), 4000.0f);
    EXPECT_FLOAT_EQ(sliderValue(tree, PARAM_Multiband5_threshold_band0 + 2), 4096.0f);
    EXPECT_FLOAT_EQ(sliderValue(tree, PARAM_Multiband3_limiter_attack_distortion_band0 + 3), 0.1f);
    auto* text = dynamic_cast<PDisplayText*>(parameter(tree, ID_Multiband3_Label_band0 + 1));
    ASSERT_NE(text, nullptr);
    EXPECT_STREQ(text->text(), "1235 Hz");
}

// Through the program: the pages' keys are written in their sections and a
// changed value reads back.
TEST(MultibandDetailPagesProgram, KeysRoundTrip)
{
    using namespace driver_test;
    unlink("mbd-a.vnx");
    ASSERT_EQ(velorin({"-x", "mbd-a.vnx"}).exitCode, 0);
    std::string a = readText("mbd-a.vnx");
    const size_t mb1 = a.find("[Multiband Compressor 3]");
    const size_t mb2 = a.find("[Multiband Compressor 5]");
    ASSERT_NE(mb1, std::string::npos);
    ASSERT_NE(mb2, std::string::npos);
    for (const char* key :
         {"\nBand 3 coupling to band 7=", "\nRMS size (ms) band 3=", "\nLegacy limiter 3=",
          "\nSpectral Balance Compensation  - Start from 100%=", "\nPeak smoothing band 9="}) {
        const size_t at = a.find(key, mb1);
        EXPECT_TRUE(at != std::string::npos && at < a.find("\n[", mb1 + 1)) << key;
    }
    EXPECT_EQ(a.find("coupling to band 10"), std::string::npos);
    EXPECT_EQ(a.find("Band 10 coupling"), std::string::npos);
    const std::string from = "\nLegacy limiter 3=";
    const size_t at = a.find(from, mb2);
    ASSERT_NE(at, std::string::npos);
    const size_t end = a.find('\n', at + 1);
    a.replace(at, end - at, from + "3");
    writeFile("mbd-b.vnx", Bytes(a.begin(), a.end()));
    unlink("mbd-c.vnx");
    const RunResult r = velorin({"-s", "mbd-b.vnx", "-x", "mbd-c.vnx"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const std::string c = readText("mbd-c.vnx");
    const size_t back = c.find(from, c.find("[Multiband Compressor 5]"));
    ASSERT_NE(back, std::string::npos);
    EXPECT_EQ(c.substr(back + from.size(), 2), "3\n");
}

}  // namespace velorin
