// The FM stereo-noise detector of the chain front (stage "ANAL FM DE"). It
// rebuilds the continuous input from the overlapping blocks in a ring, cuts
// it into 2,048-sample Hann frames every 512 samples and, per frame:
//  - the stereo check: compares the difference signal with the total and
//    with full scale, and moves its state towards 1 while the difference
//    looks like noise (the output is 1 minus the state);
//  - the band measurement: follows a low and a high band per channel and
//    turns their ratios into a level factor that scales the output.
// The output lies in 0..1; the lane keeps it for the dynamics stages. One
// object serves every lane; the chain's progress order gives it one block at
// a time, in stream order.
#pragma once

#include <cstdint>

#include "dsp/DspModule.h"
#include "dsp/FftWorkMemory.h"

namespace velorin {

struct AnalFmDeSettings;

// What the detector needs of a block besides its samples.
struct AnalFmDeBlock {
    int32_t length = 0;                        // L, samples per channel
    int32_t overlap = 0;                       // O; each block brings L - O new samples
    bool overlapOverHalf = false;              // O > L / 2
    float sampleRate = 0.0f;
    const float* accumulationWindow = nullptr;  // L weights that rebuild the stream from the blocks
};

class AnalFmDeModule : public DspModule {
public:
    static constexpr int32_t kRingFloats = 16384;
    static constexpr int32_t kRingMask = kRingFloats - 1;
    static constexpr int32_t kFrameOrder = 11;
    static constexpr int32_t kFrameLength = 1 << kFrameOrder;   // 2,048
    static constexpr int32_t kHop = 512;
    static constexpr int32_t kTrail = kFrameLength - kHop;     // a frame is taken once written
    static constexpr int32_t kBins = kFrameLength / 2;          // 1,024
    static constexpr int32_t kSpectrumFloats = kFrameLength + 2;
    static constexpr int32_t kMaxChannels = 2;
    static constexpr int32_t kStride = 4224;                   // distance of the block's channels

    // The band measurement's state of one channel.
    struct BandState {
        float follower[2];       // the two band followers
        float slowAverage[2];    // their slow averages
        float tracker[2];        // the ratio trackers: low band, high band
        float levelFactor;
    };

    explicit AnalFmDeModule(const AnalFmDeSettings* settings);

    // Base reset; empty rings at position 0, state and output 0, band
    // state at its starting values.
    void reset() override;

    // One block of 1 or 2 channels (channel-planar, stride 4,224; only
    // read): adds it to the rings and analyses every frame it completes.
    // Returns the output, which stays as it was when the block completes no
    // frame. work provides the FFT work buffer.
    float analyse(const FftWorkMemory& work, const AnalFmDeBlock& block, const float* samples, int32_t channels);

    float output = 0.0f;
    float detectorState = 0.0f;
    // Channel means of the low band's tracker, the high band's tracker, the
    // larger of the two and the level factor, after the last frame.
    float measurements[4] = {};
    BandState bands[kMaxChannels] = {};
    int32_t writePosition = 0;
    int32_t readPosition = 0;
    const AnalFmDeSettings* const settings;

    alignas(64) float window[kFrameLength];
    alignas(64) float rings[kMaxChannels][kRingFloats];
    alignas(64) float spectra[kMaxChannels][kSpectrumFloats];

private:
    void accumulate(const AnalFmDeBlock& block, const float* samples, int32_t channels);
    void analyseFrame(uint8_t* fftWork, float sampleRate, int32_t channels);
    float stereoCheck(float sampleRate, int32_t channels);
    float bandMeasurement(float sampleRate, int32_t channels);
};

}  // namespace velorin
