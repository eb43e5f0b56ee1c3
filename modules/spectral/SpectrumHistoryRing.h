// The last 1,024 magnitude spectra of one processing point, for the spectrum
// display and for processors that look back at earlier frames. A plain
// shared record: the audio path writes it block by block without a lock and
// the display reads it from another thread, relying on the index word.
//
// Index word: `newest` (low 32 bits) and `previous` (high 32 bits) in one
// aligned 64-bit word. An advance by k frames sets previous = old newest and
// newest = (old newest + k) mod 1024 with one release store, made after the
// frames below the new `previous` were written and before any frame at or
// after it is written; the display loads `previous` (acquire) and reads only
// frames below it. Frame indices are always taken modulo 1024.
#pragma once

#include <atomic>
#include <cstdint>

namespace velorin {

struct AnalysisTableSpec;

// A frame of the ring: values in elements 0 .. count, count (as a float) in
// element 527.
constexpr int32_t kMagnitudeFrameFloats = 528;
constexpr int32_t kMagnitudeFrameCount = 527;

class SpectrumHistoryRing {
public:
    static constexpr int32_t kFrames = 1024;
    static constexpr int32_t kIndexMask = kFrames - 1;
    static constexpr int32_t kPlanes = 4;  // input of channels 0 and 1, output of channels 0 and 1
    static constexpr int32_t kMaxLastBin = 526;

    // Clears the record: index word, smoothing values, frames, maxima and the
    // power switch.
    void reset();

    // The magnitude spectrum of `input` (2^order samples; windowed by the
    // frame's synthesis window unless the block overlaps by more than half)
    // as the next frame of plane 0, bins 0 .. lastBin (at most 526; none
    // when negative), and its maximum. spectrum: 2^order + 2 floats; work:
    // the FFT work buffer.
    void pushFrame(const AnalysisTableSpec& block, float* spectrum, uint8_t* work, const float* input,
                   int32_t lastBin);

    // One frame from a packed spectrum of n + 1 bins: scale x |X_k| (raised
    // to the power 1.5 when magnitudePower is set) for n up to 512; above
    // 512, sums of n / 512 bins (512 groups for n = 512 g, no power). Sorted
    // descending when `sorted`. Element 527 = count. Returns the largest
    // value written, at least 0.
    float writeMagnitudeFrame(const float* spectrum, float* frame, int32_t n, bool sorted, float scale) const;

    // writeMagnitudeFrame's unsorted frame of a spectrum of 513 bins
    // (n = 512), the same values bit for bit, four bins a step.
    float writeSegmentFrame(const float* spectrum, float* frame, float scale) const;

    float* frame(int32_t plane, int32_t index) { return frames[plane][index & kIndexMask]; }

    int32_t newest() const
    {
        return static_cast<int32_t>(indexWord.load(std::memory_order_acquire) & 0xffffffffu);
    }
    int32_t previous() const { return static_cast<int32_t>(indexWord.load(std::memory_order_acquire) >> 32); }
    // previous = newest, newest = (newest + k) mod 1024, in one store.
    void advance(int32_t k);

    float frames[kPlanes][kFrames][kMagnitudeFrameFloats];
    float maxima[2][kFrames];
    std::atomic<uint64_t> indexWord{0};
    float cutoffSmoothed[2];
    float prominenceSmoothed[2];
    float levelSmoothed[2];
    // The hole filler's knee statistics per channel (the running jitter and
    // mean of the knee bin and the last knee): like the smoothing values,
    // they follow the blocks in order whichever lane runs a block.
    struct KneeStatistics {
        float jitter = 0.0f;
        float mean = 512.0f;
        int32_t previous = 0;
    };
    KneeStatistics knee[2];
    uint8_t magnitudePower;
};

// writeMagnitudeFrame for the bin-wise sum of two spectra of n + 1 bins, n at
// most 512: scale x |A_k + B_k|, no grouping, no power.
float writeSumMagnitudeFrame(const float* a, const float* b, float* frame, int32_t n, bool sorted,
                             float scale);

// writeSumMagnitudeFrame's unsorted frame for n = 512, the same values bit
// for bit, four bins a step.
float writeSumSegmentFrame(const float* a, const float* b, float* frame, float scale);

// Whether the two segment frames take their bins eight a step where AVX is
// kept (else four); the same bits. For the tests; returns the setting
// before.
bool useWideSegmentFrames(bool on);

}  // namespace velorin
