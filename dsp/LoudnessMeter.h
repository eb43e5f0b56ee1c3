// Loudness meter after ITU-R BS.1770 as EBU R128 uses it: K-weighting at
// 48 kHz, blocks of 400 ms formed every 100 ms, an absolute gate at -70 LUFS
// and a relative gate 10 dB below the absolutely gated level.
//
// Two kinds exist. The R128 analyser takes input at any rate (addSample),
// converts it to 48 kHz with its own windowed-sinc resamplers and keeps a
// fine histogram of block levels (2,097,152 bins of 0.5) that the level
// search evaluates at any gain (gatedLevel). The live meter is fed at 48 kHz
// by its owner (filterSample48kLive), keeps a coarse histogram (8,192 bins
// of 8) and computes its integrated value a few bins per call
// (advanceIntegration), so that no call scans the whole histogram.
//
// Level scale: block levels are RMS values of K-weighted samples at the
// internal scale of +-32768 averaged over the two channels; loudness in LUFS
// = 20 log10(level) + kLevelToLufs.
#pragma once

#include <cstdint>

#include "dsp/BlockContract.h"

namespace velorin {

// Window weights and the interpolation table of sin(pi x) / (pi x) that the
// two resamplers of a meter share: entry j holds x = (j - kSincCentre) / 256.
struct LoudnessKernelTable {
    static constexpr int32_t kWindowSize = 1024;
    static constexpr int32_t kSincSize = 528384;
    static constexpr int32_t kSincCentre = 264192;
    static constexpr int32_t kStepsPerUnit = 256;

    float window[kWindowSize];
    float sinc[kSincSize];
};

// Whether the resamplers form their taps' weights eight and four at a time
// in 256-bit registers (the processor has AVX and the form is not switched
// off); the output has the bits of the one-tap form. For testing: false keeps the
// one-tap form, true returns to what the processor allows; the result is
// whether the four-tap form now runs.
bool useWideResamplerTaps(bool on);
bool wideResamplerTapsRun();

// Windowed-sinc rate converter of one channel to 48 kHz. The owner pushes
// input samples; every output sample is formed as soon as more than
// halfWidth input samples follow the read position.
class LoudnessResampler {
public:
    static constexpr int32_t kRingSize = 32768;
    static constexpr int32_t kMaxHalfWidth = 511;

    // Stores one input sample.
    void push(float x)
    {
        ring[writePosition] = x;
        writePosition = (writePosition + 1) & (kRingSize - 1);
    }
    // True while another output sample can be formed.
    bool ready() const
    {
        return ((writePosition - static_cast<int32_t>(readPosition)) & (kRingSize - 1)) > halfWidth;
    }
    // Forms the output sample at the read position and advances it.
    float produce();
    // Whether a and b, fed one sample each in turn, form their outputs at
    // the same positions with the same taps: then both are ready together
    // and each output's tap weights (and the sum of the weights) are the
    // same for the two.
    static bool inStep(const LoudnessResampler& a, const LoudnessResampler& b);
    // a.produce() into *ya and b.produce() into *yb for two resamplers in
    // step, each tap's weight formed once for both; the same bits as the two
    // calls.
    static void producePair(LoudnessResampler& a, LoudnessResampler& b, float* ya, float* yb);

    // Pushes x and hands every output sample it completes to sink(y).
    template <class Sink>
    void process(float x, Sink&& sink)
    {
        push(x);
        while (ready()) sink(produce());
    }

    // The kernel table the meter shares between its channels.
    const LoudnessKernelTable* kernelTable() const { return table; }

private:
    // The meter places the resampler on zeroed storage and sets its rate.
    friend class LoudnessMeter;
    friend struct ModuleStateAccess<LoudnessResampler>;

    float ring[kRingSize];
    int32_t writePosition;
    int32_t halfWidth;  // taps on each side
    float tapStep;      // min(48000 / rate, 1): the cutoff relative to the input rate
    float inputStep;    // input samples per output sample
    double readPosition;
    LoudnessKernelTable* table;
};

class LoudnessMeter {
public:
    // LUFS = 20 log10(level) + kLevelToLufs.
    static constexpr float kLevelToLufs = -87.9961472f;
    // Linear window level whose 20 log10 is the window's loudness in LUFS.
    static constexpr float kWindowLevelScale = 3.98284646508e-05f;
    // -70 LUFS on the level scale.
    static constexpr float kAbsoluteGate = 7.9397598f;
    static constexpr int32_t kRingLength = 19200;  // 400 ms at 48 kHz
    static constexpr int32_t kBlockHop = 4800;     // 100 ms at 48 kHz
    static constexpr int32_t kWindowCount = 4;
    static constexpr int32_t kWindowCapacity = 150;
    static constexpr int32_t kWindowLengths[kWindowCount] = {1, 15, 50, 150};

    static constexpr int32_t kAnalyserBins = 2097152;
    static constexpr float kAnalyserBinWidth = 0.5f;
    static constexpr int32_t kAnalyserHalfWidthBase = 64;
    static constexpr int32_t kLiveBins = 8192;
    static constexpr float kLiveBinWidth = 8.0f;
    static constexpr int32_t kLiveHalfWidthBase = 4;

    struct Channel {
        float gainDb;      // set by the owner through setChannelGain
        float gainFactor;  // 10^(gainDb / 20), 0 below -90 dB
        LoudnessResampler* resampler;
        // The two newest, newest last (all the filters read): pre-filter
        // input and output, high-pass input and output.
        double preIn[2];
        double preOut[2];
        double highIn[2];
        double highOut[2];
        float ring[kRingLength];  // K-weighted samples
        int32_t ringIndex;
    };

    // The R128 analyser: fine histogram, half-width base 64. Null when
    // memory runs out. Resamplers, kernel table and meter are separate
    // 64-byte aligned blocks on zeroed storage; the table starts with
    // resetHistogram's contents.
    static LoudnessMeter* createAnalyser();
    // The live meter: coarse histogram, the given half-width base.
    static LoudnessMeter* createLive(int32_t halfWidthBase = kLiveHalfWidthBase);
    // Releases the kernel table, the two resamplers, then the meter.
    static void destroy(LoudnessMeter* meter);

    // Gives a kernel table its first contents: the window 0, the first half
    // of the interpolation table -1.0, the second half 0.
    static void resetHistogram(LoudnessKernelTable* table);
    // Sets up a resampler for the input rate; with buildTables also fills
    // the window weights and the interpolation table. Returns the largest
    // half-width (511).
    static int32_t setSampleRate(LoudnessResampler* resampler, int32_t halfWidthBase, bool buildTables,
                                 float rate);

    // Clears histogram, filter histories, rings, windows, gate sums and the
    // live scan state; gains, half-width base, gate and pointers stay.
    void reset();
    void setChannelGain(int32_t channel, float db);

    // The analyser's input at any rate, channels 0 and 1 in turn; the sample
    // is multiplied by the channel's gain factor first.
    void addSample(int32_t rate, int32_t channel, float sample);
    // The analyser's input at its own rate (kMinNativeRate to 48,000 Hz):
    // K-weighting designed for that rate and 400 ms blocks every 100 ms of
    // it, with no rate conversion; channels 0 and 1 in turn, each sample
    // multiplied by the channel's gain factor first. At 48 kHz the same as
    // addSample.
    void addSampleAtRate(int32_t rate, int32_t channel, float sample);
    // count interleaved two-channel frames; the same as 2 x count calls.
    void addFramesAtRate(int32_t rate, const float* frames, int32_t count);
    static constexpr int32_t kMinNativeRate = 8000;
    static bool servesAtRate(int32_t rate) { return rate >= kMinNativeRate && rate <= 48000; }

    // K-weighting (shelving pre-filter, then high-pass with the numerator
    // 1, -2, 1) of one rate; feedback terms with the signs they are added
    // with.
    struct KWeighting {
        double preB0, preB1, preB2, preA1, preA2, highA1, highA2;
    };
    static KWeighting kWeightingFor(double rate);

    // One sample at 48 kHz; a block is formed after channel 1.
    void filterSample48k(int32_t channel, float sample);
    // The live meter's input at 48 kHz, multiplied by the channel's gain
    // factor; a block is formed after channel channelCount - 1, over the
    // rings of channels 0 .. channelCount - 1 (the divisor stays that of two
    // channels).
    void filterSample48kLive(int32_t channel, int32_t channelCount, float sample);
    // The live meter's input of channel `channel` of two at the converter's
    // rate: every output the converter completes through filterSample48kLive.
    void convertLive(int32_t channel, float sample);
    // convertLive(0, first), then convertLive(1, second), with the two
    // converters' outputs formed in pairs while they are in step (the same
    // bits and the same order of the meter's inputs).
    void convertLivePair(float first, float second);
    // Advances the live integration by binCount bins and returns the
    // integrated loudness in LUFS (the last complete result).
    float advanceIntegration(int32_t binCount);

    // Relatively gated RMS level of the histogram as it would be after a
    // gain: the gates are applied to the scaled levels. The count of blocks
    // above the absolute gate is stored in absoluteCount when given.
    float gatedLevel(float gain, int64_t* absoluteCount = nullptr) const;
    // Integrated loudness in LUFS of what was measured (gain 1); -inf
    // when no block passed the absolute gate.
    float integratedLoudness() const;
    // Loudness in LUFS of window i (0: the last block, 1..3: the last 15,
    // 50 and 150 blocks); -inf while empty.
    float windowLoudness(int32_t i) const;
    // Blocks formed since the last reset.
    int64_t blockCount() const;

    // Linear level of window w (the window of windowLoudness(w)).
    float windowLevel(int32_t w) const { return windowLevels[w]; }
    // Channel c's rate converter to 48 kHz.
    LoudnessResampler* resampler(int32_t channel) const { return channels[channel].resampler; }

private:
    friend struct ModuleStateAccess<LoudnessMeter>;

    Channel channels[2];
    uint8_t primed;
    int32_t lastRate;  // -1 after a reset
    uint8_t changed;   // set at a reset and after every block
    uint8_t newBlock;  // the live integration's flag, set likewise
    int32_t halfWidthBase;
    float absoluteGate;
    int64_t gatedCount;
    float gatedSum;  // sum of squared levels above the absolute gate
    float windowRings[kWindowCount][kWindowCapacity];
    int32_t windowPositions[kWindowCount];
    float windowLevels[kWindowCount];
    int32_t binCount;
    float binWidth;
    int64_t* histogram;  // binCount counts, in the meter's own allocation
    // Lowest and highest bin counted since the reset (empty: lowest > highest),
    // so that evaluations skip the empty ends of the fine histogram.
    int32_t lowestBin;
    int32_t highestBin;
    // The histogram dither's generator: the meter's own, restarted by each
    // reset, so that one input gives one measurement on every run (the
    // process-wide rand() is seeded from the clock and shared with other
    // threads).
    unsigned int ditherSeed = 1;
    // Live integration: scan position (-1 idle), start bin, gate, sums, result.
    int32_t scanPosition;
    int32_t startBin;
    float relativeGate;
    int64_t scanCount;
    float scanSum;
    float integrated;
    LoudnessKernelTable* kernelTable;
    // The filters, ring length and hop in use: those of 48 kHz, or of the
    // rate of addSampleAtRate (weightingRate; 0 for 48 kHz).
    KWeighting weighting = kWeightingFor(48000.0);
    int32_t ringLength = kRingLength;
    int32_t blockHop = kBlockHop;
    int32_t weightingRate = 0;

    // Filters, ring length and hop for a rate (0: the 48 kHz ones).
    void useRate(int32_t rate);
    // The counters, positions, flags and sums of reset, arrays left alone.
    void resetState();
    static LoudnessMeter* create(int32_t bins, float width, int32_t halfWidthBase);
    // K-weights one sample into the channel's ring; true when the ring index
    // is at the end of a 100 ms hop (the index is advanced afterwards).
    bool kWeight(Channel& c, float sample, bool formsBlock);
    void formBlock(int32_t channelCount);
};

}  // namespace velorin
