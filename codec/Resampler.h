// The fixed-ratio resampler of the external codec input: 176,400 samples
// per second in, 38,400 out. Frames of 2,352 input samples, 588 apart at
// their windowed edges (a hop of 1,764), are transformed, their lowest 256
// bins transformed back at 512 points, and the 512-sample output frames
// overlap-added by 128 into an output ring of 1,024. The fade table (1.0
// unless a creator fills it) is applied to each output frame's first and
// last 128 samples. Rate measurement of the delivered input against the
// system clock sits beside it (InputRateMeasurement).
#pragma once

#include <atomic>
#include <cstdint>

namespace velorin {

class CodecReports;
struct FkDftSpec32;
struct FkFftSpec32;

class Resampler {
public:
    static constexpr uint64_t kInputRing = 4704;
    static constexpr uint64_t kFrame = 2352;
    static constexpr uint64_t kHop = 1764;
    static constexpr uint64_t kOutputRing = 1024;
    static constexpr uint64_t kOutputFrame = 512;
    static constexpr uint64_t kMaxRead = 8192;

    explicit Resampler(CodecReports* reports = nullptr);
    ~Resampler();
    Resampler(const Resampler&) = delete;
    Resampler& operator=(const Resampler&) = delete;

    bool ready() const { return dft_ != nullptr && inverse_ != nullptr; }
    void write(const float* samples, uint64_t count);
    // Every complete output sample, at most 8,192; their number.
    uint64_t read(float* destination);
    void resetTotals();

    std::atomic<uint64_t> inputRead{0};
    std::atomic<uint64_t> inputWritten{0};
    std::atomic<uint64_t> outputRead{0};
    std::atomic<uint64_t> outputWritten{0};
    float fade[512];

private:
    CodecReports* reports_;
    float input_[kInputRing] = {};
    // The windowed frame and its spectrum apart: the transform runs out of
    // place, without the kit's staging copies.
    alignas(64) float frame_[kFrame] = {};
    alignas(64) float spectrum_[kFrame + 2] = {};
    alignas(64) float packed_[kOutputFrame] = {};
    float window_[kFrame];
    float output_[kOutputRing] = {};
    FkDftSpec32* dft_ = nullptr;
    FkFftSpec32* ownInverse_ = nullptr;
    const FkFftSpec32* inverse_ = nullptr;
    uint8_t* dftWork_ = nullptr;
    uint8_t* fftWork_ = nullptr;
};

// The delivered input rate against the monotonic clock, smoothed in two
// stages; rate() is 0 while there is no estimate.
class InputRateMeasurement {
public:
    explicit InputRateMeasurement(uint32_t nominalRate, int64_t nowNs, CodecReports* reports = nullptr);
    void setNominalRate(uint32_t rate);
    void restart();
    void update(int64_t nowNs, double count);
    double stageOneEstimate() const { return (p1 > 0 && q1 != 0) ? p1 / q1 : 0.0; }
    double rate() const { return (p2 > 0 && q2 != 0) ? p2 / q2 : 0.0; }

    uint32_t nominal;
    double samples = 0;
    int64_t lastTime;
    double p1 = 1, q1, p2 = 0, q2 = 0;
    int32_t skip1 = 10, skip2 = 0;

private:
    CodecReports* reports_;
};

}  // namespace velorin
