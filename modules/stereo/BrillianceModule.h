// The brilliance module: per channel, a signal that carries the programme's
// upper frequencies one octave lower. Short frames spread over the block
// have their highs flattened to a measured reference level, are laid out at
// a quarter-frame spacing over half the block and stretched back to the
// full length with a zero after every sample (so that, without the mirror
// image, it holds at f what the frames held at 2f); the module's own stereo
// processor merges the overlapping frames under one phase. The result is
// band-limited, kept below what the programme already has by the masking
// analysis of a spectral-only clipper, and added with the effect strength.
#pragma once

#include <cstdint>

#include "core/AlignedAlloc.h"
#include "dsp/AnalysisTables.h"
#include "dsp/BlockContract.h"
#include "dsp/DspModule.h"
#include "dsp/FftWorkMemory.h"
#include "modules/stereo/BrillianceSettings.h"

namespace velorin {

class AdvancedClipper;
struct BlockFraming;
class FftStereoProcessor;
struct ClipperSettings;
struct StereoProcessorSettings;

class BrillianceModule : public DspModule {
public:
    static constexpr int32_t kStride = 4224;
    static constexpr int32_t kMaxOrder = 12;
    static constexpr int32_t kSmallestFrameOrder = 6;

    explicit BrillianceModule(const BrillianceSettings* settings);
    ~BrillianceModule() override;
    // Builds the inner stereo processor and clipper with their records;
    // false when one could not be had.
    bool prepare(const BlockSpec& spec);
    void reset() override;

    // The block (channel-planar, stride 4,224) in place. scratch: the
    // lane's common buffer (at least 512 floats), lent to the clipper's
    // analysis. The traversal picks the channel order and is inverted once.
    void process(const BlockContext& context) noexcept;

    // The low-pass of the next blocks (-1: none; the AM instance's chain
    // step sets it before each call); allowed: it low-passes the channel,
    // otherwise it only lowers the stop.
    void setLowPass(float hz) { lowpassHz = hz; }
    void setLowPassAllowed(bool allowed) { lowpassAllowed = allowed ? 1 : 0; }
    // Set: pairs of real transforms run as one paired transform and the
    // stereo processor merges its bins in one step (much faster; the output
    // changes by rounding only). Clear: every step as the module's output
    // was first taken.
    void setFastArithmetic(uint8_t on) { fastArithmetic = on; }

    // One row of the module's FFT size low-passed in place: bins from
    // trunc(cutoff / rate x N) fall linearly to 0 at 1.5 times it. The
    // spectrum is taken in room (N + 2 floats, aligned as row; row itself
    // will do).
    void lowPassTaper(float* row, float cutoffHz, float* room);

    // The frame order the module uses at a block order: the setting, at
    // least 6, at most the block order - 2.
    static int32_t frameOrderFor(int32_t setting, int32_t blockOrder);

private:
    float lowpassHz = -1.0f;     // -1 none
    uint8_t lowpassAllowed = 1;  // set: lowpassHz only lowers the stop; clear: it low-passes the channel
    uint8_t fastArithmetic = 1;
    const BrillianceSettings* settings = nullptr;

    bool prepared() const;
    void refreshTables(int32_t frameOrder, int32_t period, int32_t length);
    // The low-pass taper's gains by bin for a cutoff bin and length, and the
    // band's rise over bins from .. to - 1, kept for the values they were made for.
    void refreshTaper(int32_t cutoffBin, int32_t length);
    void refreshRise(int32_t from, int32_t to);

    // The steps of process, in their order, on what one block shares.
    struct Pass;
    // The block's geometry and bins for frame order m.
    Pass passOf(const BlockContext& context, const BlockFraming& f, const BrillianceSettings& s,
                int32_t m) const;
    // A channel's frame buffers and weights cleared where no frame writes.
    static void clearFrames(const Pass& p, int32_t c, float* weight);
    // The windowed frames with their highs held to the reference level,
    // written into the frame buffers; their windows summed into weight.
    void buildFrames(const Pass& p, int32_t c, float* weight);
    // The frames stretched to the block, merged under one phase and divided
    // by their weights: the channel's row (P).
    float* stretchAndMerge(const Pass& p, int32_t c, const float* weight);
    // The row band-limited in place.
    void bandOf(const Pass& p, float* samples);
    // The row kept below what is already audible, shaped, low-passed and
    // added to the channel with the effect strength.
    void addToChannel(const Pass& p, int32_t c, float* row);

    AlignedPtr<StereoProcessorSettings> stereoSettings;
    AlignedPtr<FftStereoProcessor> stereoProcessor;
    AlignedPtr<ClipperSettings> clipperSettings;
    AlignedPtr<AdvancedClipper> clipper;

    // The squared sine window of the frames and the ripple lift by bin of
    // the block, kept for the order, period and length they were made for.
    int32_t windowOrder = -1;
    int32_t liftPeriod = -1;
    int32_t liftLength = -1;
    alignas(64) float frameWindow[1 << (kMaxOrder - 2)] = {};
    alignas(64) float rippleLift[1 << (kMaxOrder - 1)] = {};
    int32_t taperCutoffBin = INT32_MIN;
    int32_t taperLength = -1;
    int32_t riseFrom = -1;
    int32_t riseTo = -1;
    alignas(64) float taperGain[(1 << (kMaxOrder - 1)) + 1] = {};
    alignas(64) float riseGain[(1 << (kMaxOrder - 1)) + 1] = {};
};

}  // namespace velorin
