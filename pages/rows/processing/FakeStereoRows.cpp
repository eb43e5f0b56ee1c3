// The "Fake Stereo" page (written as "Channel Delay"); the processing pages
// end here with the goniometer of the processed stereo image, in the "Stereo"
// section.
#include "pages/BlockFieldRow.h"
#include "pages/PageBuilders.h"
#include "pages/rows/processing/StereoRowKit.h"

namespace velorin {

namespace {

using namespace stereo_rows;

using namespace compressor_rows;

constexpr ParameterRow kRows[] = {
    // Fake Stereo, then the processed stereo image.
    sectionRow(SettingsSection::ChannelDelay),
    page(ID_SUBLEVEL_STEREO_FAKE, kMask8, 2, "Fake Stereo", "Fake Stereo"),
    heading(ID_OPEN_STEREO_FAKE, kMask8, "Fake Stereo"),
    blockField<&PS::sampleRing, &SampleRingSettings::enabled>(
        {.cls = RowClass::Bool, .id = PARAM_stereo_channeldelay_on, .viewMask = kMask8,
         .caption = "Fake Stereo enabled", .label = "Fake Stereo Enabled", .args = kSwitchArgs}),
    blockField<&PS::sampleRing, &SampleRingSettings::delaySeconds>(
        {.cls = RowClass::Float, .id = PARAM_ChannelDelayLeftDelay, .viewMask = kMask8,
         .caption = "Delay right channel by", .label = "Left Delay",
         .args = {.decimals = 5, .scale = 10, .curve = 1, .displayScale = kShownAsIs, .format = "%.2f ms"},
         .after = fixedDisplay<kDelayFactor>}),
    sectionRow(SettingsSection::Stereo),
    heading(ID_OPEN_GONIO2_2, kMask8, "Stereo after processing"),
    goniometer(OUTPUT_GONIO2_2, GraphSource::ProcessedStereoRings),
};

}  // namespace

RowTable fakeStereoRows()
{
    return rowTable(kRows);
}

}  // namespace velorin
