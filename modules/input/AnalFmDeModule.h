// The speech detection of the chain front (stage "ANAL FM DE"): decides,
// block by block, how much the input is speech rather than music. It
// rebuilds the continuous input from the overlapping blocks in a ring, cuts
// it into 2,048-sample Hann frames every 512 samples and, per frame:
//  - the stereo check: speech is close to mono, so a strong difference
//    signal moves the stereo state towards 1 and vetoes the decision;
//  - the vowel/sibilance analysis: per channel, the vowel band's level is
//    measured against its own recent peak only while the sibilance band is
//    active, and the other way round; the larger level moves the decision
//    towards speech (low) or music (high).
// The result lies in 0..1 (1 = speech); the lane keeps it for the dynamics
// stages. One object serves every lane; the chain's progress order gives it
// one block at a time, in stream order.
#pragma once

#include <cstdint>

#include "core/RelaxedValue.h"
#include "dsp/BlockContract.h"
#include "dsp/DspModule.h"
#include "dsp/FftWorkMemory.h"

namespace velorin {

struct VoiceDetectionSettings;

// What the detection needs of a block besides its samples.
struct AnalFmDeBlock {
    int32_t length = 0;            // N, samples per channel
    int32_t overlap = 0;           // G; each block brings N - G new samples
    bool overlapOverHalf = false;  // G > N / 2
    float sampleRate = 0.0f;
    const float* accumulationWindow = nullptr;  // N weights that rebuild the stream from the blocks
};

class AnalFmDeModule : public DspModule {
public:
    static constexpr int32_t kRingFloats = 16384;
    static constexpr int32_t kRingMask = kRingFloats - 1;
    static constexpr int32_t kFrameOrder = 11;
    static constexpr int32_t kFrameLength = 1 << kFrameOrder;  // 2,048
    static constexpr int32_t kHop = 512;
    static constexpr int32_t kTrail = kFrameLength - kHop;  // a frame is taken once written
    static constexpr int32_t kBins = kFrameLength / 2;      // 1,024
    static constexpr int32_t kSpectrumFloats = kFrameLength + 2;
    static constexpr int32_t kMaxChannels = 2;
    static constexpr int32_t kStride = 4224;  // distance of the block's channels

    // The vowel/sibilance state of one channel.
    struct ChannelState {
        float peakVowel;
        float peakSibilance;
        float slowLevel;
        float vowelLevel;
        float sibilanceLevel;
        float voiceState;  // 0..1, 1 = speech
    };

    explicit AnalFmDeModule(const VoiceDetectionSettings* settings);

    // Base reset; empty rings at position 0, meters and state at their
    // starting values (the stereo state at 1: a clearly stereo input).
    void reset() override;

    // Its state is the object's own: nothing further to allocate.
    bool prepare(const BlockSpec&) { return true; }

    // One block of 1 or 2 channels (channel-planar, stride 4,224; only
    // read): adds it to the rings and analyses every frame it completes.
    // voiceResult stays as it was when the block completes no frame. The
    // context's block info gives the overlap, the rate and the window that
    // rebuilds the stream (its tables' analysis ratio); its work record the
    // FFT work buffer.
    void process(const BlockContext& context) noexcept;

    // Published once per frame for the speech detection meters, which the
    // processor's meter collection reads from another thread; the voice
    // result is also the lane's voice value.
    float vowelsMeter() const { return vowelsMeter_; }
    float sibilanceMeter() const { return sibilanceMeter_; }
    float maximumMeter() const { return maximumMeter_; }
    float decisionMeter() const { return decisionMeter_; }
    float stereoMeter() const { return stereoMeter_; }
    float voiceResult() const { return voiceResult_; }

    // Where the next frame starts in the rings: moves once per analysed frame.
    int32_t ringReadPosition() const { return readPosition; }

private:
    friend struct ModuleStateAccess<AnalFmDeModule>;

    RelaxedValue<float> vowelsMeter_ = 1.0f;
    RelaxedValue<float> sibilanceMeter_ = 1.0f;
    RelaxedValue<float> maximumMeter_ = 1.0f;
    RelaxedValue<float> decisionMeter_ = 0.0f;
    RelaxedValue<float> stereoMeter_ = 0.0f;
    RelaxedValue<float> voiceResult_ = 0.0f;

    float stereoState = 1.0f;  // 0..1, 1 = a clearly stereo input
    ChannelState channelState[kMaxChannels] = {};
    int32_t writePosition = 0;
    int32_t readPosition = 0;
    const VoiceDetectionSettings* const settings;

    alignas(64) float window[kFrameLength];
    alignas(64) float rings[kMaxChannels][kRingFloats];
    // The windowed frame, transformed into its channel's spectrum row: an
    // in-place forward would be staged through the FFT kit's work area and
    // copied back. The spectrum rows are 64-byte multiples apart, so the
    // second is aligned for the transform's plan as the first.
    static constexpr int32_t kSpectrumRowFloats = (kSpectrumFloats + 15) / 16 * 16;
    alignas(64) float frameRow[kFrameLength];
    alignas(64) float spectra[kMaxChannels][kSpectrumRowFloats];

    void accumulate(const AnalFmDeBlock& block, const float* samples, int32_t channels);
    void analyseFrame(const VoiceDetectionSettings& s, uint8_t* fftWork, float sampleRate, int32_t channels);
    // The speech factor s = 1 - stereo state (1 without the check).
    float stereoCheck(const VoiceDetectionSettings& s, float sampleRate, int32_t channels);
    void vowelSibilance(const VoiceDetectionSettings& s, float sampleRate, int32_t channels);
};

}  // namespace velorin
