// Two-channel filtering through the real FFT: a streaming overlap-add filter
// (process) and block filters that other modules call on their own buffers.
// Every object carries a BandLimits record whose fields the owner sets before
// a call. The pair transforms use only DspModule fields, so any module may
// apply them to itself; the overlap-add output goes to a module's own
// BlockStream.
#pragma once

#include <cstdint>

#include "dsp/BandLimits.h"
#include "dsp/BlockContract.h"
#include "dsp/DspModule.h"

namespace velorin {

class FftProcessor : public DspModule {
public:
    // order > 0: every buffer, for streaming at orders up to `order`;
    // order -k: only the channel buffers (and the limited-analysis buffer)
    // for transforms up to order k; order 0: no buffers.
    // channelBufferTypes: number of channel buffers (0 to 4); limitedCount > 0
    // adds the limited-analysis buffer in the fourth slot. With bandLimits
    // null the object owns a default record. keepSpectrum adds keptSpectrum.
    // The construction records the sizes; prepare makes the buffers.
    FftProcessor(int32_t order, int32_t limitedCount, int32_t channelBufferTypes, BandLimits* bandLimits,
                 bool keepSpectrum);
    ~FftProcessor() override;
    void reset() override;
    // Makes the buffers the construction was given the sizes of (the BlockSpec
    // is not consulted) and builds the fade window: true when every one
    // could be had. A second call makes nothing and says the same.
    bool prepare(const BlockSpec& spec);
    // filterSubBlocks on the context: its channels (planar, 4,224 floats
    // apart) band-limited in place on its work record, in the traversal
    // toggle's order (ascending without one). Nothing happens without a
    // block, a work record or an order (the block info's, else the
    // processor's own) of 1 to 12.
    void process(const BlockContext& context) noexcept;
    // The per-float feed of the stream, one streaming step at each full hop.
    float streamSample(float input);
    // The streaming state.
    BlockStream& stream() { return stream_; }
    const BlockStream& stream() const { return stream_; }

    void configure(int32_t order, int32_t blockCountArg, int32_t blockExtraArg);
    void buildFadeWindow();

    // Source: N = 2^order interleaved pairs, split into the module's channel
    // buffers, transformed and joined into the two-channel spectrum.
    static void forwardPair(DspModule* module, float* spectrum, int32_t order, const float* source);
    // The inverse: two-channel spectrum to N interleaved pairs.
    static void inversePair(DspModule* module, const float* spectrum, int32_t order, float* destination);
    // Transforms the spectrum back into the module's frame (the work block's
    // start), restores the stream's channel means and overlap-adds it with
    // `tail` (overlapLength pairs) into the stream's output ring.
    static void overlapAddOutput(DspModule* module, BlockStream& stream, const float* spectrum, float* tail,
                                 int32_t shift);

    // Band-limit gains on bins 0 .. N/2 - 1 of a two-channel spectrum.
    void applyBandLimits(float* spectrum);
    // Both channels of N interleaved pairs through one order-(n+1) transform;
    // the buffers need room for 2N + 2 floats. The caller binds the memory.
    void bandLimitInPlace(float* buffer);
    void bandLimitCopy(const float* source, float* destination);
    // Keeps only what the low-pass ramp removes (no high-pass).
    void lowPassInPlace(float* buffer);
    // The same two filters with the spectrum in `room` (2N + 2 floats, not
    // buffer): the forward transform writes it there instead of staging and
    // copying it back, and the inverse reads it from there; the same bits.
    // Transforms of 2^15 points and more run in place as above (the FFT kit
    // takes another plan for those in place).
    void bandLimitThrough(float* buffer, float* room);
    void lowPassThrough(float* buffer, float* room);
    // Mode 3: output = band-limited samples, removed = samples - output; with
    // the high-pass off, removed = the part above the low-pass ramp and the
    // output is untouched. Mode 2: removed = band-limited copy. Otherwise:
    // output = band-limited samples.
    void bandLimitPair(const FftWorkMemory& memory, float* output, float* spectrum, const float* samples,
                       float* removed, int32_t pairs, int32_t mode);
    // Mode 3 with the high-pass off for several processors on the same
    // samples, one transform for all: forwardForRemoved gives the spectrum
    // (2N + 2 floats) that mode 3 filters; removedFromSpectrum filters a
    // copy of it in place into the removed samples, as mode 3 does.
    void forwardForRemoved(const FftWorkMemory& memory, const float* samples, float* spectrum);
    void removedFromSpectrum(const FftWorkMemory& memory, float* spectrum);
    // output = band-limited samples, destination = its first `pairs` pairs,
    // removed = samples - output, then the samples buffer receives the start
    // of the unfiltered spectrum. Needs keptSpectrum (orders up to 13).
    void bandLimitPairKeepSpectrum(const FftWorkMemory& memory, float* output, float* spectrum,
                                   float* samples, float* destination, float* removed, int32_t pairs);
    // Filters `count` one-channel blocks of N samples at a stride of 4,224
    // floats in place, alternating the block order from call to call.
    void filterSubBlocks(const FftWorkMemory& memory, float* blocks, int32_t count, uint8_t* toggle);
    // Resamples 2^inOrder samples to 2^outOrder by zero-padding the spectrum.
    void analyzeBlock(const FftWorkMemory& memory, const float* source, int32_t inOrder, float* destination,
                      int32_t outOrder);
    // The same with everything above the cut-off fa / fb (a fraction of the
    // input rate) plus 12 bins also cleared.
    void analyzeBlockLimited(const FftWorkMemory& memory, const float* source, int32_t inOrder,
                             float* destination, int32_t outOrder, float fa, float fb);

    // The band-limit record the filters read (the owner's, or the
    // processor's own when it was given none); the owner writes its fields
    // before a call.
    BandLimits* bandLimits() const { return bandLimits_; }
    bool ownsBandLimits() const { return bandLimits_ == &ownBandLimits_; }
    // The unfiltered spectrum start bandLimitPairKeepSpectrum keeps (null
    // without one).
    const float* keptSpectrum() const { return keptSpectrum_; }
    // The channel buffers asked for and channel buffer i (null when not made).
    int32_t channelBufferCount() const { return channelBufferCount_; }
    float* channelBuffer(int32_t i) const { return channelBuffers[i]; }

private:
    friend struct ModuleStateAccess<FftProcessor>;

    // One streaming step on the stream's inputBlock (hopLength floats); the
    // output is appended to its outputRing. Bind a work memory with a work
    // block first.
    void processHop();

    int32_t inputShift = 0;
    int32_t outputShift = 0;
    float* spectrum = nullptr;
    float* channelBuffers[4] = {nullptr, nullptr, nullptr, nullptr};
    int32_t resampleCache[2] = {0, 0};
    int32_t limitedCache[2] = {0, 0};
    float* previousTail = nullptr;
    float* outputTail = nullptr;
    float* keptSpectrum_ = nullptr;
    bool lowLatency = false;
    float* filteredOutput = nullptr;
    int32_t limitedCount = 0;
    int32_t channelBufferCount_ = 0;
    BandLimits* bandLimits_ = nullptr;
    // Block mode (blockCount > 0).
    int32_t blockCount = 0;
    int32_t blockExtra = 0;
    int32_t blockAdvance = 0;
    int32_t blockRingPosition = 0;
    float* blockRing = nullptr;
    float* blockTail = nullptr;

    BlockStream stream_;
    BandLimits ownBandLimits_;  // the record when the owner gives none
    int32_t requestedOrder_ = 0;
    bool keepSpectrum_ = false;
    bool prepared_ = false;
    bool buffersComplete_ = false;

    void processStreaming();
    void processBlockMode();
    // Interleaved order-(n+1) transform from source into buffer (2N + 2 floats).
    void forwardInterleaved(const float* source, float* buffer);
    void keepTopBin(float* buffer, const float* room) const;
    void inverseInterleaved(float* buffer);
    void bandLimitInterleavedSpectrum(float* x);
    void lowPassInterleavedSpectrum(float* x);
    // The low-pass ramp of the band limits; scales the channel means by the
    // DC gain when the ramp reaches bin 0.
    LowPassRamp lowPassRampScalingMeans();
    // The band-limit gains on one spectrum layout: the high-pass taper (when
    // on; edge bin at most highPassMaxBin, centred or plain edge rule), then
    // the low-pass ramp. scale(bin, gain) multiplies one bin of the layout.
    // Returns the ramp, so that the caller clears the bins above it.
    template <typename Scale>
    LowPassRamp applyBandLimitGains(int32_t highPassMaxBin, bool centredHighPass, Scale scale);
};

}  // namespace velorin
