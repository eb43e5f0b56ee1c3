// The walker rules of the FM signal pages (with the programme type and AF list
// rows the pre-emphasis chooses and the band-limit displays, which come first
// in the walk): the FM signal, BS.412, RF bandwidth limiting and composite
// clipping.
#include "walkers/rules/SignalRuleKit.h"

namespace velorin {

using namespace signal_rules;

namespace {


// ---- the RDS generator ----

constexpr int32_t kNoRds2Logo = 255;

// The RDS2 logo the generator sends: the chosen type while RDS2 is on, none
// otherwise. The encoder keeps its own copy of the file name.
void rds2LogoToGenerator(const RowContext& c)
{
    RdsGenerator* generator = c.sources.rdsGenerator;
    const auto* file = dynamic_cast<const PString*>(c.parameter);
    if (generator == nullptr || file == nullptr) return;
    const int32_t type = valueOf(c, PARAM_FM_Rds2Encoder) != 0.0
                             ? static_cast<int32_t>(valueOf(c, PARAM_FM_Rds2LogoType))
                             : kNoRds2Logo;
    generator->setRds2Logo(type, file->text());
}

constexpr uint8_t kLoadVisibilityGreying =
    walkerBit(Walker::Load) | walkerBit(Walker::Visibility) | walkerBit(Walker::Greying);

template <int32_t Id>
bool whileShownAndOff(const RowContext& c)
{
    return shown(c, Id) && valueOf(c, Id) == 0.0;
}
bool stereoOn(const RowContext& c) { return on(c, PARAM_FM_StereoEncoder); }
bool rds2On(const RowContext& c) { return on(c, PARAM_FM_Rds2Encoder); }
bool stereoOrRds(const RowContext& c) { return stereoOn(c) || rdsOn(c); }
bool codecPresent(const RowContext& c) { return c.conditions.codecOutput != 0; }
bool codecEnabled(const RowContext& c) { return codecPresent(c) && on(c, PARAM_CRVX_Encoder_Enabled); }
bool legacy(const RowContext& c)
{
    return shown(c, PARAM_bass_clipping_delay_legacy_mode) && valueOf(c, PARAM_bass_clipping_delay_legacy_mode) != 0.0;
}
bool maskOn(const RowContext& c) { return on(c, PARAM_clipper_zezararoze); }
bool cpuLimited(const RowContext& c)
{
    return shown(c, PARAM_block_heavy_processing) && valueOf(c, PARAM_block_heavy_processing) > 3.0;
}
// The chain writes the composite signal only when forced to by the switch
// (no output of this program generates it otherwise).
bool compositeGenerated(const RowContext& c) { return on(c, PARAM_always_encode_for_high_sample_rate); }
bool mirrorMode(const RowContext& c) { return on(c, PARAM_new_clip_method_mirror_orvo) || !legacy(c); }

// ---- FM signal ----

bool fmSpikeProtection(const RowContext& c)
{
    const bool fmAtStart = fmOn(c) || amOn(c);
    return fmAtStart && !stereoOrRds(c) && (loudnessOn(c) || hardLimitOn(c));
}
bool fmAndLoudness(const RowContext& c) { return fmOn(c) && loudnessOn(c); }
bool multipathDifference(const RowContext& c) { return on(c, PARAM_MultipathStereo_on) && hearAndDifference(c); }
bool preemphasisTime(const RowContext& c) { return fmOn(c) && on(c, PARAM_FM_PreemphasisEnabled); }
bool preemphasizeOutput(const RowContext& c)
{
    const bool usable = shown(c, PARAM_FM_PreemphasisTime) && valueOf(c, PARAM_FM_PreemphasisTime) != -1.0;
    return !stereoOrRds(c) && usable;
}
bool rfOutput(const RowContext& c) { return stereoOrRds(c) && on(c, OUTPUT_FM_RF_On); }
bool rdsSwitch(const RowContext& c) { return fmOn(c) && hiddenOrOff<PARAM_FM_StereoEncoder_Polar>(c); }
bool rds2Settings(const RowContext& c) { return fmOn(c) && on(c, PARAM_FM_RdsEncoder); }
bool rds2Switch(const RowContext& c)
{
    const bool oldCodec = on(c, PARAM_CRVX_Encoder_Enabled) && valueOf(c, PARAM_CRVX_Version) <= 2.0;
    return rdsOn(c) && codecPresent(c) && !oldCodec;
}
bool rds2Logo(const RowContext& c) { return rds2On(c) && valueOf(c, PARAM_FM_Rds2LogoType) <= 127.0; }
bool rdsQuadrature(const RowContext& c) { return rdsOn(c) && !codecEnabled(c); }
bool driveShown(const RowContext& c)
{
    return stereoOrRds(c) && hardLimitOn(c) && hiddenOrOff<PARAM_composite_clipper_on>(c);
}
bool driveBar(const RowContext& c) { return driveShown(c) && valueOf(c, PARAM_FM_overdrive_volume) > 1.01; }
bool mpxOutput(const RowContext& c) { return amOn(c) || fmOn(c); }

// ---- RF bandwidth limiting and composite clipping ----

bool rfLimiter(const RowContext& c)
{
    if (!loudnessOn(c) || !stereoOn(c)) return false;
    return compositeOn(c) || (on(c, PARAM_force_zezararoze_even_if_no_composite_bad) && legacy(c));
}
bool forceRfLimiter(const RowContext& c) { return legacy(c) && !compositeOn(c) && maskOn(c); }
bool rfLimiterFine(const RowContext& c) { return compositeOn(c) && maskOn(c); }
bool legacyMask(const RowContext& c) { return legacy(c) && maskOn(c); }
bool strictFilter(const RowContext& c)
{
    return maskOn(c) && !on(c, PARAM_zezararoze_before902_legacy_mode) && !cpuLimited(c);
}
bool compositeHeading(const RowContext& c) { return fmAndLoudness(c); }
bool compositeSwitch(const RowContext& c) { return loudnessOn(c) && stereoOn(c) && compositeGenerated(c); }
bool compositeLoudness(const RowContext& c) { return compositeOn(c) && shown(c, PARAM_Loudness); }
bool mirrorRepetitions(const RowContext& c) { return mirrorMode(c) && !maskOn(c); }
bool classicQuality(const RowContext& c) { return compositeOn(c) && !mirrorMode(c); }
bool highTraditional(const RowContext& c)
{
    return compositeOn(c) && hiddenOrOff<PARAM_composite_low_frequencies_traditional_method>(c);
}
bool ssbSwitch(const RowContext& c) { return compositeOn(c) && !codecEnabled(c); }
bool multipathClipper(const RowContext& c) { return compositeOn(c) && !maskOn(c); }
bool quadrature(const RowContext& c) { return compositeOn(c) && hiddenOrOff<PARAM_composite_ssb_on>(c); }
bool quadratureSteps(const RowContext& c) { return on(c, PARAM_composite_add_quadrature) && !cpuLimited(c); }

// ---- greying ----

bool legacyActive(const RowContext& c) { return legacy(c); }
bool noCompositeClipping(const RowContext& c) { return valueOf(c, PARAM_composite_clipper_on) == 0.0; }
bool noStereo(const RowContext& c) { return !stereoOn(c); }

// ---- values walker 1 sets besides the bound fields ----

const ParameterRow& rowOf(const RowContext& c)
{
    return *c.parSet.rowPositions[static_cast<size_t>(c.parSet.indexOfId(c.parameter->id))].row;
}

// The programme types and the AF frequencies follow the pre-emphasis (the
// 75 µs world has its own lists): the row's own build step chooses the list
// again on every pass.
void chooseList(const RowContext& c)
{
    if (RowAction after = rowOf(c).after) after(c);
}

bool keepActiveAndChooseList(const RowContext& c)
{
    chooseList(c);
    return c.parameter->active != 0;
}
constexpr RdsNumber kPty = {[](const RdsGenerator& g, int32_t) -> double { return g.getPty(); },
                            [](RdsGenerator& g, RdsEncoder& e, int32_t, const RowContext& c) {
                                copyOf(g).pty = rowInt(c);
                                e.setPty(rowInt(c));
                            }};

// Alternative frequencies.
constexpr int32_t kAfEntries = 25;
constexpr RdsNumber kAfEntry = {[](const RdsGenerator& g, int32_t n) -> double { return g.getAfA(n); },
                                [](RdsGenerator& g, RdsEncoder& e, int32_t n, const RowContext& c) {
                                    if (n < 0 || n >= kAfEntries) return;
                                    copyOf(g).afA[n] = rowInt(c);
                                    e.setAfA(n, rowInt(c));
                                }};

// Method A entries: the filled ones and the first empty one are offered.
bool afEntryActive(const RowContext& c)
{
    chooseList(c);
    if (afMethod(c) != 0.0) return false;
    int32_t last = -1;
    for (int32_t i = 0; i < kAfEntries; ++i)
        if (valueOf(c, familyMemberId(PARAM_FM_RDS_AltFreq1, i)) >= 0.0) last = i;
    return c.index <= last + 1;
}

// ---- the bandpass mini displays ----

// After the second of the two displays: their frequencies and transmitter
// note from the filter sliders and the transmitters' low-pass switches, in
// every walker (load 3, store 2, visibility 1, greying 4).
void updateBandpassDisplays(const RowContext& c)
{
    constexpr int kModeOf[] = {3, 2, 1, 4};
    c.parSet.updateBandpassMiniDisplays(kModeOf[static_cast<int>(currentWalker())]);
}

// The programme type list follows the emphasis; the type goes to the generator.
void storePtyAndChooseList(const RowContext& c)
{
    chooseList(c);
    storeRdsNumber<kPty>(c);
}
void loadPtyAndChooseList(const RowContext& c)
{
    chooseList(c);
    loadRdsNumber<kPty>(c);
}
void loadAfEntryAndChooseList(const RowContext& c)
{
    chooseList(c);
    loadRdsNumber<kAfEntry>(c);
}

constexpr WalkerRules kRules[] = {
    derivedIn(ID_BANDPASSMINI_MiniInfo, updateBandpassDisplays, kAllWalkers),
    {.id = PARAM_FM_RDS_PTY,
     .load = loadPtyAndChooseList,
     .store = storePtyAndChooseList,
     .visibility = rdsOn,
     .greying = keepActiveAndChooseList},
    {.id = PARAM_FM_RDS_AltFreq1,
     .count = kAfEntries,
     .load = loadAfEntryAndChooseList,
     .store = storeRdsNumber<kAfEntry>,
     .visibility = rdsAndMethod<0>,
     .greying = afEntryActive},
    // FM signal
    shownWhen(PARAM_SpikeProtection_preemphasize_on_FM, fmSpikeProtection),
    shownWhen(PARAM_SpikeProtection_preemphasize_emphasis_FM, whileOn<PARAM_SpikeProtection_preemphasize_on_FM>),
    shownWhen(ID_OPEN_FM_MAIN, fmOn),
    shownWhen(ID_OPEN_FM_AUDIO, fmOn),
    shownWhen(ID_OPEN_FM_EXTRA_AUDIO, fmOn),
    shownWhen(ID_OPEN_FM_STEREO, fmOn),
    shownWhen(ID_OPEN_FM, fmOn),
    shownWhen(ID_OPEN_FM_STEREO_CARRIER, stereoOn),
    shownWhen(ID_OPEN_FM_EXTRA_STEREO, stereoOn),
    shownWhen(ID_OPEN_FM_RDS, rdsOn),
    shownWhen(ID_OPEN_FM_EXTRA_RDS, rdsOn),
    shownWhen(ID_OPEN_FM_RDS2, rds2On),
    shownWhen(ID_OPEN_FM_RDS2_LOGO, rds2On),
    shownWhen(PARAM_FM_Enabled, transmitterOutput),
    shownWhen(PARAM_FM_LowpassFilterFrequency_Enabled, fmOn),
    shownWhen(PARAM_FM_LowpassFilterFrequency, whileOn<PARAM_FM_LowpassFilterFrequency_Enabled>),
    shownWhen(PARAM_MultipathStereo_on, fmAndLoudness),
    shownWhen(PARAM_MultipathStereo_diff, multipathDifference),
    shownWhen(PARAM_MultipathStereo_Filter1, whileOn<PARAM_MultipathStereo_on>),
    shownWhen(PARAM_MultipathStereo_Filter2, whileOn<PARAM_MultipathStereo_on>),
    shownWhen(PARAM_MultipathStereo_MaxAngle, whileOn<PARAM_MultipathStereo_on>),
    shownWhen(PARAM_MultipathStereo_StereoCenterBass, fmAndLoudness),
    shownWhen(PARAM_MultipathStereo_StereoCenterBass_Freq, whileOn<PARAM_MultipathStereo_StereoCenterBass>),
    shownWhen(ID_OPEN_MULTIPATH_STEREO2_MORE, whileOn<PARAM_MultipathStereo_on>),
    shownWhen(ID_OPEN_MULTIPATH_STEREO2_MORE_ALWAYS, whileOn<PARAM_MultipathStereo_on>),
    shownWhen(ID_OPEN_MULTIPATH_STEREO2_MORE_BASS, whileOn<PARAM_MultipathStereo_StereoCenterBass>),
    shownWhen(ID_OPEN_MULTIPATH_STEREO2_MORE_BASS_ALWAYS, whileOn<PARAM_MultipathStereo_StereoCenterBass>),
    shownWhen(ID_OPEN_FMPREEMP, fmOn),
    shownWhen(PARAM_FM_PreemphasisEnabled, fmOn),
    shownWhen(PARAM_FM_PreemphasisTime, preemphasisTime),
    shownWhen(PARAM_FM_PreemphasizeOutput, preemphasizeOutput),
    shownWhen(PARAM_FM_PreemphasisTime_Mini, whileOn<PARAM_FM_PreemphasizeOutput>),
    shownWhen(PARAM_FM_NonLinearDeemphasis, whileShownAndOff<PARAM_FM_PreemphasizeOutput>),
    shownWhen(OUTPUT_FM_RF, rfOutput),
    shownWhen(ID_OPEN_FMSTEREO, fmOn),
    shownWhen(PARAM_FM_StereoEncoder, fmOn),
    shownWhen(PARAM_FM_PilotVolume, stereoOn),
    shownWhen(PARAM_FM_StereoEncoder_Polar, stereoOn),
    shownWhen(ID_OPEN_FMRDS1, fmOn),
    shownWhen(ID_OPEN_RDS_OVERRIDE_RDS_SETTINGS, rdsSwitch),
    shownWhen(PARAM_FM_RdsEncoder, rdsSwitch),
    shownWhen(ID_OPEN_RDS_OVERRIDE_RDS2_SETTINGS, rds2Settings),
    shownWhen(PARAM_FM_RdsVolume, rdsOn),
    shownWhen(PARAM_FM_Rds2Encoder, rds2Switch),
    shownWhen(PARAM_FM_Rds2Volume, rds2On),
    shownWhen(PARAM_FM_Rds2LogoType, rds2On),
    withAction(shownWhen(PARAM_FM_Rds2LogoFile, rds2Logo), rds2LogoToGenerator, kLoadVisibilityGreying),
    shownWhen(ID_FM_Rds2LogoStatus, rds2Logo),
    shownWhen(PARAM_FM_RdsEncoderQuadrature, rdsQuadrature),
    shownWhen(ID_OPEN_FMDRIVE, fmOn),
    shownWhen(PARAM_FM_overdrive_volume, driveShown),
    shownWhen(ID_OVERDRIVE_bar, driveBar),
    {.id = PARAM_FM_MPX_oversampling, .load = builderValue<2>, .visibility = fmOn},
    shownWhen(ID_OPEN_FMOUTPUT, fmOn),
    shownWhen(PARAM_always_encode_for_high_sample_rate, fmOn),
    shownWhen(OUTPUT_FM_MPX, mpxOutput),
    shownWhen(OUTPUT_FM_RDS_BOTH, rdsOn),
    // BS.412
    shownWhen(ID_OPEN_412_GEN, fmOn),
    shownWhen(PARAM_bs412_on, fmOn),
    shownWhen(ID_OPEN_412_GEN_AUDIO, whileOn<PARAM_bs412_on>),
    shownWhen(ID_OPEN_412_TARGET, whileOn<PARAM_bs412_on>),
    shownWhen(ID_GOTO_BS412_FM, whileOn<PARAM_bs412_on>),
    shownWhen(ID_GOTO_BS412_AUDIO, whileOn<PARAM_bs412_on>),
    shownWhen(PARAM_bs412_target_level, whileOn<PARAM_bs412_on>),
    shownWhen(PARAM_bs412_maxdev, whileOn<PARAM_bs412_on>),
    // RF bandwidth limiting
    shownWhen(PARAM_clipper_zezararoze, rfLimiter),
    shownAndGreyed(PARAM_force_zezararoze_even_if_no_composite_bad, forceRfLimiter, legacyActive),
    {.id = PARAM_clipper_zezararoze_loosen, .load = builderValue<1>, .visibility = rfLimiterFine},
    shownWhen(PARAM_trevik_move_mask_up, rfLimiterFine),
    shownWhen(PARAM_trevik_audioquality, rfLimiterFine),
    shownWhen(PARAM_trevik_UseArea, rfLimiterFine),
    shownAndGreyed(PARAM_zezararoze_before902_legacy_mode, legacyMask, legacyActive),
    shownWhen(PARAM_zezararoze_final_strict_filter, strictFilter),
    shownWhen(PARAM_trevik_sides_level, maskOn),
    shownWhen(PARAM_trevik_alternative_mode_protection, maskOn),
    shownWhen(ID_OPEN_CLIPTREVIK2, compositeHeading),
    shownWhen(ID_OPEN_CLIPTREVIK2_FM, whileOn<PARAM_FM_StereoEncoder>),
    shownAndGreyed(ID_NEEDS_COMPOSITE_CLIPPER, compositeHeading, noCompositeClipping),
    shownAndGreyed(ID_NEEDS_COMPOSITE_CLIPPER_FM, whileOn<PARAM_FM_StereoEncoder>, noCompositeClipping),
    // Composite clipping
    shownWhen(ID_OPEN_COMPOSITE, compositeHeading),
    shownWhen(ID_OPEN_COMPOSITE_FM, stereoOn),
    shownWhen(PARAM_composite_clipper_on, compositeSwitch),
    shownAndGreyed(ID_NEEDS_STEREO_ENCODING, compositeHeading, noStereo),
    shownWhen(ID_NEEDS_HIGH_SAMPLERATE_OUTPUT_FM, whileOn<PARAM_FM_StereoEncoder>),
    shownWhen(PARAM_Loudness_composite, compositeLoudness),
    shownAndGreyed(PARAM_new_clip_method_mirror_orvo, compositeOn, legacyActive),
    shownWhen(PARAM_clipper_quality_composite_orvo, mirrorMode),
    shownWhen(PARAM_clipper_quality_composite_orvo_reps_upsampled, mirrorRepetitions),
    shownAndGreyed(PARAM_clipper_quality_composite, classicQuality, legacyActive),
    shownWhen(PARAM_composite_clipper_normal_also, compositeOn),
    shownWhen(PARAM_composite_clipper_normal_also_level, whileOn<PARAM_composite_clipper_normal_also>),
    shownWhen(PARAM_composite_low_frequencies_traditional_method, compositeOn),
    shownWhen(PARAM_composite_high_frequencies_traditional_method, highTraditional),
    shownAndGreyed(PARAM_preclip_oversample_x16, compositeOn, legacyActive),
    shownWhen(PARAM_composite_ssb_on, ssbSwitch),
    shownWhen(PARAM_composite_ssb_type, whileOn<PARAM_composite_ssb_on>),
    shownWhen(PARAM_multipath_clipper_on, multipathClipper),
    shownWhen(PARAM_multipath_clipper, whileOn<PARAM_multipath_clipper_on>),
    shownWhen(ID_OPEN_ALLOWQUADRATURE, quadrature),
    shownWhen(PARAM_composite_add_quadrature, quadrature),
    shownWhen(PARAM_composite_add_quadrature_steps, quadratureSteps),
    shownWhen(PARAM_composite_add_quadrature_cliplevel, whileOn<PARAM_composite_add_quadrature>),
    shownWhen(ID_OPEN_MULTIPATH_STEREO, compositeOn),
};

}  // namespace


WalkerRuleTable fmSignalWalkerRules()
{
    return walkerRuleTable(kRules);
}

}  // namespace velorin
