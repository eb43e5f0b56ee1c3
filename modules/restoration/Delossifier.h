// The delossifier's pre-ringing killer: repairs the smear of quantisation
// noise that a lossy coder spreads before sharp onsets. The signal is
// delayed by 2,880 samples through an input ring per channel; in ten
// frequency bands and 128-sample steps the killer finds band-wise onsets,
// lowers the gain of the frames just before each onset (sparing frames
// after strong rises and never going below 1/strength of the recent level)
// and resynthesises the delayed signal.
#pragma once

#include <cstdint>

#include "dsp/BlockContract.h"
#include "dsp/DspModule.h"
#include "modules/restoration/RestorationSettings.h"

namespace velorin {

struct AnalysisTableSpec;
struct FftWorkMemory;

class Delossifier : public DspModule {
public:
    static constexpr int32_t kRing = 13056;
    static constexpr int32_t kFrame = 256;
    static constexpr int32_t kHop = 128;
    static constexpr int32_t kBands = 10;
    static constexpr int32_t kBandBins = 10;
    static constexpr int32_t kGridFrames = 64;
    static constexpr int32_t kAnalysisStart = 4608;
    static constexpr int32_t kDelay = 2880;
    static constexpr int32_t kMaxLength = 4224;
    static constexpr int32_t kMaxFrames = (kMaxLength + 3201) / kHop;
    static constexpr int32_t kSpectrumRow = 264;  // the frame's N + 2 spectrum values, rows 16-byte aligned
    static constexpr int32_t kRowSlots = kRing / kHop;

    explicit Delossifier(DelossifierSettings* settings);
    // Only the base's busy flag and counters: neither `primed` nor the rings.
    void reset() override;
    void setOrder(int32_t n);

    // Its state is the object's own: nothing further to allocate.
    bool prepare(const BlockSpec&) { return true; }

    // One block of up to two planar channels, in place. traversal: 0 runs
    // the channels first to last, otherwise last to first; inverted on
    // every call. With the difference set the block becomes what the
    // killer removes.
    void process(const BlockContext& context) noexcept;
    // Whether the next blocks output what the killer removes instead of what
    // it keeps.
    void setDifference(bool on) { difference_ = on; }

    // The rings are cleared before the next block (a block the killer does
    // not process breaks its history).
    void clearRingsBeforeNextBlock() { primed = 0; }
    bool ringsPrimed() const { return primed != 0; }

    // The delay the pre-ringing killer adds (samples per channel).
    int32_t latency() const { return latency_; }

private:
    bool difference_ = false;
    int32_t latency_ = 0;
    uint8_t primed = 0;  // 0: the rings are cleared before the next block
    float sineWindow[kFrame];
    float inputRing[2][kRing];
    float outputRing[kRing];
    float bandEnergy[kGridFrames][16];
    float bandGain[kGridFrames][16];
    alignas(64) float fftFrame[kFrame + 2];
    // A synthesis frame's spectrum times its gains (the inverse's input).
    alignas(64) float gainedSpectrum[kSpectrumRow];
    // Each channel's frame spectra and band energies, one row per 128
    // samples of the input ring (the row of ring position a is a / 128),
    // with the position the row holds and the block it was last taken in.
    // The synthesis reads the analysis's transforms of the same frames; a
    // frame that ends before the block just written has the samples it had
    // in the channel's previous analysis, so its row is taken again.
    alignas(64) float spectrumRows[2][kRowSlots][kSpectrumRow];
    float rowEnergy[2][kRowSlots][kBands];
    int32_t rowPosition[2][kRowSlots];
    uint32_t rowBlock[2][kRowSlots];
    uint32_t blocksAppended[2] = {0, 0};
    float accumulator[2][kMaxLength];
    int32_t writeIndex[2] = {0, 0};
    DelossifierSettings* settings = nullptr;

    void appendBlock(int32_t c, const float* x, const AnalysisTableSpec& layout);
    void analyse(int32_t c, int32_t start, int32_t frames);
    void computeGains(int32_t frames, float strength);
    void synthesise(int32_t c, int32_t start, int32_t frames, int32_t n, bool passThrough, bool difference);
    void loadFrame(const float* ring, int32_t start, float* frame);
    void forgetRows();
};

}  // namespace velorin
