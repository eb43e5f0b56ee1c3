#include "walkers/rules/ProcessingTemplates.h"

#include <algorithm>
#include <cmath>

#include "pages/rows/processing/ProcessingRules.h"
#include "params/PGraphDisplays.h"

namespace velorin {

// ---- band layouts ----

const BandLayout kBandLayouts[static_cast<int>(BandFamily::Count)] = {
    {PARAM_NCME_Bands, PARAM_NCME_on, PARAM_NCME_Freq_band0, kMultibandMaxBands, 0},
    {PARAM_NATURALDYNAMICS_Bands, PARAM_NATURALDYNAMICS_On, PARAM_NATURALDYNAMICS_Freq_band0, kMultibandMaxBands, 0},
    {PARAM_Multiband3_Bands, PARAM_multiband3_on, PARAM_Multiband3_Freq_band0, kMultibandMaxBands, 0},
    {PARAM_Multiband5_Bands, PARAM_multiband5_on, PARAM_Multiband5_Freq_band0, kMultibandMaxBands, 0},
    {PARAM_AGC2_UseTwoBands, PARAM_DualbandEnabled, PARAM_AGC2_Freq_band0, 4, 1},
    {ID_NONE, PARAM_MultibandEnabled, PARAM_Multiband_Freq1, 10, 0},
};

namespace {

const BandLayout& layoutOf(BandFamily family)
{
    return kBandLayouts[static_cast<int>(family)];
}

}  // namespace

int32_t agc2BandCount(double value)
{
    return value >= 1.0 && value <= 4.0 ? static_cast<int32_t>(value) : 2;
}

int32_t bandCountOf(const RowContext& c, BandFamily family)
{
    const BandLayout& layout = layoutOf(family);
    if (layout.countId == ID_NONE) return layout.slots;
    const double value = valueOf(c, layout.countId);
    if (family == BandFamily::Agc2) return agc2BandCount(value);
    return static_cast<int32_t>(value);
}

bool bandInUse(BandFamily family, int32_t band, int32_t count)
{
    if (band < 0) return false;
    if (layoutOf(family).mainBand != 0) return band == 1 || (band == 0 && count > 1) || (band > 1 && band < count);
    return band < count;
}

bool rightSlopeInUse(int32_t band, int32_t count)
{
    return band >= 0 && band < count - 1;
}

bool moduleOn(const RowContext& c, BandFamily family)
{
    // The four-band AGC's bands belong to the multiband AGC types (2 and 3).
    if (family == BandFamily::Agc2 && valueOf(c, PARAM_Agc_Type12) == 1.0) return false;
    return enabledAndOn(c, layoutOf(family).switchId);
}

void keepBandFrequencyInOrder(const RowContext& c, BandFamily family)
{
    auto* slider = dynamic_cast<PFloat*>(c.parameter);
    if (slider == nullptr || c.index < 0) return;
    const BandLayout& layout = layoutOf(family);
    const int32_t count = bandCountOf(c, family);
    const double lower =
        c.index > 0 ? valueOf(c, familyMemberId(layout.frequencyId, c.index - 1)) : static_cast<double>(slider->minimum());
    double upper = c.index < count - 1 ? valueOf(c, familyMemberId(layout.frequencyId, c.index + 1))
                                       : static_cast<double>(slider->maximum());
    if (upper < lower) upper = lower;
    const double value = parameterValue(slider);
    const double kept = std::max(lower, std::min(value, upper));
    if (kept != value) slider->setValue(static_cast<float>(kept));
    slider->takeChangeFlag(kSummaryIndex);
}

// ---- compressor timings ----

double attackSpeedLimit(double seconds)
{
    return seconds < 0.003 ? 2500000.0 : 7500.0 / seconds;
}

double releaseSpeedLimit(double seconds)
{
    return seconds < 0.0018 ? 700000.0 : 1260.0 / seconds;
}

double multibandAttackSpeed(double seconds, double attackFactor)
{
    return 750.0 / (seconds * attackFactor);
}

double multibandReleaseSpeed(double seconds, double releaseFactor)
{
    return 504.0 / (seconds * releaseFactor);
}

double suddenDropFactor(double change, double slowdown, double speedup)
{
    return 1.0 + (change - 1.0) * slowdown * speedup;
}

void raiseToParameter(const RowContext& c, int32_t floorId)
{
    auto* slider = dynamic_cast<PFloat*>(c.parameter);
    if (slider == nullptr) return;
    const double floor = valueOf(c, floorId);
    if (parameterValue(slider) < floor) slider->setValue(static_cast<float>(floor));
}

void lowerToParameter(const RowContext& c, int32_t ceilingId)
{
    auto* slider = dynamic_cast<PFloat*>(c.parameter);
    if (slider == nullptr) return;
    const double ceiling = valueOf(c, ceilingId);
    if (parameterValue(slider) > ceiling) slider->setValue(static_cast<float>(ceiling));
}

// ---- parametric side-chain equalizers ----

PeqBandSettings* mainEqRecord(const RowContext& c)
{
    return c.sources.settings != nullptr ? c.sources.settings->mainEqualizer.eq.bandSettings() : nullptr;
}

PeqBandSettings* lowLevelBoostEqRecord(const RowContext& c)
{
    return c.sources.settings != nullptr ? c.sources.settings->lowLevelBoostSub.sidechainEq.bandSettings()
                                         : nullptr;
}

// The stereo reverb's post-filter equalizer.
PeqBandSettings* reverbEqRecord(const RowContext& c)
{
    return c.sources.settings != nullptr ? c.sources.settings->equalizer3.eq.bandSettings() : nullptr;
}

// The AGC's side chain: its main band's detector record.
PeqBandSettings* agcEqRecord(const RowContext& c)
{
    AgcEngineSubSettings* engine = agcMainDetector(c);
    return engine != nullptr ? engine->sidechainEq.bandSettings() : nullptr;
}

namespace {

// The change of the equalizer being walked (one walk at a time per thread;
// the rows of one equalizer are walked one after another).
thread_local bool peqChanged = false;

}  // namespace

int peqResponseMode(Walker walker)
{
    switch (walker) {
    case Walker::Load: return 3;
    case Walker::Store: return 2;
    case Walker::Visibility: return 1;
    case Walker::Greying: return 4;
    }
    return 2;
}

bool peqParametric(const RowContext& c, PeqInstance instance)
{
    return enabledAndOn(c, peqLayout(instance).modeId) && valueOf(c, peqLayout(instance).modeId) == 1.0;
}

bool peqHeadingActive(const RowContext& c, PeqInstance instance)
{
    const PeqLayout& layout = peqLayout(instance);
    const bool sideChainOn = layout.switchId == ID_NONE || valueOf(c, layout.switchId) != 0.0;
    return sideChainOn && valueOf(c, layout.modeId) == 1.0;
}

void peqModeStep(const RowContext& c, PeqInstance instance)
{
    peqChanged = c.parameter->takeChangeFlag(kSummaryIndex) != 0;
    if (Parameter* curve = c.parSet.parameterById(peqLayout(instance).curveId))
        curve->setEditable(!peqParametric(c, instance));
}

void peqValueStep(const RowContext& c)
{
    if (c.parameter->takeChangeFlag(kSummaryIndex) != 0) peqChanged = true;
}

void peqLastStep(const RowContext& c, PeqInstance instance)
{
    if (auto* curve = dynamic_cast<PPeq*>(c.parSet.parameterById(peqLayout(instance).curveId)))
        curve->updateResponse(peqResponseMode(currentWalker()), peqChanged);
    peqChanged = false;
}

bool peqModeShown(const RowContext& c, PeqInstance instance)
{
    const PeqLayout& layout = peqLayout(instance);
    return layout.switchId == ID_NONE ? enabledAndOn(c, PARAM_equalizer_on) : enabledAndOn(c, layout.switchId);
}

bool peqBandShown(const RowContext& c, PeqInstance instance, int32_t gainId)
{
    return peqParametric(c, instance) && std::fabs(valueOf(c, gainId)) > 0.01;
}

bool peqSlopeShown(const RowContext& c, PeqInstance instance, bool withGain)
{
    const PeqLayout& layout = peqLayout(instance);
    if (!peqParametric(c, instance) || valueOf(c, layout.legacyId) != 0.0) return false;
    return !withGain || std::fabs(valueOf(c, layout.slope[0])) > 0.01;
}

void storeCurve(const RowContext& c)
{
    auto* curve = dynamic_cast<PPeq*>(c.parameter);
    if (curve == nullptr || curve->bound == nullptr) return;
    // Published for the lanes resampling the record meanwhile; the record's
    // band settings pointer is never touched.
    if (const ParametricEq* shown = curve->currentValue()) curve->bound->storeCurveFrom(*shown);
}

void curveResponse(const RowContext& c)
{
    if (currentWalker() == Walker::Store) storeCurve(c);
    if (auto* curve = dynamic_cast<PPeq*>(c.parameter)) curve->updateResponse(peqResponseMode(currentWalker()), false);
}

}  // namespace velorin
