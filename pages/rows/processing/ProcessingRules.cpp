#include "pages/rows/processing/ProcessingRules.h"

#include <algorithm>

#include "dynamics/MultibandDynamics.h"
#include "pages/PageRules.h"
#include "params/BandParameters.h"
#include "params/PFloat.h"
#include "params/PGraphDisplays.h"

namespace velorin {

bool isBetweenLabels(const RowContext& c, int32_t id)
{
    const auto* slider = dynamic_cast<const PFloat*>(c.parSet.parameterById(id));
    return slider != nullptr && slider->isBetweenLabels();
}

AgcEngineSubSettings* agcMainDetector(const RowContext& c)
{
    return c.sources.settings != nullptr
        ? c.sources.settings->agcMultiband.bandEngine[MultibandDynamics::kAgcMainBand].get()
        : nullptr;
}

AgcEngineSettings* agcMainEngine(const RowContext& c)
{
    return c.sources.settings != nullptr
        ? c.sources.settings->agcMultiband.bandAgc[MultibandDynamics::kAgcMainBand].get()
        : nullptr;
}

bool isShownAndOn(const RowContext& c, int32_t id)
{
    return enabledAndOn(c, id);
}

bool adaptive2(const RowContext& c)
{
    const double type = valueOf(c, PARAM_Multiband55_Type12);
    return type == 3.0 || type == 7.0;
}

bool notAdaptive2(const RowContext& c)
{
    return !adaptive2(c);
}

bool parallelActive(const RowContext& c)
{
    return enabledAndOn(c, PARAM_multiband3_on) && enabledAndOn(c, PARAM_multiband5_on) &&
           valueOf(c, PARAM_Multiband55_Type12) != 3.0;
}

double quickDensity(const RowContext& c)
{
    const Parameter* density = c.parSet.parameterById(PARAM_QUICK_Density);
    return density != nullptr ? parameterValue(density) : 1.0;
}

double quickAggressiveness(const RowContext& c)
{
    const Parameter* aggressiveness = c.parSet.parameterById(PARAM_QUICK_Aggressiveness);
    if (aggressiveness == nullptr) return 1.0;
    return std::max(parameterValue(aggressiveness), 0.01);
}

double inverseHotter(const RowContext& c, int32_t hotterId)
{
    const double hotter = valueOf(c, hotterId);
    return hotter >= 0.01 ? 1.0 / hotter : 100.0;
}

void setDisplayFactor(const RowContext& c, double factor)
{
    if (auto* slider = dynamic_cast<PFloat*>(c.parameter)) slider->setDisplayMultiplier(static_cast<float>(factor));
}

void speedDisplay(const RowContext& c, int32_t timeId, double numerator, double minimumTime)
{
    setDisplayFactor(c, numerator / std::max(valueOf(c, timeId), minimumTime));
}

namespace {

// The tree is built on one thread, one page at a time.
bool curveChanged = false;

}  // namespace

int32_t peqBandNumber(int32_t pass)
{
    return pass + 1;
}

void startCurvePage(const RowContext&)
{
    curveChanged = false;
}

void collectCurveChange(const RowContext& c)
{
    if (c.parameter != nullptr && c.parameter->takeChangeFlag(kSummaryIndex) != 0) curveChanged = true;
}

void parametricModeSet(const RowContext& c, int32_t curveId)
{
    collectCurveChange(c);
    const bool parametric = c.parameter->enabled != 0 && parameterValue(c.parameter) == 1.0;
    if (Parameter* curve = c.parSet.parameterById(curveId)) curve->setEditable(!parametric);
}

void finishCurvePage(const RowContext& c, int32_t curveId)
{
    collectCurveChange(c);
    if (auto* curve = dynamic_cast<PPeq*>(c.parSet.parameterById(curveId))) curve->updateResponse(0, curveChanged);
}

void updateCurveOnce(const RowContext& c)
{
    if (auto* curve = dynamic_cast<PPeq*>(c.parameter)) curve->updateResponse(0, false);
}

void densityDisplay(const RowContext& c)
{
    setDisplayFactor(c, quickDensity(c));
}

void attackDisplay(const RowContext& c)
{
    setDisplayFactor(c, 1.0 / quickAggressiveness(c));
}

void releaseDisplay(const RowContext& c, int32_t hotterId)
{
    setDisplayFactor(c, inverseHotter(c, hotterId) / quickAggressiveness(c));
}

void raiseToAtLeast(const RowContext& c, int32_t floorId)
{
    auto* slider = dynamic_cast<PFloat*>(c.parameter);
    if (slider == nullptr) return;
    const double floor = valueOf(c, floorId);
    if (parameterValue(slider) < floor) slider->setValueSnapped(static_cast<float>(floor));
}

const char* frequencyLabel(const RowContext& c, int32_t frequencyId)
{
    const float frequency = static_cast<float>(valueOf(c, familyMemberId(frequencyId, c.index >= 0 ? c.index : 0)));
    return c.parSet.formatFloat("%.0f Hz", frequency);
}

void bandDisplayFactor(const RowContext& c, const MultibandSettings* block)
{
    if (block != nullptr && c.index >= 0 && c.index < kMultibandMaxBands)
        setDisplayFactor(c, block->outputFactor[c.index]);
}

void copyMultiband1To2Action(void* parSet, int)
{
    if (parSet != nullptr) copyMultiband1To2(*static_cast<ParSet*>(parSet));
}

}  // namespace velorin
