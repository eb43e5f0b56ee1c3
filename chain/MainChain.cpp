// The main chain's stage order: every stage label, progress value, step
// and action of processMain in the order a block meets them. The steps and
// actions themselves are in chain/steps/, one file per module family.
#include "chain/MainChain.h"

#include "chain/StageTable.h"
#include "chain/steps/DynamicsSteps.h"
#include "chain/steps/EqualiserBassSteps.h"
#include "chain/steps/InputStereoSteps.h"
#include "chain/steps/LimitingClippingSteps.h"
#include "chain/steps/OutputCompositeSteps.h"
#include "chain/steps/StepRules.h"

namespace velorin {

namespace {

using namespace steps;

// Run mode 2: from the entry straight to the final stages.
bool mainStagesOff(const StageFrame& f)
{
    return !mainStagesOn(f);
}

#define STAGE(name) stageOp("Chain_HQ PC " name)

constexpr StageOp kMainOps[] = {
    actionOp(mainEntry),
    jumpOp("Chain_HQ PC 412-1", mainStagesOff),

    STAGE("II"),
    actionOp(inputStart),
    // The input bandpass and the low-latency rotator are the chain's own
    // filters, whose state runs from one block into the next: a lane takes
    // them only once the lane before it is past them.
    waitOp(14),
    stepOp(kInputBandpass),
    actionOp(tap22Unbypassed, runFlag<&ChainControl::runLowLatencyRotator>),
    stepOp(kLowLatencyRotator),
    actionOp(displayTap<23>, runFlag<&ChainControl::runLowLatencyRotator>),
    actionOp(tap22Unbypassed, noRotatorTaps),
    actionOp(displayTap<23>, noRotatorTaps),
    actionOp(noiseFloor),

    STAGE("PR ETC"),
    actionOp(displayTap<22>, runFlag<&ChainControl::runPhaseRotator>),
    stepOp(kPhaseRotator),
    actionOp(displayTap<23>, runFlag<&ChainControl::runPhaseRotator>),
    stepOp(kPreLowPass),
    actionOp(displayPair<0>),

    STAGE("ST"),
    stepOp(kPhaseRepair),
    actionOp(displayPair<kRepairedStereoPair>),
    stepOp(kReverbProtection),
    stepOp(kStereoImage),
    stepOp(kLrEffects),

    STAGE("SD"),
    stepOp(kStereoDelay),
    stepOp(kStereoReverb),

    STAGE("DL"),
    stepOp(kFakeStereo),
    actionOp(displayPair<2>),
    // The group above lets the next block in before Natural Dynamics'
    // split of this block, which needs nothing of the blocks before.
    postOp(15),
    actionOp(naturalDynamicsAhead),
    waitOp(15),
    actionOp(moduleLowCut),

    STAGE("ND"),
    stepOp(kNaturalDynamics),
    // The next block may enter ND once this one's engines are done: the
    // gain stages after them and the synthesis read only the lane's rows.
    // The display tap follows in the order of 16 either way.
    {.kind = OpKind::Post, .value = 16, .when = naturalDynamicsPending},
    actionOp(naturalDynamicsFinish, naturalDynamicsPending),
    waitOp(16),
    actionOp(displayTap<4>),
    actionOp(readImmersivePlacement),
    stepOp(kImmersiveBass, 0),

    STAGE("PE"),
    stepOp(kPhaseDelay),
    stepOp(kAutoEq),
    waitOp(17),
    stepOp(kImmersiveBass, 1),
    stepOp(kLowLevelBoost),
    stepOp(kPreAgc),
    actionOp(interleaveForAgc),

    STAGE("AG"),
    stepOp(kMainAgc),

    STAGE("ICN1"),
    actionOp(gainBudgetAndSideBuffer),

    STAGE("AG2"),
    stepOp(kBassAgc),
    actionOp(writeBackInterleaved),

    STAGE("AG-C"),
    stepOp(kAgcBandEngine),

    STAGE("AG-C2"),
    stepOp(kPostAgcCompressor),
    waitOp(20),
    actionOp(displayTap<0>, eqAt<1>),
    stageOp("Chain_HQ PC EQ", eqAt<1>),
    stepOp(kMainEqualizer, 1),
    actionOp(displayTap<2>, eqAt<1>),
    actionOp(bassEqHearCheck),
    stepOp(kBassEq, 0),
    stepOp(kImmersiveBass, 2),

    STAGE("BIYF0"),
    stepOp(kTrueBass, 0),
    stepOp(kSubBassBoost, 0),
    actionOp(bassGroupEnd<0>),

    STAGE("HIYF0"),
    stepOp(kHighsGroup, 0),
    stepOp(kHighsCrossover, 0),
    // With the lane's own brilliance modules the next block may enter the
    // group here: what the stereo clips do reads only this block.
    {.kind = OpKind::Post, .value = 21, .when = brillianceOutsideOrder},
    stepOp(kStereoClip1),
    stepOp(kStereoClip2),
    stepOp(kImmersiveBass, 3),
    // The next block may enter the group above once this one has left it;
    // what Multiband 1 does with this block alone comes before the blocks
    // before it have left MB2 and MB3, outside either group.
    postOp(21),
    actionOp(multiband1Ahead),
    waitOp(21),

    STAGE("MB2"),
    stepOp(kOldMultiband),

    STAGE("MB3"),
    actionOp(multibandStart),
    actionOp(displayTap<10>),
    stepOp(kMultiband1),
    // The next block may enter MB2 and MB3; Multiband 1's synthesis from
    // the lane's own split follows, and its display tap in the order of 22.
    postOp(22),
    actionOp(multiband1Finish),
    waitOp(22),
    actionOp(displayTap<12>),
    actionOp(multibandSwap, parallelWithCopy),
    actionOp(displayTap<14>, parallelWithCopy),
    stepOp(kMultiband2, 0, parallelWithCopy),
    actionOp(displayTap<16>, parallelWithCopy),
    actionOp(multibandMix, parallelWithCopy),

    waitOp(23),
    STAGE("EQ 2"),
    actionOp(displayTap<0>, eqAt<2>),
    stepOp(kMainEqualizer, 2),
    actionOp(displayTap<2>, eqAt<2>),
    stepOp(kBassEq, 1),
    stepOp(kImmersiveBass, 4),

    waitOp(24),
    STAGE("BIYF1"),
    stepOp(kTrueBass, 1),
    stepOp(kSubBassBoost, 1),
    actionOp(bassGroupEnd<1>),

    STAGE("HIYF1"),
    stepOp(kHighsGroup, 1),
    stepOp(kHighsCrossover, 1),
    stepOp(kBassBoost, 1),
    stepOp(kLegacyBassBoost, 1),

    STAGE("EQ 3"),
    actionOp(displayTap<0>, eqAt<3>),
    stepOp(kMainEqualizer, 3),
    actionOp(displayTap<2>, eqAt<3>),
    waitOp(25),
    actionOp(displayTap<14>, serialMode),
    stepOp(kMultiband2, 1, serialMode),
    actionOp(displayTap<16>, serialMode),
    waitOp(26),
    stepOp(kImmersiveBass, 5),

    STAGE("BIYF2"),
    stepOp(kTrueBass, 2),
    stepOp(kSubBassBoost, 2),
    actionOp(bassGroupEnd<2>),

    STAGE("HIYF2"),
    stepOp(kHighsGroup, 2),
    stepOp(kHighsCrossover, 2),
    stepOp(kBassBoost, 2),
    stepOp(kLegacyBassBoost, 2),
    postOp(27),
    stepOp(kLaneSpectralWorker),

    waitOp(28),
    STAGE("LP ETC"),
    stepOp(kLowPassEarly),
    stepOp(kLowPassLate),
    waitOp(29),
    stepOp(kBassClipper, 1),

    STAGE("SB1"),
    stepOp(kWidebandLimiter),

    STAGE("SB2"),
    stepOp(kWidebandBandEngine),

    STAGE("ICN2"),
    stepOp(kCleanupClip),
    actionOp(releaseSide),
    stepOp(kWidebandAgc),

    STAGE("EQ 4"),
    actionOp(displayTap<0>, eqAt<4>),
    stepOp(kMainEqualizer, 4),
    actionOp(displayTap<2>, eqAt<4>),

    STAGE("412-1"),
    stepOp(kLevelHistory, 0),

    STAGE("ILDP"),
    stepOp(kBassExciter),

    STAGE("LP2 ETC"),
    stepOp(kDeferredLowPass),
    actionOp(displayTapPair<22>, runFlag<&ChainSnapshot::earlyOutputTaps>),
    stepOp(kLatePhaseRotator),
    stepOp(kBassClipper, 0),
    waitOp(30),
    stepOp(kAmMonoStereo, 0, outputRequested),
    actionOp(outputsWanted),
    actionOp(emphasisSetup),
    stepOp(kPreemphasis),

    STAGE("ES"),
    stepOp(kPreemphasisLimiter),

    STAGE("FC"),
    stepOp(kFinalLimiter),
    actionOp(cleanCopy, outputMode2),

    STAGE("412-1B"),
    stepOp(kLevelHistory, 1),
    stageOp("Chain_HQ PC C/L", cleanCopyStage),
    actionOp(cleanCopyStart),
    actionOp(cleanCopyEmphasisStep, cleanCopyEmphasis),

    STAGE("412-2"),
    stepOp(kLevelReadout),
    actionOp(laneOrder31),
    actionOp(outputSetup, clippingHeard),
    stepOp(kRingDelay, -1, clippingHeard),
    stepOp(kOutputLowPassLimit, -1, clippingHeard),
    stepOp(kAmMonoStereo, 1, amMonoBeforeClipping),
    stepOp(kOutputDeemphasis, -1, clippingHeard),
    stepOp(kClipEmphasis, -1, clippingHeard),
    stageOp("Multipath Stereo", multipathPath),
    stepOp(kMultipathStereo, -1, multipathPath),
    stageOp("Streaming Stereo", streamingPath),
    stepOp(kStreamingStereo, -1, streamingPath),
    actionOp(clipperLanes, clipperLanesRun),
    actionOp(noClipper, noClipperPath),
    actionOp(sumAndDifference, amSumDifferenceNeeded),
    actionOp(outputLowPassBlock, clippingHeard),
    actionOp(hardLimiterGain, clippingHeard),
    stepOp(kHardLimiter, -1, clippingHeard),
    stepOp(kClipDeemphasis, -1, clippingHeard),
    actionOp(sampleGuardBlock, clippingHeard),
    stepOp(kCompositeFmPath, -1, clippingHeard),
    actionOp(cleanCopyOutput, cleanCopyOutputs),
    actionOp(endOf412),
    waitOp(42),

    STAGE("END"),
    actionOp(endGains),
    actionOp(displayTapPair<18>),
    actionOp(endPath),
    actionOp(releaseBuffers),
    waitOp(43),
    postOp(99, 1),
};

#undef STAGE

}  // namespace

void runMainChain(ProcessingChain* chain, int32_t lane, float* block, float* auxBlockA, bool* reportByte,
                  float* auxBlockB, bool* auxReady, const char** stageSlot)
{
    StageFrame f;
    if (!beginStageFrame(f, chain, lane, block, stageSlot)) return;
    f.auxBlockA = auxBlockA;
    f.reportByte = reportByte;
    f.auxBlockB = auxBlockB;
    f.auxReady = auxReady;
    runStageOps(f, kMainOps, static_cast<int32_t>(sizeof kMainOps / sizeof kMainOps[0]));
}

}  // namespace velorin
