// The one call shape of a processing module. A module is sized once by a
// BlockSpec (prepare allocates) and then works block by block on what a
// BlockContext hands it: `void process(const BlockContext&) noexcept` never
// allocates, locks or makes a syscall; `reset()` returns it to its prepared
// state. A chain step fills one context per call from its frame and makes
// the module's one process call.
#pragma once

#include <concepts>
#include <cstdint>
#include <utility>

#include "core/AlignedAlloc.h"
#include "dsp/AnalysisTables.h"

namespace velorin {

class ProgressTable;
struct ChainJobSlot;
struct FftWorkMemory;
struct ScratchPool;

// What a module is sized for, given once before the first block.
struct BlockSpec {
    float sampleRate = 0.0f;
    int32_t maxBlockLength = 0;  // the longest frame a block can have
    int32_t channels = 2;
    int32_t fftOrder = 0;  // the largest order the module is asked for
    const FftWorkMemory* work = nullptr;
};

// The planar channels of a chain block lie this many floats apart: no frame
// a chain module is handed is longer.
inline constexpr int32_t kChainBlockStride = 4224;

// What the chain's construction gives every module it builds: two planar
// channels of frames up to the block stride; the rate is not known yet (the
// lane sets it before each block) and each module keeps its own FFT order.
inline BlockSpec chainBlockSpec()
{
    BlockSpec spec;
    spec.maxBlockLength = kChainBlockStride;
    spec.channels = 2;
    return spec;
}

// One block for one module call.
struct BlockContext {
    // Planar channels, kRepairStride (4,224) floats apart, processed in place.
    float* block = nullptr;
    int32_t channels = 2;
    // Samples per channel (0: the block info's frame length).
    int32_t length = 0;
    // The block as interleaved pairs (a one-channel block twice) instead of
    // planar channels.
    bool interleaved = false;
    // The chain's channel-order toggle: 0 first to last, otherwise last to
    // first. A module that alternates the order inverts it.
    uint8_t* traversal = nullptr;
    ScratchPool* pool = nullptr;                // the lane's scratch buffers
    const BlockInfo* info = nullptr;            // frame length, overlap, order, rate, tables
    const FftWorkMemory* work = nullptr;        // the lane's first FFT work record
    const FftWorkMemory* secondWork = nullptr;  // the record a second channel's share takes
    ChainJobSlot* worker = nullptr;             // the lane's channel-1 worker; null: none
    // Where a module that generates a signal beside the block writes it
    // (same layout as the block); null for a module working in place.
    float* output = nullptr;
    // Rows the step lends the module for the call: claimed from the pool or
    // a buffer of the lane's own (null where the module claims its own).
    float* scratch = nullptr;
    // A second input the module reads beside the block (same layout): the
    // block before processing for a module that compares with it, the side
    // chain a limiter measures.
    const float* reference = nullptr;
    // The block's number modulo rowCount: a module that streams the
    // overlapping blocks sees whether a block follows the one before.
    int32_t row = 0;
    int32_t rowCount = 1;
    // The block's lane for a module that keeps state per lane (-1: none).
    int32_t lane = -1;
    // The chain's ordering point for a module that waits for the blocks of
    // the other lanes (null: none), and the progress value it waits for.
    ProgressTable* progress = nullptr;
    int32_t progressValue = -1;

    uint8_t traversalOrder() const { return traversal ? *traversal : 0; }
};

// The one module shape: sized once (`prepare` allocates and says whether it
// got everything it needs), then block by block, and back to its prepared
// state.
template <class Module>
concept BlockModule = requires(Module& module, const BlockSpec& spec, const BlockContext& context)
{
    {
        module.prepare(spec)
        } -> std::same_as<bool>;
    {
        module.process(context)
    }
    noexcept;
    module.reset();
};

// A module made on aligned storage and prepared with `spec`: null when the
// storage or what prepare makes can't be had (the allocator has said so).
template <BlockModule Module, class... Args>
AlignedPtr<Module> makePrepared(const BlockSpec& spec, Args&&... args)
{
    AlignedPtr<Module> module = makeAligned<Module>(std::forward<Args>(args)...);
    if (module && !module->prepare(spec)) module.reset();
    return module;
}

// The context of a block outside a chain (tools, tests, benchmarks).
inline BlockContext blockOf(float* block, int32_t channels, const BlockInfo& info,
                            const FftWorkMemory* work = nullptr, uint8_t* traversal = nullptr,
                            float* output = nullptr)
{
    BlockContext c;
    c.block = block;
    c.output = output;
    c.channels = channels;
    c.traversal = traversal;
    c.pool = info.scratchPool;
    c.info = &info;
    c.work = work;
    return c;
}

// The same context over a block of interleaved pairs.
inline BlockContext interleavedOf(BlockContext c)
{
    c.interleaved = true;
    return c;
}

// The same context with rows lent for the call.
inline BlockContext withScratch(BlockContext c, float* scratch)
{
    c.scratch = scratch;
    return c;
}

// Reaches a module's private state. Declared only: a test specialises it
// for the module whose state it reads, and the module names it its friend.
template <class Module>
struct ModuleStateAccess;

}  // namespace velorin
