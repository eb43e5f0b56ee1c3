// True Bass: recreates low fundamentals whose harmonics are present. Each
// band squares the analysed band (which produces the difference tones of
// its harmonics), limits the result per sample against the band's
// envelope, keeps what lies around its peak frequency and hands the
// generated part to the chain in a separate buffer. Little content below
// the voice frequency (speech) lowers the generated part, and the drop
// limit keeps it from rising above what the input's own spectrum allows
// below each input bin.
#pragma once

#include <cstdint>

#include "core/AlignedAlloc.h"
#include "dsp/AnalysisTables.h"
#include "dsp/BlockContract.h"
#include "dsp/DspModule.h"
#include "dsp/FftWorkMemory.h"
#include "modules/restoration/TrueBassSettings.h"

namespace velorin {

struct BlockFraming;

class TrueBassStage : public DspModule {
public:
    static constexpr int32_t kStride = 4224;

    // Order 12, rate 0, otherwise as after reset. The stage lies on zeroed
    // pages: its tails and spectra start at zero without being cleared, and
    // those of a stage that never runs are never touched. Null when the
    // storage can't be had.
    static AlignedPtr<TrueBassStage> create(const TrueBassBand* band);
    // Nothing further to allocate: the tails and spectra are the stage's own.
    bool prepare(const BlockSpec&) { return true; }
    void reset() override;

    // Reads the block (channel-planar, stride 4,224; not modified) and writes
    // each channel's generated bass into the context's output (same
    // layout). The traversal picks the channel order and is inverted; the
    // order changes nothing.
    void process(const BlockContext& context) noexcept;
    // The settings' speech reduction and the lane's voice-detection value
    // of the next block.
    void setSpeechReduction(float reduction) { speechReduction = reduction; }
    void setVoiceLevel(float level) { voiceLevel = level; }
    // The generated level per channel since the last take; the next block
    // starts it afresh.
    void takeMeterLevels(float levels[2])
    {
        for (int32_t c = 0; c < 2; ++c) {
            levels[c] = level[c];
            levelRestart[c] = 1;
        }
    }

    // Bins first .. N/2 of a CCS spectrum multiplied by g, ratio x g, ...
    static void applyGainRamp(float* spectrum, int32_t first, int32_t half, float gain, float ratio);
    // energy + the sum over bins first .. last - 1 of 2 (re^2 + im^2) of a
    // CCS spectrum, in double and in bin order.
    static double binEnergies(const float* spectrum, int32_t first, int32_t last, double energy);

    // The other band of the same module: a channel's block that the partner
    // transformed last (the same samples, bit for bit) takes the partner's
    // spectrum and, with the same voice bin, its lows instead of computing
    // them again. Null (the default): every block is transformed.
    void setPartner(const TrueBassStage* other) { partner = other; }

private:
    friend struct ModuleStateAccess<TrueBassStage>;

    const TrueBassBand* band = nullptr;
    float speechReduction = 0.0f;  // set by the chain before every call
    float voiceLevel = 0.0f;       // the lane's voice-detection value, likewise
    float lookEnvelope[2] = {1.0f, 1.0f};
    float lowsEnvelope[2] = {1.0f, 1.0f};
    float level[2] = {0.0f, 0.0f};  // peak-held generated level
    uint8_t levelRestart[2] = {0, 0};

    // Only on zeroed storage (create): the members without an initialiser
    // start at zero from the storage.
    explicit TrueBassStage(const TrueBassBand* band);
    template <class T, class... Args>
    friend AlignedPtr<T> makeAlignedZeroed(Args&&... args);

    struct Derived;
    void envelopes(int32_t c, const float* A, const float* L, const Derived& d, const BlockFraming& f);
    void dropLimit(const float* x, float* D, const Derived& d);
    // The channel's spectrum and lows of the block x: the partner's where it
    // kept them for the same samples, else computed into this stage's rows
    // (T: a free row of N + 2 values).
    const float* inputSpectrumOf(int32_t c, const float* x, const Derived& d);
    const float* lowsOf(int32_t c, const float* X, float* T, const Derived& d);

    // A gain ramp's factors (see applyGainRamp) over bins first .. half,
    // walked again only when the ramp changes: the same products as the walk,
    // each twice (bin k's at 2k and 2k + 1, in the spectrum's layout).
    struct RampRow {
        int32_t keptFirst = -1;
        int32_t keptHalf = -1;
        uint32_t keptGain = 0;
        uint32_t keptRatio = 0;
        alignas(64) float factors[kStride + 128];
        const float* factorsFor(int32_t first, int32_t half, float gain, float ratio);
    };

    // The drop limit's falls exp(p (log i - log j)) for the input bins
    // j = 2 .. last and the bins i = 1 .. min(j, kL + 1) - 1 below them, row
    // after row, made when p, kL or the last bin change (the same values as
    // the direct form takes). Null where they would not fit: the direct form
    // then runs.
    struct DropFalls {
        static constexpr int32_t kCapacity = 32768;
        uint32_t keptExponent = 0;
        int32_t keptKL = -1;
        int32_t keptLast = -1;
        bool fits = false;
        alignas(64) float falls[kCapacity];
        const float* fallsFor(float exponent, int32_t kL, int32_t last, float* logs);
    };
    uint8_t directDropLimit = 0;  // tests: the drop limit without the falls

    // The sum of the output weights' squares, kept with the weights it is
    // of (taken again when they are other bytes or another length).
    double weightEnergyOf(const float* weights, int32_t length);
    int32_t keptWeightLength = 0;
    double keptWeightEnergy = 0.0;

    const TrueBassStage* partner = nullptr;
    // What the channel's rows below hold: the length of the block whose
    // spectrum (0: none) and lows (with their voice bin; 0: none) they are.
    int32_t keptLength[2] = {0, 0};
    int32_t keptLowsLength[2] = {0, 0};
    int32_t keptVoiceBin[2] = {0, 0};

    alignas(64) float lookTail[2][kStride];
    alignas(64) float lowsTail[2][kStride];
    alignas(64) float limit[kStride];
    alignas(64) float envelopePairs[2 * kStride];  // the look-band and lows envelopes, sample by sample
    alignas(64) float spectrum[kStride + 64];
    alignas(64) float lookSpectrum[kStride + 64];      // the look band's spectrum, shaped in place
    alignas(64) float keptInput[2][kStride];           // the block the channel's spectrum is of
    alignas(64) float inputSpectrum[2][kStride + 64];  // the channel's spectrum (the drop limit reads it too)
    alignas(64) float lowsSignal[2][kStride];          // the channel's lows below the voice frequency
    RampRow lookRampRow;                               // the look band's ramp above bin kL
    RampRow peakRampRow;                               // the peak ramp above bin kP
    DropFalls dropFalls;
    alignas(64) float keptWeights[kStride];
};

class TrueBass : public DspModule {
public:
    explicit TrueBass(const TrueBassSettings* settings);
    // Builds the two band stages; false without settings or when one could
    // not be had.
    bool prepare(const BlockSpec& spec);
    // The stages work on the chain's blocks; the module itself has none.
    void process(const BlockContext&) noexcept {}
    void reset() override;

    TrueBassStage* stage(int32_t band) const { return stages[band].get(); }

private:
    const TrueBassSettings* settings = nullptr;
    AlignedPtr<TrueBassStage> stages[2];
};

}  // namespace velorin
