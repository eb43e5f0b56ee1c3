// The short-time stage that keeps a processed two-channel block within the
// short-time spectrum of a reference block (the same block before
// processing): both are cut into 256-point sine-windowed frames at a hop of
// 128, every bin of a processed frame is limited to a smoothed envelope of
// the reference frame's spectrum, and the frames are added back, with
// crossfades to the unlimited block at the block's edges. The FFT stereo
// processor and the reverb protection each own one.
#pragma once

#include <cstdint>

#include "core/ZeroedAlloc.h"
#include "dsp/BlockContract.h"
#include "dsp/DspModule.h"
#include "dsp/FftWorkMemory.h"
#include "platform/FftKit.h"

namespace velorin {

struct ScratchPool;

// Whether the stage's frame loops (the paired frames' and the single
// transforms' windowing, limits and overlap) may take eight values a step
// (the processor keeps 256-bit registers); both forms give the same bits.
// Off for tests; returns whether the eight-value form now runs.
bool useWideStftFrames(bool on);
bool wideStftFramesRun();

class StereoStft : public DspModule {
public:
    static constexpr int32_t kOrder = 8;
    static constexpr int32_t kWindowTables = 12;
    static constexpr int32_t kWindowLength = 2048;
    static constexpr int32_t kStride = 4224;

    // Order 8, reset, windows pending, clamping on; the arrays cleared.
    StereoStft();
    ~StereoStft() override = default;

    // The same on zeroed storage, whose arrays need no clearing; null when
    // the storage can't be had.
    static AlignedPtr<StereoStft> create();

    // Clamping off and the wide envelope off (the owner switches clamping
    // on again).
    void reset() override;

    // Its state is the object's own: nothing further to allocate.
    bool prepare(const BlockSpec&) { return true; }

    // Limits the first 2^order samples (the block info's FFT order) of both
    // channels of the context's block (planar, stride 4,224) to the envelope
    // of its reference block, through its work record and scratch pool. The
    // block info's overlap and tail overlap are the block's head and tail
    // fades; maxMode measures a bin by the louder channel instead of both.
    // An order below 8 or above 12, or a scratch pool without three free
    // buffers, passes the block.
    void process(const BlockContext& context) noexcept { processInto(context, context.block); }

    // Clamps the processed spectra (two channels, bins 0 .. H - 1) to the
    // envelope of the reference spectra.
    void limitBinMagnitudes(const float* referenceL, const float* referenceR, float* processedL,
                            float* processedR, bool maxMode);

    bool limitEnabled() const { return limitEnabled_ != 0; }
    // Set by the owner for a call, cleared after it: the wide envelope.
    void setWideLimit(bool on) { wideLimit_ = on ? 1 : 0; }
    // Set by an owner that reads only the first channel of the result: the
    // second channel keeps its unlimited samples.
    void setFirstChannelOnly(bool on) { firstChannelOnly_ = on ? 1 : 0; }
    // Set by an owner whose results may change by rounding: each frame's two
    // channels run as one complex transform and are limited in that
    // spectrum (much faster).
    void setPairedTransforms(bool on) { pairedTransforms_ = on ? 1 : 0; }
    // Set by the owner: a bin measured by the louder channel.
    void setMaxMode(bool on) { maxMode_ = on ? 1 : 0; }

private:
    friend struct ModuleStateAccess<StereoStft>;
    friend class FftStereoProcessor;  // limits its processed block into the result

    // process with the limited block written to out (the same layout; the
    // block itself, or the reference, which each frame has read before its
    // output lands there), the block left as it is. False, with out not
    // written, where process would pass the block.
    bool processInto(const BlockContext& context, float* out) noexcept;

    uint8_t limitEnabled_ = 1;
    uint8_t wideLimit_ = 0;
    uint8_t firstChannelOnly_ = 0;
    uint8_t pairedTransforms_ = 0;
    uint8_t maxMode_ = 0;

    uint8_t windowsPending = 1;
    alignas(64) float windows[kWindowTables][kWindowLength];
    alignas(64) float envelope[kWindowLength];
    alignas(64) float forwardEnvelope[kWindowLength];
    alignas(64) float measure[kWindowLength];

    // The arrays left to zeroed storage (create).
    struct OnZeroedStorage {};
    explicit StereoStft(OnZeroedStorage);
    template <class T, class... Args>
    friend AlignedPtr<T> makeAlignedZeroed(Args&&... args);

    // Frame j of both channels through one paired transform each for the
    // processed and the reference block (the limit applied to the paired
    // spectrum), added to `out`.
    void pairedFrame(const FkFftPairSpec32* pairSpec, const float* processed, const float* reference,
                     float* out, float* frameA, float* frameB, int32_t j, int32_t frames, int32_t outputs,
                     bool maxMode);
    // The limit on a paired spectrum, each value then multiplied by scale
    // (the paired inverse's 1/N) but Z[h], left as it is.
    void limitPairedSpectra(const float* reference, float* processed, bool maxMode, float scale);
    // The envelope of `measure` (halving, or spread when wide or any value
    // is not finite), with the lowest three bins raised.
    void envelopeOfMeasure(int32_t h, bool unusual);
    void buildWindows();
    void spreadEnvelope(int32_t h, float a, float spread);
    void halvingEnvelope(int32_t h);
};

}  // namespace velorin
