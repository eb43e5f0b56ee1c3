// The highs stage and the speech detection through the processor, its
// framework and its chain on tests/data/music-a.wav: the highs generator
// with its change swapped between the channels and passed through the highs
// noise gate, and the speech detection handing its result to the lanes,
// give the same bits with 0, 1 and 4 processing lanes; on the music low-passed
// at 10.5 kHz the generator adds energy above 11.5 kHz to what the chain's
// other stages (at their factory settings) put there.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "platform/FftKit.h"
#include "support/TestSupport.h"
#include "tests/app/FramedProcessor.h"

namespace velorin {

namespace {

constexpr float kRate = 44100.0f;

// The music low-passed at 10.5 kHz (a Blackman-windowed sinc of 255 taps).
std::vector<std::vector<float>> musicChannels(size_t frames)
{
    const std::vector<float> x = waveSamples(std::string(VELORIN_TEST_DATA) + "/music-a.wav");
    constexpr int kTaps = 255;
    constexpr int kMid = kTaps / 2;
    const double fc = 10500.0 / kRate;
    std::vector<double> h(kTaps);
    for (int i = 0; i < kTaps; ++i) {
        const double n = i - kMid;
        const double sinc = n == 0 ? 2.0 * fc : std::sin(2.0 * M_PI * fc * n) / (M_PI * n);
        const double w = 0.42 - 0.5 * std::cos(2.0 * M_PI * i / (kTaps - 1)) +
                         0.08 * std::cos(4.0 * M_PI * i / (kTaps - 1));
        h[static_cast<size_t>(i)] = sinc * w;
    }
    std::vector<std::vector<float>> in(2, std::vector<float>(frames, 0.0f));
    const size_t available = x.size() / 2;
    for (int c = 0; c < 2; ++c)
        for (size_t t = 0; t < frames; ++t) {
            double sum = 0.0;
            for (int i = 0; i < kTaps; ++i) {
                const size_t at = t + static_cast<size_t>(i);
                if (at >= static_cast<size_t>(kMid) && at - kMid < available)
                    sum += h[static_cast<size_t>(i)] * x[2 * (at - kMid) + c];
            }
            in[static_cast<size_t>(c)][t] = static_cast<float>(sum);
        }
    return in;
}

// Energy of a channel from lo Hz up, over 4,096-point segments.
double energyAbove(const std::vector<float>& x, size_t from, size_t to, double lo)
{
    std::vector<float> segment(4098);
    std::vector<uint8_t> work(static_cast<size_t>(fftWorkBufferSize));
    double energy = 0.0;
    for (size_t s = from; s + 4096 <= to; s += 4096) {
        std::memcpy(segment.data(), &x[s], 4096 * sizeof(float));
        fkFftFwdRToCCS32(segment.data(), segment.data(), fftSpec(12), work.data());
        for (int k = static_cast<int>(lo * 4096 / kRate); k <= 2048; ++k)
            energy += static_cast<double>(segment[2 * k]) * segment[2 * k] +
                      static_cast<double>(segment[2 * k + 1]) * segment[2 * k + 1];
    }
    return energy;
}

// gated: the change is swapped between the channels and passed through the
// highs noise gate at a low level.
std::vector<std::vector<float>> processed(int lanes, bool highsOn, bool gated,
                                          const std::vector<std::vector<float>>& in)
{
    FramedProcessor rig(lanes);
    ProcessorSettings& s = *rig.settings;
    s.highsWorker.on = highsOn ? 1 : 0;
    if (gated) {
        s.highsWorker.swap_channels = 1;
        s.noiseGateLevels[1].scale = 1.5f;
        s.noiseGateLevels[1].applyTo(s.noiseGate[1], 409.6f);
    }
    s.analFmDe.on = 1;
    return rig.run(in, kRate);
}

}  // namespace

TEST(HighsStageEndToEnd, SameBitsWithAnyLaneCountAndNewHighs)
{
    const size_t frames = 2 * 44100, from = 16384, to = frames - 16384;
    const std::vector<std::vector<float>> in = musicChannels(frames);
    const std::vector<std::vector<float>> one = processed(1, true, true, in);
    for (int lanes : {0, 4}) {
        const std::vector<std::vector<float>> other = processed(lanes, true, true, in);
        for (int c = 0; c < 2; ++c) {
            ASSERT_EQ(other[c].size(), one[c].size());
            EXPECT_EQ(std::memcmp(other[c].data(), one[c].data(), sizeof(float) * one[c].size()), 0)
                << lanes << " lanes, channel " << c;
        }
    }
    const std::vector<std::vector<float>> on = processed(1, true, false, in);
    const std::vector<std::vector<float>> off = processed(1, false, false, in);
    for (int c = 0; c < 2; ++c)
        EXPECT_GT(energyAbove(on[c], from, to, 11500.0), 1.02 * energyAbove(off[c], from, to, 11500.0))
            << "channel " << c << ": more above 11.5 kHz than the chain's own stages give";
}

}  // namespace velorin
