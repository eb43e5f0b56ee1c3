// The last step of the audio output: a look-ahead limiter that holds the
// true peak of the output (the band-limited signal between the samples, read
// at eight points per sample) at or under a ceiling, and an optional DC
// blocker before it. It works on the interleaved frames the frame loop hands
// out, in place, and delays them by latency() frames; both channels take one
// gain.
//
// The gain of a sample is never above the ceiling over the peak of the two
// sample intervals around it: the required gains pass a running minimum over
// the look-ahead, a release that only lowers them, and a moving average of
// the look-ahead's length, whose every value is at or under the minimum it
// averages. The release recovers exponentially.
#pragma once

#include <cstdint>

namespace velorin {

class TruePeakLimiter {
public:
    static constexpr int32_t kPhases = 8;     // points per sample interval
    static constexpr int32_t kHalfTaps = 24;  // interpolation taps each side
    static constexpr int32_t kMaxLookAhead = 1024;
    static constexpr float kFullScale = 32768.0f;
    // Below the ceiling by this much, for what the eight points miss
    // between them.
    static constexpr float kMarginDb = 0.05f;
    // The DC blocker's corner unless set otherwise.
    static constexpr float kDcCornerHz = 3.0f;

    TruePeakLimiter();

    // The look-ahead (1.5 ms) and the release (80 ms) for the rate; a new
    // rate starts from silence.
    void setSampleRate(float rate);
    // Silence in every ring of the limiter, unity gain.
    void reset();
    // The frames by which process delays its output.
    int32_t latency() const { return lookAheadFor(rate_) - 1 + kHalfTaps; }
    // The same at a rate before setSampleRate.
    static int32_t latencyFor(float rate) { return lookAheadFor(rate) - 1 + kHalfTaps; }

    // count interleaved frames of two floats (channel 1 unused when
    // channels is 1) in place; ceilingDb in dBTP (0 dBTP = 32,768).
    void process(float* frames, int32_t count, int32_t channels, float ceilingDb) noexcept;
    // The DC blocker (a first-order high-pass, 3 Hz unless set) over the same
    // frames, in place and without delay.
    void removeDc(float* frames, int32_t count, int32_t channels) noexcept;
    // The DC blocker's corner of the next frames; its state carries on.
    void setDcCorner(float hz);

    // The lowest gain since the last call (1.0 without limiting).
    float takeLowestGain();

private:
    static constexpr int32_t kHistory = 64;  // > 2 * kHalfTaps, a power of two
    static constexpr int32_t kDelay = 2048;  // > latency(), a power of two

    float coefficients_[kPhases][2 * kHalfTaps];
    float history_[2][kHistory];
    float delay_[2][kDelay];
    float minimumValues_[kMaxLookAhead];
    int64_t minimumIndex_[kMaxLookAhead];
    float average_[kMaxLookAhead];
    double averageSum_ = 0.0;
    int32_t head_ = 0;  // the monotone queue of the running minimum
    int32_t size_ = 0;
    int64_t frame_ = 0;
    int32_t averagePos_ = 0;
    float previousPeak_ = 0.0f;
    float release_ = 1.0f;
    float releaseFactor_ = 0.0f;
    float rate_ = 0.0f;
    int32_t lookAhead_ = 66;
    float ceilingDb_ = 1e9f;
    float ceiling_ = 0.0f;
    float lowestGain_ = 1.0f;
    // DC blocker state.
    float dcInput_[2] = {0.0f, 0.0f};
    double dcOutput_[2] = {0.0, 0.0};
    float dcPole_ = 0.9997f;
    float dcCornerHz_ = kDcCornerHz;

    static int32_t lookAheadFor(float rate);
    float intervalPeak(int32_t channel, int32_t newest) const;
};

}  // namespace velorin
