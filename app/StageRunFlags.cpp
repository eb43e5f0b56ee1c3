#include "app/StageRunFlags.h"

#include <cmath>
#include <iterator>
#include <type_traits>

#include "chain/ProcessingChain.h"
#include "chain/ProcessorSettings.h"
#include "core/RelaxedValue.h"

namespace velorin {

namespace {

using In = StageInputs;
using Out = StageRunFlags;

// The three flags of a multiband container: any band engine's state byte,
// any band's byte, any band's value above 0; all 0 while the container is
// off, in mode 1 or without bands.
bool multibandFlag(const MultibandStageInputs& m, int which)
{
    if (!m.on || m.mode == 1 || m.bandCount <= 0) return false;
    const int bands = m.bandCount < kStageMaxBands ? m.bandCount : kStageMaxBands;
    for (int b = 0; b < bands; ++b) {
        if ((which == 0 && m.engineState[b]) || (which == 1 && m.bandByte[b]) ||
            (which == 2 && m.bandValue[b] > 0.0f))
            return true;
    }
    return false;
}

// The AGC's multiband container runs in place of the AGC module for every
// AGC type but 1.
bool multibandAgc(const In& i)
{
    return i.agcSwitch && i.agcKind != 1;
}

bool fmPreemphasis(const In& i)
{
    return i.fmPreemphasisOn && i.fmPreemphasisType >= 0;
}

// The clipper drive above unity; the HD/streaming output (neither FM nor
// AM) takes it times its own factor ("Relative loudness for non-FM").
float clipperDriveValue(const In& i, const Out& o)
{
    if (i.sw.runMode == 2) return i.sw.runModeGain - 1.0f;
    const float g = i.sw.compositeClipperInPath ? i.sw.compositeGain : 1.0f;
    const float k = !o.mpxOn && !o.amMode ? i.sw.nonFmDrive : 1.0f;
    return (1.0f + i.sw.clipperDrive) * i.sw.clipperGainFactor * g * k - 1.0f;
}

}  // namespace

const StageFlagRow kStageFlagRows[] = {
    stageFlag<&Out::mpxOn>("MPX on",
                           [](const In& i, const Out&) -> bool { return i.sw.mpxAvailable && i.mpxOutput; }),
    stageFlag<&Out::cpuMode>("CPU mode",
                             [](const In& i, const Out&) -> int32_t {
                                 return i.sw.cpuOverride ? i.sw.cpuOverrideValue : i.sw.cpuMode;
                             }),
    stageFlag<&Out::cpuOverrideOn>("CPU override",
                                   [](const In& i, const Out&) -> bool { return i.sw.cpuOverride; }),
    stageFlag<&Out::codecComposite>(
        "codec composite", [](const In& i, const Out& o) -> bool { return o.mpxOn && i.codecEnabled; }),
    stageFlag<&Out::mpxToCodec>(
        "MPX to codec",
        [](const In& i, const Out& o) -> bool { return o.mpxOn && (i.codecEnabled || i.sw.codecForced); }),
    stageFlag<&Out::oversamplingAllowed>(
        "oversampling allowed",
        [](const In& i, const Out& o) -> bool { return o.mpxOn && (i.codecEnabled || i.sw.codecForced); }),
    stageFlag<&Out::amMode>(
        "AM mode",
        [](const In& i, const Out& o) -> bool { return i.sw.mpxAvailable && !o.mpxOn && i.sw.amSignal; }),
    stageFlag<&Out::lossyActive>("lossy protection",
                                 [](const In& i, const Out& o) -> bool {
                                     if (o.mpxOn)
                                         return !fmPreemphasis(i) && i.sw.lossyEmphasisFmOn &&
                                                i.sw.lossyEmphasisFmTau > 0.0f;
                                     return !o.amMode && i.sw.lossyEmphasisOn && i.sw.lossyEmphasisTau > 0.0f;
                                 }),
    stageFlag<&Out::amAsymmetry>("AM asymmetry",
                                 [](const In& i, const Out& o) -> bool {
                                     const bool path = (o.mpxOn && (i.sw.amSignal || i.sw.amExtra)) ||
                                                       o.amMode;
                                     return i.sw.mpxAvailable && path && i.sw.amAsymmetry;
                                 }),
    stageFlag<&Out::clipperDrive>("clipper drive",
                                  [](const In& i, const Out& o) -> float { return clipperDriveValue(i, o); }),
    stageFlag<&Out::clipperSecond>(
        "clipper second value",
        [](const In& i, const Out&) -> float { return i.sw.runMode == 2 ? 1.0f : i.sw.clipperSecondValue; }),
    stageFlag<&Out::imageBoostRun>("image/boost",
                                   [](const In& i, const Out&) -> bool {
                                       return i.imageSwitch[0] || i.imageSwitch[1] || i.imageSwitch[2];
                                   }),
    stageFlag<&Out::stereoImageRun>("stereo image",
                                    [](const In& i, const Out&) -> bool { return i.stereoImageSwitch; }),
    stageFlag<&Out::autoEqRun>("Auto EQ", [](const In& i, const Out&) -> bool { return i.autoEqSwitch; }),
    stageFlag<&Out::bassEqRun>("Bass EQ", [](const In& i, const Out&) -> bool { return i.bassEqSwitch; }),
    stageFlag<&Out::multiband1Flags, 0>(
        "Multiband 1 engines",
        [](const In& i, const Out&) -> bool { return multibandFlag(i.multiband1, 0); }),
    stageFlag<&Out::multiband1Flags, 1>(
        "Multiband 1 band bytes",
        [](const In& i, const Out&) -> bool { return multibandFlag(i.multiband1, 1); }),
    stageFlag<&Out::multiband1Flags, 2>(
        "Multiband 1 band values",
        [](const In& i, const Out&) -> bool { return multibandFlag(i.multiband1, 2); }),
    stageFlag<&Out::multiband2Flags, 0>(
        "Multiband 2 engines",
        [](const In& i, const Out&) -> bool { return multibandFlag(i.multiband2, 0); }),
    stageFlag<&Out::multiband2Flags, 1>(
        "Multiband 2 band bytes",
        [](const In& i, const Out&) -> bool { return multibandFlag(i.multiband2, 1); }),
    stageFlag<&Out::multiband2Flags, 2>(
        "Multiband 2 band values",
        [](const In& i, const Out&) -> bool { return multibandFlag(i.multiband2, 2); }),
    stageFlag<&Out::engineBlockFlags, 0>("engine block state",
                                         [](const In& i, const Out&) -> bool {
                                             return i.widebandAgcSwitch && i.widebandAgcKind != 1 &&
                                                    i.last.chain.engineBlock;
                                         }),
    stageFlag<&Out::engineBlockFlags, 1>("engine block byte",
                                         [](const In& i, const Out&) -> bool {
                                             return i.widebandAgcSwitch && i.widebandAgcKind != 1 &&
                                                    i.sw.engineBlockByte;
                                         }),
    stageFlag<&Out::engineBlockFlags, 2>("engine block value",
                                         [](const In& i, const Out&) -> bool {
                                             return i.widebandAgcSwitch && i.widebandAgcKind != 1 &&
                                                    i.sw.engineBlockValue > 0.0f;
                                         }),
    stageFlag<&Out::preAgcFlags, 0>(
        "pre-AGC engine state",
        [](const In& i, const Out&) -> bool { return multibandAgc(i) && i.last.chain.preAgcEngine; }),
    stageFlag<&Out::preAgcFlags, 1>(
        "pre-AGC engine byte",
        [](const In& i, const Out&) -> bool { return multibandAgc(i) && i.preAgcByte; }),
    stageFlag<&Out::agcRun>("AGC",
                            [](const In& i, const Out&) -> bool { return i.agcSwitch && i.agcKind == 1; }),
    stageFlag<&Out::agcOption>(
        "AGC option",
        [](const In& i, const Out& o) -> bool { return o.agcRun && (i.agcOption[0] || i.agcOption[1]); }),
    stageFlag<&Out::agcEngine, 0>(
        "AGC engine, mode 1",
        [](const In& i, const Out& o) -> bool { return o.agcRun && i.postAgcSwitch && i.postAgcKind == 1; }),
    stageFlag<&Out::agcEngine, 1>(
        "AGC engine, other mode",
        [](const In& i, const Out& o) -> bool { return o.agcRun && i.postAgcSwitch && i.postAgcKind != 1; }),
    stageFlag<&Out::oldMultibandRun>(
        "old multiband",
        [](const In& i, const Out&) -> bool { return i.oldMultibandSwitch && !i.multiband1.on; }),
    stageFlag<&Out::multiband1On>("Multiband 1 on",
                                  [](const In& i, const Out&) -> bool { return i.multiband1.on; }),
    stageFlag<&Out::multiband2On>("Multiband 2 on",
                                  [](const In& i, const Out&) -> bool { return i.multiband2.on; }),
    stageFlag<&Out::boostRun>("boost",
                              [](const In& i, const Out&) -> bool {
                                  return i.sw.groupA && i.boostSwitch &&
                                         (i.stereoImageSwitch || !i.oldMultibandSwitch || i.multiband1.on ||
                                          i.reverbProtectionSwitch);
                              }),
    stageFlag<&Out::limiterPath>("limiter path",
                                 [](const In& i, const Out& o) -> bool {
                                     if (o.mpxOn && fmPreemphasis(i)) return 1;
                                     if (o.amMode) return o.lossyActive || i.sw.fmLimiterSwitch;
                                     return o.lossyActive;
                                 }),
    stageFlag<&Out::phaseRotationRun>(
        "phase rotation",
        [](const In& i, const Out&) -> bool { return i.sw.groupB && i.phaseRotationSwitch; }),
    stageFlag<&Out::largeBlockOn>("large blocks",
                                  [](const In& i, const Out&) -> bool { return i.sw.largeBlock != 0; }),
    stageFlag<&Out::widebandRun>(
        "wideband", [](const In& i, const Out&) -> bool { return i.widebandSwitch && !i.widebandAgcSwitch; }),
    stageFlag<&Out::widebandEngine, 0>(
        "wideband engine, mode 1",
        [](const In& i, const Out&) -> bool { return i.widebandAgcSwitch && i.widebandAgcKind == 1; }),
    stageFlag<&Out::widebandEngine, 1>(
        "wideband engine, other mode",
        [](const In& i, const Out&) -> bool { return i.widebandAgcSwitch && i.widebandAgcKind != 1; }),
    stageFlag<&Out::engineByte, 0>("engine byte 1",
                                   [](const In& i, const Out&) -> bool { return i.lowLevelBoostByte; }),
    stageFlag<&Out::engineByte, 1>("engine byte 2",
                                   [](const In& i, const Out&) -> bool { return multibandAgc(i); }),
    stageFlag<&Out::sampleRingRun>("sample ring",
                                   [](const In& i, const Out&) -> bool {
                                       return i.sampleRingSwitch && std::fabs(i.sampleRingDelay) > 5e-5f;
                                   }),
    stageFlag<&Out::bandpassRun>("bandpass", [](const In& i, const Out&) -> bool { return i.sw.bandpassOn; }),
    stageFlag<&Out::bandpassCompanion>("bandpass companion",
                                       [](const In& i, const Out&) -> bool {
                                           return i.sw.bandpassOn && i.fftHighPass &&
                                                  i.bandpassLowEdge > 1.0f;
                                       }),
    stageFlag<&Out::stereo>("stereo",
                            [](const In& i, const Out& o) -> bool { return o.mpxOn && i.stereoSwitch; }),
    stageFlag<&Out::polarStereo>("polar stereo",
                                 [](const In& i, const Out&) -> bool { return i.polarStereoSwitch; }),
    stageFlag<&Out::rds>("RDS",
                         [](const In& i, const Out& o) -> bool {
                             return o.mpxOn && i.rdsSwitch && !(i.stereoSwitch && i.polarStereoSwitch);
                         }),
    stageFlag<&Out::rdsPath>("RDS path",
                             [](const In& i, const Out& o) -> bool {
                                 if (!o.mpxOn) return i.fmDeemphasisOn;
                                 return o.rds || i.fmDeemphasisOn || o.stereo;
                             }),
    stageFlag<&Out::clipperCopy>("clipper copy",
                                 [](const In& i, const Out&) -> bool {
                                     if (i.sw.runMode == 2) return 1;
                                     if (i.sw.runMode == 1) return 0;
                                     return i.sw.clipperOn;
                                 }),
    stageFlag<&Out::syncByte>("sync byte", [](const In& i, const Out&) -> bool { return i.sw.fmSyncByte; }),
    stageFlag<&Out::clipperInMpx>("clipper in MPX",
                                  [](const In& i, const Out& o) -> bool {
                                      return i.last.mpxOnLast && o.stereo && i.sw.clipperOn &&
                                             i.last.oversampledRate >= 120000.0f;
                                  }),
    stageFlag<&Out::clipperPinned>(
        "clipper pinned",
        [](const In& i, const Out& o) -> bool { return o.clipperInMpx && i.sw.compositeClipperPin; }),
    stageFlag<&Out::blockOrderDecision>("block-order decision",
                                        [](const In& i, const Out&) -> bool {
                                            if (i.sw.blockOrderOverride == 0) return i.sw.blockOrder > 10;
                                            return i.sw.blockOrderOverride == 1;
                                        }),
    stageFlag<&Out::secondBlockOrderFlag>(
        "second block-order flag",
        [](const In& i, const Out&) -> bool { return i.sw.blockOrderByte && i.sw.blockOrder > 10; }),
    stageFlag<&Out::preAmp>("pre-amp", [](const In& i, const Out&) -> float { return i.sw.preAmp; }),
    stageFlag<&Out::frameworkOption>("framework option",
                                     [](const In& i, const Out&) -> bool { return i.sw.frameworkOption; }),
    stageFlag<&Out::fmOptionByte>("FM option byte",
                                  [](const In& i, const Out& o) -> bool { return o.mpxOn && i.bs412Switch; }),
    stageFlag<&Out::extraOutput>("extra output",
                                 [](const In& i, const Out&) -> bool {
                                     return i.sw.extraOutputSwitch &&
                                            (i.sw.extraOutputFlag || i.sw.frameworkRecordByte);
                                 }),
    stageFlag<&Out::limiterRunning>("limiter running",
                                    [](const In& i, const Out&) -> bool { return i.sw.runMode != 2; }),
    stageFlag<&Out::compositeClipperActive>(
        "composite clipper active", [](const In& i, const Out&) -> bool { return i.sw.runMode == 2; }),
    stageFlag<&Out::bassExciterRun>(
        "bass exciter",
        [](const In& i, const Out& o) -> bool { return i.bassExciterSwitch && o.clipperCopy; }),
    stageFlag<&Out::highRateMpx>("high-rate MPX",
                                 [](const In& i, const Out& o) -> bool {
                                     if (!o.mpxOn || !i.sw.mpxByte) return 0;
                                     if ((o.stereo || o.rds) && !(fmPreemphasis(i) && !o.rdsPath))
                                         return i.last.oversampledRate > 120000.0f;
                                     return o.mpxToCodec;
                                 }),
    stageFlag<&Out::bs412RateByte>("BS.412 rate byte",
                                   [](const In& i, const Out& o) -> bool {
                                       if (!o.mpxOn || o.stereo || o.rds) return 0;
                                       return !fmPreemphasis(i) || o.rdsPath;
                                   }),
    stageFlag<&Out::inputGain, 0>("input gain 0",
                                  [](const In& i, const Out&) -> float {
                                      const float b = i.sw.inputBalance;
                                      return b < 1.0f ? i.sw.inputLevel / (b > 0.5f ? b : 0.5f)
                                                      : i.sw.inputLevel;
                                  }),
    stageFlag<&Out::inputGain, 1>("input gain 1",
                                  [](const In& i, const Out&) -> float {
                                      const float b = i.sw.inputBalance;
                                      return b > 1.0f ? i.sw.inputLevel * (b < 2.0f ? b : 2.0f)
                                                      : i.sw.inputLevel;
                                  }),
    stageFlag<&Out::subcarrier, 0>("subcarrier 1",
                                   [](const In& i, const Out& o) -> bool {
                                       return o.mpxToCodec && i.sw.subcarrierOn[0] && i.codecMode == 4;
                                   }),
    stageFlag<&Out::subcarrier, 1>("subcarrier 2",
                                   [](const In& i, const Out& o) -> bool {
                                       return o.mpxToCodec && i.sw.subcarrierOn[1] && i.codecMode == 4;
                                   }),
    stageFlag<&Out::subcarrierResult>("subcarrier result",
                                      [](const In& i, const Out& o) -> bool {
                                          if (!o.mpxToCodec) return 0;
                                          if (o.subcarrier[0]) return 1;
                                          return i.sw.subcarrierOn[1] && i.codecMode == 4;
                                      }),
    stageFlag<&Out::rmsHistoryOn>("RMS history", [](const In&, const Out& o) -> bool { return o.mpxOn; }),
    stageFlag<&Out::levelHistoryOn>("level history",
                                    [](const In&, const Out& o) -> bool { return o.fmOptionByte; }),
    stageFlag<&Out::levelHistoryStereo>("level history stereo",
                                        [](const In&, const Out& o) -> bool { return !o.mpxOn; }),
    stageFlag<&Out::compositeMetering>("composite metering",
                                       [](const In&, const Out& o) -> bool { return o.mpxOn; }),
    stageFlag<&Out::rfSpectrumOn>("RF spectrum", [](const In&, const Out& o) -> bool { return o.mpxOn; }),
};

const size_t kStageFlagRowCount = std::size(kStageFlagRows);

void applyStageRules(const StageInputs& in, StageRunFlags& out)
{
    for (const StageFlagRow& row : kStageFlagRows)
        std::visit([&](const auto& rule) { rule.field(out) = rule.value(in, out); }, row.rule);
}

Bs412Budget computeBs412Budget(const StageInputs& in, const StageRunFlags& flags)
{
    constexpr double kReference = 5869.854;    // RMS of the 0 dBr reference
    constexpr double kPercentRms = 231.70474;  // RMS of a sine of 1 % of full scale
    double s = kReference * std::exp2(static_cast<double>(in.mpxPowerLimit) / 6.0);
    double w = 1.1218199;
    const double rdsLevel = in.rdsLevel;
    const double pilotLevel = in.pilotLevel;
    double carriers = 0.0;
    if (flags.mpxOn && (flags.stereo || flags.rds)) {
        double rest = s * s;
        double share = 0.0;
        if (flags.rds) {
            carriers += (kPercentRms * rdsLevel) * (kPercentRms * rdsLevel);
            share += 0.0070710676 * rdsLevel;
        }
        if (flags.stereo) {
            carriers += (kPercentRms * pilotLevel) * (kPercentRms * pilotLevel);
            share += 0.01 * pilotLevel;
        }
        rest -= carriers;
        // Components above the whole allowance leave no room for programme.
        s = std::sqrt(rest > 0.0 ? rest : 0.0);
        if (in.sw.compositeClipperInPath) {
            w = 1.1 - 0.1 * (8.208846 * share) * (8.208846 * share);
        } else {
            w = 1.09 * (1.055 - 0.055 * (pilotLevel / 9.0) * (pilotLevel / 9.0));
            const double audioShare = in.last.mpxAudioShare;
            if (audioShare > 0.0) s /= audioShare;
        }
    }
    // The programme's share of the multiplex is the chain's output scale
    // (the audio share is a drive of its own), so the power limit is the
    // allowance before that division.
    const double programme = flags.mpxOn && (flags.stereo || flags.rds)
                                 ? std::sqrt(std::fmax(
                                       0.0, kReference * kReference *
                                                    std::exp2(static_cast<double>(in.mpxPowerLimit) / 3.0) -
                                                carriers))
                                 : kReference * std::exp2(static_cast<double>(in.mpxPowerLimit) / 6.0);
    const double x = std::sqrt(std::fmax(0.0, 1.0 - 0.1 * static_cast<double>(in.headroom)));
    const double dynamicsGain = std::exp2(static_cast<double>(in.allowedDynamicsDb) / 6.0);
    Bs412Budget b;
    b.autoGainFactor = static_cast<float>(w);
    b.referenceLevel = static_cast<float>(s);
    b.outputLimit = static_cast<float>(x * s);
    b.dynamicsLimit = static_cast<float>(dynamicsGain * x * s *
                                         static_cast<double>(in.compressorExtraDynamics));
    b.hfRatio = static_cast<float>(std::exp2(static_cast<double>(in.hfLimitThresholdDb) / 6.0) /
                                   dynamicsGain * x);
    b.lfRatio = static_cast<float>(std::exp2(static_cast<double>(in.lfLimitThresholdDb) / 6.0) /
                                   dynamicsGain * x);
    b.programmePowerLimit = static_cast<float>(programme);
    b.carrierPower = static_cast<float>(carriers);
    return b;
}

StageInputs gatherStageInputs(const ProcessorSettings& s, const ProcessorSwitches& sw,
                              const StageContext& last)
{
    StageInputs in;
    // The walkers publish settings and switches while the frame path runs:
    // every value is taken with a relaxed load.
    readRecord(in.sw, sw);
    in.last = last;
    in.mpxOutput = readField(s.fm.enabled);
    in.fmPreemphasisOn = readField(s.fm.preemphasisOn);
    // Mode 0 is 50 us, 1 is 75 us; anything else means no emphasis.
    const int32_t emphasisMode = readField(s.outputEmphasis.mode);
    in.fmPreemphasisType = (emphasisMode == 0 || emphasisMode == 1) ? emphasisMode : -1;
    in.fmDeemphasisOn = readField(s.fm.deemphasisOn);
    in.stereoSwitch = readField(s.fm.stereoEncoder);
    in.polarStereoSwitch = readField(s.fm.stereoPilot);
    in.rdsSwitch = readField(s.fm.rdsEncoder);
    in.bs412Switch = readField(s.fm.bs412On);
    in.rdsLevel = readField(s.fm.rdsLevel);
    in.pilotLevel = readField(s.fm.pilotLevel);
    in.codecEnabled = readField(s.codec.enabled);
    in.codecMode = readField(s.codec.version);
    // The switches of the repair page's phase issues: azimuth correction,
    // the phase limit and the inversion fix each need the first stereo
    // processor to run.
    in.imageSwitch[0] = readField(s.stereo[0].azimuthEnabled);
    in.imageSwitch[1] = readField(s.stereo[0].phaseLimitEnabled);
    in.imageSwitch[2] = readField(s.stereo[0].phaseFixEnabled);
    in.stereoImageSwitch = readField(s.stereo[1].enabled);
    in.boostSwitch = readField(s.stereo[1].boostEnabled);
    in.autoEqSwitch = readField(s.autoEq.enabled);
    in.bassEqSwitch = readField(s.bassEq.enabled);
    in.oldMultibandSwitch = readField(s.oldMultiband.enabled);
    in.reverbProtectionSwitch = readField(s.reverbProtection.enabled);
    in.phaseRotationSwitch = readField(s.phaseRotation.enabled);
    in.widebandSwitch = readField(s.widebandCompressor.enabled);
    in.sampleRingSwitch = readField(s.sampleRing.enabled);
    in.sampleRingDelay = readField(s.sampleRing.delaySeconds);
    in.fftHighPass = last.fftHighPass;
    in.bandpassLowEdge = readField(s.bandpass.filter[0].highPassHz);
    in.bassExciterSwitch = readField(s.bassExciter.enabled);
    if (const AgcEngineSubSettings* agc = s.agc.engine) {
        in.agcSwitch = readField(agc->enabled);
        in.agcKind = readField(agc->kind);
    }
    in.agcOption[0] = readField(s.agc.separateBass);
    in.agcOption[1] = readField(s.agc.separateHigh);
    in.lowLevelBoostByte = s.lowLevelBoost.subSettings ? readField(s.lowLevelBoost.subSettings->enabled) : 0;
    in.preAgcByte = readField(s.preAgc.preAgcEnabled);
    in.postAgcSwitch = readField(s.postAgcSub.enabled);
    in.postAgcKind = readField(s.postAgcSub.kind);
    in.widebandAgcSwitch = readField(s.widebandAgcSub.enabled);
    in.widebandAgcKind = readField(s.widebandAgcSub.kind);

    const MultibandSettings* const blocks[2] = {&s.multiband1, &s.multiband2};
    MultibandStageInputs* const targets[2] = {&in.multiband1, &in.multiband2};
    const uint8_t* const states[2] = {last.chain.multiband1, last.chain.multiband2};
    for (int m = 0; m < 2; ++m) {
        const MultibandSettings& block = *blocks[m];
        MultibandStageInputs& t = *targets[m];
        t.on = readField(block.enabled);
        t.mode = readField(block.layoutMode);
        t.bandCount = readField(block.bandCount);
        for (int b = 0; b < kStageMaxBands; ++b) {
            t.engineState[b] = states[m][b];
            const AgcEngineSubSettings* engine = block.bandEngine[b].get();
            t.bandByte[b] = engine ? readField(engine->enabled) : 0;
            t.bandValue[b] = engine ? readField(engine->window) : 0.0f;
        }
    }

    const LevelHistorySettings& lh = s.levelHistory;
    in.mpxPowerLimit = readField(lh.targetLevelDb);
    in.allowedDynamicsDb = readField(lh.allowedDynamics);
    in.hfLimitThresholdDb = readField(lh.hfLimitThreshold);
    in.lfLimitThresholdDb = readField(lh.lfLimitThreshold);
    in.headroom = readField(lh.headroom);
    const AgcEngineSubSettings* compressor = lh.compressorSubSettings.get();
    in.compressorExtraDynamics = compressor && readField(compressor->enabled)
                                     ? readField(lh.compressorExtraDynamics)
                                     : 1.0f;
    return in;
}

Bs412Budget deriveStageFlags(const ProcessorSettings& settings, const ProcessorSwitches& sw,
                             const StageContext& last, StageRunFlags& out)
{
    const StageInputs in = gatherStageInputs(settings, sw, last);
    applyStageRules(in, out);
    return computeBs412Budget(in, out);
}

}  // namespace velorin
