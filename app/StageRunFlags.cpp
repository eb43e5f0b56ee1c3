#include "app/StageRunFlags.h"

#include <cmath>
#include <cstring>

#include "chain/ProcessingChain.h"
#include "chain/ProcessorSettings.h"

namespace velorin {

namespace {

using In = StageInputs;
using Out = StageRunFlags;

constexpr StageFlagRow::Kind B = StageFlagRow::Byte;
constexpr StageFlagRow::Kind I = StageFlagRow::Int;
constexpr StageFlagRow::Kind F = StageFlagRow::Float;

#define AT(field) offsetof(StageRunFlags, field)

// The three flags of a multiband container: any band engine's state byte,
// any band's byte, any band's value above 0; all 0 while the container is
// off, in mode 1 or without bands.
double multibandFlag(const MultibandStageInputs& m, int which)
{
    if (!m.on || m.mode == 1 || m.bandCount <= 0)
        return 0;
    const int bands = m.bandCount < kStageMaxBands ? m.bandCount : kStageMaxBands;
    for (int b = 0; b < bands; ++b) {
        if ((which == 0 && m.engineState[b]) || (which == 1 && m.bandByte[b]) ||
            (which == 2 && m.bandValue[b] > 0.0f))
            return 1;
    }
    return 0;
}

bool fmPreemphasis(const In& i)
{
    return i.fmPreemphasisOn && i.fmPreemphasisType >= 0;
}

float clipperDriveValue(const In& i)
{
    if (i.sw.runMode == 2)
        return i.sw.runModeGain - 1.0f;
    const float g = i.sw.compositeClipperInPath ? i.sw.compositeGain : 1.0f;
    return (1.0f + i.sw.clipperDrive) * i.sw.clipperGainFactor * g - 1.0f;
}

}  // namespace

const StageFlagRow kStageFlagRows[] = {
    {"MPX on", B, AT(mpxOn), [](const In& i, const Out&) -> double { return i.sw.mpxAvailable && i.mpxOutput; }},
    {"CPU mode", I, AT(cpuMode),
     [](const In& i, const Out&) -> double { return i.sw.cpuOverride ? i.sw.cpuOverrideValue : i.sw.cpuMode; }},
    {"CPU override", B, AT(cpuOverrideOn), [](const In& i, const Out&) -> double { return i.sw.cpuOverride; }},
    {"codec composite", B, AT(codecComposite),
     [](const In& i, const Out& o) -> double { return o.mpxOn && i.codecEnabled; }},
    {"MPX to codec", B, AT(mpxToCodec),
     [](const In& i, const Out& o) -> double { return o.mpxOn && (i.codecEnabled || i.sw.codecForced); }},
    {"oversampling allowed", B, AT(oversamplingAllowed),
     [](const In& i, const Out& o) -> double { return o.mpxOn && (i.codecEnabled || i.sw.codecForced); }},
    {"AM mode", B, AT(amMode),
     [](const In& i, const Out& o) -> double { return i.sw.mpxAvailable && !o.mpxOn && i.sw.amSignal; }},
    {"lossy protection", B, AT(lossyActive),
     [](const In& i, const Out& o) -> double {
         return !o.mpxOn && !o.amMode && i.sw.lossyEmphasisOn && i.sw.lossyEmphasisTau > 0.0f;
     }},
    {"AM asymmetry", B, AT(amAsymmetry),
     [](const In& i, const Out& o) -> double {
         const bool path = (o.mpxOn && (i.sw.amSignal || i.sw.amExtra)) || o.amMode;
         return i.sw.mpxAvailable && path && i.sw.amAsymmetry;
     }},
    {"clipper drive", F, AT(clipperDrive), [](const In& i, const Out&) -> double { return clipperDriveValue(i); }},
    {"clipper second value", F, AT(clipperSecond),
     [](const In& i, const Out&) -> double { return i.sw.runMode == 2 ? 1.0f : i.sw.clipperSecondValue; }},
    {"image/boost", B, AT(imageBoostRun),
     [](const In& i, const Out&) -> double { return i.imageSwitch[0] || i.imageSwitch[1] || i.imageSwitch[2]; }},
    {"stereo image", B, AT(stereoImageRun), [](const In& i, const Out&) -> double { return i.stereoImageSwitch; }},
    {"Auto EQ", B, AT(autoEqRun), [](const In& i, const Out&) -> double { return i.autoEqSwitch; }},
    {"Bass EQ", B, AT(bassEqRun), [](const In& i, const Out&) -> double { return i.bassEqSwitch; }},
    {"Multiband 1 engines", B, AT(multiband1Flags[0]),
     [](const In& i, const Out&) -> double { return multibandFlag(i.multiband1, 0); }},
    {"Multiband 1 band bytes", B, AT(multiband1Flags[1]),
     [](const In& i, const Out&) -> double { return multibandFlag(i.multiband1, 1); }},
    {"Multiband 1 band values", B, AT(multiband1Flags[2]),
     [](const In& i, const Out&) -> double { return multibandFlag(i.multiband1, 2); }},
    {"Multiband 2 engines", B, AT(multiband2Flags[0]),
     [](const In& i, const Out&) -> double { return multibandFlag(i.multiband2, 0); }},
    {"Multiband 2 band bytes", B, AT(multiband2Flags[1]),
     [](const In& i, const Out&) -> double { return multibandFlag(i.multiband2, 1); }},
    {"Multiband 2 band values", B, AT(multiband2Flags[2]),
     [](const In& i, const Out&) -> double { return multibandFlag(i.multiband2, 2); }},
    {"engine block state", B, AT(engineBlockFlags[0]),
     [](const In& i, const Out&) -> double {
         return i.sw.engineBlockOn && i.sw.engineBlockMode != 1 && i.last.chain.engineBlock;
     }},
    {"engine block byte", B, AT(engineBlockFlags[1]),
     [](const In& i, const Out&) -> double {
         return i.sw.engineBlockOn && i.sw.engineBlockMode != 1 && i.sw.engineBlockByte;
     }},
    {"engine block value", B, AT(engineBlockFlags[2]),
     [](const In& i, const Out&) -> double {
         return i.sw.engineBlockOn && i.sw.engineBlockMode != 1 && i.sw.engineBlockValue > 0.0f;
     }},
    {"pre-AGC engine state", B, AT(preAgcFlags[0]),
     [](const In& i, const Out&) -> double {
         return i.preAgcSwitch && i.sw.preAgcMode != 1 && i.last.chain.preAgcEngine;
     }},
    {"pre-AGC engine byte", B, AT(preAgcFlags[1]),
     [](const In& i, const Out&) -> double { return i.preAgcSwitch && i.sw.preAgcMode != 1 && i.preAgcByte; }},
    {"AGC", B, AT(agcRun), [](const In& i, const Out&) -> double { return i.agcSwitch && i.sw.agcMode == 1; }},
    {"AGC option", B, AT(agcOption),
     [](const In& i, const Out& o) -> double { return o.agcRun && (i.agcOption[0] || i.agcOption[1]); }},
    {"AGC engine, mode 1", B, AT(agcEngine[0]),
     [](const In& i, const Out& o) -> double {
         return o.agcRun && i.sw.secondEngineOn && i.sw.secondEngineMode == 1;
     }},
    {"AGC engine, other mode", B, AT(agcEngine[1]),
     [](const In& i, const Out& o) -> double {
         return o.agcRun && i.sw.secondEngineOn && i.sw.secondEngineMode != 1;
     }},
    {"old multiband", B, AT(oldMultibandRun),
     [](const In& i, const Out&) -> double { return i.oldMultibandSwitch && !i.multiband1.on; }},
    {"Multiband 1 on", B, AT(multiband1On), [](const In& i, const Out&) -> double { return i.multiband1.on; }},
    {"Multiband 2 on", B, AT(multiband2On), [](const In& i, const Out&) -> double { return i.multiband2.on; }},
    {"boost", B, AT(boostRun),
     [](const In& i, const Out&) -> double {
         return i.sw.groupA && i.boostSwitch &&
                (i.stereoImageSwitch || !i.oldMultibandSwitch || i.multiband1.on || i.reverbProtectionSwitch);
     }},
    {"limiter path", B, AT(limiterPath),
     [](const In& i, const Out& o) -> double {
         if (o.mpxOn && fmPreemphasis(i))
             return 1;
         if (o.amMode)
             return o.lossyActive || i.sw.fmLimiterSwitch;
         return o.lossyActive;
     }},
    {"phase rotation", B, AT(phaseRotationRun),
     [](const In& i, const Out&) -> double { return i.sw.groupB && i.phaseRotationSwitch; }},
    {"large blocks", B, AT(largeBlockOn), [](const In& i, const Out&) -> double { return i.sw.largeBlock != 0; }},
    {"wideband", B, AT(widebandRun),
     [](const In& i, const Out&) -> double { return i.widebandSwitch && !i.sw.engineBlockOn; }},
    {"wideband engine, mode 1", B, AT(widebandEngine[0]),
     [](const In& i, const Out&) -> double { return i.sw.engineBlockOn && i.sw.engineBlockMode == 1; }},
    {"wideband engine, other mode", B, AT(widebandEngine[1]),
     [](const In& i, const Out&) -> double { return i.sw.engineBlockOn && i.sw.engineBlockMode != 1; }},
    {"engine byte 1", B, AT(engineByte[0]), [](const In& i, const Out&) -> double { return i.lowLevelBoostByte; }},
    {"engine byte 2", B, AT(engineByte[1]),
     [](const In& i, const Out&) -> double { return i.preAgcSwitch && i.sw.agcMode != 1; }},
    {"sample ring", B, AT(sampleRingRun),
     [](const In& i, const Out&) -> double {
         return i.sampleRingSwitch && std::fabs(i.sampleRingDelay) > 5e-5f;
     }},
    {"bandpass", B, AT(bandpassRun), [](const In& i, const Out&) -> double { return i.sw.bandpassOn; }},
    {"bandpass companion", B, AT(bandpassCompanion),
     [](const In& i, const Out&) -> double {
         return i.sw.bandpassOn && i.bandpassCompanionSwitch && i.bandpassLowEdge > 1.0f;
     }},
    {"stereo", B, AT(stereo), [](const In& i, const Out& o) -> double { return o.mpxOn && i.stereoSwitch; }},
    {"polar stereo", B, AT(polarStereo), [](const In& i, const Out&) -> double { return i.polarStereoSwitch; }},
    {"RDS", B, AT(rds),
     [](const In& i, const Out& o) -> double {
         return o.mpxOn && i.rdsSwitch && !(i.stereoSwitch && i.polarStereoSwitch);
     }},
    {"RDS path", B, AT(rdsPath),
     [](const In& i, const Out& o) -> double {
         if (!o.mpxOn)
             return i.fmDeemphasisOn;
         return o.rds || i.fmDeemphasisOn || o.stereo;
     }},
    {"clipper copy", B, AT(clipperCopy),
     [](const In& i, const Out&) -> double {
         if (i.sw.runMode == 2)
             return 1;
         if (i.sw.runMode == 1)
             return 0;
         return i.sw.clipperOn;
     }},
    {"sync byte", B, AT(syncByte), [](const In& i, const Out&) -> double { return i.sw.fmSyncByte; }},
    {"clipper in MPX", B, AT(clipperInMpx),
     [](const In& i, const Out& o) -> double {
         return i.last.mpxOnLast && o.stereo && i.sw.clipperOn && i.last.oversampledRate >= 120000.0f;
     }},
    {"clipper pinned", B, AT(clipperPinned),
     [](const In& i, const Out& o) -> double { return o.clipperInMpx && i.sw.compositeClipperPin; }},
    {"block-order decision", B, AT(blockOrderDecision),
     [](const In& i, const Out&) -> double {
         if (i.sw.blockOrderOverride == 0)
             return i.sw.blockOrder > 10;
         return i.sw.blockOrderOverride == 1;
     }},
    {"second block-order flag", B, AT(secondBlockOrderFlag),
     [](const In& i, const Out&) -> double { return i.sw.blockOrderByte && i.sw.blockOrder > 10; }},
    {"pre-amp", F, AT(preAmp), [](const In& i, const Out&) -> double { return i.sw.preAmp; }},
    {"framework option", B, AT(frameworkOption), [](const In& i, const Out&) -> double { return i.sw.frameworkOption; }},
    {"FM option byte", B, AT(fmOptionByte), [](const In& i, const Out& o) -> double { return o.mpxOn && i.bs412Switch; }},
    {"extra output", B, AT(extraOutput),
     [](const In& i, const Out&) -> double {
         return i.sw.extraOutputSwitch && (i.sw.extraOutputFlag || i.sw.frameworkRecordByte);
     }},
    {"limiter running", B, AT(limiterRunning), [](const In& i, const Out&) -> double { return i.sw.runMode != 2; }},
    {"composite clipper active", B, AT(compositeClipperActive),
     [](const In& i, const Out&) -> double { return i.sw.runMode == 2; }},
    {"bass exciter", B, AT(bassExciterRun),
     [](const In& i, const Out& o) -> double { return i.bassExciterSwitch && o.clipperCopy; }},
    {"high-rate MPX", B, AT(highRateMpx),
     [](const In& i, const Out& o) -> double {
         if (!o.mpxOn || !i.sw.mpxByte)
             return 0;
         if ((o.stereo || o.rds) && !(fmPreemphasis(i) && !o.rdsPath))
             return i.last.oversampledRate > 120000.0f;
         return o.mpxToCodec;
     }},
    {"BS.412 rate byte", B, AT(bs412RateByte),
     [](const In& i, const Out& o) -> double {
         if (!o.mpxOn || o.stereo || o.rds)
             return 0;
         return !fmPreemphasis(i) || o.rdsPath;
     }},
    {"input gain 0", F, AT(inputGain[0]),
     [](const In& i, const Out&) -> double {
         const float b = i.sw.inputBalance;
         return b < 1.0f ? i.sw.inputLevel / (b > 0.5f ? b : 0.5f) : i.sw.inputLevel;
     }},
    {"input gain 1", F, AT(inputGain[1]),
     [](const In& i, const Out&) -> double {
         const float b = i.sw.inputBalance;
         return b > 1.0f ? i.sw.inputLevel * (b < 2.0f ? b : 2.0f) : i.sw.inputLevel;
     }},
    {"subcarrier 1", B, AT(subcarrier[0]),
     [](const In& i, const Out& o) -> double {
         return o.mpxToCodec && i.sw.subcarrierOn[0] && i.codecMode == 4;
     }},
    {"subcarrier 2", B, AT(subcarrier[1]),
     [](const In& i, const Out& o) -> double {
         return o.mpxToCodec && i.sw.subcarrierOn[1] && i.codecMode == 4;
     }},
    {"subcarrier result", B, AT(subcarrierResult),
     [](const In& i, const Out& o) -> double {
         if (!o.mpxToCodec)
             return 0;
         if (o.subcarrier[0])
             return 1;
         return i.sw.subcarrierOn[1] && i.codecMode == 4;
     }},
    {"RMS history", B, AT(rmsHistoryOn), [](const In&, const Out& o) -> double { return o.mpxOn; }},
    {"level history", B, AT(levelHistoryOn), [](const In&, const Out& o) -> double { return o.fmOptionByte; }},
    {"level history stereo", B, AT(levelHistoryStereo), [](const In&, const Out& o) -> double { return !o.mpxOn; }},
    {"composite metering", B, AT(compositeMetering), [](const In&, const Out& o) -> double { return o.mpxOn; }},
    {"RF spectrum", B, AT(rfSpectrumOn), [](const In&, const Out& o) -> double { return o.mpxOn; }},
};

const size_t kStageFlagRowCount = sizeof kStageFlagRows / sizeof kStageFlagRows[0];

#undef AT

void applyStageRules(const StageInputs& in, StageRunFlags& out)
{
    unsigned char* base = reinterpret_cast<unsigned char*>(&out);
    for (size_t r = 0; r < kStageFlagRowCount; ++r) {
        const StageFlagRow& row = kStageFlagRows[r];
        const double v = row.rule(in, out);
        switch (row.kind) {
        case StageFlagRow::Byte: {
            const uint8_t b = v != 0.0 ? 1 : 0;
            std::memcpy(base + row.offset, &b, sizeof b);
            break;
        }
        case StageFlagRow::Int: {
            const int32_t n = static_cast<int32_t>(v);
            std::memcpy(base + row.offset, &n, sizeof n);
            break;
        }
        case StageFlagRow::Float: {
            const float f = static_cast<float>(v);
            std::memcpy(base + row.offset, &f, sizeof f);
            break;
        }
        }
    }
}

Bs412Budget computeBs412Budget(const StageInputs& in, const StageRunFlags& flags)
{
    constexpr double kReference = 5869.854;    // RMS of the 0 dBr reference
    constexpr double kPercentRms = 231.70474;  // RMS of a sine of 1 % of full scale
    double s = kReference * std::exp2(static_cast<double>(in.mpxPowerLimit) / 6.0);
    double w = 1.1218199;
    const double rdsLevel = in.rdsLevel;
    const double pilotLevel = in.pilotLevel;
    if (flags.mpxOn && (flags.stereo || flags.rds)) {
        double rest = s * s;
        double share = 0.0;
        if (flags.rds) {
            rest -= (kPercentRms * rdsLevel) * (kPercentRms * rdsLevel);
            share += 0.0070710676 * rdsLevel;
        }
        if (flags.stereo) {
            rest -= (kPercentRms * pilotLevel) * (kPercentRms * pilotLevel);
            share += 0.01 * pilotLevel;
        }
        // Components above the whole allowance leave no room for programme.
        s = std::sqrt(rest > 0.0 ? rest : 0.0);
        if (in.sw.compositeClipperInPath) {
            w = 1.1 - 0.1 * (8.208846 * share) * (8.208846 * share);
        } else {
            w = 1.09 * (1.055 - 0.055 * (pilotLevel / 9.0) * (pilotLevel / 9.0));
            const double audioShare = in.last.mpxAudioShare;
            if (audioShare > 0.0)
                s /= audioShare;
        }
    }
    const double x = std::sqrt(std::fmax(0.0, 1.0 - 0.1 * static_cast<double>(in.headroom)));
    const double second = std::exp2(static_cast<double>(in.secondLevel) / 6.0);
    Bs412Budget b;
    b.dynamicsLimit = static_cast<float>(w);
    b.outputLimit = static_cast<float>(x * s);
    b.referenceLevel = static_cast<float>(second * x * s);
    b.hfRatio = static_cast<float>(std::exp2(static_cast<double>(in.thirdLevel) / 6.0) / second * x);
    b.lfRatio = static_cast<float>(std::exp2(static_cast<double>(in.fourthLevel) / 6.0) / second * x);
    return b;
}

StageInputs gatherStageInputs(const ProcessorSettings& s, const ProcessorSwitches& sw, const StageContext& last)
{
    StageInputs in;
    in.sw = sw;
    in.last = last;
    in.mpxOutput = s.fm.enabled;
    in.fmPreemphasisOn = s.fm.preemphasisOn;
    // Mode 0 is 50 us, 1 is 75 us; anything else means no emphasis.
    in.fmPreemphasisType = (s.outputEmphasis.mode == 0 || s.outputEmphasis.mode == 1) ? s.outputEmphasis.mode : -1;
    in.fmDeemphasisOn = s.fm.deemphasisOn;
    in.stereoSwitch = s.fm.stereoEncoder;
    in.polarStereoSwitch = s.fm.stereoPilot;
    in.rdsSwitch = s.fm.rdsEncoder;
    in.bs412Switch = s.fm.bs412On;
    in.rdsLevel = s.fm.value24;
    in.pilotLevel = s.fm.value300;
    in.codecEnabled = s.codec.enabled;
    in.codecMode = s.codec.version;
    in.imageSwitch[0] = s.stereo[0].azimuthEnabled;
    in.imageSwitch[1] = s.stereo[0].enabled;
    in.imageSwitch[2] = s.stereo[0].boostEnabled;
    in.stereoImageSwitch = s.stereo[1].enabled;
    in.boostSwitch = s.stereo[1].boostEnabled;
    in.autoEqSwitch = s.autoEq.enabled;
    in.bassEqSwitch = s.bassEq.enabled;
    in.oldMultibandSwitch = s.oldMultiband.enabled;
    in.reverbProtectionSwitch = s.reverbProtection.enabled;
    in.phaseRotationSwitch = s.phaseRotation.enabled;
    in.widebandSwitch = s.widebandCompressor.enabled;
    in.sampleRingSwitch = s.sampleRing.enabled;
    in.sampleRingDelay = s.sampleRing.delaySeconds;
    in.bandpassCompanionSwitch = s.bandpass.filter[0].highPassOn;
    in.bandpassLowEdge = s.bandpass.filter[0].highPassHz;
    in.bassExciterSwitch = s.bassExciter.enabled;
    in.agcSwitch = s.agc.enabled;
    in.agcOption[0] = s.agc.option100;
    in.agcOption[1] = s.agc.option156;
    in.lowLevelBoostByte = s.lowLevelBoost.subSettings ? s.lowLevelBoost.subSettings->enabled : 0;
    in.preAgcSwitch = s.agcMultiband.enabled;
    in.preAgcByte = s.preAgc.preAgcEnabled;

    const MultibandSettings* const blocks[2] = {&s.multiband1, &s.multiband2};
    MultibandStageInputs* const targets[2] = {&in.multiband1, &in.multiband2};
    const uint8_t* const states[2] = {last.chain.multiband1, last.chain.multiband2};
    for (int m = 0; m < 2; ++m) {
        const MultibandSettings& block = *blocks[m];
        MultibandStageInputs& t = *targets[m];
        t.on = block.enabled;
        t.mode = block.layoutMode;
        t.bandCount = block.bandCount;
        for (int b = 0; b < kStageMaxBands; ++b) {
            t.engineState[b] = states[m][b];
            const AgcEngineSubSettings* engine = block.bandEngine[b];
            t.bandByte[b] = engine ? engine->enabled : 0;
            t.bandValue[b] = engine ? engine->window : 0.0f;
        }
    }

    const LevelHistorySettings& lh = s.levelHistory;
    in.mpxPowerLimit = lh.targetLevelDb;
    in.secondLevel = lh.allowedDynamics;
    in.thirdLevel = lh.hfLimitThreshold;
    in.fourthLevel = lh.lfLimitThreshold;
    in.headroom = lh.headroom;
    return in;
}

void deriveStageFlags(ProcessorSettings& settings, const ProcessorSwitches& sw, const StageContext& last,
                      StageRunFlags& out)
{
    const StageInputs in = gatherStageInputs(settings, sw, last);
    applyStageRules(in, out);
    const Bs412Budget b = computeBs412Budget(in, out);
    LevelHistorySettings& lh = settings.levelHistory;
    lh.dynamicsLimit = b.dynamicsLimit;
    lh.outputLimit = b.outputLimit;
    lh.referenceLevel = b.referenceLevel;
    lh.hfLimitRatio = b.hfRatio;
    lh.lfLimitRatio = b.lfRatio;
}

// ---- Chain control publication ----


namespace {

using C = ChainFlagInputs;
constexpr ChainFlagRow::Target S = ChainFlagRow::Snapshot;
constexpr ChainFlagRow::Target K = ChainFlagRow::Control;
constexpr ChainFlagRow::Target G = ChainFlagRow::Stage;

#define SNAP(field) offsetof(ChainSnapshot, field)
#define CTRL(field) offsetof(ChainControl, field)
#define STAGE(field) offsetof(StageControls, field)

const StageRunFlags& F_(const C& c)
{
    return *c.flags;
}

const StageInputs& I_(const C& c)
{
    return *c.in;
}

const ProcessorSettings& S_(const C& c)
{
    return *c.settings;
}

// Bandpass or low-latency phase rotation decide whether the front may keep
// the input untouched.
bool frontGate(const C& c)
{
    const StageRunFlags& f = F_(c);
    return (f.bandpassRun && !f.blockOrderDecision) || (f.phaseRotationRun && c.blockOrder <= 10);
}

bool compositeOrLossy(const C& c)
{
    return F_(c).mpxOn || F_(c).lossyActive;
}

// The processing mode the lanes run: the CPU mode with its override when an
// output path asks for it, else 1.
double processingMode(const C& c)
{
    const StageRunFlags& f = F_(c);
    return f.cpuOverrideOn && (c.cpuPathByte || f.mpxOn || f.amMode) ? f.cpuMode : 1;
}

bool fmPreemphasisActive(const C& c)
{
    return F_(c).mpxOn && I_(c).fmPreemphasisOn && I_(c).fmPreemphasisType >= 0;
}

// The RF mask limiter is active.
bool rfMaskOn(const C& c)
{
    return F_(c).mpxOn && I_(c).sw.zezararoze;
}

}  // namespace

const ChainFlagRow kChainFlagRows[] = {
    // Snapshot: the values each lane copies whole at block start.
    {"quality flag", S, B, SNAP(qualityFlag), [](const C& c) -> double { return c.qualityFlag; }},
    {"bypass", S, B, SNAP(bypass), [](const C& c) -> double { return c.bypass; }},
    {"Hear buttons", S, B, SNAP(hearButtons), [](const C& c) -> double { return I_(c).sw.hearButtons; }},
    {"CPU mode", S, I, SNAP(cpuMode), [](const C& c) -> double { return processingMode(c); }},
    {"pristine input", S, B, SNAP(pristineAllowed),
     [](const C& c) -> double { return frontGate(c) && c.internalLength == c.inputLength; }},
    {"dehummer after the dequantizer", S, B, SNAP(dehummerAfterDequantizer),
     [](const C& c) -> double { return I_(c).sw.dehummerLocation != 0; }},
    {"phase rotator second flag", S, B, SNAP(earlyOutputTaps),
     [](const C& c) -> double { return F_(c).phaseRotationRun && I_(c).sw.largeBlock == 0 && c.blockOrder > 10; }},
    {"output limiter path", S, B, SNAP(preemphasised),
     [](const C& c) -> double {
         const StageRunFlags& f = F_(c);
         return (f.mpxOn || f.amMode || f.lossyActive) && f.limiterPath;
     }},
    {"composite: MPX on", S, B, SNAP(compositeFlagsA[0]), [](const C& c) -> double { return F_(c).mpxOn; }},
    {"composite: clipper in path", S, B, SNAP(compositeFlagsA[1]),
     [](const C& c) -> double { return I_(c).sw.compositeClipperInPath; }},
    {"composite: stereo", S, B, SNAP(compositeFlagsA[2]), [](const C& c) -> double { return F_(c).stereo; }},
    {"composite: RDS", S, B, SNAP(compositeFlagsA[3]), [](const C& c) -> double { return F_(c).rds; }},
    {"composite: audio share", S, F, SNAP(compositeValue), [](const C& c) -> double { return c.mpxAudioShare; }},
    {"composite: clipper in MPX", S, B, SNAP(compositeFlagsB[0]), [](const C& c) -> double { return F_(c).clipperInMpx; }},
    {"composite: decimated", S, B, SNAP(compositeFlagsB[1]), [](const C& c) -> double { return c.decimation > 1; }},
    {"output pre-emphasis", S, B, SNAP(fmPreemphasisActive),
     [](const C& c) -> double { return fmPreemphasisActive(c); }},
    {"AM pre-emphasis", S, B, SNAP(amPreemphasisActive),
     [](const C& c) -> double { return F_(c).amMode && I_(c).sw.amPreemphasis; }},
    {"FM option byte", S, B, SNAP(bs412On), [](const C& c) -> double { return F_(c).fmOptionByte; }},
    {"BS.412 value", S, I, SNAP(bs412Placement), [](const C& c) -> double { return S_(c).levelHistory.location; }},
    {"Multiband 1", S, B, SNAP(multiband1On), [](const C& c) -> double { return F_(c).multiband1On; }},
    {"Multiband 2", S, B, SNAP(multiband2On), [](const C& c) -> double { return F_(c).multiband2On; }},
    {"linked Multiband 1 and 2", S, B, SNAP(multibandParallel),
     [](const C& c) -> double {
         const StageRunFlags& f = F_(c);
         return f.multiband1On && f.multiband2On && I_(c).sw.multibandLink && S_(c).multiband2.layoutMode != 3;
     }},
    {"Multiband 2 follows Multiband 1", S, B, SNAP(multibandSharedEmphasis),
     [](const C& c) -> double { return F_(c).multiband1On && F_(c).multiband2On && I_(c).sw.multibandFollow; }},
    {"true bass value", S, I, SNAP(trueBassValue), [](const C& c) -> double { return S_(c).hear.trueBassSelector; }},
    {"spectral worker value", S, I, SNAP(spectralWorkerValue),
     [](const C& c) -> double { return S_(c).highsWorker.before_mb; }},
    {"crossover value", S, I, SNAP(crossoverValue),
     [](const C& c) -> double { return S_(c).hear.highsExciterSelector; }},
    {"run mode", S, I, SNAP(runMode), [](const C& c) -> double { return I_(c).sw.runMode; }},

    // Chain front.
    {"input de-emphasis", K, B, CTRL(runAnalFmDe), [](const C& c) -> double { return c.inputDeemphasis; }},
    {"input de-emphasis mode", K, I, CTRL(analFmDeMode), [](const C& c) -> double { return c.inputDeemphasisMode; }},
    {"dehummer", K, B, CTRL(runDehummer), [](const C& c) -> double { return S_(c).dehummer1.enable; }},
    {"declipper", K, B, CTRL(runDeclipper), [](const C& c) -> double { return S_(c).declipper.enabled; }},
    {"decimated input", K, B, CTRL(oversampled), [](const C& c) -> double { return c.decimation > 1; }},
    {"dequantizer", K, B, CTRL(runDequantizer), [](const C& c) -> double { return S_(c).dequantizer.enabled; }},
    {"delossifier", K, B, CTRL(runDelossifier),
     [](const C& c) -> double { return c.blockOrder > 11 && S_(c).delossifier.enabled; }},
    {"delossifier at order 11", K, B, CTRL(runDelossifierAlt),
     [](const C& c) -> double { return c.blockOrder >= 11 && S_(c).delossifier.enabled; }},
    {"hole filler", K, B, CTRL(runHoleFiller), [](const C&) -> double { return 1; }},
    {"bandpass in the front", K, B, CTRL(runInputBandpass),
     [](const C& c) -> double { return frontGate(c) && F_(c).bandpassRun && !F_(c).blockOrderDecision; }},
    {"low-latency phase rotator", K, B, CTRL(runLowLatencyRotator),
     [](const C& c) -> double { return F_(c).phaseRotationRun && c.blockOrder <= 10; }},
    {"FM hiss remover", K, B, CTRL(runFmHissRemover), [](const C& c) -> double { return S_(c).fmHissRemover.enabled; }},
    {"noise gate", K, B, CTRL(runNoiseGate), [](const C& c) -> double { return S_(c).noiseGate[0].enabled; }},

    // Main chain.
    {"pre-amp", K, F, CTRL(preAmp), [](const C& c) -> double { return I_(c).sw.preAmp; }},
    {"phase rotator in large blocks", K, B, CTRL(runPhaseRotator),
     [](const C& c) -> double { return F_(c).phaseRotationRun && I_(c).sw.largeBlock != 0 && c.blockOrder > 10; }},
    {"bandpass companion", K, B, CTRL(runPreLowPass),
     [](const C& c) -> double { return I_(c).sw.bandpassOn && I_(c).bandpassCompanionSwitch; }},
    {"stereo image and boost", K, B, CTRL(runPhaseRepair), [](const C& c) -> double { return F_(c).imageBoostRun; }},
    {"stereo image", K, B, CTRL(runStereoImage), [](const C& c) -> double { return F_(c).stereoImageRun; }},
    {"boost", K, B, CTRL(runReverbProtection), [](const C& c) -> double { return F_(c).boostRun; }},
    {"stereo delay", K, B, CTRL(runStereoDelay),
     [](const C& c) -> double { return I_(c).sw.groupA && S_(c).stereoDelay.enabled; }},
    {"sample ring module", K, B, CTRL(runFakeStereo),
     [](const C& c) -> double { return I_(c).sw.groupA && F_(c).sampleRingRun; }},
    {"Natural Dynamics", K, B, CTRL(runNaturalDynamics),
     [](const C& c) -> double { return S_(c).naturalDynamics.enabled; }},
    {"Auto EQ", K, B, CTRL(runAutoEq), [](const C& c) -> double { return F_(c).autoEqRun; }},
    {"Bass EQ", K, B, CTRL(runBassEq), [](const C& c) -> double { return F_(c).bassEqRun; }},
    {"immersive bass", K, B, CTRL(runImmersiveBass),
     [](const C& c) -> double { return I_(c).sw.groupC && S_(c).immersiveBass.enabled; }},
    {"first engine byte", K, B, CTRL(runLowLevelBoost), [](const C& c) -> double { return F_(c).engineByte[0]; }},
    {"second engine byte", K, B, CTRL(runPreAgc), [](const C& c) -> double { return F_(c).engineByte[1]; }},
    {"AGC", K, B, CTRL(runAgc), [](const C& c) -> double { return F_(c).agcRun; }},
    {"AGC option", K, B, CTRL(runAgcAlt), [](const C& c) -> double { return F_(c).agcOption; }},
    {"phase delay", K, B, CTRL(runPhaseDelay),
     [](const C& c) -> double { return I_(c).sw.groupB && S_(c).phaseDelay.curve.enabled; }},
    {"bass AGC", K, B, CTRL(runBassAgc), [](const C& c) -> double { return S_(c).bassAgc.enabled; }},
    {"AGC engine pair, first", K, B, CTRL(runAgcBandEngine), [](const C& c) -> double { return F_(c).agcEngine[0]; }},
    {"AGC engine pair, second", K, B, CTRL(runPostAgcCompressor),
     [](const C& c) -> double { return F_(c).agcEngine[1]; }},
    {"equaliser", K, B, CTRL(runEqualizer), [](const C& c) -> double { return S_(c).mainEqualizer.enabled; }},
    {"true bass stage 1", K, B, CTRL(trueBass1On),
     [](const C& c) -> double { return I_(c).sw.groupC && S_(c).trueBass.enabled && I_(c).sw.trueBassStage[0]; }},
    {"true bass stage 2", K, B, CTRL(trueBass2On),
     [](const C& c) -> double { return I_(c).sw.groupC && S_(c).trueBass.enabled && I_(c).sw.trueBassStage[1]; }},
    {"true bass stage 3", K, B, CTRL(subBassBoostOn),
     [](const C& c) -> double { return I_(c).sw.groupC && S_(c).trueBass.enabled && I_(c).sw.trueBassStage[2]; }},
    {"spectral worker", K, B, CTRL(runSpectralWorker),
     [](const C& c) -> double { return I_(c).sw.groupC && S_(c).highsWorker.on; }},
    {"FFT crossover", K, B, CTRL(runHighsCrossover), [](const C& c) -> double { return S_(c).highsCrossover.enabled; }},
    {"first stereo clip module", K, B, CTRL(runStereoClip1),
     [](const C& c) -> double { return S_(c).stereoClip[0].enabled; }},
    {"second stereo clip module", K, B, CTRL(runStereoClip2),
     [](const C& c) -> double { return F_(c).amMode && S_(c).stereoClip[1].enabled; }},
    {"old multiband", K, B, CTRL(runOldMultiband), [](const C& c) -> double { return F_(c).oldMultibandRun; }},
    {"bass boost with legacy", K, B, CTRL(runBassBoostLegacy),
     [](const C& c) -> double {
         return I_(c).sw.groupC && S_(c).bassBoost.enabled && S_(c).legacyBassBoost.enabled;
     }},
    {"bass boost without legacy", K, B, CTRL(runBassBoost),
     [](const C& c) -> double {
         return I_(c).sw.groupC && S_(c).bassBoost.enabled && !S_(c).legacyBassBoost.enabled;
     }},
    {"bass clipper", K, B, CTRL(runBassClipper), [](const C& c) -> double { return S_(c).bassClipper.enabled; }},
    {"stereo reverb", K, B, CTRL(runStereoReverb), [](const C& c) -> double { return S_(c).stereoReverb.enabled; }},

    // Bandpass group.
    {"bandpass run", K, B, CTRL(runBandpass), [](const C& c) -> double { return F_(c).bandpassRun; }},
    {"bandpass byte 1", K, B, CTRL(bandpassByte1), [](const C& c) -> double { return S_(c).bandpass.filter[0].lowPassBrickWall; }},
    {"bandpass byte 2", K, B, CTRL(bandpassByte2), [](const C& c) -> double { return S_(c).bandpass.filter[0].highPassOn; }},
    {"bandpass value 1", K, F, CTRL(bandpassValue1),
     [](const C& c) -> double { return S_(c).bandpass.filter[0].lowPassHz; }},
    {"bandpass value 2", K, F, CTRL(bandpassValue2),
     [](const C& c) -> double { return S_(c).bandpass.filter[0].highPassHz; }},
    {"block-order flag 1", K, B, CTRL(blockOrderFlag1), [](const C& c) -> double { return F_(c).blockOrderDecision; }},
    {"block-order flag 2", K, B, CTRL(blockOrderFlag2), [](const C& c) -> double { return F_(c).secondBlockOrderFlag; }},
    {"bandpass shape", K, B, CTRL(bandpassShape),
     [](const C& c) -> double { return S_(c).bandpass.filter[0].highPassCentred; }},
    {"bass exciter", K, B, CTRL(runBassExciter), [](const C& c) -> double { return F_(c).bassExciterRun; }},

    {"composite limiter", K, B, CTRL(levelHistoryMode),
     [](const C& c) -> double { return compositeOrLossy(c) && F_(c).limiterPath; }},
    {"wideband compressor", K, B, CTRL(runWidebandCompressor), [](const C& c) -> double { return F_(c).widebandRun; }},
    {"wideband AGC style", K, B, CTRL(widebandAgcStyle), [](const C& c) -> double { return I_(c).sw.widebandAgcStyle; }},
    {"wideband engine pair, first", K, B, CTRL(runWidebandEngine1),
     [](const C& c) -> double { return F_(c).widebandEngine[0]; }},
    {"wideband engine pair, second", K, B, CTRL(runWidebandEngine2),
     [](const C& c) -> double { return F_(c).widebandEngine[1]; }},
    {"clipper drive", K, F, CTRL(finalLimitScale), [](const C& c) -> double { return F_(c).clipperDrive; }},
    {"clipper second value", K, F, CTRL(clipperSecondValue), [](const C& c) -> double { return F_(c).clipperSecond; }},
    {"image-block byte 1", K, B, CTRL(imageBlockByte1), [](const C& c) -> double { return S_(c).stereo[0].phaseLimitEnabled; }},
    {"image-block byte 2", K, B, CTRL(imageBlockByte2), [](const C& c) -> double { return S_(c).stereo[0].difference; }},
    {"lossy-protection active", K, B, CTRL(customEmphasisFlag), [](const C& c) -> double { return F_(c).lossyActive; }},
    {"lossy-protection time constant", K, F, CTRL(customEmphasisTau),
     [](const C& c) -> double { return I_(c).sw.lossyEmphasisTau; }},
    {"limiter A", K, B, CTRL(limiterA),
     [](const C& c) -> double {
         const StageRunFlags& f = F_(c);
         return S_(c).finalLimiter.enabled && (f.clipperCopy || f.compositeClipperActive) && !f.stereo && !f.rds;
     }},
    {"limiter A value", K, F, CTRL(limiterAValue), [](const C& c) -> double { return S_(c).finalLimiter.gain; }},
    {"AM stereo without downmix", K, B, CTRL(amStereoNotMono),
     [](const C& c) -> double { return F_(c).amMode && I_(c).sw.amStereo && !I_(c).sw.amDownmix; }},
    {"AM stereo", K, B, CTRL(amStereoOn), [](const C& c) -> double { return F_(c).amMode && I_(c).sw.amStereo; }},
    {"clipper copy", K, B, CTRL(runPreemphasisLimiting), [](const C& c) -> double { return F_(c).clipperCopy; }},
    {"bandpass switch copy", K, B, CTRL(bandpassSwitchCopy), [](const C& c) -> double { return I_(c).sw.bandpassOn; }},
    {"output filter", K, B, CTRL(outputFilter),
     [](const C& c) -> double { return I_(c).sw.furtherFilterOn[F_(c).amMode ? 1 : 0]; }},
    {"display option", K, B, CTRL(displayOption), [](const C& c) -> double { return I_(c).sw.displayOption; }},
    {"bandpass switch", K, B, CTRL(bandpassSwitch), [](const C& c) -> double { return I_(c).sw.bandpassOn; }},
    {"AM mono output", K, B, CTRL(amMonoOutput),
     [](const C& c) -> double { return F_(c).amMode && I_(c).sw.amDownmix; }},
    {"composite entry cleared", K, B, CTRL(compositeEntryCleared), [](const C&) -> double { return 0; }},
    {"asymmetry gain 1", K, F, CTRL(amAsymmetryGains[0]),
     [](const C& c) -> double { return asymmetryValues(I_(c), F_(c)).chainGains[0]; }},
    {"asymmetry gain 2", K, F, CTRL(amAsymmetryGains[1]),
     [](const C& c) -> double { return asymmetryValues(I_(c), F_(c)).chainGains[1]; }},
    {"asymmetry gain 3", K, F, CTRL(amAsymmetryGains[2]),
     [](const C& c) -> double { return asymmetryValues(I_(c), F_(c)).chainGains[2]; }},
    {"composite injection", K, F, CTRL(compositeInjection),
     [](const C& c) -> double { return asymmetryValues(I_(c), F_(c)).injection; }},
    {"composite: zezararoze", K, B, CTRL(zezararozeOn), [](const C& c) -> double { return rfMaskOn(c); }},
    {"composite: clipper active", K, B, CTRL(compositeEntry111),
     [](const C& c) -> double { return F_(c).compositeClipperActive; }},
    {"composite: audio share", K, F, CTRL(compositeValue112), [](const C& c) -> double { return c.mpxAudioShare; }},
    {"composite: decimation", K, F, CTRL(compositeValue113), [](const C& c) -> double { return c.decimation; }},
    {"composite: stereo", K, B, CTRL(compositeEntry114), [](const C& c) -> double { return F_(c).stereo; }},
    {"composite: cleanup clip", K, B, CTRL(cleanupClipFlag),
     [](const C& c) -> double { return F_(c).mpxOn && I_(c).sw.compositeClipperInPath; }},
    {"composite: RDS", K, B, CTRL(compositeEntry116), [](const C& c) -> double { return F_(c).rds; }},
    {"composite: non-linear de-emphasis", K, B, CTRL(nonLinearDeemphasis),
     [](const C& c) -> double { return F_(c).mpxOn && I_(c).fmDeemphasisOn; }},
    {"composite: MPX on", K, B, CTRL(compositeEntry118), [](const C& c) -> double { return F_(c).mpxOn; }},
    {"composite: high-rate MPX", K, B, CTRL(compositeEntry119), [](const C& c) -> double { return F_(c).highRateMpx; }},
    {"composite: gain", K, F, CTRL(compositeValue120), [](const C& c) -> double { return I_(c).sw.compositeGain; }},
    {"lossy-protection emphasis", K, B, CTRL(customEmphasisOn),
     [](const C& c) -> double { return I_(c).sw.lossyEmphasisOn && I_(c).sw.lossyEmphasisTau > 0.0f; }},
    {"further filter 1", K, B, CTRL(furtherFilter1),
     [](const C& c) -> double { return I_(c).sw.furtherFilterOn[0] && I_(c).sw.furtherFilterValue[0] > 0.0f; }},
    {"further filter 1 value", K, F, CTRL(furtherFilter1Value),
     [](const C& c) -> double { return I_(c).sw.furtherFilterValue[0]; }},
    {"further filter 2", K, B, CTRL(furtherFilter2),
     [](const C& c) -> double { return I_(c).sw.furtherFilterOn[1] && I_(c).sw.furtherFilterValue[1] > 0.0f; }},
    {"further filter 2 value", K, F, CTRL(furtherFilter2Value),
     [](const C& c) -> double { return I_(c).sw.furtherFilterValue[1]; }},
    {"heavy-processing limit", K, I, CTRL(heavyProcessingLimit),
     [](const C& c) -> double { return I_(c).sw.heavyProcessingLimit; }},
    {"frames since start below the limit", K, B, CTRL(framesBelowLimit),
     [](const C& c) -> double { return c.framesBelowLimit; }},

    // Further stage values. The others keep their construction values:
    // nothing decides them yet.
    {"processing mode", G, I, STAGE(processingMode), [](const C& c) -> double { return processingMode(c); }},
    {"drive", G, F, STAGE(drive), [](const C& c) -> double { return c.mpxAudioShare; }},
    {"multipath stereo", G, B, STAGE(runMultipathStereo),
     [](const C& c) -> double { return S_(c).stereo[2].enabled; }},
    {"streaming stereo", G, B, STAGE(runStreamingStereo),
     [](const C& c) -> double { return S_(c).stereo[3].enabled; }},
    {"composite on", G, B, STAGE(compositeOn),
     [](const C& c) -> double { return fmPreemphasisActive(c) || rfMaskOn(c); }},
};

const size_t kChainFlagRowCount = sizeof kChainFlagRows / sizeof kChainFlagRows[0];

#undef SNAP
#undef CTRL
#undef STAGE

AsymmetryValues asymmetryValues(const StageInputs& in, const StageRunFlags& flags)
{
    AsymmetryValues v{{1.0f, 1.0f, 1.0f}, {0.0f, 1.0f, 1.0f}, 0.0f};
    if (flags.amAsymmetry) {
        const float strength = in.sw.amAsymmetryStrength > 1.0f ? in.sw.amAsymmetryStrength : 1.0f;
        const bool inPath = in.sw.compositeClipperInPath;
        v.chainGains[0] = inPath ? 1.0f : (in.sw.amAsymmetryDirection == 0 ? strength : 1.0f);
        v.chainGains[1] = inPath ? 1.0f : (in.sw.amAsymmetryDirection == 0 ? 1.0f : strength);
        v.chainGains[2] = inPath ? 1.0f : in.sw.amAsymmetryHeadroom;
        for (int k = 0; k < 3; ++k)
            v.processorGains[k] = v.chainGains[k];
    }
    const float pilot = in.sw.pilotOff ? 0.0f : in.pilotLevel;
    v.injection = 0.01f * std::sqrt(in.rdsLevel * in.rdsLevel + pilot * pilot);
    return v;
}

void publishChainControl(const ChainFlagInputs& inputs, ProcessingChain& chain)
{
    unsigned char* const bases[3] = {reinterpret_cast<unsigned char*>(&chain.snapshot),
                                     reinterpret_cast<unsigned char*>(&chain.control),
                                     reinterpret_cast<unsigned char*>(&chain.stageControls)};
    for (size_t r = 0; r < kChainFlagRowCount; ++r) {
        const ChainFlagRow& row = kChainFlagRows[r];
        const double v = row.rule(inputs);
        unsigned char* at = bases[row.target] + row.offset;
        switch (row.kind) {
        case StageFlagRow::Byte:
            publishField(*reinterpret_cast<uint8_t*>(at), static_cast<uint8_t>(v != 0.0 ? 1 : 0));
            break;
        case StageFlagRow::Int:
            publishField(*reinterpret_cast<int32_t*>(at), static_cast<int32_t>(v));
            break;
        case StageFlagRow::Float:
            publishField(*reinterpret_cast<float*>(at), static_cast<float>(v));
            break;
        }
    }
}

}  // namespace velorin
