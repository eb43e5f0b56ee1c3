#include "chain/ChainFront.h"

#include "chain/StageTable.h"
#include "chain/steps/RestorationSteps.h"

namespace velorin {

namespace {

using namespace steps;

#define STAGE(name) stageOp("Chain_HQ PC " name)

constexpr StageOp kFrontOps[] = {
    STAGE("IN"),
    waitOp(4),
    actionOp(frontStart),

    STAGE("ANAL FM DE"),
    actionOp(analFmDeStart),
    stepOp(kAnalFmDe),

    STAGE("PN"),
    stepOp(kDehummer, 0),

    STAGE("DC"),
    stepOp(kDeclipper),
    actionOp(declipperDisplays, declipperInOrder),
    // With the lane's own declipper the next block may enter the group once
    // this block's analysis is done: the restoration reads only this frame.
    // Its meter, display snapshot and displays follow the wait at 5.
    {.kind = OpKind::Post, .value = 5, .when = declipperRestorationPending},
    actionOp(declipperRestore, declipperRestorationPending),
    waitOp(5),
    actionOp(declipperFinish, declipperRestorationPending),

    STAGE("DQ"),
    // With the lane's own dequantizer the next block may enter DQ at once:
    // the dequantizer carries nothing from one block into the next.
    {.kind = OpKind::Post, .value = 6, .when = dequantizerOutsideOrder},
    stepOp(kDequantizer),
    waitOp(6),

    STAGE("PN2"),
    stepOp(kDehummer, 1),
    waitOp(7),

    STAGE("DL"),
    actionOp(delossifierStart),
    stepOp(kDelossifier),
    waitOp(8),
    stepOp(kHoleFiller),
    waitOp(10),
    waitOp(11),
    actionOp(publishHoleFiller),

    STAGE("FH"),
    stepOp(kFmHissRemover),

    STAGE("NG ETC"),
    stepOp(kNoiseGate),
    actionOp(frontEnd),
    waitOp(12),
};

#undef STAGE

}  // namespace

void runChainFront(ProcessingChain* chain, int32_t lane, float* block, const char** stageSlot)
{
    StageFrame f;
    if (!beginStageFrame(f, chain, lane, block, stageSlot)) return;
    runStageOps(f, kFrontOps, static_cast<int32_t>(sizeof kFrontOps / sizeof kFrontOps[0]));
}

}  // namespace velorin
