// The bass clipper: splits every block in the frequency domain into its low
// bass and the rest, clips the bass against a level that follows the
// block's window with one of four transfer shapes, softens small overshoots,
// low-passes the clipped bass again and adds it back to the rest. The two
// low-passes and the rest filter add up to unity, so a bass below the clip
// level passes (hard shape, drive 1). Optional: a post clipper, flat tops in
// place of the valleys the output low-pass digs, a harmonics filter that
// removes what the clipping added, and the lane clipper's short-time limit
// of the block against the unfiltered result.
#pragma once

#include <cstdint>

#include "dsp/AnalysisTables.h"
#include "dsp/BlockContract.h"
#include "dsp/DspModule.h"
#include "dsp/FftWorkMemory.h"
#include "modules/bass/BassSettings.h"
#include "modules/bass/FftContext.h"

namespace velorin {

class AdvancedClipper;

class BassClipper : public DspModule {
public:
    static constexpr int32_t kStride = 4224;
    static constexpr int32_t kMaxOrder = 12;

    explicit BassClipper(const BassClipperSettings* settings);
    void reset() override;

    // Its state is the object's own: nothing further to allocate.
    bool prepare(const BlockSpec&) { return true; }

    // The block (channel-planar, stride 4,224) in place. With a clipper
    // (see useClipper) and removeHarmonics above 0 the clipper limits the
    // block's short-time spectrum against the harmonics filter's reference
    // at the end. The traversal picks the channel order and is inverted
    // once.
    void process(const BlockContext& context) noexcept;
    // The clipper of the next blocks (null: none).
    void useClipper(AdvancedClipper* clipper) { spectrumClipper = clipper; }

    // Pushes the clipped signal outward inside runs between samples where
    // the bass is beyond the limit and the filtered output reaches it, then
    // re-filters it into `out`. With `outFiltered` (out holds the clipped
    // signal as this filter leaves it) a signal that no run changed, bit
    // for bit, keeps that copy; else `keptSpectrum` (may be null: none), the
    // spectrum the filter without its Nyquist bin gives the clipped signal
    // as it came in, goes through the inverse alone.
    void fillValleys(const float* bass, float* clipped, float* out, int32_t count, const float* window,
                     float level, bool outFiltered, const float* keptSpectrum = nullptr);
    // The pushes of fillValleys alone (out is not written); true when a
    // pushed value is other bits than before.
    static bool pushIntoValleys(const float* bass, float* clipped, const float* out, int32_t count,
                                const float* window, float level);
    // Whether the valley filling of an unchanged clipped signal takes the
    // spectrum its first low pass kept (on by default; off in tests; returns
    // the setting before), and how many times this clipper took one.
    static bool useKeptValleySpectrum(bool on);
    int64_t keptValleySpectraTaken() const { return keptValleySpectra; }

    // Removes from `out` the spectral content the clipping added (type 0:
    // every bin pulled towards the unclipped level by `amount`; other types:
    // each bin held to its own unclipped level or to the allowed level of an
    // odd harmonic of a lower fundamental). `reference` (may be null) first
    // receives rest + out. `bassSpectrum` is used as scratch. `out` holds
    // N + 2 floats: it is transformed in place.
    void filterHarmonics(FftContext& fft, const FftWorkMemory& work, const BlockInfo& info, const float* rest,
                         float* bassSpectrum, float* out, float amount, float offsetDb, float bypass,
                         float* reference, int32_t type, const float* levels, const float* outLowpass,
                         float* gains);

    // The transfer curve of a shape (0..3) at a clip level of 1: u in, clipped u out.
    static float shapeCurve(int32_t shape, float u, float deformFactor);
    // The block's clip: clipped[i] = the shape (0..3) of bass[i] at the level
    // T x window[i]; energies[0], [1] = 1 + the sums of the squares of bass
    // and clipped, each in the order of its values.
    static void clipRow(int32_t shape, const float* bass, float* clipped, const float* window, int32_t n,
                        float T, float deformFactor, float energies[2]);

    const float* outputLowpassTable() const { return outputLowpass; }
    const float* inputLowpassTable() const { return inputLowpass; }
    // The output to input level ratio per channel of the last block; the
    // input and output meters start afresh with the next block.
    void takeMeterLevels(float levels[2])
    {
        for (int32_t c = 0; c < 2; ++c) {
            levels[c] = levelRatio[c];
            restartMeters[c] = 1;
        }
    }

private:
    friend struct ModuleStateAccess<BassClipper>;

    AdvancedClipper* spectrumClipper = nullptr;
    float levelIn[2] = {};
    float levelOut[2] = {};
    float levelRatio[2] = {1.0f, 1.0f};
    uint8_t restartMeters[2] = {1, 1};
    const BassClipperSettings* settings = nullptr;

    void rebuildTables(const BassClipperSettings& s, int32_t n, float rate);
    // spectrum of `source` times the output low-pass into `target` (may be the source).
    // True when the Nyquist bin kept its bits (then the result is also the
    // one without the Nyquist bin).
    // With `keep` (n + 2 floats, may be null) where the Nyquist bin changed,
    // `keep` receives the spectrum the filter without its Nyquist bin gives
    // the source: its inverse is that filter's result, without a forward.
    bool lowpassB(const float* source, float* target, int32_t n, bool withNyquist, float* keep = nullptr);
    static bool keptValleySpectrumRuns();
    int64_t keptValleySpectra = 0;

    alignas(64) float inputLowpass[kStride] = {};
    alignas(64) float outputLowpass[kStride] = {};
    alignas(64) float restResponse[kStride] = {};
    float softnessTable[34] = {};
    float cachedInHz = -1.0f;
    float cachedOutHz = -1.0f;
    float cachedInSlope = -1.0f;
    float cachedOutSlope = -1.0f;
    int32_t cachedLength = -1;
    float cachedRate = -1.0f;
    float cachedDrive = -1.0f;
    float cachedSoftness = -1.0f;
    FftContext cleanupFft;
};

}  // namespace velorin
