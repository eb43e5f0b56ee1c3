// The "Stereo" page: the master switches and the goniometers of the original
// and the repaired stereo image.
#include "pages/PageBuilders.h"
#include "pages/rows/processing/StereoRowKit.h"

namespace velorin {

namespace {

using namespace stereo_rows;

using namespace compressor_rows;

constexpr ParameterRow kRows[] = {
    sectionRow(SettingsSection::Stereo),
    page(ID_SUBLEVEL_STEREO, kMask8, 1, "Stereo", "Stereo"),
    withFlags(kFollows, heading(ID_OPEN_PAGE_AGC_STEREO, kMask8, "AGC stereo effects")),
    {.cls = RowClass::Bool, .id = PARAM_StereoEnabled, .viewMask = kMask8, .caption = "Stereo enhancements",
     .label = "Enabled", .key = "StEnable", .args = kSwitchArgs, .bound = constant(1),
     .flags = kNoSettingsEntry},
    heading(ID_OPEN_STEREO_ALL, kMask8, "Stereo"),
    {.cls = RowClass::Bool, .id = PARAM_AllStereo_Enabled, .viewMask = kMask8,
     .caption = "Stereo enhancements", .label = "Enabled", .key = "StEnablA",
     .args = {.style = kSwitch, .hasDefault = 1, .defaultValue = 1},
     .bound = processorField<&ProcessorFields::allStereo>(), .flags = kNoSettingsEntry},
    heading(ID_OPEN_GONIO1, kMask8, "Original stereo"),
    goniometer(OUTPUT_GONIO1, GraphSource::OriginalStereoRings),
    heading(ID_OPEN_STEREO_AZIMUTHOVERVIEW, kMask8, "Azimuth"),
    heading(ID_OPEN_STEREO_BOOST_SHORT, kMask8, "Boost"),
    heading(ID_OPEN_STEREO_IMAGEOVERVIEW_SHORT, kMask8, "Stereo phase and width"),
    heading(ID_OPEN_STEREO_DELAY_SHORT, kMask8, "Delay"),
    sectionRow(SettingsSection::StereoDelay),
    sectionRow(SettingsSection::Stereo),
    heading(ID_OPEN_GONIO2, kMask8, "Stereo after repair"),
    goniometer(OUTPUT_GONIO2, GraphSource::RepairedStereoRings, kFollowBypass),
};

}  // namespace

RowTable stereoRows()
{
    return rowTable(kRows);
}

}  // namespace velorin
