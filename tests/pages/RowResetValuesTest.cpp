// What a preset's reset gives back to a control (its reference copy) against
// the value the control starts with. Controls paired with a setting start from
// it and reset to it; only a builder default set apart from the setting makes
// the two differ.
#include <gtest/gtest.h>

#include "TreeTestSupport.h"
#include "model/ParameterIds.h"

namespace velorin {

namespace {

struct ResetCase {
    int32_t id;
    const char* what;
    double start;
    double afterReset;
};

const ResetCase kCases[] = {
    // Start from their setting and reset to it.
    {PARAM_Loudness, "extra loudness (drive field 0 + 1)", 1.0, 1.0},
    {PARAM_AGC2_UseTwoBands, "number of AGC2 bands", 1.0, 1.0},
    {PARAM_Llb_PEQ_Frequency_LF, "Low Level Boost LF shelf frequency", 16.0, 16.0},
    {PARAM_Llb_PEQ_Q_LF, "Low Level Boost LF shelf Q", 0.5, 0.5},
    {PARAM_Llb_PEQ_Frequency_HF, "Low Level Boost HF shelf frequency", 16000.0, 16000.0},
    {PARAM_Llb_PEQ_Q_HF, "Low Level Boost HF shelf Q", 0.5, 0.5},
    {PARAM_EQ_PEQ_Q_LF_DOZUV, "equalizer LF slope", 6.0, 6.0},
    {PARAM_AGC2_PEQ_Q_LF_DOZUV, "AGC side chain LF slope", 6.0, 6.0},
    {PARAM_REVERB_EQ_PEQ_Q_LF_DOZUV, "reverb post filter LF slope", 6.0, 6.0},
    // On after the build, and its builder default is on as well.
    {PARAM_cleanup_allow_harmonics_TEST, "legacy cleanup method", 1.0, 1.0},
    // Builder defaults of 0 apart from the setting's 1.
    {PARAM_Multiband4A_ADAPTIVE_ravivi_escape_strength_band0, "Ravivi escape strength", 1.0, 0.0},
    {PARAM_Multiband5A_ADAPTIVE_ravivi_escape_strength_band0, "Ravivi escape strength (5)", 1.0, 0.0},
    {PARAM_Multiband4_peak_mode_attack_speedup_band0, "speedup start of attack", 1.0, 0.0},
    {PARAM_Multiband5_peak_mode_attack_speedup_band0, "speedup start of attack (5)", 1.0, 0.0},
    {PARAM_Multiband4_max_gate_speed_band0, "gate speed follows RMS", 1.0, 0.0},
    {PARAM_Multiband5_max_gate_speed_band0, "gate speed follows RMS (5)", 1.0, 0.0},
    {PARAM_Multiband3_ratio_progressive_UPDATED_band0, "progressive ratio, updated", 1.0, 0.0},
    {PARAM_Multiband5_ratio_progressive_UPDATED_band0, "progressive ratio, updated (5)", 1.0, 0.0},
    {PARAM_Singleband3_ratio_progressive_UPDATED, "wideband progressive ratio, updated", 1.0, 0.0},
};

}  // namespace

TEST(RowResetValues, ResetGivesTheSettingBackUnlessTheBuilderSetADefault)
{
    BuiltTree tree;
    for (const ResetCase& c : kCases) {
        SCOPED_TRACE(c.what);
        Parameter* p = tree.byId(c.id);
        ASSERT_NE(p, nullptr);
        EXPECT_FLOAT_EQ(p->numericValue(), c.start);
        p->resetTo(-1, ValueCopy::Reference, false);
        EXPECT_FLOAT_EQ(p->numericValue(), c.afterReset);
    }
}

}  // namespace velorin
