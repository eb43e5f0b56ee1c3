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
// set (rebuildTables), rebuilt only when one of its inputs changes.
//
// The composite clipper's measurement (compute) models the transmitter at
// 16 times the block rate: the composite, times its gain, moves a carrier at
// a quarter of that rate through a 12-bit phase and a 4,096-entry sine table
// (4,096 units of composite = 75 kHz); 256-point Gaussian-windowed spectra
// every 8 to 32 samples are held against the SM.1268 mask (its own table
// set, keyed on its own inputs), and every window whose bins exceed it
// raises the per-block-sample excess around its centre. A first and a second
// half of one block may be measured at the same time on two threads: they
// use separate RF signals, spectrum buffers, FFT work areas and output
// arrays, and only the first half (or a whole block) rebuilds the tables.
#pragma once

#include <cstdint>

#include "core/RelaxedValue.h"
#include "core/ZeroedAlloc.h"
#include "dsp/BlockContract.h"
#include "dsp/DspModule.h"
#include "dsp/FftWorkMemory.h"

namespace velorin {

struct FkFftPairSpec32;

inline constexpr int32_t kMaxFrameConst = 1 << 12;

// The part of a block a composite step works on.
enum class MaskPart : int32_t { FirstHalf = 1, SecondHalf = 2, WholeBlock = 3 };

class RfSpectrumMask : public DspModule {
public:
    static constexpr int32_t kRfFloats = 16 * kMaxFrameConst;  // 65,536
    static constexpr int32_t kExcessFloats = (1 << 12) + 32;   // block samples and the spread margin
    static constexpr float kExcessBaseline = 0.04f;
    static constexpr int32_t kTablesCurrent = 256;
    static constexpr int32_t kMaxOrder = 12;
    static constexpr int32_t kMaxFrame = 1 << kMaxOrder;  // 4,096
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
    // Nothing to size: the tables, rings and RF signals are the mask's own.
    bool prepare(const BlockSpec& spec);
    // The display instance's feed on a block: the first `length` (or the
    // block info's frame length) samples of the context's first channel.
    void process(const BlockContext& context) noexcept;
    // Order n (at most 12): N = 2^n, N - 1, N/2, N/2 - 1, hop 3N/4 and
    // synthesis length 4N. A new order restarts the sample ring.
    void setOrder(int32_t order);
    // Measures the RF spectrum of the composite p[i] x values[i] (arrays at
    // 16 x the block rate, 16 x 2^n samples) of the part against the mask
    // and writes the excess per block sample into maskExcess (baseline 0.04
    // over the measured range, else the largest spread amplitude factor).
    // pass shifts the grid by 8 x (pass mod 3) unless dense; fraction is the
    // centred share of the block to measure; spread widens the triangle
    // (1 + spread) / 2; dense and level choose the hop (8, 16; 24, 32).
    // Before the call the owner sets the rate field F (4 x the block rate),
    // sidesLevelDb, maskOffsetDb and improvedGaussian. A NaN or infinite
    // composite value counts as 0.
    void compute(MaskPart part, const float* p, const float* values, float* maskExcess, int32_t pass,
                 float fraction, float spread, bool dense, int32_t level);
    // The measurement tables for F and the window width (Hz, fraction of
    // 192 kHz); nothing happens when they match the cached inputs.
    void rebuildMeasureTables(float rate, float width);
    // Mask level (dB below the unmodulated carrier) of the measurement at an
    // offset of d Hz from the carrier; -100 where nothing is limited.
    static float measureMaskLevel(float d, float sidesLevel);
    // The legacy measurement of the composite clip pass: 128-point windows
    // at the RF rate 16 fs (bins of fs / 8, the carrier in bin 32), hops of
    // 32 or 64 RF samples (8 more above level 2), the mask from 74 kHz on,
    // and each excess written over the eight block samples from the
    // window's start. Its tables replace the current ones (tablesValid
    // kTablesLegacy); the second half never rebuilds them.
    void computeLegacy(MaskPart part, const float* p, const float* values, float* maskExcess, int32_t pass,
                       float fraction, bool dense, int32_t level, float blockRate);
    static constexpr int32_t kTablesLegacy = 128;
    // The weights of a window's excess over block samples c0 .. c0 + 15
    // (c0 = its start / 16): w_0 at c0 + 7 .. c0 + 9, w_(|d - 8| - 1)
    // elsewhere, with w_j = min((1 + spread) / 2 - 2j / 15, 1); weights of
    // 0.3 or less are not written.
    static void spreadWeights(float spread, float* weight);

private:
    // The two measurements' shared steps: the carrier over the call's
    // range, the excess baseline, and the frame loop (window, transform,
    // ratio to the mask, spread over `weights` block samples).
    void synthesizeCarrier(MaskPart part, const float* p, const float* values, float* rf, int32_t start0,
                           int32_t guard, float phaseScale, int32_t* s, int32_t* e) const;
    static void writeBaseline(float* maskExcess, int32_t s, int32_t e);
    void measureFrames(const float* rf, float* buffer, uint8_t* work, int32_t order, int32_t first,
                       int32_t last, int32_t hop, const float* weight, int32_t weights,
                       float* maskExcess) const;

public:
    // Sample rate of the analysed signal, Hz.
    // The frame update sets it while the collect step feeds frames.
    void setRate(float rate) { publishSampleRate(rate); }

    // Feeds composite samples; a frame is analysed every hop samples.
    void feed(const float* x, int32_t count);
    // One frame from the newest N samples of the ring.
    void analyzeFrame();

    // The tables for a rate (Hz), window width k (a fraction of 192 kHz), a
    // transform size, the upper-band level and the reference level (dB);
    // nothing happens when they are those of the last rebuild.
    void rebuildTables(float rate, float k, int32_t size, float upper, float reference);

    // The display: amplitudes at the 255 points and their maximum hold
    // (kDisplayPoints each), and the frames analysed so far.
    const float* displayValues() const { return displayValues_; }
    const float* displayMaxima() const { return displayMaxima_; }
    int32_t frameCount() const { return frameCounter; }
    // Both display rows to 0.
    void clearDisplay();

    // The measurement's mask inputs, set by the owner before compute.
    // Written only when they change: the halves of a split pass read them
    // while the owner sets them for the next pass.
    void setSidesLevelDb(float db)
    {
        if (sidesLevelDb_ != db) sidesLevelDb_ = db;
    }
    void setMaskOffsetDb(float db)
    {
        if (maskOffsetDb_ != db) maskOffsetDb_ = db;
    }
    void setImprovedGaussian(uint8_t on)
    {
        if (improvedGaussian_ != on) improvedGaussian_ = on;
    }
    float sidesLevelDb() const { return sidesLevelDb_; }
    float maskOffsetDb() const { return maskOffsetDb_; }
    uint8_t improvedGaussian() const { return improvedGaussian_; }

private:
    friend struct ModuleStateAccess<RfSpectrumMask>;

    uint8_t* secondFftBuffer = nullptr;
    int32_t restart = 0;
    int32_t hop = 0;
    int32_t synthesisLength = 0;
    bool smoothing = true;         // narrow window and three-bin power
    float upperBandLevel = 40.0f;  // dB, mask from 152.5 to 170 kHz before the 0.45 dB offset
    float referenceLevel = 0.0f;   // dB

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
    float displayValues_[kDisplayPoints] = {};
    float displayMaxima_[kDisplayPoints] = {};

    // ---- Measurement (compute) ----
    float sidesLevelDb_ = 40.0f;    // mask from 152.5 to 170 kHz, less 0.45 dB
    float maskOffsetDb_ = 0.0f;     // raises the whole mask (negative: stricter)
    uint8_t improvedGaussian_ = 1;  // narrow window and three-bin power
    float rfRate = -1.0f;
    int32_t tablesValid = -1;  // kTablesCurrent once the tables match the key
    float measureRate = -1.0f;
    float measureWidth = -1.0f;
    int32_t measureSize = -1;
    float measureSides = -1.0f;
    float measureOffset = -1.0f;
    float analysisWindow[kAnalysisSize] = {};
    float measureWindowSum = 0.0f;
    float maskGain[kBins] = {};
    int32_t measureRanges[4] = {};  // low1, high1, low2, high2
    int32_t binPosition[kAnalysisSize] = {};
    float binFraction[kAnalysisSize] = {};

    float sineTable[kSineTableSize];
    alignas(64) float sampleRing[kMaxFrame] = {};
    // The large rows lie on lazily zeroed storage (pages a run never
    // reaches cost nothing); prepare fails without them.
    ZeroedArray<float> transform{4 * kMaxFrame + 8, std::nothrow};
    ZeroedArray<float> modulated{4 * kMaxFrame, std::nothrow};
    alignas(64) float analysis[kAnalysisSize + 2] = {};
    float power[kBins + 2] = {};

    // The RF signals and spectrum buffers of the first half (or whole block)
    // and of the second half.
    ZeroedArray<float> rfSignal[2] = {ZeroedArray<float>(kRfFloats, std::nothrow),
                                      ZeroedArray<float>(kRfFloats, std::nothrow)};
    // Each part's two windowed frames and their spectra, kFrameSpectrumOffset
    // floats apart (frame, spectrum, second frame, its spectrum).
    static constexpr int32_t kFrameSpectrumOffset = kAnalysisSize + 32;
    alignas(64) float spectrumBuffer[2][4 * kFrameSpectrumOffset] = {};
    // Two frames at a time in one transform (orders 7 and 8; null: one at
    // a time), taken when the object is made.
    const FkFftPairSpec32* framePairs[2] = {nullptr, nullptr};
};

}  // namespace velorin
