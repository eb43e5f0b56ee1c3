// The working values of one chain half for one block: what processFront and
// processMain take from the chain and the lane's record at entry, and the
// block-local values that one stage sets and later stages read. Lives on the
// lane's stack for the call; nothing in it is allocated.
#pragma once

#include <cstdint>

#include "chain/ChainInstance.h"
#include "chain/ProcessingChain.h"
#include "dsp/BlockContract.h"

namespace velorin {

struct ProcessorSettings;
class MultibandDynamics;
class DifferenceTap;
class StageObserver;
struct ScratchPool;

// Per-block set-up of one of the chain's emphasis filters (LP2 ETC writes
// it; ES, 412-1B, C/L and END use it). flat: the response is 1.0 and the
// filter is not applied.
struct EmphasisSetup {
    bool flat = false;
    bool useCustomTau = false;
    float customTau = 0.0f;
    bool nonLinearPhase = false;
};

// The chain's emphasis filters whose per-block set-up the frame keeps.
enum EmphasisSlot : int32_t {
    kLimiterPreemphasis,
    kLimiterDeemphasis,
    kAuxPreemphasis,
    kLhPreemphasis,
    kLhDeemphasis,
    kEsDeemphasis,
    kAuxDeemphasis,
    kEndEmphasis1,
    kEndEmphasis2,
    kEmphasisSlots
};

struct StageFrame {
    // ---- From the chain and the lane's record ----
    ProcessingChain* chain = nullptr;
    ChainInstance* instance = nullptr;
    int32_t lane = 0;
    ProcessorSettings* settings = nullptr;
    const ChainControl* controls = nullptr;
    const StageControls* stageControls = nullptr;
    const ChainSnapshot* snapshot = nullptr;  // the lane's copy
    StageObserver* observer = nullptr;
    const char** stageSlot = nullptr;
    const char* stageLabel = nullptr;  // the label stored last

    float* block = nullptr;
    int32_t length = 0;   // L
    int32_t overlap = 0;  // O
    int32_t advance = 0;  // L - O
    int32_t fftOrder = 0;
    float sampleRate = 0.0f;
    bool overlapOverHalf = false;
    int32_t channels = 2;
    BlockInfo* blockInfo = nullptr;
    const AnalysisTables* tables = nullptr;
    ScratchPool* pool = nullptr;
    DifferenceTap* tap = nullptr;
    FftWorkMemory* workA = nullptr;  // the lane's first record
    FftWorkMemory* workC = nullptr;  // the record holding block_of_memory
    int32_t progressRow = 0;

    // Gates.
    bool bypass = false;
    bool hearButtonsEnabled = false;
    int32_t hearIndex = 99;
    uint8_t channelOrderToggle = 0;
    float tapGain = 1.0f;
    bool stopped = false;  // the half ends here (run mode)

    // ---- Chain front ----
    float* bufferA = nullptr;
    bool inputModified = false;
    bool inputPristine = true;
    bool dehummerRan = false;
    bool declipperRan = false;
    bool declipperPending = false;    // the lane's declipper holds the block for its restoration
    float* holeFillerCopy = nullptr;  // buffer C of the DL stage
    bool delossifierGates = false;

    // ---- Main chain ----
    float* auxBlockA = nullptr;
    bool* reportByte = nullptr;
    float* auxBlockB = nullptr;
    bool* auxReady = nullptr;
    int32_t processingMode = 1;
    int32_t laneOutputMode = 1;
    bool modeSixOutput = false;  // output mode 2 set by bypass or mode 6
    bool mode5 = false;
    bool modeThreeClean = false;
    float lowpassHz = ProcessingChain::kNoLowPassHz;
    bool lowpassActive = false;
    bool lpfDifference = false;  // LPF difference flag
    bool hpfDifferenceAtLowPass = false;
    bool lowPassDifferenceAny = false;  // the OR, kept for the final stages
    bool bandSplitActive = false;
    int32_t bassClipperMode = -1;
    float* interleaveBuffer = nullptr;
    float* agcOutput = nullptr;  // stage AG's output, adopted at ICN1
    bool agcRan = false;
    float* sideBuffer = nullptr;  // the bass side buffer (ICN1 .. ICN2)
    float gainBudget = 1.0f;
    float bassMixGain = 1.0f;
    bool trueBassScale = false;
    float inputHighPassHz = 0.0f;
    float moduleLowCut = 0.0f;
    float moduleLowCut2 = 0.0f;
    bool runBassEq = false;          // block-local copy, cleared by a closed hear gate
    int32_t immersivePlacement = 0;  // read once per block, in ND
    float* dryCopy = nullptr;        // MB3 parallel mode
    // The container that split this block ahead of its block order.
    const MultibandDynamics* multibandAhead = nullptr;
    // The container whose synthesis of this block is left to follow.
    MultibandDynamics* multibandFinish = nullptr;
    bool multiband2Ran = false;
    bool latePassPending = false;
    bool outputsWanted = false;
    bool preemphasised = false;
    bool levelHistoryLate = false;  // 412-1B ran its level history
    bool auxEndEmphasis = false;
    float clipGain = 1.0f;
    bool bs412Clip = false;
    float clipRatio = 1.0f;  // r of the clipper lanes
    bool amStereoNotMonoBlock = false;
    bool amStereoOnBlock = false;
    bool broadcastSelector = false;
    float outputLowPassLimit = ProcessingChain::kNoLowPassHz;  // L0
    bool amPassRan = false;
    bool compositeByte = false;
    EmphasisSetup emphasis[kEmphasisSlots];
};

// The module call's context of the frame's block: the block and its
// channels, the channel-order toggle, the lane's scratch pool, block info
// and FFT work records. A step sets the further fields its module reads.
inline BlockContext blockContext(StageFrame& f)
{
    BlockContext c;
    c.block = f.block;
    c.channels = f.channels;
    c.length = f.length;
    c.traversal = &f.channelOrderToggle;
    c.pool = f.pool;
    c.info = f.blockInfo;
    c.work = f.workA;
    c.secondWork = f.instance ? &f.instance->fftWork2 : nullptr;
    c.row = f.progressRow;
    c.rowCount = ProcessingChain::kProgressRows;
    return c;
}

}  // namespace velorin
