// Meter values that the chain's stages publish for the processor's meter
// hops. A stage stores its meter's two values (channels 0 and 1, or one
// value twice) once per block on the lane that ran it, and counts the
// block; the reader takes the values without a lock and sees a stage that
// stopped by a count that stands still. Relaxed stores only: no lock, no
// allocation and no call into the system on the audio path.
#pragma once

#include <cstdint>

#include "core/RelaxedValue.h"

namespace velorin {

enum class StageMeter : uint8_t {
    ClipperOutput,       // the advanced clipper's output level ratio per channel
    ClipperBassClip,     // the advanced clipper stages' final level per channel
    DeEsser,             // the highs' level over the de-esser limit (at most 1)
    ImmersiveBass,       // the Immersive Bass level per channel
    BassBoost,           // the bass boost's bass output level per channel
    BassClipper,         // the bass clipper's output to input level ratio per channel
    TrueBass1,           // True Bass band 1's generated level per channel
    TrueBass2,           // and band 2's
    SubBassCompressor,   // the Sub Bass Boost compressor's gain per channel
    SubBassEffect,       // the Sub Bass Boost's effect per channel
    Declipper,           // the declipper's input peak and output peak
    Bs412HotCompressor,  // the BS.412 safety compressor's gain per channel
    MpegNess,            // the hole filler's lossy-coding detection score
    BassEqBand0,         // .. BassEqBand0 + 8: the Bass EQ band gains per channel
    // The multiband containers' band gains per channel, nine bands each:
    // the gain of each band's engine in the last block.
    Multiband1Band0 = BassEqBand0 + 9,
    Multiband2Band0 = Multiband1Band0 + 9,
    NaturalDynamicsBand0 = Multiband2Band0 + 9,
    AutoEqBand0 = NaturalDynamicsBand0 + 9,
    // The AGC: the pre-AGC's gain, then the four level bars (bar 1 the
    // bass band, bar 2 the main band, bars 3 and 4 the bands above), the
    // bass band's and the top band's gains on a linear scale.
    PreAgc = AutoEqBand0 + 9,
    AgcBar1,
    AgcBar2,
    AgcBar3,
    AgcBar4,
    AgcBass,
    AgcHigh,
    // Per container the least band gain of the last block per channel
    // (the stage's deepest gain reduction).
    AgcLeast,
    Multiband1Least,
    Multiband2Least,
    // The compressor after the AGC (its band engine or its AGC engine,
    // whichever runs), the old wideband compressor (its gain under its
    // maximum volume, or the RMS-style AGC's output to input level) and the
    // new wideband compressor: their gain per channel.
    AgcCompressor,
    OldWideband,
    NewWideband,
    // The old multiband compressor's ten band gains per channel, then the
    // least of them.
    OldMultibandBand1,
    OldMultibandLeast = OldMultibandBand1 + 10,
    // The stereo measurements at the input and the output of their stage
    // (first and second value): the Stereo Boost's side share, the Stereo
    // Image's phase and width, and the stereo delay's input width and the
    // extra stereo it adds after its limiter.
    StereoBoost,
    StereoImagePhase,
    StereoImageWidth,
    StereoDelay,
    Count,
};

constexpr int kStageMeterCount = static_cast<int>(StageMeter::Count);
constexpr int kBassEqMeterBands = 9;
constexpr int kBandMeterBands = 9;
constexpr int kOldMultibandMeterBands = 10;

// The meter of band b of a family that starts at first.
constexpr StageMeter bandMeter(StageMeter first, int band)
{
    return static_cast<StageMeter>(static_cast<int>(first) + band);
}

struct StageMeterSlot {
    RelaxedValue<float> value[2] = {-1.0f, -1.0f};
    RelaxedValue<uint32_t> blocks{0};
};

class StageMeters {
public:
    void publish(StageMeter meter, float first, float second) noexcept
    {
        StageMeterSlot& s = slots_[static_cast<int>(meter)];
        s.value[0].store(first);
        s.value[1].store(second);
        s.blocks.store(s.blocks.load() + 1);
    }
    const StageMeterSlot& slot(int meter) const { return slots_[meter]; }

private:
    StageMeterSlot slots_[kStageMeterCount];
};

}  // namespace velorin
