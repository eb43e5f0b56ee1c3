// The stage machinery shared by the chain front and the main chain.
//
// A chain half is a table of operations (StageOp): store a stage label, wait
// for or post a progress value, run a module step, run one of the chain's
// own actions, or jump ahead to a later stage. A module step is a row of
// data (StepRow): its run flag, its placement test, its hear index (fixed or
// by placement), the bypass gate, the module's presence, the difference
// byte and tap gain, and the body that calls the module. runStep() is the one
// place that turns a row into work: gates, difference-tap save, body, tap
// apply. A module that sits at several chain points has one row; each op
// passes the placement it stands for.
//
// Rows are written with designated initialisers from the typed rules of
// chain/steps/StepRules.h (run flags, presence tests and difference bytes
// over member pointers); the rows and the steps' bodies live in chain/steps/,
// one file per module family, and the two op tables (ChainFront.cpp,
// MainChain.cpp) keep the stage order.
#pragma once

#include <cstdint>
#include <memory>

#include "chain/StageFrame.h"
#include "chain/StageModule.h"
#include "chain/StageObserver.h"

namespace velorin {

constexpr const char* kLabelPrefix = "Chain_HQ PC ";

// The object in a module slot of the chain or a lane's record, whether the
// slot owns it or not.
template <class T>
T* slotObject(T* slot)
{
    return slot;
}

template <class T, class D>
T* slotObject(const std::unique_ptr<T, D>& slot)
{
    return slot.get();
}

using StepTest = bool (*)(const StageFrame& f, int32_t placement);
using StepHear = int32_t (*)(const StageFrame& f, int32_t placement);
using StepGain = float (*)(const StageFrame& f, int32_t placement);
using StepBody = void (*)(StageFrame& f, int32_t placement);
using StageAction = void (*)(StageFrame& f);
using StageCondition = bool (*)(const StageFrame& f);

// StepRow::flags.
enum StepFlag : uint8_t {
    kBypassGate = 1,   // skipped while the block is bypassed
    kClearToggle = 2,  // the channel-order flag is cleared after the step ran
};

// A row is written with designated initialisers; what it leaves out keeps
// the default below (no hear gate, no gate, no difference tap, the frame's
// tap gain, no flags).
struct StepRow {
    StageModule module = StageModule::Count;
    int8_t hear = -1;               // hear index when hearRule is null; -1: no hear gate
    StepHear hearRule = nullptr;    // hear index by placement
    StepTest run = nullptr;         // run flag; null: always
    StepTest placed = nullptr;      // placement and further conditions; null: always
    StepTest present = nullptr;     // the module exists; null: always
    StepTest difference = nullptr;  // difference byte; null: no difference tap
    StepGain gain = nullptr;        // tap gain; null: the frame's tapGain
    StepBody body = nullptr;
    uint8_t flags = 0;
};

enum class OpKind : uint8_t {
    Stage,   // store the label
    Wait,    // waitProgress(value, value, slot)
    Post,    // postProgress(value, slot)
    Step,    // runStep(row, placement)
    Action,  // the chain's own work
    Jump,    // go on at the Stage op whose label is `label`
};

struct StageOp {
    OpKind kind = OpKind::Stage;
    const char* label = nullptr;    // Stage, Jump
    const StepRow* step = nullptr;  // Step
    int8_t placement = -1;          // Step
    int16_t value = 0;              // Wait, Post
    int8_t slot = 0;                // Wait, Post
    StageAction action = nullptr;   // Action
    StageCondition when = nullptr;  // the op is done only when this holds; null: always
};

constexpr StageOp stageOp(const char* label, StageCondition when = nullptr)
{
    return {.kind = OpKind::Stage, .label = label, .when = when};
}
constexpr StageOp waitOp(int16_t value, StageCondition when = nullptr, int8_t slot = 0)
{
    return {.kind = OpKind::Wait, .value = value, .slot = slot, .when = when};
}
constexpr StageOp postOp(int16_t value, int8_t slot = 0)
{
    return {.kind = OpKind::Post, .value = value, .slot = slot};
}
constexpr StageOp stepOp(const StepRow& row, int8_t placement = -1, StageCondition when = nullptr)
{
    return {.kind = OpKind::Step, .step = &row, .placement = placement, .when = when};
}
constexpr StageOp actionOp(StageAction action, StageCondition when = nullptr)
{
    return {.kind = OpKind::Action, .action = action, .when = when};
}
constexpr StageOp jumpOp(const char* label, StageCondition when)
{
    return {.kind = OpKind::Jump, .label = label, .when = when};
}

// Fills the frame from the chain, the lane's record and the settings; false
// (and nothing done) when the lane has no record or the chain no settings.
bool beginStageFrame(StageFrame& f, ProcessingChain* chain, int32_t lane, float* block,
                     const char** stageSlot);

// Runs the ops in order until the end or until an action sets f.stopped.
void runStageOps(StageFrame& f, const StageOp* ops, int32_t count);

// The step: gates, difference tap, body. True when the body ran.
bool runStep(StageFrame& f, const StepRow& row, int32_t placement);
// The gates of a row without running it.
bool stepGatesPass(const StageFrame& f, const StepRow& row, int32_t placement);
int32_t stepHearIndex(const StageFrame& f, const StepRow& row, int32_t placement);

// The hear gate: open when hearing is off or the hear index is at least h.
inline bool hearOpen(const StageFrame& f, int32_t h)
{
    return h < 0 || !f.hearButtonsEnabled || f.hearIndex >= h;
}

void storeLabel(StageFrame& f, const char* text);
void waitProgress(StageFrame& f, int32_t after, int32_t then, int32_t slot = 0);
void postProgress(StageFrame& f, int32_t value, int32_t slot = 0);

// When an observer is installed, calls it for the operation and returns
// true (the caller then skips the real module); false otherwise.
bool standIn(StageFrame& f, StageModule module, int32_t placement, StageBuffer buffer, float* samples,
             int32_t channels = -1, const float* input = nullptr);

// Drops the difference tap's saved input: a step that cannot do its work
// (no scratch buffer) leaves the block unchanged instead of turning it into
// the difference with itself.
void dropTap(StageFrame& f);

// A scratch buffer of the lane's pool; null (after "claim_ss: result !=
// NULL" was logged) when the pool is empty. Callers skip their work then.
float* claimScratch(StageFrame& f);
void releaseScratch(StageFrame& f, float*& buffer);

// L samples of every channel (stride 4,224), in the channel order the
// channel-order flag gives (then inverted).
void copyChannels(StageFrame& f, float* destination, const float* source);
// Every channel times g, in the same channel order.
void scaleChannels(StageFrame& f, float* samples, float g);

// The block as L interleaved pairs (a one-channel block is written twice),
// and back (a one-channel block takes the mean of each pair).
void interleaveBlock(const StageFrame& f, const float* planar, float* pairs);
void deinterleaveBlock(const StageFrame& f, const float* pairs, float* planar);

// Display taps: channel 0 of the samples into display tap `tap`, or the
// first two channels into the ring pair `pair` (0..2). Missing rings skip.
void writeDisplayTap(StageFrame& f, int32_t tap, const float* samples);
void writeDisplayPair(StageFrame& f, int32_t pair, const float* samples);
void writeDisplayTapPair(StageFrame& f, int32_t first, const float* samples);

// Numbered windows of the lane's analysis tables, as the stages name them:
// 1 and 2 (pair tables), 4 (block window), 5 (accumulation window), 6
// (display window), 22. Null without tables.
const float* analysisWindow(const StageFrame& f, int32_t entry);

}  // namespace velorin
