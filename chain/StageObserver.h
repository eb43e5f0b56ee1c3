// A watcher of the chain stages, for tests and diagnostics. When one is
// installed, it is told every stage label, progress wait and post, and it
// stands in for every module operation: the operation's gates and taps run
// as always, but the observer's module() is called in place of the module
// (whether the chain has the module or not) and may change the buffer it is
// given. Installed by tests only; the stages read it once per block.
#pragma once

#include <cstdint>

#include "chain/StageModule.h"

namespace velorin {

// What a module operation works on.
enum class StageBuffer : uint8_t {
    Block,        // the lane's block, channel-planar
    Side,         // the bass side buffer, channel-planar
    Interleaved,  // interleaved pairs (L pairs)
    Output,       // an output buffer the module fills (True Bass stages)
    Aux,          // the clean copy (auxBlockA)
};

struct ModuleCall {
    int32_t lane = 0;
    const char* stage = nullptr;  // the label stored last
    StageModule module = StageModule::Count;
    int32_t placement = -1;  // -1 for a module with one place
    StageBuffer buffer = StageBuffer::Block;
    float* samples = nullptr;      // changed in place
    const float* input = nullptr;  // for Output calls: the module's input
    int32_t channels = 0;          // planar channels, or 2 for interleaved pairs
    int32_t length = 0;            // samples per channel (pairs when interleaved)
    int32_t stride = 0;            // distance between planar channels
};

class StageObserver {
public:
    virtual ~StageObserver() = default;
    // A stage label was stored (the full text).
    virtual void label(int32_t /*lane*/, const char* /*text*/) {}
    // Stands in for the module.
    virtual void module(const ModuleCall& /*call*/) {}
    // A progress wait (wait true: after, then) or post (then) of the lane.
    virtual void progress(int32_t /*lane*/, bool /*wait*/, int32_t /*after*/, int32_t /*then*/,
                          int32_t /*slot*/)
    {}
};

// Installs the observer (null: none). Not for use while lanes run.
void setStageObserver(StageObserver* observer);
StageObserver* stageObserver();

}  // namespace velorin
