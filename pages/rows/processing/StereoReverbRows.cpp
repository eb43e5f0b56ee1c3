// The L-R "Stereo Reverb" page with its room description and post-filter
// equalizer.
#include "pages/PeqFieldRow.h"
#include "pages/BlockFieldRow.h"
#include "pages/PageBuilders.h"
#include "pages/rows/processing/StereoRowKit.h"

namespace velorin {

namespace {

using namespace stereo_rows;

using namespace compressor_rows;

// The row of the reverb's field at `Path` (a member, or a member and an
// axis of one of its size and position triples).
template <auto... Path>
consteval ParameterRow reverbField(ParameterRow row)
{
    return blockField<&PS::stereoReverb, Path...>(row);
}

// The reverb's post-filter equalizer (its own equalizer block).
ParametricEq* reverbEqCurve(const RowContext& c)
{
    return c.sources.settings != nullptr ? &c.sources.settings->equalizer3.eq : nullptr;
}

// The reverb type read without the enabled test: 1 is a plate.
bool notPlate(const RowContext& c) { return valueOf(c, PARAM_StereoReverb_plate) != 1.0; }

// "Room, X x Y x Z meters", "Plate, X x Y meters" or "Error".
const char* roomDescription(const RowContext& c)
{
    static char text[64];
    const double x = valueOf(c, PARAM_StereoReverb_size_room_x);
    const double y = valueOf(c, PARAM_StereoReverb_size_room_y);
    const double z = valueOf(c, PARAM_StereoReverb_size_room_z);
    const double type = valueOf(c, PARAM_StereoReverb_plate);
    if (type == 0.0)
        std::snprintf(text, 63, "Room, %.1f x %.1f x %.1f meters", x, y, z);
    else if (type == 1.0)
        std::snprintf(text, 63, "Plate, %.1f x %.1f meters", x, y);
    else
        std::snprintf(text, 63, "Error");
    text[63] = '\0';
    return text;
}
constexpr RowArgs kPercentOfRoom = {.decimals = 1, .scale = 1, .curve = 1, .displayScale = kShownInPercent, .format = "%.1f %%"};
constexpr RowArgs kRoomSize = {.decimals = 2, .scale = 1000, .curve = 1, .displayScale = kShownAsIs, .format = "%.2f m"};
constexpr RowArgs kEqGain = {.decimals = 2, .minimum = -12, .maximum = 12, .scale = 100, .curve = 1, .displayScale = kShownAsIs, .format = "%.2f dB"};
constexpr RowArgs kEqFrequency = {.decimals = -1, .minimum = 10, .maximum = 24000, .scale = 100000, .curve = 2, .displayScale = kShownAsIs, .format = "%.0f Hz"};
constexpr RowArgs kEqQ = {.decimals = 2, .minimum = 0.125, .maximum = 8, .scale = 100, .curve = 2, .displayScale = kShownAsIs, .format = "%.2f"};

constexpr ParameterRow kRows[] = {
    page(ID_SUBLEVEL_STEREO_REVERB, kMask8, 2, "Stereo Reverb", "Stereo Reverb"),
    heading(ID_OPEN_STEREO_REVERB, kMask8, "L-R Stereo Reverb"),
    reverbField<&StereoReverbSettings::enabled>({.cls = RowClass::Bool, .id = PARAM_stereo_reverb_on,
                                                 .viewMask = kMask8, .caption = "L-R Stereo Reverb enabled",
                                                 .label = "Stereo Reverb Enabled", .args = kSwitchArgs}),
    heading(ID_OPEN_STEREO_REVERB_BEHAVIOR_ROOMSIZE_CONFIG, kMask8, "Room/plate details"),
    heading(ID_OPEN_STEREO_REVERB_BEHAVIOR_ROOMSIZE_SPEAKER, kMask8, "Speaker placement"),
    heading(ID_OPEN_STEREO_REVERB_BEHAVIOR_ROOMSIZE_MICROPHONE, kMask8, "Microphone placement"),
    heading(ID_OPEN_STEREO_REVERB_BLOCKING, kMask8, "Blocking"),
    reverbField<&StereoReverbSettings::difference>({.cls = RowClass::Bool, .id = PARAM_stereo_reverb_diff,
                                                    .viewMask = kMask8, .caption = "Difference",
                                                    .label = "Difference", .args = kCheck, .flags = kFollows}),
    {.cls = RowClass::Bool, .id = PARAM_stereo_reverb_hear, .viewMask = kMask8, .caption = "Hear",
     .label = "Hear", .key = "StRvHear", .args = kCheck, .bound = constant(0), .flags = kNoSettingsEntry},
    reverbField<&StereoReverbSettings::blocking>(
        {.cls = RowClass::Bool, .id = PARAM_stereo_reverb_collect_immediately, .viewMask = kMask8,
         .caption = "Block on startup", .label = "Block during calculation of room shape", .args = kCheck,
         .flags = kNotFromPresets | kNoSettingsEntry}),
    reverbField<&StereoReverbSettings::wet>(
        {.cls = RowClass::FloatDb, .id = PARAM_stereo_reverb_wet, .viewMask = kMask8,
         .caption = "Effect strength", .label = "Wet",
         .args = {.decimals = 1, .scale = 16, .curve = 1, .reference = 1, .displayScale = kShownInPercent,
                  .format = "%+.1f dB"}}),
    heading(ID_OPEN_STEREO_REVERB_SETTINGS, kMask8, "Settings"),
    heading(ID_OPEN_STEREO_REVERB_BEHAVIOR_STRENGTH, kMask8, "Effect"),
    heading(ID_OPEN_STEREO_REVERB_BEHAVIOR_ROOMSIZE, kMask8, "Room / Plate size"),
    heading(ID_OPEN_STEREO_REVERB_BEHAVIOR_DIMMING, kMask8, "Fading"),
    heading(ID_OPEN_STEREO_REVERB_BEHAVIOR, kMask8, "Room / Plate properties"),
    reverbField<&StereoReverbSettings::type>({.cls = RowClass::Enum, .id = PARAM_StereoReverb_plate,
                                              .viewMask = kMask8, .caption = "Type", .label = "Reverb type",
                                              .args = {.scale = 16, .list = &reverbTypeOptions}}),
    reverbField<&StereoReverbSettings::size, 0>(
        {.cls = RowClass::Float, .id = PARAM_StereoReverb_size_room_x, .viewMask = kMask8, .caption = "Room size X",
         .label = "Room size X", .args = kRoomSize}),
    reverbField<&StereoReverbSettings::size, 1>(
        {.cls = RowClass::Float, .id = PARAM_StereoReverb_size_room_y, .viewMask = kMask8, .caption = "Room size Y",
         .label = "Room size Y", .args = kRoomSize}),
    reverbField<&StereoReverbSettings::size, 2>(
        {.cls = RowClass::Float, .id = PARAM_StereoReverb_size_room_z, .viewMask = kMask8, .caption = "Room size Z",
         .label = "Room size Z", .args = kRoomSize, .active = notPlate}),
    reverbField<&StereoReverbSettings::source, 0>(
        {.cls = RowClass::Float, .id = PARAM_StereoReverb_source_room_x, .viewMask = kMask8, .caption = "Source X",
         .label = "Source X", .args = kPercentOfRoom}),
    reverbField<&StereoReverbSettings::source, 1>(
        {.cls = RowClass::Float, .id = PARAM_StereoReverb_source_room_y, .viewMask = kMask8, .caption = "Source Y",
         .label = "Source Y", .args = kPercentOfRoom}),
    reverbField<&StereoReverbSettings::source, 2>(
        {.cls = RowClass::Float, .id = PARAM_StereoReverb_source_room_z, .viewMask = kMask8, .caption = "Source Z",
         .label = "Source Z", .args = kPercentOfRoom, .active = notPlate}),
    reverbField<&StereoReverbSettings::microphone, 0>(
        {.cls = RowClass::Float, .id = PARAM_StereoReverb_pos_room_x, .viewMask = kMask8, .caption = "Microphone X",
         .label = "Microphone X", .args = kPercentOfRoom}),
    reverbField<&StereoReverbSettings::microphone, 1>(
        {.cls = RowClass::Float, .id = PARAM_StereoReverb_pos_room_y, .viewMask = kMask8, .caption = "Microphone Y",
         .label = "Microphone Y", .args = kPercentOfRoom}),
    reverbField<&StereoReverbSettings::microphone, 2>(
        {.cls = RowClass::Float, .id = PARAM_StereoReverb_pos_room_z, .viewMask = kMask8, .caption = "Microphone Z",
         .label = "Microphone Z", .args = kPercentOfRoom, .active = notPlate}),
    {.cls = RowClass::DisplayText, .id = ID_TEXT_ROOMINFO, .viewMask = kMask8, .caption = "%s", .args = {.maxLength = 63}, .bound = computedText(roomDescription)},
    reverbField<&StereoReverbSettings::microphoneDistance>(
        {.cls = RowClass::Float, .id = PARAM_StereoReverb_distance_from_microphone, .viewMask = kMask8,
         .caption = "Microphone distance", .label = "Main microphone distance",
         .args = {.decimals = 1, .scale = 16, .curve = 1, .displayScale = kShownInPercent,
                  .format = "%.1f %%"}}),
    reverbField<&StereoReverbSettings::reflectiveness>(
        {.cls = RowClass::Float, .id = PARAM_StereoReverb_wall_fade, .viewMask = kMask8,
         .caption = "Wall reflectiveness", .label = "Wall reflectiveness",
         .args = {.decimals = 2, .scale = 1, .curve = 1, .displayScale = kShownInPercent,
                  .format = "%.2f %%"}}),
    // The roughness shows against the reverb's path length, which the
    // module writes while it runs; the block has none yet: 0 until then.
    reverbField<&StereoReverbSettings::roughness>(
        {.cls = RowClass::Float, .id = PARAM_StereoReverb_wall_smoothness_errors, .viewMask = kMask8,
         .caption = "Wall roughness/dispersion", .label = "Wall roughness",
         .args = {.decimals = 5, .scale = 1, .curve = 1, .displayScale = kShownAsIs, .format = "%.1f mm"},
         .after = fixedDisplay<kNoFactor>}),
    {.cls = RowClass::Peq, .id = PARAM_reverb_equalizer_peq, .viewMask = kMask8, .caption = "PEQ",
     .label = "PEQ", .key = "REqPeq", .args = {.curveRecord = &reverbEqCurve},
     .flags = kFollowBypass | kFollows},
    heading(ID_REVERB_EQ_MAIN, kMask8, "Equalizer"),
    ownControl<kReverbEqualizerControls, &PS::equalizer3, &EqualizerSettings::enabled>(
        {.cls = RowClass::Bool, .id = PARAM_reverb_equalizer_on, .viewMask = kMask8, .caption = "Equalizer",
         .label = "Enabled", .args = kSwitchArgs}),
    peqField<kReverbEqualizerControls, &PeqBandSettings::enabled, -1, &EqualizerSettings::eq>(
        {.cls = RowClass::Enum, .id = PARAM_REVERB_EQ_PEQ_on, .viewMask = kMask8, .caption = "Parametric EQ",
         .label = "Use parametric equalizer", .args = {.scale = 10, .list = &parametricEqOptions},
         .bound = constant(0), .after = parametricModeSet<PARAM_reverb_equalizer_peq>}),
    heading(ID_REVERB_EQ_POSTFILTER, kMask8, "Post filtering"),
    withFlags(kFollows, heading(ID_OPEN_REVERB_EQ_SETTINGS, kMask8, "Post filter settings")),
    heading(ID_REVERB_EQ, kMask8, "Parametric equalizer"),
    withActive(parametricHeading<PARAM_reverb_equalizer_on, PARAM_REVERB_EQ_PEQ_on>, heading(ID_REVERB_EQ_PEQ, kMask8, "Parametric equalizer")),
    peqLoopRow(),
    peqGainRow(PARAM_REVERB_EQ_PEQ_Gain_0, "RStPGai%d"),
    peqFrequencyRow(PARAM_REVERB_EQ_PEQ_Frequency_0, "RStPFr%d"),
    peqQRow(PARAM_REVERB_EQ_PEQ_Q_0, "RStPQ%d"),
    loopEnd(),
    {.cls = RowClass::Float, .id = PARAM_REVERB_EQ_PEQ_Gain_LF, .viewMask = kMask8, .caption = "LF Gain",
     .label = "Parametric equalizer LF gain", .key = "RStLGain", .args = kEqGain, .bound = constant(0.0),
     .after = collectCurveChange},
    {.cls = RowClass::Float, .id = PARAM_REVERB_EQ_PEQ_Frequency_LF, .viewMask = kMask8,
     .caption = "LF Frequency", .label = "Parametric equalizer LF frequency", .key = "RStLFrq",
     .args = kEqFrequency, .bound = constant(16.0), .after = collectCurveChange},
    {.cls = RowClass::Float, .id = PARAM_REVERB_EQ_PEQ_Q_LF, .viewMask = kMask8, .caption = "LF Q",
     .label = "Parametric equalizer LF Q", .key = "RStLQ", .args = kEqQ, .bound = constant(0.5),
     .after = collectCurveChange},
    {.cls = RowClass::Float, .id = PARAM_REVERB_EQ_PEQ_Gain_HF, .viewMask = kMask8, .caption = "HF Gain",
     .label = "Parametric equalizer HF gain", .key = "RStHGain", .args = kEqGain, .bound = constant(0.0),
     .after = collectCurveChange},
    {.cls = RowClass::Float, .id = PARAM_REVERB_EQ_PEQ_Frequency_HF, .viewMask = kMask8,
     .caption = "HF Frequency", .label = "Parametric equalizer HF frequency", .key = "RStHFrq",
     .args = kEqFrequency, .bound = constant(16000.0), .after = collectCurveChange},
    {.cls = RowClass::Float, .id = PARAM_REVERB_EQ_PEQ_Q_HF, .viewMask = kMask8, .caption = "HF Q",
     .label = "Parametric equalizer HF Q", .key = "RStHQ", .args = kEqQ, .bound = constant(0.5),
     .after = collectCurveChange},
    {.cls = RowClass::Float, .id = PARAM_REVERB_EQ_PEQ_Gain_LF_DOZUV, .viewMask = kMask8,
     .caption = "LF Gain (slope)", .label = "Parametric equalizer LF slope gain", .key = "RStLGaiO",
     .args = kEqGain, .bound = constant(0.0), .after = collectCurveChange},
    {.cls = RowClass::Float, .id = PARAM_REVERB_EQ_PEQ_Frequency_LF_DOZUV, .viewMask = kMask8,
     .caption = "LF Frequency", .label = "Parametric equalizer LF slope frequency", .key = "RStLFrqO",
     .args = kEqFrequency, .bound = constant(10.0), .after = collectCurveChange},
    {.cls = RowClass::Float, .id = PARAM_REVERB_EQ_PEQ_Q_LF_DOZUV, .viewMask = kMask8, .caption = "LF Slope",
     .label = "Parametric equalizer LF slope", .key = "RStLQOR",
     .args = {.decimals = 1, .minimum = 3, .maximum = 32, .scale = 100, .curve = 1,
              .displayScale = kShownAsIs, .format = "%.1f dB/oct"}, .bound = constant(6.0),
     .after = finishCurvePage<PARAM_reverb_equalizer_peq>},
};

}  // namespace

RowTable stereoReverbRows()
{
    return rowTable(kRows);
}

}  // namespace velorin
