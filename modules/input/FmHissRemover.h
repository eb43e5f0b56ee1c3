// The FM hiss remover of the chain front (stage "FH"). Weak FM stereo
// reception leaves hiss in the stereo difference that is uncorrelated
// between the channels. Per bin the module measures how much of the two
// channels' spectra is decorrelated, learns a hiss level from order
// statistics over the frame's bins and over a history of frames, and takes
// from each channel only the anti-phase part of an estimate that this level
// bounds. Blocks of order 9 or less are taken as one spectrum
// (processSpectrum); the chain's larger blocks go through the module's own
// frames of order 10 with 50 % overlap by way of blockStream, which feeds
// each stream sample once (the frame step also serves streamSample).
#pragma once

#include <atomic>
#include <cstdint>

#include "dsp/BlockContract.h"
#include "dsp/DspModule.h"
#include "modules/input/FmHissBlockStream.h"

namespace velorin {

struct FmHissRemoverSettings;

class FmHissRemover : public DspModule {
public:
    static constexpr int32_t kMaxOrder = 10;
    static constexpr int32_t kMaxSize = 1 << kMaxOrder;  // pairs of the streamed frame
    static constexpr int32_t kHalfMax = kMaxSize / 2;
    static constexpr int32_t kBinCapacity = 2080;
    static constexpr int32_t kHistoryCapacity = 1024;  // 1,023 frames in use and one slot
    static constexpr int32_t kMaxHistoryFrames = kHistoryCapacity - 1;

    // Order 10 with an empty detector; nothing is allocated afterwards.
    explicit FmHissRemover(const FmHissRemoverSettings* settings);

    // Base reset only: the detector keeps its state.
    void reset() override;
    // Its state is the object's own: nothing further to allocate.
    bool prepare(const BlockSpec&) { return true; }

    // The chain front's pass over one block of interleaved pairs (the
    // context's block, only read; length pairs) into the context's output.
    // Blocks above order 9 (the block info's order) go through the block
    // stream at order 10, smaller ones are one spectrum of their order. The
    // work record gives the work block; the block info the rate and, for the
    // stream, the synthesis window; row and rowCount the block's place.
    void process(const BlockContext& context) noexcept;
    // The per-float feed of the module's own stream at the current order:
    // one frame at each full hop. Needs a bound work memory with a work
    // block.
    float streamSample(float input);

    // Sets the order (1 to 10) only when it differs from the current one.
    void updateOrder(int32_t order);
    // Frame fields of order n, the fade ramp and a restarted detector.
    void setOrder(int32_t order);
    // Where the next hop's pairs go (2 * kMaxSize floats).
    float* hopInput() { return inputHop_; }
    // The frames' fade-in ramp (halfSize entries).
    const float* fadeRamp() const { return fadeRamp_; }
    // The last frame's second half as it goes into the next frame's output
    // (halfSize pairs, the hop it was fed, less its part of the removal).
    const float* frameTail() const { return outputTail_; }
    // Clears the frames' previous hop and overlap tail for a new stream; the
    // detector keeps its state.
    void restartFrames();
    // Whether the spectrum rewrite's loops run eight bins a step (the processor
    // has AVX and they are not switched off; the bits are those of the
    // one-bin loops). For testing: false keeps the one-bin loops, true
    // returns to what the processor allows; the result is whether the wide
    // loops now run.
    static bool useWideLoops(bool on);
    static bool wideLoopsRun();

    // Detector state, for the chain's meters and for tests.
    int32_t historyFrames() const { return historyFrames_; }
    bool measuring() const { return measuring_; }
    int32_t measureFrames() const { return measureFrames_; }
    int32_t triggerHold() const { return triggerHold_; }
    int32_t weightedOffHold() const { return weightedOffHold_; }
    float smoothedLevel() const { return smoothedLevel_; }

    // Published once per frame for the meters and the display.
    float removedSum() const { return removedSum_.load(std::memory_order_relaxed); }
    float inputSum() const { return inputSum_.load(std::memory_order_relaxed); }
    uint8_t displayReady() const { return displayReady_.load(std::memory_order_acquire); }

private:
    friend struct ModuleStateAccess<FmHissRemover>;
    friend class FmHissBlockStream;  // feeds the frames of the overlapping blocks

    // One frame from the halfSize pairs written into hopInput(); returns
    // the output of the hop before them (halfSize pairs, valid until the
    // next frame).
    const float* processHop();
    // Rewrites the halfSize bins of a pair spectrum (four floats a bin:
    // channel 0 re, im, channel 1 re, im) of the current order.
    void processSpectrum(float* pairSpectrum);

    std::atomic<float> removedSum_{0.0f};
    std::atomic<float> inputSum_{0.0f};
    std::atomic<uint8_t> displayReady_{0};

    // The chain front's overlapping blocks above order 9.
    FmHissBlockStream blockStream;
    // The per-float feed's hop input, output ring, fade ramp and means.
    BlockStream stream_;

    // One hop of the stream's input through the frame path into its output
    // ring. Needs a bound work memory with a work block.
    void processFrame();

    // The value at `index` of the count values in ascending order (0 for
    // none): destination receives them, ordered only so far as to put that
    // value there (the same value a full sort gives).
    float orderStatistic(const float* source, float* destination, int32_t count, int32_t index);
    // The frame's level and trigger threshold after the history steps.
    void updateLevel(const FmHissRemoverSettings& s, float frameLevel, float& level, float& threshold);
    void updateHolds(float& weightedLimit, float threshold);

    const FmHissRemoverSettings* settings_;
    int32_t historyFrames_ = 0;
    float smoothedLevel_ = 0.0f;
    bool measuring_ = true;
    int32_t measureFrames_ = 0;
    int32_t triggerHold_ = 0;
    int32_t weightedOffHold_ = 0;

    alignas(64) float inputHop_[2 * kMaxSize];
    alignas(64) float outputRing_[2 * kMaxSize];
    alignas(64) float fadeRamp_[kHalfMax];
    alignas(64) float spectrum_[4 * kMaxSize];
    alignas(64) float previousHop_[kMaxSize];
    alignas(64) float outputTail_[2 * kMaxSize];
    alignas(64) float levelHistory_[kHistoryCapacity];
    alignas(64) float sortedHistory_[kHistoryCapacity];
    alignas(64) float meanMagnitude_[kBinCapacity];
    alignas(64) float decorrelatedMagnitude_[kBinCapacity];
    alignas(64) float weightedMagnitude_[kBinCapacity];
    alignas(64) float sortedDecorrelated_[4096];
    alignas(64) float sortedWeighted_[4096];
};

}  // namespace velorin
