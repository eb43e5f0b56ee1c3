// RF spectrum of an FM transmitter carrying the composite (MPX) signal,
// against the ITU-R SM.1268 emission mask. The display instance (owned by
// the display history) is fed the composite output sample by sample: every
// 3N/4 samples the newest N are interpolated by 4, frequency-modulated onto
// a carrier at a quarter of the interpolated rate (a composite value of
// 32,768 deviates it by 75 kHz) and analysed with 256-point Gaussian
// windows every 8 samples; the largest power per bin is read out at 255
// display points 1.25 kHz apart, centred on the carrier, as amplitudes
// relative to the unmodulated carrier, with their maximum hold.
//
// The window, display positions, mask factors and mask ranges are one table
// set (rebuildTables), rebuilt only when one of its inputs changes; the
// composite clipper's mask measurement uses the same tables.
#pragma once

#include <cstdint>

#include "dsp/DspModule.h"
#include "dsp/FftWorkMemory.h"
#include "framework/base/RelaxedValue.h"

namespace velorin {

class RfSpectrumMask : public DspModule {
public:
    static constexpr int32_t kMaxOrder = 12;
    static constexpr int32_t kMaxFrame = 1 << kMaxOrder;    // 4,096
    static constexpr int32_t kAnalysisSize = 256;
    static constexpr int32_t kAnalysisOrder = 8;
    static constexpr int32_t kAnalysisStep = 8;
    static constexpr int32_t kBins = 128;
    static constexpr int32_t kDisplayPoints = 255;
    static constexpr int32_t kSineTableSize = 4096;
    static constexpr float kDisplaySpacingHz = 1250.0001f;

    // Binds the first record as work memory, keeps the second record's FFT
    // work buffer, sets order 12 and resets.
    RfSpectrumMask(const FftWorkMemory* workMemory, const FftWorkMemory* second);
    ~RfSpectrumMask() override = default;

    void reset() override;
    // Order n (at most 12): N = 2^n, N - 1, N/2, N/2 - 1, hop 3N/4 and
    // synthesis length 4N. A new order restarts the sample ring.
    void setOrder(int32_t order);
    // Sample rate of the analysed signal, Hz.
    // The frame update sets it while the collect step feeds frames.
    void setRate(float rate) { publishField(sampleRate, rate); }

    // Feeds composite samples; a frame is analysed every hop samples.
    void feed(const float* x, int32_t count);
    // One frame from the newest N samples of the ring.
    void analyzeFrame();

    // The tables for a rate (Hz), window width k (a fraction of 192 kHz), a
    // transform size, the upper-band level and the reference level (dB);
    // nothing happens when they are those of the last rebuild.
    void rebuildTables(float rate, float k, int32_t size, float upper, float reference);

    uint8_t* secondFftBuffer = nullptr;
    int32_t restart = 0;
    int32_t hop = 0;
    int32_t synthesisLength = 0;
    bool smoothing = true;           // narrow window and three-bin power
    float upperBandLevel = 40.0f;    // dB, mask from 152.5 to 170 kHz before the 0.45 dB offset
    float referenceLevel = 0.0f;     // dB

    // Sample ring.
    int32_t writeIndex = 0;
    int32_t sampleCounter = 0;
    int32_t frameCounter = 0;

    // Tables.
    float gaussianWindow[kAnalysisSize] = {};
    float windowSum = 0.0f;
    int32_t displayBin[kDisplayPoints] = {};
    float displayFraction[kDisplayPoints] = {};
    float maskFactors[kBins] = {};
    // First and last (exclusive) bin, multiples of 8, of the two ranges
    // where the mask applies; an empty range is 0, 0.
    int32_t maskRanges[4] = {};
    // The inputs of the last rebuild (size -1 before the first).
    float tableRate = -1.0f;
    float tableWidth = -1.0f;
    int32_t tableSize = -1;
    float tableUpper = -1.0f;
    float tableReference = -1.0f;

    // The frame's power per bin (entry 128 stays 0) and the display.
    float spectrum[kBins + 1] = {};
    float displayValues[kDisplayPoints] = {};
    float displayMaxima[kDisplayPoints] = {};

    float sineTable[kSineTableSize];
    alignas(64) float sampleRing[kMaxFrame] = {};
    alignas(64) float transform[4 * kMaxFrame + 8] = {};
    alignas(64) float modulated[4 * kMaxFrame] = {};
    alignas(64) float analysis[kAnalysisSize + 2] = {};
    float power[kBins + 2] = {};
};

}  // namespace velorin
