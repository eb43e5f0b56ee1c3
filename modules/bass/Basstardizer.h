// The Basstardizer adds harmonics of the low bass, in one of two flavours
// chosen at construction:
//   legacy: the low-passed bass through a level-adaptive sine-shaped soft
//     saturator with look-ahead; the low-passed difference between the
//     saturated and the clean bass is added to the block;
//   immersive (Immersive Bass): the bass, low-passed adaptively, full-wave
//     rectified (even harmonics), optionally cleaned of what is no even
//     harmonic of the bass present, band-limited and mixed into the block's
//     spectrum a quarter period out of phase.
#pragma once

#include <cstdint>

#include "dsp/AnalysisTables.h"
#include "dsp/BlockContract.h"
#include "dsp/DspModule.h"
#include "dsp/FftWorkMemory.h"
#include "modules/bass/BassSettings.h"
#include "modules/bass/FftContext.h"

namespace velorin {

class Basstardizer : public DspModule {
public:
    static constexpr int32_t kStride = 4224;
    static constexpr int32_t kMaxOrder = 12;

    // The modes of a call: alone at its stage, the first or the second of
    // a pair. The harmonic cleanup runs in the first two only.
    static constexpr int32_t kAlone = 3;
    static constexpr int32_t kFirstOfPair = 2;
    static constexpr int32_t kSecondOfPair = 1;

    Basstardizer(bool immersive, const BasstardizerSettings* settings);
    void reset() override;

    // Its state is the object's own: nothing further to allocate.
    bool prepare(const BlockSpec&) { return true; }

    // The context's channels of the block (stride 4,224) in place in the
    // mode set last (kAlone until one is set); the traversal picks the
    // channel order and is inverted.
    void process(const BlockContext& context) noexcept;

    // The mode of the next calls.
    void setMode(int32_t callMode) { mode = callMode; }
    // The divisor of the immersive meter (the chain's pre-amplification,
    // set before every call).
    void setGainFactor(float factor) { gainFactor = factor; }

    // Whether the mix takes the block's spectrum kept from the first
    // forward (the block's samples are not written before the mix) instead
    // of transforming the block again. For testing: false transforms again;
    // the result is the setting now.
    static bool useKeptBlockSpectrum(bool on);
    // Whether a stereo block of the immersive form runs both channels'
    // adaptive low-pass side by side (true, the default) or one channel's
    // after the other's: the same bits. For testing; returns the setting
    // before.
    static bool usePairedLowpass(bool on);
    // Whether the immersive mix runs four bins a step (true, the default)
    // or one: the same bits. For testing; returns the setting before.
    static bool useFourBinMix(bool on);

    // The meter factor of the immersive level: 24 for blocks of 4,096, 18 otherwise.
    static float meterFactor(int32_t length) { return length == 4096 ? 24.0f : 18.0f; }
    // The meter's level per channel since the last take (the immersive
    // level, or the legacy output level); the next block starts it afresh.
    void takeMeterLevels(float levels[2])
    {
        for (int32_t c = 0; c < 2; ++c) {
            levels[c] = levelOut[c] >= 0.0f ? levelOut[c] : levelIn[c];
            firstBlock[c] = 1;
        }
    }

private:
    friend struct ModuleStateAccess<Basstardizer>;

    int32_t mode = kAlone;
    float gainFactor = 1.0f;  // divisor of the immersive meter
    float levelIn[2] = {};
    float levelOut[2] = {};
    uint8_t firstBlock[2] = {1, 1};
    float peakHold[2] = {1.0f, 1.0f};
    float peakSmooth[2] = {1.0f, 1.0f};
    bool legacy = false;
    const BasstardizerSettings* settings = nullptr;

    struct Coefficients;
    void adaptiveLowpass(float* X, const Coefficients& k) const;
    void adaptiveLowpassPair(const float* S0, float* D0, const float* S1, float* D1,
                             const Coefficients& k) const;
    void legacyHarmonics(int32_t c, float* y, float* E, const Coefficients& k, const BlockInfo& info);
    // R: the row (N + 2 floats, not y) that takes y's spectrum.
    void cleanup(const FftWorkMemory& memory, const BlockInfo& info, float* y, float* R, float* F, float* M,
                 const BasstardizerSettings& s, const Coefficients& k);

    // The steps of process, in their order, on what one block shares.
    struct Visit;
    Coefficients coefficientsOf(const struct BlockFraming& f, const BasstardizerSettings& s);
    // Channel c's spectrum low-passed (one visit after the other), then
    // finishChannel.
    void visitChannel(const Visit& v, int32_t c);
    // The rest of channel c's visit from its low-passed spectrum y: the
    // harmonics, their filters and the mix with the block's spectrum (kept
    // in `kept`, or transformed again where it is null).
    void finishChannel(const Visit& v, int32_t c, float* y, float* kept);
    // The harmonics' output high-pass (immersive) and low-pass in their
    // spectrum: returns the row that holds it.
    float* outputFilters(const Visit& v, float* y, float* spectrumRow);
    // Immersive: the harmonics mixed into the block's spectrum B and back
    // into the channel; the meter's added level.
    void mixHarmonics(const Visit& v, int32_t c, float* y, float* kept);
    // Legacy: the harmonics y added to the channel x; the meter's levels.
    void addHarmonics(int32_t c, float* x, float* y, const Coefficients& k);

    alignas(64) float overlapTail[2][kStride] = {};
    FftContext cleanupFft;
};

}  // namespace velorin
