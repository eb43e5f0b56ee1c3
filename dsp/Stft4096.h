// Short-time FFT object with a fixed frame of 8,192 samples, a hop of 4,096
// and a sine window for analysis and synthesis (the squared windows of two
// overlapping frames sum to 1). SampleFftFilter::processSample runs it as a
// zero-phase band-pass filter one sample at a time, 8,192 samples late.
#pragma once

#include <cstdint>

#include "core/ZeroedAlloc.h"
#include "dsp/BlockContract.h"
#include "dsp/DspModule.h"
#include "dsp/FftWorkMemory.h"

namespace velorin {

class Stft4096;

namespace SampleFftFilter {
void finishHop(Stft4096& filter);
inline float processSample(Stft4096& filter, float x);
void processRun(Stft4096& filter, float* x, int32_t count);
}  // namespace SampleFftFilter

class Stft4096 : public DspModule {
public:
    static constexpr int32_t kFrameOrder = 13;
    static constexpr int32_t kFrameSize = 1 << kFrameOrder;   // 8,192
    static constexpr int32_t kHopSize = kFrameSize / 2;       // 4,096
    static constexpr int32_t kFrameStride = kFrameSize + 32;  // room for the N + 2 spectrum floats

    // A filter on zeroed storage (its buffers start silent without being
    // cleared), bound to the record's FFT work buffer for its life; null
    // when the storage can't be had. All objects on one record must run on
    // one thread.
    static AlignedPtr<Stft4096> create(const FftWorkMemory& memory);
    ~Stft4096() override;

    // Nothing to size: the buffers are the filter's own (zero from create).
    bool prepare(const BlockSpec& spec);
    // Filters the first `length` (or the block info's frame length) samples
    // of the context's first channel in place, sample by sample as
    // SampleFftFilter::processSample does.
    void process(const BlockContext& context) noexcept;

    // The pass band's edges (Hz) and the sample rate (the owner sets a
    // positive one).
    void setBand(float upper, float lower)
    {
        upperHz_ = upper;
        lowerHz_ = lower;
    }
    void setFilterRate(float rate) { filterRate_ = rate; }
    float upperHz() const { return upperHz_; }
    float lowerHz() const { return lowerHz_; }
    float filterRate() const { return filterRate_; }

private:
    friend struct ModuleStateAccess<Stft4096>;
    friend void SampleFftFilter::finishHop(Stft4096& filter);
    friend float SampleFftFilter::processSample(Stft4096& filter, float x);
    friend void SampleFftFilter::processRun(Stft4096& filter, float* x, int32_t count);

    // Only on zeroed storage (create).
    explicit Stft4096(const FftWorkMemory& memory);
    template <class T, class... Args>
    friend AlignedPtr<T> makeAlignedZeroed(Args&&... args);

    float upperHz_ = 0.0f;      // upper edge of the pass band
    float lowerHz_ = 0.0f;      // lower edge of the pass band
    float filterRate_ = -1.0f;  // sample rate; the owner sets a positive one
    int32_t frameOrder = kFrameOrder;
    int32_t frameSize = kFrameSize;
    int32_t hopPosition = 0;  // samples taken in the current hop
    int32_t halfIndex = 0;    // input half receiving the current hop
    int32_t hopSize = kHopSize;
    float inputHalves[2][kHopSize];
    float outputHop[kHopSize];
    // Aligned as the kit's plans want, so that the transforms read and
    // write the frames themselves instead of staged copies.
    alignas(64) float frames[2][kFrameStride];
    alignas(64) float spectrum[kFrameStride];  // the hop's spectrum
    // The sine window, one table shared by every filter.
    const float* const sineWindow;
};

namespace SampleFftFilter {

// The end of a hop: the last 8,192 samples are transformed, the bins
// outside lowerHz..upperHz are cleared (bins rounded to the nearest) and the
// frame is transformed back and overlap-added into the next hop's output.
void finishHop(Stft4096& filter);

// Pushes x and returns the filtered sample of 8,192 samples before; every
// 4,096 samples the hop ends (finishHop). Inline: the encoders call it for
// every sample of every stream.
inline float processSample(Stft4096& filter, float x)
{
    const float y = filter.outputHop[filter.hopPosition];
    filter.inputHalves[filter.halfIndex][filter.hopPosition] = x;
    if (++filter.hopPosition >= filter.hopSize) finishHop(filter);
    return y;
}

// count samples in place, each replaced by what processSample would return
// for it: up to each hop's end the run is copied in and the output hop's
// run out. x must not lie in the filter.
void processRun(Stft4096& filter, float* x, int32_t count);

}  // namespace SampleFftFilter

}  // namespace velorin
