// What the highs, limiting and clipping pages show: each page's settings
// follow its switch, and the rows with a condition of their own follow it.
#include <gtest/gtest.h>

#include <initializer_list>
#include <utility>

#include "WalkersTestSupport.h"
#include "pages/PageRules.h"

namespace velorin {

namespace {

using Values = std::initializer_list<std::pair<int32_t, double>>;

struct Shown {
    int32_t id;
    uint8_t shown;
};

struct Case {
    const char* name;
    Values values;
    std::initializer_list<Shown> expected;
};

// Values every case starts from: BS.412 and the Bass Clipper offered, hear
// and difference switches offered.
constexpr Values kOffered = {
    {PARAM_FM_Enabled, 1}, {PARAM_QualityLatency_BlockSize, 10}, {PARAM_GUI_enable_hear_and_difference, 1}};

void runCase(const Case& c)
{
    SCOPED_TRACE(c.name);
    WalkedTree t;
    for (const Values* values : {&kOffered, &c.values}) {
        for (const auto& [id, value] : *values) {
            Parameter* p = t.byId(id);
            ASSERT_NE(p, nullptr) << parameterIdName(id);
            setParameterValue(p, value);
        }
    }
    // Switches later in the walk reach the rows before them in the second
    // pass.
    t.walkers.updateVisibility();
    t.walkers.updateVisibility();
    for (const Shown& e : c.expected) {
        const Parameter* p = t.byId(e.id);
        ASSERT_NE(p, nullptr) << parameterIdName(e.id);
        EXPECT_EQ(p->enabled, e.shown) << parameterIdName(e.id);
    }
}

TEST(BassHighsClippingVisibility, HighsPagesFollowTheirSwitches)
{
    const Case cases[] = {
        {"highs generator off",
         {{PARAM_hiyf_on, 0}},
         {{PARAM_hiyf_on, 1}, {PARAM_hiyf_volume, 0}, {PARAM_hiyf_NoiseLevel, 0}, {PARAM_hiyf_diff, 0}}},
        {"highs generator on",
         {{PARAM_hiyf_on, 1}, {PARAM_hiyf_on_beta008_one_band, 0}},
         {{PARAM_hiyf_volume, 1},
          {PARAM_hiyf_NoiseLevel, 1},
          {PARAM_hiyf_diff, 1},
          {PARAM_hiyf_shape_width, 1},
          {PARAM_hiyf_shape_distance, 1},
          {PARAM_hiyf_shape_collect_immediately, 1}}},
        {"one band hides the shape",
         {{PARAM_hiyf_on, 1}, {PARAM_hiyf_on_beta008_one_band, 1}},
         {{PARAM_hiyf_volume, 1},
          {PARAM_hiyf_shape_width, 0},
          {PARAM_hiyf_shape_distance, 0},
          {PARAM_hiyf_shape_collect_immediately, 0}}},
        {"no hear and difference switches",
         {{PARAM_hiyf_on, 1}, {PARAM_HE_on, 1}, {PARAM_GUI_enable_hear_and_difference, 0}},
         {{PARAM_hiyf_diff, 0}, {PARAM_HE_diff, 0}, {PARAM_HE_effectStrength, 1}}},
        {"exciter and brilliance",
         {{PARAM_HE_on, 1}, {PARAM_HBRIGHTNESS_on, 0}},
         {{PARAM_HE_diff, 1},
          {PARAM_HE_effectStrength, 1},
          {PARAM_HE_oversample, 1},
          {PARAM_HBRIGHTNESS_effectStrength, 0},
          {PARAM_HBRIGHTNESS_diff, 0}}},
    };
    for (const Case& c : cases) runCase(c);
}

TEST(BassHighsClippingVisibility, LimitingPagesFollowTheirSwitches)
{
    const Case cases[] = {
        {"hard limit off",
         {{PARAM_HardLimit, 0}},
         {{PARAM_HardLimit, 1},
          {PARAM_HardLimit_Diff, 0},
          {PARAM_HardLimit_Faster, 0},
          {PARAM_HardLimit_Headroom_UNUSED, 0},
          {ID_OPEN_GENCOM_HARDLIMIT_MORE, 0}}},
        {"hard limit on",
         {{PARAM_HardLimit, 1}},
         {{PARAM_HardLimit_Diff, 1}, {PARAM_HardLimit_Faster, 1}, {ID_OPEN_GENCOM_HARDLIMIT_MORE, 1}}},
        {"BS.412 off",
         {{PARAM_bs412_on, 0}},
         {{PARAM_bs412_amplification, 0},
          {PARAM_bs412_headroom, 0},
          {PARAM_bs412_extra_pw_multiplier, 0},
          {ID_BS412_PEAK, 0},
          {PARAM_bs412_drop_mix_strength, 0},
          {PARAM_Singleband2_on_412, 0}}},
        {"BS.412 on",
         {{PARAM_bs412_on, 1}, {PARAM_bs412_legacy_mode, 0}, {PARAM_Singleband2_on_412, 0}},
         {{PARAM_bs412_on, 1},
          {PARAM_bs412_amplification, 1},
          {PARAM_bs412_extra_pw_multiplier, 1},
          {PARAM_bs412_TEST_rise_faster_if_deep, 1},
          {ID_BS412_PEAK, 1},
          {PARAM_bs412_drop_up_multiplier, 1},
          {PARAM_Singleband2_on_412, 1},
          {PARAM_Singleband2_threshold_412, 0}}},
        {"BS.412 legacy mode",
         {{PARAM_bs412_on, 1}, {PARAM_bs412_legacy_mode, 1}},
         {{PARAM_bs412_headroom, 1},
          {PARAM_bs412_extra_pw_multiplier, 0},
          {PARAM_bs412_TEST_rise_faster_if_deep, 0},
          {ID_BS412_PEAK, 0},
          {PARAM_bs412_drop_mix_strength, 0}}},
        {"the compressor with a limit level",
         {{PARAM_bs412_on, 1}, {PARAM_Singleband2_on_412, 1}, {PARAM_Singleband2_clip_412, 8192}},
         {{PARAM_Singleband2_threshold_412, 1},
          {PARAM_Singleband3_limit_speed_412, 1},
          {PARAM_Singleband3_limit_speed_right_412, 1},
          {PARAM_Singleband3_ratio_progressive_412, 1}}},
        {"the compressor's limit off",
         {{PARAM_bs412_on, 1}, {PARAM_Singleband2_on_412, 1}, {PARAM_Singleband2_clip_412, 2050000}},
         {{PARAM_Singleband2_clip_412, 1},
          {PARAM_Singleband3_limit_speed_412, 0},
          {PARAM_Singleband3_limit_speed_right_412, 0}}},
    };
    for (const Case& c : cases) runCase(c);
}

TEST(BassHighsClippingVisibility, ClipperPagesFollowTheirSwitches)
{
    const Case cases[] = {
        {"bass clipper off",
         {{PARAM_BassClipper_Enabled, 0}},
         {{PARAM_BassClipper_Enabled, 1},
          {PARAM_BASSCLIPPER_drive, 0},
          {PARAM_BASSCLIPPER_remove_harmonics, 0},
          {PARAM_BassClipper_Difference, 0}}},
        {"hard shape without harmonic removal",
         {{PARAM_BassClipper_Enabled, 1},
          {PARAM_BASSCLIPPER_clipper_mode, 0},
          {PARAM_BASSCLIPPER_extra_soft_mode, 0},
          {PARAM_BASSCLIPPER_remove_harmonics, 0}},
         {{PARAM_BASSCLIPPER_drive, 1},
          {PARAM_BassClipper_Difference, 1},
          {PARAM_BASSCLIPPER_mode_3_deform_factor, 0},
          {PARAM_BASSCLIPPER_extra_soft_mode_post_clip_on, 0},
          {PARAM_BASSCLIPPER_remove_harmonics_type_experimental, 0},
          {PARAM_BASSCLIPPER_remove_all_harmonics_offset, 0},
          {PARAM_BASSCLIPPER_remove_specific_harmonic_x3, 0}}},
        {"mode 3 with post clipping and per-harmonic removal",
         {{PARAM_BassClipper_Enabled, 1},
          {PARAM_BASSCLIPPER_clipper_mode, 3},
          {PARAM_BASSCLIPPER_extra_soft_mode_post_clip_on, 1},
          {PARAM_BASSCLIPPER_remove_harmonics, 1},
          {PARAM_BASSCLIPPER_remove_harmonics_type_experimental, 1}},
         {{PARAM_BASSCLIPPER_mode_3_deform_factor, 1},
          {PARAM_BASSCLIPPER_extra_soft_mode_post_clip_on, 1},
          {PARAM_BASSCLIPPER_extra_soft_mode_post_clip_level, 1},
          {PARAM_BASSCLIPPER_post_clipper_after_harmonics_filter, 1},
          {PARAM_BASSCLIPPER_remove_harmonics_type_experimental, 1},
          {PARAM_BASSCLIPPER_remove_all_harmonics_offset, 1},
          {PARAM_BASSCLIPPER_bypass_artifact_cleanup_filter, 1},
          {PARAM_BASSCLIPPER_remove_specific_harmonic_x3, 1}}},
        {"post clipping off hides its level",
         {{PARAM_BassClipper_Enabled, 1},
          {PARAM_BASSCLIPPER_clipper_mode, 3},
          {PARAM_BASSCLIPPER_extra_soft_mode_post_clip_on, 0}},
         {{PARAM_BASSCLIPPER_extra_soft_mode_post_clip_on, 1},
          {PARAM_BASSCLIPPER_extra_soft_mode_post_clip_level, 0},
          {PARAM_BASSCLIPPER_post_clipper_after_harmonics_filter, 0}}},
        {"simple clipper with the Advanced Clipper off",
         {{PARAM_LoudnessOn, 0}, {PARAM_FinalLimiterEnabled, 1}, {PARAM_FinalLimiterPreLimit, 1}},
         {{PARAM_FinalLimiterEnabled, 1},
          {PARAM_FinalLimiterPreAmp, 1},
          {PARAM_FinalLimiterLowCpu, 1},
          {PARAM_FinalLimiterDiff, 1},
          {PARAM_FinalLimiterPreLimit, 1},
          {PARAM_FinalLimiterPreLimitVolume, 1}}},
        {"simple clipper under the Advanced Clipper",
         {{PARAM_LoudnessOn, 1}, {PARAM_FinalLimiterEnabled, 1}, {PARAM_FinalLimiterPreLimit, 1}},
         {{PARAM_FinalLimiterPreAmp, 1},
          {PARAM_FinalLimiterPreLimit, 0},
          {PARAM_FinalLimiterPreLimitVolume, 0}}},
        {"simple clipper off",
         {{PARAM_FinalLimiterEnabled, 0}},
         {{PARAM_FinalLimiterEnabled, 1},
          {PARAM_FinalLimiterPreAmp, 0},
          {PARAM_FinalLimiterLowCpu, 0},
          {PARAM_FinalLimiterPreLimit, 0}}},
    };
    for (const Case& c : cases) runCase(c);
}

TEST(BassHighsClippingVisibility, AdvancedClipperPagesFollowTheClipper)
{
    const Case cases[] = {
        {"Advanced Clipper off",
         {{PARAM_LoudnessOn, 0}},
         {{ID_Loudness_OutBar, 0},
          {PARAM_bass_clipping_delay_legacy_mode, 0},
          {PARAM_Loudness_PreLimiter_On, 0},
          {PARAM_BassProtection_Enabled, 0},
          {ID_OPEN_CLIP_HOLE, 0},
          {PARAM_clipper_quality_reps_medium_size, 0},
          {PARAM_clipper_bassshape_strength, 0}}},
        {"clipping for FM",
         {{PARAM_LoudnessOn, 1}, {PARAM_bs412_on, 0}, {PARAM_clipper_run_as_limiter, 0}},
         {{PARAM_Loudness, 1},
          {ID_Loudness_OutBar, 1},
          {PARAM_Loudness_PreLimiter_On, 1},
          {PARAM_MAIN_loudness_deesser, 1},
          {PARAM_BassProtection_Enabled, 1},
          {ID_OPEN_CLIP_HOLE, 1},
          {PARAM_clipper_quality_reps_medium_size, 1},
          {PARAM_clipper_limit_instead_attack_time_ms, 0}}},
        {"BS.412 takes over the extra loudness",
         {{PARAM_LoudnessOn, 1}, {PARAM_bs412_on, 1}},
         {{PARAM_Loudness, 0}, {ID_Loudness_OutBar, 1}}},
        {"limiting without a transmitter output",
         {{PARAM_FM_Enabled, 0},
          {PARAM_AM_Enabled, 0},
          {PARAM_LoudnessOn, 1},
          {PARAM_clipper_run_as_limiter, 1}},
         {{PARAM_clipper_run_as_limiter, 1},
          {PARAM_clipper_limit_instead_attack_time_ms, 1},
          {PARAM_clipper_limit_instead_legacy, 1},
          {ID_Loudness_OutBar, 1},
          {PARAM_Loudness_PreLimiter_On, 0},
          {PARAM_MAIN_loudness_deesser, 0},
          {PARAM_clipper_quality_reps_medium_size, 0}}},
        {"pre-limiter and bass protection on",
         {{PARAM_LoudnessOn, 1}, {PARAM_Loudness_PreLimiter_On, 1}, {PARAM_BassProtection_Enabled, 1}},
         {{PARAM_Loudness_PreLimiter_Bands, 1},
          {OUTPUT_PRECLIP, 1},
          {PARAM_BassProtection_2Steps, 1},
          {PARAM_BassProtection_BassBoost, 1}}},
        {"pre-limiter and bass protection off",
         {{PARAM_LoudnessOn, 1}, {PARAM_Loudness_PreLimiter_On, 0}, {PARAM_BassProtection_Enabled, 0}},
         {{PARAM_Loudness_PreLimiter_Bands, 0}, {OUTPUT_PRECLIP, 0}, {PARAM_BassProtection_2Steps, 0}}},
        {"gap protection stages outside the legacy mode",
         {{PARAM_LoudnessOn, 1},
          {PARAM_bass_clipping_delay_legacy_mode, 0},
          {PARAM_clipper_new_highs_gap_protection, 2}},
         {{PARAM_new_highs_gap_protection_threshold, 1},
          {PARAM_loudHighsGapProtection_high_frequency_priority, 1},
          {PARAM_loudHighsGapProtection_high_frequency_priority_legacy_on, 0},
          {PARAM_clipper_new_bass_gap_protection_on, 0},
          {PARAM_clipper_highs_gap_protection_always, 0}}},
        {"no gap protection stages",
         {{PARAM_LoudnessOn, 1}, {PARAM_clipper_new_highs_gap_protection, 0}},
         {{PARAM_new_highs_gap_protection_threshold, 0},
          {PARAM_clipper_highs_gap_protection_always, 1},
          {PARAM_clipper_highs_gap_protection_preemphasized_hq, 1}}},
    };
    for (const Case& c : cases) runCase(c);
}

TEST(BassHighsClippingVisibility, DistortionSoundAndMaskPagesFollowTheirSwitches)
{
    const Case cases[] = {
        {"bass intermodulation protection off",
         {{PARAM_LoudnessOn, 1},
          {PARAM_bass_clip_enabled, 0},
          {PARAM_bass_clipping_delay_legacy_mode, 0},
          {PARAM_clipper_highs_priority, 1}},
         {{PARAM_bass_clip_enabled, 1},
          {ID_OPEN_LOUDNESS_DISTORTION_MORE, 0},
          {PARAM_bass_clip_Diff, 0},
          {PARAM_bass_clipping_delay, 0},
          {PARAM_stage1_clipper_lowbass_on, 0},
          {PARAM_Loudness_clipat, 0},
          {PARAM_clipper_highs_priority, 0},
          {PARAM_clipper_highs_priority_reduction_threshold, 1},
          {PARAM_clipper_bass_mids_imd_reduction_strength, 0}}},
        {"protection on, first low-bass stage on, third off",
         {{PARAM_LoudnessOn, 1},
          {PARAM_bass_clip_enabled, 1},
          {PARAM_stage1_clipper_lowbass_on, 1},
          {PARAM_stage3_clipper_lowbass_on, 0},
          {PARAM_bass_legacy_855_bass_clipper, 0},
          {PARAM_bass_clipping_delay_legacy_mode, 0},
          {PARAM_clipper_bass_high_imd_reduction_strength, 2}},
         {{PARAM_bass_clip_Diff, 1},
          {PARAM_Loudness_sloppy_followup_distortion, 1},
          {PARAM_stage1_bol, 1},
          {PARAM_stage1_lowbass_clip_level, 1},
          {PARAM_stage3_clipper_lowbass_on, 1},
          {PARAM_stage3_lowbass_clip_level, 0},
          {PARAM_bass_new_900_bass_clipper_steps, 1},
          {PARAM_clipper_bass_high_imd_reduction_legacy, 0},
          {PARAM_clipper_bass_high_imd_reduction_strength, 1},
          {PARAM_clipper_bass_high_imd_reduction_start, 1}}},
        {"legacy bass killer in the legacy mode",
         {{PARAM_LoudnessOn, 1},
          {PARAM_bass_clip_enabled, 1},
          {PARAM_bass_clipping_delay_legacy_mode, 1},
          {PARAM_clipper_bass_high_imd_reduction_legacy, 1},
          {PARAM_bass_legacy_855_bass_clipper, 1},
          {PARAM_clipper_highs_priority, 1}},
         {{PARAM_clipper_bass_high_imd_reduction_legacy, 1},
          {PARAM_clipper_bass_high_imd_reduction_strength, 0},
          {PARAM_clipper_bass_mids_imd_reduction_strength, 0},
          {PARAM_bass_new_900_bass_clipper_steps, 0},
          {PARAM_clipper_highs_priority_reduction_threshold, 0}}},
        {"only a lossy codec output",
         {{PARAM_FM_Enabled, 0},
          {PARAM_AM_Enabled, 0},
          {PARAM_override_optimize_for_lossy_codec, 1},
          {PARAM_LoudnessOn, 1},
          {PARAM_bass_clip_enabled, 1},
          {PARAM_ControlledDistortion, 1}},
         {{PARAM_Loudness_sloppy_followup_distortion, 0},
          {PARAM_clipper_hiss_local_distortion_multiplier, 0},
          {PARAM_Loudness_allow_more_distortion, 0},
          {PARAM_sparkling_highs_on, 0},
          {PARAM_Clipper_even_harmonics_on, 0},
          {PARAM_ControlledDistortion, 0},
          {PARAM_ControlledDistortion_lowerlimit, 0},
          {PARAM_asymptotic_clipper, 1},
          {PARAM_clipper_filter__on__N7_REPS20__off__N8_REPS2, 1},
          {PARAM_clipper_prioritize_mids, 1}}},
        {"sparkling highs with tone protection",
         {{PARAM_LoudnessOn, 1},
          {PARAM_sparkling_highs_on, 1},
          {PARAM_disable_distortion_on_tones, 1},
          {PARAM_small_filter_minimum_spread, 0.5}},
         {{PARAM_sparkling_highs_multiplier, 1},
          {PARAM_disable_distortion_on_tones, 1},
          {PARAM_tone_purity_vs_punch, 1},
          {PARAM_big_filter_highs_distortion, 1}}},
        {"soft focus at its end hides tone purity",
         {{PARAM_LoudnessOn, 1},
          {PARAM_sparkling_highs_on, 1},
          {PARAM_disable_distortion_on_tones, 1},
          {PARAM_small_filter_minimum_spread, 0.999}},
         {{PARAM_small_filter_minimum_spread, 1}, {PARAM_tone_purity_vs_punch, 0}}},
        {"sparkling highs off",
         {{PARAM_LoudnessOn, 1}, {PARAM_sparkling_highs_on, 0}},
         {{PARAM_sparkling_highs_on, 1},
          {PARAM_sparkling_highs_multiplier, 0},
          {PARAM_tone_purity_vs_punch, 0},
          {PARAM_big_filter_highs_distortion, 0}}},
        {"even harmonics and controlled distortion without sensitivity",
         {{PARAM_LoudnessOn, 1},
          {PARAM_Clipper_even_harmonics_on, 1},
          {PARAM_ControlledDistortion, 1},
          {PARAM_ControlledDistortion_sensitivity, 0}},
         {{ID_OPEN_CLIPPER_EVENHARMONICS_MORE, 1},
          {PARAM_Clipper_even_limit, 1},
          {PARAM_ControlledDistortion_lowerlimit, 1},
          {PARAM_ControlledDistortion_threshold, 0},
          {PARAM_Distortion_per, 1}}},
        {"even harmonics and controlled distortion off",
         {{PARAM_LoudnessOn, 1}, {PARAM_Clipper_even_harmonics_on, 0}, {PARAM_ControlledDistortion, 0}},
         {{PARAM_Clipper_even_harmonics_on, 1},
          {PARAM_Clipper_even_upto_start, 0},
          {ID_OPEN_CLIPPER_EVENHARMONICS_MORE2, 1},
          {PARAM_ControlledDistortion, 1},
          {PARAM_ControlledDistortion_sensitivity, 0},
          {PARAM_Distortion_per, 0}}},
        {"Advanced Clipper off",
         {{PARAM_LoudnessOn, 0}},
         {{PARAM_bass_clip_enabled, 0},
          {PARAM_clipper_filter__on__N7_REPS20__off__N8_REPS2, 0},
          {PARAM_asymptotic_clipper, 0},
          {ID_OPEN_TREVIK_CPU, 0},
          {PARAM_clipper_zezararoze_amplification, 0}}},
        {"RF mask smoothing with composite clipping",
         {{PARAM_LoudnessOn, 1},
          {PARAM_FM_StereoEncoder, 1},
          {PARAM_always_encode_for_high_sample_rate, 1},
          {PARAM_composite_clipper_on, 1},
          {PARAM_clipper_zezararoze, 1}},
         {{PARAM_composite_clipper_on, 1},
          {PARAM_clipper_zezararoze, 1},
          {ID_OPEN_TREVIK_CPU, 1},
          {PARAM_clipper_zezararoze_amplification, 0},
          {PARAM_trevik_skip_smoothing, 1},
          {PARAM_trevik_faster_smoothing, 1}}},
        {"RF mask smoothing without composite clipping",
         {{PARAM_LoudnessOn, 1},
          {PARAM_FM_StereoEncoder, 1},
          {PARAM_always_encode_for_high_sample_rate, 1},
          {PARAM_composite_clipper_on, 0},
          {PARAM_clipper_zezararoze, 1}},
         {{PARAM_trevik_skip_smoothing, 0}, {PARAM_trevik_faster_smoothing, 0}}},
    };
    for (const Case& c : cases) runCase(c);
}

// The unused headroom reads 0 after every load and stays out of files.
TEST(BassHighsClippingVisibility, UnusedHeadroomStaysZeroAndUnsaved)
{
    WalkedTree t;
    Parameter* headroom = t.byId(PARAM_HardLimit_Headroom_UNUSED);
    ASSERT_NE(headroom, nullptr);
    setParameterValue(headroom, 0.005);
    t.walkers.setParametersFromSettings();
    EXPECT_EQ(parameterValue(headroom), 0.0);
    EXPECT_FALSE(headroom->isSaved());
}

}  // namespace

}  // namespace velorin
