#include "pages/AudioPageRules.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "chain/ProcessorSettings.h"
#include "core/RelaxedValue.h"
#include "model/ParSet.h"
#include "modules/spectral/FftStereoProcessor.h"
#include "pages/PageRules.h"
#include "params/PFloat.h"
#include "params/PString.h"

namespace velorin {

namespace {

constexpr float kRepairGateScale = 40.96f;
constexpr float kGateFloor = 0.1f;
constexpr int kStatusRoom = 128;

void setStatus(const RowContext& c, const char* text)
{
    if (auto* status = dynamic_cast<PString*>(c.parameter)) status->setText(text);
}

}  // namespace

bool dehummerTrainingData(const RowContext& c)
{
    const ProcessorSettings* s = c.sources.settings;
    if (s == nullptr) return false;
    const DehummerSettings& d = s->dehummer1;
    return d.dataReady != 0 && d.instance[0].valid != 0 && d.collect == 0;
}

bool notDehummerTrainingData(const RowContext& c)
{
    return !dehummerTrainingData(c);
}

const char* dehummerStatusText(const RowContext& c)
{
    const ProcessorSettings* s = c.sources.settings;
    if (!enabledAndOn(c, PARAM_pnr_on)) return "Off.";
    if (s != nullptr && s->dehummer1.collect != 0) return "Training...";
    // Continuous learning is read from the settings block: its switch is
    // created after the status line.
    if (dehummerTrainingData(c) && s->dehummer1.continuousLearning != 0)
        return "Filtering based on continuous learning.";
    if (dehummerTrainingData(c)) return "Filtering based on previous training.";
    return "No filter data, please train based on silence with ONLY the disturbing tones present.";
}

void setDehummerStatus(const RowContext& c)
{
    setStatus(c, dehummerStatusText(c));
}

bool dehummerBeforeDeclipper(const RowContext& c)
{
    return valueOf(c, PARAM_pnr_after_declipper) == 0.0;
}

bool dehummerAfterDeclipper(const RowContext& c)
{
    return valueOf(c, PARAM_pnr_after_declipper) == 1.0;
}

bool smartTopEndGeneration(const RowContext& c)
{
    return valueOf(c, PARAM_Delossifier_SpectralHole_reconstruct_top_type) == 1.0;
}

void noiseGateBandAfter(const RowContext& c)
{
    const float total = static_cast<float>(valueOf(c, PARAM_NoiseLevel));
    if (auto* band = dynamic_cast<PFloat*>(c.parameter)) band->setDisplayMultiplier(total);
}

const char* noiseGateBandCaption(const RowContext& c)
{
    const ProcessorSettings* s = c.sources.settings;
    const float frequency = s != nullptr && c.index >= 0 && c.index < 7
                                ? s->noiseGate[0].bandFrequency[c.index]
                                : 0.0f;
    return c.parSet.formatString("%d Hz", static_cast<int>(frequency + 0.5f));
}

float* repairGateTotal(const RowContext& c)
{
    return c.sources.settings != nullptr ? &c.sources.settings->noiseGateLevels[0].scale : nullptr;
}

float* repairGateBandLevel(const RowContext& c)
{
    ProcessorSettings* s = c.sources.settings;
    return s != nullptr && c.index >= 0 && c.index < 7 ? &s->noiseGateLevels[0].level[c.index] : nullptr;
}

const char* phaseInversionStatusText(bool fixing, float amount, char* buffer, int capacity)
{
    if (!fixing) return "Off.";
    if (amount < 0.001f) return "Input phase ok.";
    // A measurement that is not a number counts as anti-phase.
    if (amount < 0.999f) {
        std::snprintf(buffer, static_cast<size_t>(capacity), "SHIFTING INPUT PHASE BY %d DEGREES.",
                      static_cast<int>(amount * 180.0f + 0.5f));
        return buffer;
    }
    return "INPUT IS IN ANTI-PHASE, INVERTING.";
}

float phaseCorrectionAmount(const RowContext& c)
{
    const FftStereoProcessor* processor = c.sources.stereoRepair;
    return processor != nullptr ? processor->phaseFixAmount() : 0.0f;
}

void setPhaseInversionStatus(const RowContext& c)
{
    char buffer[kStatusRoom];
    setStatus(c, phaseInversionStatusText(enabledAndOn(c, PARAM_StereoImage_PhaseFix_Enabled),
                                          phaseCorrectionAmount(c), buffer, kStatusRoom));
}

const void* azimuthDisplaySource(const RowContext& c)
{
    return c.sources.stereoRepair;
}

bool needsHighRateOutput(const RowContext& c)
{
    const bool compositeGenerated = enabledAndOn(c, PARAM_always_encode_for_high_sample_rate);
    return !compositeGenerated && enabledAndOn(c, PARAM_FM_Enabled);
}

int32_t afColumnMajor(int32_t pass)
{
    // Columns 0..12 hold 13 codes, columns 13..15 hold 12.
    constexpr int32_t kLongColumns = kAfCodes % kAfColumns;
    constexpr int32_t kLongLength = kAfCodes / kAfColumns + 1;
    const int32_t inLong = kLongColumns * kLongLength;
    const int32_t column = pass < inLong ? pass / kLongLength
                                         : kLongColumns + (pass - inLong) / (kLongLength - 1);
    const int32_t row = pass < inLong ? pass % kLongLength : (pass - inLong) % (kLongLength - 1);
    return column + row * kAfColumns;
}

bool firstAlternativeFrequencyActive(const RowContext& c)
{
    return c.index == 0 && valueOf(c, PARAM_FM_RDS_AFAB) == 0.0;
}

bool alternativeFrequencyMethodB(const RowContext& c)
{
    return valueOf(c, PARAM_FM_RDS_AFAB) == 2.0;
}

int32_t groupTypeOrder(int32_t line)
{
    return line / 4 + (line % 4) * 4;
}

namespace {

constexpr int32_t kSiteFilters[] = {PARAM_UECP_SFilter0, PARAM_UECP_SFilter1, PARAM_UECP_SFilter2,
                                    PARAM_UECP_SFilter3};
constexpr int32_t kEncoderFilters[] = {PARAM_UECP_EFilter0, PARAM_UECP_EFilter1, PARAM_UECP_EFilter2,
                                       PARAM_UECP_EFilter3};

}  // namespace

bool siteFilterActive(const RowContext& c, int n)
{
    return n >= 1 && n <= 3 && (valueOf(c, kSiteFilters[n - 1]) != 0.0 || valueOf(c, kSiteFilters[n]) != 0.0);
}

bool encoderFilterActive(const RowContext& c, int n)
{
    return n >= 1 && n <= 3 &&
           (valueOf(c, kEncoderFilters[n - 1]) != 0.0 || valueOf(c, kEncoderFilters[n]) != 0.0);
}

bool bassBandActive(const RowContext& c, BassBandRule rule)
{
    const int32_t n = static_cast<int32_t>(valueOf(c, PARAM_NCME_BASS_Bands));
    const bool dorin = valueOf(c, PARAM_ncme_bass_mode_dorin) == 1.0;
    switch (rule) {
    case BassBandRule::BelowLast: return c.index < n - 1;
    case BassBandRule::Used: return c.index < n;
    case BassBandRule::TargetBand: return c.index < (dorin ? n : n - 1);
    case BassBandRule::FlatTops: return c.index < n && valueOf(c, PARAM_NCME_BASS_wavessquared) != 0.0;
    }
    return false;
}

bool bassEqGraphActive(const RowContext& c)
{
    return valueOf(c, PARAM_NCME_BASS_Bands) > 1.0;
}

const void* bassEqContainer(const RowContext& c)
{
    return c.sources.settings != nullptr ? &c.sources.settings->bassEq : nullptr;
}

const char* slopeToCaption(const RowContext& c)
{
    return c.parSet.formatString("Slope to %d", static_cast<int>(c.index + 2));
}

float bs412IntervalSeconds(int32_t k)
{
    return 60.0f / static_cast<float>(1 << k);
}

const char* bs412IntervalLabel(const RowContext& c)
{
    return c.parSet.formatString("Multiply %3.1f sec by", static_cast<double>(bs412IntervalSeconds(c.index)));
}

const char* bs412IntervalCaption(const RowContext& c)
{
    const float s = bs412IntervalSeconds(c.index);
    if (c.index == 3 || c.index == 7)
        return c.parSet.formatString("Adjust weight of latest %.1f seconds", static_cast<double>(s));
    return c.parSet.formatString("Adjust weight of latest %d seconds", static_cast<int>(s + 0.5f));
}

ParametricEq* subBassBoostCurve(const RowContext& c)
{
    return c.sources.settings != nullptr ? &c.sources.settings->subBassBoostEq.eq : nullptr;
}

ParametricEq* distortionCurve(const RowContext& c)
{
    return c.sources.settings != nullptr ? &c.sources.settings->laneClipper.filterBank : nullptr;
}

void postAmplifierLimit(const RowContext& c)
{
    if (valueOf(c, PARAM_PostAmp) > 1.0) setParameterValue(c.parameter, 0.0);
    if (auto* amplifier = dynamic_cast<PFloat*>(c.parSet.parameterById(PARAM_PostAmp)))
        amplifier->setMaximum(parameterValue(c.parameter) != 0.0 ? 1.0f : 10.0f);
}

void speechDisplayBelowMono(const RowContext& c)
{
    if (auto* level = dynamic_cast<PFloat*>(c.parameter)) level->setDisplayMultiplier(-1.0f);
}

bool speechDetectionOn(const RowContext& c)
{
    return enabledAndOn(c, PARAM_VoiceDetection_On);
}

double loudnessMeasuringValue(const RowContext& c)
{
    const uint8_t* flag = c.sources.processor.loudnessMeasuring;
    return flag != nullptr ? *flag : 0.0;
}

void reloadLoudnessMeasuring(const RowContext& c)
{
    uint8_t* flag = c.sources.processor.loudnessMeasuring;
    if (flag == nullptr || c.sources.configuration == nullptr) return;
    // The frame path reads the flag as it runs (readField).
    publishField(*flag, static_cast<uint8_t>(c.sources.configuration->showCpuHeavyDisplays != 0 ? 1 : 0));
}

const void* preclipSource(const RowContext& c)
{
    return c.sources.preclipNewData;
}

}  // namespace velorin
