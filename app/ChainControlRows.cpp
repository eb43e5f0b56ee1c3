// The chain's per-block values: the table of rows that fill the chain's
// snapshot, control fields and stage values from the run flags (the entries
// declared in StageRunFlags.h), their publication into the chain, and the AM
// asymmetry values.
#include <cmath>
#include <iterator>
#include <type_traits>

#include "app/StageRunFlags.h"
#include "chain/ProcessingChain.h"
#include "chain/ProcessorSettings.h"
#include "core/RelaxedValue.h"

namespace velorin {

namespace {

using C = ChainFlagInputs;

// The chain's copy of the record that holds Record's fields.
template <class Record>
Record& chainRecord(ProcessingChain& chain)
{
    if constexpr (std::is_same_v<Record, ChainSnapshot>)
        return chain.snapshot;
    else if constexpr (std::is_same_v<Record, ChainControl>)
        return chain.control;
    else
        return chain.stageControls;
}

// Bandpass or low-latency phase rotation decide whether the front may keep
// the input untouched.
bool frontGate(const C& c)
{
    const StageRunFlags& f = *c.flags;
    return (f.bandpassRun && !f.blockOrderDecision) || (f.phaseRotationRun && c.blockOrder <= 10);
}

bool compositeOrLossy(const C& c)
{
    return c.flags->mpxOn || c.flags->lossyActive;
}

// The processing mode the lanes run: the CPU mode with its override when an
// output path asks for it, else 1.
int32_t processingMode(const C& c)
{
    const StageRunFlags& f = *c.flags;
    return f.cpuOverrideOn && (c.cpuPathByte || f.mpxOn || f.amMode) ? f.cpuMode : 1;
}

bool fmPreemphasisActive(const C& c)
{
    return c.flags->mpxOn && c.in->fmPreemphasisOn && c.in->fmPreemphasisType >= 0;
}

// The RF mask limiter is active.
bool rfMaskOn(const C& c)
{
    return c.flags->mpxOn && c.in->sw.zezararoze;
}

}  // namespace

template <auto... Path>
typename MemberPath<Path...>::Type& ChainField<Path...>::in(ProcessingChain& chain)
{
    return Field::in(chainRecord<typename Field::Record>(chain));
}

const ChainFlagRow kChainFlagRows[] = {
    // Snapshot: the values each lane copies whole at block start.
    chainFlag<&ChainSnapshot::qualityFlag>("quality flag", [](const C& c) -> bool { return c.qualityFlag; }),
    chainFlag<&ChainSnapshot::bypass>("bypass", [](const C& c) -> bool { return c.bypass; }),
    chainFlag<&ChainSnapshot::hearButtons>("Hear buttons",
                                           [](const C& c) -> bool { return c.in->sw.hearButtons; }),
    chainFlag<&ChainSnapshot::cpuMode>("CPU mode", [](const C& c) -> int32_t { return processingMode(c); }),
    chainFlag<&ChainSnapshot::pristineAllowed>(
        "pristine input",
        [](const C& c) -> bool { return frontGate(c) && c.internalLength == c.inputLength; }),
    chainFlag<&ChainSnapshot::dehummerAfterDequantizer>(
        "dehummer after the dequantizer", [](const C& c) -> bool { return c.in->sw.dehummerLocation != 0; }),
    chainFlag<&ChainSnapshot::earlyOutputTaps>("phase rotator second flag",
                                               [](const C& c) -> bool {
                                                   return c.flags->phaseRotationRun &&
                                                          c.in->sw.largeBlock == 0 && c.blockOrder > 10;
                                               }),
    chainFlag<&ChainSnapshot::preemphasised>("output limiter path",
                                             [](const C& c) -> bool {
                                                 const StageRunFlags& f = *c.flags;
                                                 return (f.mpxOn || f.amMode || f.lossyActive) &&
                                                        f.limiterPath;
                                             }),
    chainFlag<&ChainSnapshot::compositeMpxOn>("composite: MPX on",
                                              [](const C& c) -> bool { return c.flags->mpxOn; }),
    chainFlag<&ChainSnapshot::compositeClipperInPath>(
        "composite: clipper in path", [](const C& c) -> bool { return c.in->sw.compositeClipperInPath; }),
    chainFlag<&ChainSnapshot::compositeStereo>("composite: stereo",
                                               [](const C& c) -> bool { return c.flags->stereo; }),
    chainFlag<&ChainSnapshot::compositeRds>("composite: RDS",
                                            [](const C& c) -> bool { return c.flags->rds; }),
    chainFlag<&ChainSnapshot::compositeAudioShare>("composite: audio share",
                                                   [](const C& c) -> float { return c.mpxAudioShare; }),
    chainFlag<&ChainSnapshot::compositeClipperInMpx>(
        "composite: clipper in MPX", [](const C& c) -> bool { return c.flags->clipperInMpx; }),
    chainFlag<&ChainSnapshot::compositeDecimated>("composite: decimated",
                                                  [](const C& c) -> bool { return c.decimation > 1; }),
    chainFlag<&ChainSnapshot::fmPreemphasisActive>("output pre-emphasis",
                                                   [](const C& c) -> bool { return fmPreemphasisActive(c); }),
    chainFlag<&ChainSnapshot::amPreemphasisActive>(
        "AM pre-emphasis", [](const C& c) -> bool { return c.flags->amMode && c.in->sw.amPreemphasis; }),
    chainFlag<&ChainSnapshot::amPreemphasizedOutput>("AM pre-emphasized output",
                                                     [](const C& c) -> bool {
                                                         return c.flags->amMode && c.in->sw.amPreemphasis &&
                                                                c.in->sw.amPreemphasizeOutput;
                                                     }),
    chainFlag<&ChainSnapshot::bs412On>("FM option byte",
                                       [](const C& c) -> bool { return c.flags->fmOptionByte; }),
    chainFlag<&ChainSnapshot::bs412Placement>(
        "BS.412 value", [](const C& c) -> int32_t { return c.settings->levelHistory.location; }),
    chainFlag<&ChainSnapshot::multiband1On>("Multiband 1",
                                            [](const C& c) -> bool { return c.flags->multiband1On; }),
    chainFlag<&ChainSnapshot::multiband2On>("Multiband 2",
                                            [](const C& c) -> bool { return c.flags->multiband2On; }),
    chainFlag<&ChainSnapshot::multibandParallel>("linked Multiband 1 and 2",
                                                 [](const C& c) -> bool {
                                                     const StageRunFlags& f = *c.flags;
                                                     // Not with the partly adaptive type (3), whose greying
                                                     // keeps the switch off: a file may still carry it set.
                                                     const MultibandSettings& m2 = c.settings->multiband2;
                                                     return f.multiband1On && f.multiband2On &&
                                                            c.in->sw.multibandLink && m2.layoutMode != 3 &&
                                                            m2.engineKind != 3;
                                                 }),
    chainFlag<&ChainSnapshot::multibandSharedEmphasis>("Multiband 2 follows Multiband 1",
                                                       [](const C& c) -> bool {
                                                           return c.flags->multiband1On &&
                                                                  c.flags->multiband2On &&
                                                                  c.in->sw.multibandFollow;
                                                       }),
    chainFlag<&ChainSnapshot::trueBassValue>(
        "true bass value",
        [](const C& c) -> int32_t { return readField(c.settings->hear.trueBassSelector); }),
    chainFlag<&ChainSnapshot::spectralWorkerValue>(
        "spectral worker value", [](const C& c) -> int32_t { return c.settings->highsWorker.before_mb; }),
    chainFlag<&ChainSnapshot::crossoverValue>(
        "crossover value",
        [](const C& c) -> int32_t { return readField(c.settings->hear.highsExciterSelector); }),
    chainFlag<&ChainSnapshot::runMode>("run mode", [](const C& c) -> int32_t { return c.in->sw.runMode; }),

    // Chain front.
    chainFlag<&ChainControl::runAnalFmDe>("input de-emphasis",
                                          [](const C& c) -> bool { return c.inputDeemphasis; }),
    chainFlag<&ChainControl::analFmDeMode>("input de-emphasis mode",
                                           [](const C& c) -> int32_t { return c.inputDeemphasisMode; }),
    chainFlag<&ChainControl::runDehummer>("dehummer",
                                          [](const C& c) -> bool { return c.settings->dehummer1.enable; }),
    chainFlag<&ChainControl::runDeclipper>("declipper",
                                           [](const C& c) -> bool { return c.settings->declipper.enabled; }),
    chainFlag<&ChainControl::oversampled>("decimated input",
                                          [](const C& c) -> bool { return c.decimation > 1; }),
    chainFlag<&ChainControl::runDequantizer>(
        "dequantizer", [](const C& c) -> bool { return c.settings->dequantizer.enabled; }),
    chainFlag<&ChainControl::runDelossifier>(
        "delossifier",
        [](const C& c) -> bool { return c.blockOrder > 11 && c.settings->delossifier.enabled; }),
    chainFlag<&ChainControl::runDelossifierAlt>(
        "delossifier at order 11",
        [](const C& c) -> bool { return c.blockOrder >= 11 && c.settings->delossifier.enabled; }),
    chainFlag<&ChainControl::runHoleFiller>("hole filler", [](const C&) -> bool { return 1; }),
    chainFlag<&ChainControl::runInputBandpass>("bandpass in the front",
                                               [](const C& c) -> bool {
                                                   return frontGate(c) && c.flags->bandpassRun &&
                                                          !c.flags->blockOrderDecision;
                                               }),
    chainFlag<&ChainControl::runLowLatencyRotator>(
        "low-latency phase rotator",
        [](const C& c) -> bool { return c.flags->phaseRotationRun && c.blockOrder <= 10; }),
    chainFlag<&ChainControl::runFmHissRemover>(
        "FM hiss remover", [](const C& c) -> bool { return c.settings->fmHissRemover.enabled; }),
    chainFlag<&ChainControl::runNoiseGate>(
        "noise gate", [](const C& c) -> bool { return c.settings->noiseGate[0].enabled; }),

    // Main chain.
    chainFlag<&ChainControl::preAmp>("pre-amp", [](const C& c) -> float { return c.in->sw.preAmp; }),
    chainFlag<&ChainControl::runPhaseRotator>("phase rotator in large blocks",
                                              [](const C& c) -> bool {
                                                  return c.flags->phaseRotationRun &&
                                                         c.in->sw.largeBlock != 0 && c.blockOrder > 10;
                                              }),
    chainFlag<&ChainControl::runPreLowPass>(
        "low-pass before processing",
        [](const C& c) -> bool { return c.in->sw.bandpassOn && c.in->sw.lowPassBeforeProcessing; }),
    chainFlag<&ChainControl::runPhaseRepair>("stereo image and boost",
                                             [](const C& c) -> bool { return c.flags->imageBoostRun; }),
    chainFlag<&ChainControl::runStereoImage>("stereo image",
                                             [](const C& c) -> bool { return c.flags->stereoImageRun; }),
    chainFlag<&ChainControl::runReverbProtection>("boost",
                                                  [](const C& c) -> bool { return c.flags->boostRun; }),
    chainFlag<&ChainControl::runStereoDelay>(
        "stereo delay",
        [](const C& c) -> bool { return c.in->sw.groupA && c.settings->stereoDelay.enabled; }),
    chainFlag<&ChainControl::runFakeStereo>(
        "sample ring module", [](const C& c) -> bool { return c.in->sw.groupA && c.flags->sampleRingRun; }),
    chainFlag<&ChainControl::runNaturalDynamics>(
        "Natural Dynamics", [](const C& c) -> bool { return c.settings->naturalDynamics.enabled; }),
    chainFlag<&ChainControl::runAutoEq>("Auto EQ", [](const C& c) -> bool { return c.flags->autoEqRun; }),
    chainFlag<&ChainControl::runBassEq>("Bass EQ", [](const C& c) -> bool { return c.flags->bassEqRun; }),
    chainFlag<&ChainControl::runImmersiveBass>(
        "immersive bass",
        [](const C& c) -> bool { return c.in->sw.groupC && c.settings->immersiveBass.enabled; }),
    chainFlag<&ChainControl::runLowLevelBoost>("first engine byte",
                                               [](const C& c) -> bool { return c.flags->engineByte[0]; }),
    chainFlag<&ChainControl::runPreAgc>("second engine byte",
                                        [](const C& c) -> bool { return c.flags->engineByte[1]; }),
    chainFlag<&ChainControl::runAgc>("AGC", [](const C& c) -> bool { return c.flags->agcRun; }),
    chainFlag<&ChainControl::runAgcAlt>("AGC option", [](const C& c) -> bool { return c.flags->agcOption; }),
    chainFlag<&ChainControl::runPhaseDelay>(
        "phase delay",
        [](const C& c) -> bool { return c.in->sw.groupB && c.settings->phaseDelay.curve.enabled; }),
    chainFlag<&ChainControl::runBassAgc>("bass AGC",
                                         [](const C& c) -> bool { return c.settings->bassAgc.enabled; }),
    chainFlag<&ChainControl::runAgcBandEngine>("AGC engine pair, first",
                                               [](const C& c) -> bool { return c.flags->agcEngine[0]; }),
    chainFlag<&ChainControl::runPostAgcCompressor>("AGC engine pair, second",
                                                   [](const C& c) -> bool { return c.flags->agcEngine[1]; }),
    chainFlag<&ChainControl::runEqualizer>(
        "equaliser", [](const C& c) -> bool { return c.settings->mainEqualizer.enabled; }),
    chainFlag<&ChainControl::trueBass1On>("true bass stage 1",
                                          [](const C& c) -> bool {
                                              return c.in->sw.groupC && c.settings->trueBass.enabled &&
                                                     c.settings->trueBass.bands[0].on;
                                          }),
    chainFlag<&ChainControl::trueBass2On>("true bass stage 2",
                                          [](const C& c) -> bool {
                                              return c.in->sw.groupC && c.settings->trueBass.enabled &&
                                                     c.settings->trueBass.bands[1].on;
                                          }),
    chainFlag<&ChainControl::subBassBoostOn>("true bass stage 3",
                                             [](const C& c) -> bool {
                                                 return c.in->sw.groupC && c.settings->trueBass.enabled &&
                                                        c.settings->subBassBoostEq.enabled;
                                             }),
    chainFlag<&ChainControl::runSpectralWorker>(
        "spectral worker", [](const C& c) -> bool { return c.in->sw.groupC && c.settings->highsWorker.on; }),
    chainFlag<&ChainControl::runHighsCrossover>(
        "FFT crossover", [](const C& c) -> bool { return c.settings->highsCrossover.enabled; }),
    chainFlag<&ChainControl::runStereoClip1>(
        "first stereo clip module", [](const C& c) -> bool { return c.settings->stereoClip[0].enabled; }),
    chainFlag<&ChainControl::runStereoClip2>(
        "second stereo clip module",
        [](const C& c) -> bool { return c.flags->amMode && c.settings->stereoClip[1].enabled; }),
    chainFlag<&ChainControl::runOldMultiband>("old multiband",
                                              [](const C& c) -> bool { return c.flags->oldMultibandRun; }),
    // The Stereo Boost runs in the old multiband exactly when it is on and
    // the stereo boost core does not run.
    chainFlag<&ChainControl::oldMultibandBoost>(
        "old multiband stereo boost",
        [](const C& c) -> bool { return c.in->sw.groupA && c.in->boostSwitch && !c.flags->boostRun; }),
    chainFlag<&ChainControl::runBassBoostLegacy>("bass boost with legacy",
                                                 [](const C& c) -> bool {
                                                     return c.in->sw.groupC &&
                                                            c.settings->bassBoost.enabled &&
                                                            c.settings->legacyBassBoost.enabled;
                                                 }),
    chainFlag<&ChainControl::runBassBoost>("bass boost without legacy",
                                           [](const C& c) -> bool {
                                               return c.in->sw.groupC && c.settings->bassBoost.enabled &&
                                                      !c.settings->legacyBassBoost.enabled;
                                           }),
    chainFlag<&ChainControl::runBassClipper>(
        "bass clipper", [](const C& c) -> bool { return c.settings->bassClipper.enabled; }),
    chainFlag<&ChainControl::runStereoReverb>(
        "stereo reverb", [](const C& c) -> bool { return c.settings->stereoReverb.enabled; }),

    // Bandpass group.
    chainFlag<&ChainControl::runBandpass>("bandpass run",
                                          [](const C& c) -> bool { return c.flags->bandpassRun; }),
    chainFlag<&ChainControl::bandpassBrickWall>(
        "bandpass brick wall",
        [](const C& c) -> bool { return readField(c.settings->bandpass.filter[0].lowPassBrickWall); }),
    chainFlag<&ChainControl::bandpassHighPassOn>("bandpass high-pass on",
                                                 [](const C& c) -> bool { return c.in->fftHighPass; }),
    chainFlag<&ChainControl::bandpassLowPassHz>(
        "bandpass low-pass frequency",
        [](const C& c) -> float { return readField(c.settings->bandpass.filter[0].lowPassHz); }),
    chainFlag<&ChainControl::bandpassHighPassHz>(
        "bandpass high-pass frequency",
        [](const C& c) -> float { return readField(c.settings->bandpass.filter[0].highPassHz); }),
    chainFlag<&ChainControl::blockOrderDecision>(
        "block-order decision", [](const C& c) -> bool { return c.flags->blockOrderDecision; }),
    chainFlag<&ChainControl::secondBlockOrderFlag>(
        "second block-order flag", [](const C& c) -> bool { return c.flags->secondBlockOrderFlag; }),
    chainFlag<&ChainControl::bandpassShape>(
        "bandpass shape",
        [](const C& c) -> bool { return readField(c.settings->bandpass.filter[0].highPassCentred); }),
    chainFlag<&ChainControl::runBassExciter>("bass exciter",
                                             [](const C& c) -> bool { return c.flags->bassExciterRun; }),

    chainFlag<&ChainControl::levelHistoryMode>(
        "composite limiter", [](const C& c) -> bool { return compositeOrLossy(c) && c.flags->limiterPath; }),
    chainFlag<&ChainControl::runWidebandCompressor>("wideband compressor",
                                                    [](const C& c) -> bool { return c.flags->widebandRun; }),
    chainFlag<&ChainControl::widebandAgcStyle>("wideband AGC style",
                                               [](const C& c) -> bool { return c.in->sw.widebandAgcStyle; }),
    chainFlag<&ChainControl::runWidebandEngine1>(
        "wideband engine pair, first", [](const C& c) -> bool { return c.flags->widebandEngine[0]; }),
    chainFlag<&ChainControl::runWidebandEngine2>(
        "wideband engine pair, second", [](const C& c) -> bool { return c.flags->widebandEngine[1]; }),
    chainFlag<&ChainControl::finalLimitScale>("clipper drive",
                                              [](const C& c) -> float { return c.flags->clipperDrive; }),
    chainFlag<&ChainControl::clipperSecondValue>("clipper second value",
                                                 [](const C& c) -> float { return c.flags->clipperSecond; }),
    chainFlag<&ChainControl::imagePhaseLimit>(
        "image block: phase limit",
        [](const C& c) -> bool { return c.settings->stereo[0].phaseLimitEnabled; }),
    chainFlag<&ChainControl::imageDifference>(
        "image block: difference", [](const C& c) -> bool { return c.settings->stereo[0].difference; }),
    chainFlag<&ChainControl::customEmphasisFlag>("lossy-protection active",
                                                 [](const C& c) -> bool { return c.flags->lossyActive; }),
    chainFlag<&ChainControl::customEmphasisTau>("lossy-protection time constant",
                                                [](const C& c) -> float {
                                                    return c.flags->mpxOn ? c.in->sw.lossyEmphasisFmTau
                                                                          : c.in->sw.lossyEmphasisTau;
                                                }),
    chainFlag<&ChainControl::limiterA>("limiter A",
                                       [](const C& c) -> bool {
                                           const StageRunFlags& f = *c.flags;
                                           return c.settings->finalLimiter.enabled &&
                                                  (f.clipperCopy || f.compositeClipperActive) && !f.stereo &&
                                                  !f.rds;
                                       }),
    chainFlag<&ChainControl::limiterAValue>(
        "limiter A value", [](const C& c) -> float { return c.settings->finalLimiter.preAmp; }),
    chainFlag<&ChainControl::amStereoNotMono>(
        "AM stereo without downmix",
        [](const C& c) -> bool { return c.flags->amMode && c.in->sw.amStereo && !c.in->sw.amDownmix; }),
    chainFlag<&ChainControl::amStereoOn>(
        "AM stereo", [](const C& c) -> bool { return c.flags->amMode && c.in->sw.amStereo; }),
    chainFlag<&ChainControl::runPreemphasisLimiting>("clipper copy",
                                                     [](const C& c) -> bool { return c.flags->clipperCopy; }),
    chainFlag<&ChainControl::bandpassSwitchCopy>("bandpass switch copy",
                                                 [](const C& c) -> bool { return c.in->sw.bandpassOn; }),
    chainFlag<&ChainControl::outputFilter>(
        "output filter",
        [](const C& c) -> bool { return c.in->sw.furtherFilterOn[c.flags->amMode ? 1 : 0]; }),
    chainFlag<&ChainControl::displayOption>("display option",
                                            [](const C& c) -> bool { return c.in->sw.displayOption; }),
    chainFlag<&ChainControl::bandpassSwitch>("bandpass switch",
                                             [](const C& c) -> bool { return c.in->sw.bandpassOn; }),
    chainFlag<&ChainControl::amMonoOutput>(
        "AM mono output", [](const C& c) -> bool { return c.flags->amMode && c.in->sw.amDownmix; }),
    chainFlag<&ChainControl::amAsymmetryGains, 0>(
        "asymmetry gain 1",
        [](const C& c) -> float { return asymmetryValues(*c.in, *c.flags).chainGains[0]; }),
    chainFlag<&ChainControl::amAsymmetryGains, 1>(
        "asymmetry gain 2",
        [](const C& c) -> float { return asymmetryValues(*c.in, *c.flags).chainGains[1]; }),
    chainFlag<&ChainControl::amAsymmetryGains, 2>(
        "asymmetry gain 3",
        [](const C& c) -> float { return asymmetryValues(*c.in, *c.flags).chainGains[2]; }),
    chainFlag<&ChainControl::compositeInjection>(
        "composite injection",
        [](const C& c) -> float { return asymmetryValues(*c.in, *c.flags).injection; }),
    chainFlag<&ChainControl::zezararozeOn>("composite: zezararoze",
                                           [](const C& c) -> bool { return rfMaskOn(c); }),
    chainFlag<&ChainControl::compositeClipperActive>(
        "composite: clipper active", [](const C& c) -> bool { return c.flags->compositeClipperActive; }),
    chainFlag<&ChainControl::compositeAudioShare>("composite: audio share",
                                                  [](const C& c) -> float { return c.mpxAudioShare; }),
    chainFlag<&ChainControl::compositeDecimation>("composite: decimation",
                                                  [](const C& c) -> float { return c.decimation; }),
    chainFlag<&ChainControl::compositeStereo>("composite: stereo",
                                              [](const C& c) -> bool { return c.flags->stereo; }),
    chainFlag<&ChainControl::cleanupClipFlag>(
        "composite: cleanup clip",
        [](const C& c) -> bool { return c.flags->mpxOn && c.in->sw.compositeClipperInPath; }),
    chainFlag<&ChainControl::compositeRds>("composite: RDS", [](const C& c) -> bool { return c.flags->rds; }),
    chainFlag<&ChainControl::nonLinearDeemphasis>(
        "composite: non-linear de-emphasis",
        [](const C& c) -> bool { return c.flags->mpxOn && c.in->fmDeemphasisOn; }),
    chainFlag<&ChainControl::compositeMpxOn>("composite: MPX on",
                                             [](const C& c) -> bool { return c.flags->mpxOn; }),
    chainFlag<&ChainControl::compositeHighRateMpx>("composite: high-rate MPX",
                                                   [](const C& c) -> bool { return c.flags->highRateMpx; }),
    chainFlag<&ChainControl::compositeGain>("composite: gain",
                                            [](const C& c) -> float { return c.in->sw.compositeGain; }),
    chainFlag<&ChainControl::customEmphasisOn>(
        "lossy-protection emphasis",
        [](const C& c) -> bool { return c.in->sw.lossyEmphasisOn && c.in->sw.lossyEmphasisTau > 0.0f; }),
    chainFlag<&ChainControl::furtherFilter1>("further filter 1",
                                             [](const C& c) -> bool {
                                                 return c.in->sw.furtherFilterOn[0] &&
                                                        c.in->sw.furtherFilterValue[0] > 0.0f;
                                             }),
    chainFlag<&ChainControl::furtherFilter1Value>(
        "further filter 1 value", [](const C& c) -> float { return c.in->sw.furtherFilterValue[0]; }),
    chainFlag<&ChainControl::furtherFilter2>("further filter 2",
                                             [](const C& c) -> bool {
                                                 return c.in->sw.furtherFilterOn[1] &&
                                                        c.in->sw.furtherFilterValue[1] > 0.0f;
                                             }),
    chainFlag<&ChainControl::furtherFilter2Value>(
        "further filter 2 value", [](const C& c) -> float { return c.in->sw.furtherFilterValue[1]; }),
    chainFlag<&ChainControl::heavyProcessingLimit>(
        "heavy-processing limit", [](const C& c) -> int32_t { return c.in->sw.heavyProcessingLimit; }),
    chainFlag<&ChainControl::framesBelowLimit>("frames since start below the limit",
                                               [](const C& c) -> bool { return c.framesBelowLimit; }),

    // Further stage values. The others keep their construction values:
    // nothing decides them yet (chain/StageControls.h lists them).
    chainFlag<&StageControls::processingMode>("processing mode",
                                              [](const C& c) -> int32_t { return processingMode(c); }),
    chainFlag<&StageControls::secondLowPass>("second low-pass (FM transmitter)",
                                             [](const C& c) -> bool { return c.flags->mpxOn; }),
    chainFlag<&StageControls::thirdLowPass>("third low-pass (AM transmitter)",
                                            [](const C& c) -> bool { return c.flags->amMode; }),
    chainFlag<&StageControls::exactHighPass>(
        "exact band-limit byte",
        [](const C& c) -> bool { return readField(c.settings->bandpass.filter[0].highPassExact); }),
    chainFlag<&StageControls::brickWall>(
        "brick-wall byte",
        [](const C& c) -> bool { return readField(c.settings->bandpass.filter[0].lowPassBrickWall); }),
    // The side-chain high-pass ("Highpass in side chains"): the module
    // low-cut correction runs while the switch is on and the bandpass's
    // high-pass runs phase linear (late in the chain), with the two offsets.
    chainFlag<&StageControls::lowCutCorrection, 0>(
        "low-cut correction: side-chain switch",
        [](const C& c) -> bool { return readField(c.settings->bandpass.sideChainHighPass); }),
    chainFlag<&StageControls::lowCutCorrection, 1>("low-cut correction: bandpass runs",
                                                   [](const C& c) -> bool { return c.flags->bandpassRun; }),
    chainFlag<&StageControls::lowCutCorrection, 2>(
        "low-cut correction: phase-linear high-pass",
        [](const C& c) -> bool { return c.flags->blockOrderDecision; }),
    chainFlag<&StageControls::lowCutCorrection, 3>(
        "low-cut correction: high-pass on",
        [](const C& c) -> bool { return readField(c.settings->bandpass.filter[0].highPassHz) > 1.0f; }),
    chainFlag<&StageControls::lowCutA>(
        "low-cut correction: offset",
        [](const C& c) -> float { return readField(c.settings->bandpass.sideChainOffsetHz); }),
    chainFlag<&StageControls::lowCutB>(
        "low-cut correction: AGC offset",
        [](const C& c) -> float { return readField(c.settings->bandpass.sideChainOffsetBigHz); }),
    chainFlag<&StageControls::runHardLimit>("hard limit",
                                            [](const C& c) -> bool { return c.settings->hardLimit.enabled; }),
    // "Oversample limiters": the hard limiter takes its gains from the 4x
    // oversampled peaks.
    chainFlag<&StageControls::hardLimiterMode>(
        "hard limiter mode (4x peaks)", [](const C& c) -> bool { return c.in->sw.limiterOversampling; }),
    chainFlag<&StageControls::outputLevels, 0>(
        "output level A", [](const C& c) -> float { return asymmetryValues(*c.in, *c.flags).chainGains[0]; }),
    chainFlag<&StageControls::outputLevels, 1>(
        "output level B", [](const C& c) -> float { return asymmetryValues(*c.in, *c.flags).chainGains[1]; }),
    chainFlag<&StageControls::drive>("drive", [](const C& c) -> float { return c.mpxAudioShare; }),
    // The FM path of the output stages (ring delay, transmitter low-pass,
    // Multipath Stereo in place of Streaming Stereo): the FM output is on.
    chainFlag<&StageControls::fmPath>("FM path", [](const C& c) -> bool { return c.flags->mpxOn; }),
    chainFlag<&StageControls::runMultipathStereo>(
        "multipath stereo", [](const C& c) -> bool { return c.settings->stereo[2].enabled; }),
    chainFlag<&StageControls::runStreamingStereo>(
        "streaming stereo", [](const C& c) -> bool { return c.settings->stereo[3].enabled; }),
    chainFlag<&StageControls::compositeOn>(
        "composite on", [](const C& c) -> bool { return fmPreemphasisActive(c) || rfMaskOn(c); }),
    // Composite clipping of the FM output ("Use composite clipping"): the
    // clipper lanes hand the block to the composite part and the FM path.
    chainFlag<&StageControls::compositeGate>(
        "composite gate", [](const C& c) -> bool { return c.flags->mpxOn && c.in->sw.compositeClipping; }),
    chainFlag<&StageControls::keepLevel>(
        "keep level (composite clipping)",
        [](const C& c) -> bool { return c.flags->mpxOn && c.in->sw.compositeClipping; }),
};

const size_t kChainFlagRowCount = std::size(kChainFlagRows);

AsymmetryValues asymmetryValues(const StageInputs& in, const StageRunFlags& flags)
{
    AsymmetryValues v{{1.0f, 1.0f, 1.0f}, {0.0f, 1.0f, 1.0f}, 0.0f};
    if (flags.amAsymmetry) {
        const float strength = in.sw.amAsymmetryStrength > 1.0f ? in.sw.amAsymmetryStrength : 1.0f;
        const bool inPath = in.sw.compositeClipperInPath;
        v.chainGains[0] = inPath ? 1.0f : (in.sw.amAsymmetryDirection == 0 ? strength : 1.0f);
        v.chainGains[1] = inPath ? 1.0f : (in.sw.amAsymmetryDirection == 0 ? 1.0f : strength);
        v.chainGains[2] = inPath ? 1.0f : in.sw.amAsymmetryHeadroom;
        for (int k = 0; k < 3; ++k) v.processorGains[k] = v.chainGains[k];
    }
    const float pilot = in.sw.pilotOff ? 0.0f : in.pilotLevel;
    v.injection = 0.01f * std::sqrt(in.rdsLevel * in.rdsLevel + pilot * pilot);
    return v;
}

void publishChainControl(const ChainFlagInputs& inputs, ProcessingChain& chain)
{
    for (const ChainFlagRow& row : kChainFlagRows) {
        std::visit(
            [&](const auto& rule) {
                auto& field = rule.field(chain);
                using Field = std::remove_reference_t<decltype(field)>;
                publishField<Field>(field, static_cast<Field>(rule.value(inputs)));
            },
            row.rule);
    }
}

}  // namespace velorin
