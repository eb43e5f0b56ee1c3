// The "Phase effects" group page.
#include "pages/PageBuilders.h"
#include "pages/rows/processing/PhaseFrequencyRowKit.h"

namespace velorin {

namespace {

using namespace phase_frequency_rows;

constexpr ParameterRow kRows[] = {
    page(ID_OPEN_PHASE_EFFECTS, kMask8, 1, "Phase effects", "Phase"),
    sectionRow(SettingsSection::PhaseRotator),
    heading(ID_OPEN_PHASE_ALL, kMask8, "General"),
    {.cls = RowClass::Bool, .id = PARAM_AllPhase_Enabled, .viewMask = kMask8, .caption = "All phase effects",
     .label = "All Phase effects Enabled", .key = "PhEnable",
     .args = {.style = kSwitch, .hasDefault = 1, .defaultValue = 1}, .bound = constant(1),
     .flags = kNoSettingsEntry},
};

}  // namespace

RowTable phaseEffectsRows()
{
    return rowTable(kRows);
}

}  // namespace velorin
