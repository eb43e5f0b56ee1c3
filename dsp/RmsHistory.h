// The MPX power of the last minute (ITU-R BS.412): the composite signal's
// squares summed in blocks of 1,024 samples, one minute of block sums kept
// in a ring. The collect step feeds it sample by sample; the processor reads
// the power as a linear ratio to the 0 dBr reference.
#pragma once

#include <atomic>
#include <cstdint>

#include "dsp/BlockContract.h"
#include "dsp/DspModule.h"

namespace velorin {

class RmsHistory : public DspModule {
public:
    static constexpr int32_t kBlockSamples = 1024;
    static constexpr int32_t kMaxBlocks = 11250;
    // 1 / 5869.854: the reciprocal RMS of the 0 dBr reference at the
    // internal scale.
    static constexpr float kReferenceFactor = 0.000170361993f;

    RmsHistory();
    ~RmsHistory() override;
    // Module reset, then clear().
    void reset() override;

    // Adds one sample (clamped to -32768..32767). Every 1,024 samples the
    // block sum enters the ring; a ring length that differs from the stored
    // one (the sample rate changed) restarts the history first.
    void addSample(float x);
    // addSample for x[0] .. x[count - 1] in turn (the same sums and ring).
    void addSamples(const float* x, int32_t count);
    // Power of the filled part as a ratio to 0 dBr; fill = filled blocks /
    // ring length. Reads without a lock while the collect step writes.
    float read(float* fill) const;
    // Total, filled count, write index, ring length, sample index and block
    // accumulator to 0.
    void clear();

    // Ring length for a rate: (60 * rate + 512) / 1024 blocks, at most 11,250.
    static int32_t blocksForRate(float rate);

    // Nothing to size: the ring is the history's own (zero from the start).
    bool prepare(const BlockSpec& spec);
    // Adds the first `length` (or the block info's frame length) samples of
    // the context's first channel, as addSample does.
    void process(const BlockContext& context) noexcept;

    // The rate the ring length follows; set by the per-frame update, read
    // by the feeding thread.
    void setRate(float value) { rate.store(value, std::memory_order_relaxed); }
    // The block sums the history holds.
    int32_t filledBlocks() const { return filled.load(std::memory_order_relaxed); }

private:
    friend struct ModuleStateAccess<RmsHistory>;

    // The block sum into the ring (the ring restarted first when its
    // length no longer fits the rate), the accumulator to 0.
    void finishBlock();

    std::atomic<float> rate{0.0f};

    std::atomic<int64_t> total{0};
    int64_t ring[kMaxBlocks] = {};
    std::atomic<int32_t> capacity{0};
    int32_t writeIndex = 0;
    int32_t sampleIndex = 0;
    float accumulator = 0.0f;
    std::atomic<int32_t> filled{0};
};

}  // namespace velorin
