// The azimuth correction rows: the limit is the repair stereo processor's
// azimuth limit, shown while azimuth correction is on, and a client's change
// of it redraws the azimuth display in every view (the display draws the
// limit).
#include "chain/ProcessorSettings.h"
#include "model/ParSet.h"
#include "pages/PageRules.h"
#include "walkers/ParameterWalkers.h"

namespace velorin {

namespace {

float* azimuthLimitAt(const RowContext& c)
{
    return c.sources.settings != nullptr ? &c.sources.settings->stereo[0].azimuthLimit : nullptr;
}

void redrawAzimuthDisplay(const RowContext& c)
{
    if (Parameter* display = c.parSet.parameterById(OUTPUT_AZIMUTH)) display->markChanged(-1, 1);
}

constexpr WalkerRules azimuthLimit()
{
    WalkerRules r = onChange(PARAM_StereoLimitAzimuth, redrawAzimuthDisplay,
                             walkerBit(Walker::Store) | walkerBit(Walker::Visibility));
    r.bound = field<&azimuthLimitAt>();
    r.visibility = whileOn<PARAM_StereoAzimuth_Enabled>;
    return r;
}

constexpr WalkerRules kAzimuthRules[] = {azimuthLimit()};

}  // namespace

WalkerRuleTable azimuthWalkerRules()
{
    return walkerRuleTable(kAzimuthRules);
}

}  // namespace velorin
