// The repair stages through the processor, its framework and its chain, on
// sines and on tests/data/music-a.wav: the declipper, dequantizer,
// delossifier and dehummer switched on as a settings file would, with 0, 1
// and 4 processing lanes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "ProcessorRig.h"
#include "core/FftSpecs.h"
#include "platform/FftKit.h"
#include "support/TestSupport.h"

namespace velorin {

namespace {

constexpr double kRate = 44100.0;
constexpr double kTwoPi = 6.283185307179586;

struct Processed {
    std::vector<float> output;  // aligned with the input
    int32_t latency = 0;        // interleaved samples
};

// Interleaved input through a processor with `lanes` lanes; the output
// without the reported delay.
Processed process(int lanes, const std::function<void(ProcessorSettings&)>& configure,
                  const std::vector<float>& input, int32_t blockOrder = 12)
{
    FramedProcessor rig(lanes);
    configure(*rig.settings);
    Processor& p = *rig.p;
    p.sw.blockOrder = blockOrder;
    const size_t frames = input.size() / 2;
    const size_t tail = 16384;
    std::vector<float> raw(2 * (frames + tail));
    for (size_t t = 0; t < frames + tail; ++t) {
        for (int c = 0; c < 2; ++c) {
            float s = t < frames ? input[2 * t + c] : 0.0f;
            p.processSample(s, c, static_cast<float>(kRate));
            raw[2 * t + c] = s;
        }
    }
    Processed r;
    r.latency = p.latencyTotal;
    const size_t delay = static_cast<size_t>(p.latencyTotal / 2);
    r.output.assign(raw.begin() + 2 * delay, raw.begin() + 2 * (delay + frames));
    return r;
}

std::vector<float> sine(size_t frames, double hz, double amplitude)
{
    std::vector<float> x(2 * frames);
    for (size_t t = 0; t < frames; ++t)
        x[2 * t] = x[2 * t + 1] = static_cast<float>(amplitude * std::sin(kTwoPi * hz * t / kRate));
    return x;
}

double rms(const std::vector<float>& x, size_t from, size_t to)
{
    double sum = 0.0;
    for (size_t i = 2 * from; i < 2 * to; ++i) sum += static_cast<double>(x[i]) * x[i];
    return std::sqrt(sum / static_cast<double>(2 * (to - from)));
}

double rmsError(const std::vector<float>& a, const std::vector<float>& b, size_t from, size_t to)
{
    double sum = 0.0;
    for (size_t i = 2 * from; i < 2 * to; ++i)
        sum += (static_cast<double>(a[i]) - b[i]) * (static_cast<double>(a[i]) - b[i]);
    return std::sqrt(sum / static_cast<double>(2 * (to - from)));
}

double dB(double ratio)
{
    return 20.0 * std::log10(ratio);
}

float peak(const std::vector<float>& x, size_t from, size_t to)
{
    float p = 0.0f;
    for (size_t i = 2 * from; i < 2 * to; ++i) p = std::max(p, std::fabs(x[i]));
    return p;
}

std::vector<float> music()
{
    return waveSamples(std::string(VELORIN_TEST_DATA) + "/music-a.wav");
}

// -40 dBFS at 50 Hz with harmonics to 250 Hz, falling by 1/k.
float hum(size_t t)
{
    double v = 0.0;
    for (int k = 1; k <= 5; ++k)
        v += std::sin(kTwoPi * 50.0 * k * static_cast<double>(t) / kRate + 0.3 * k) / k;
    return static_cast<float>(327.68 * v);
}

// Amplitude of the component at exactly `hz` in channel 0 of [from, to).
double lineAmplitude(const std::vector<float>& x, size_t from, size_t to, double hz)
{
    std::complex<double> sum = 0.0;
    for (size_t t = from; t < to; ++t)
        sum += static_cast<double>(x[2 * t]) * std::polar(1.0, -kTwoPi * hz * static_cast<double>(t) / kRate);
    return 2.0 * std::abs(sum) / static_cast<double>(to - from);
}

// Energy of channel 0 between lo and hi Hz over [from, to), from
// 4,096-point spectra of consecutive segments.
double bandEnergy(const std::vector<float>& x, size_t from, size_t to, double lo, double hi)
{
    ensureFftSpecs();
    std::vector<float> segment(4098);
    std::vector<uint8_t> work(static_cast<size_t>(fftWorkBufferSize));
    double energy = 0.0;
    for (size_t s = from; s + 4096 <= to; s += 4096) {
        for (int i = 0; i < 4096; ++i) segment[i] = x[2 * (s + i)];
        fkFftFwdRToCCS32(segment.data(), segment.data(), fftSpec(12), work.data());
        for (int k = static_cast<int>(lo * 4096 / kRate); k <= static_cast<int>(hi * 4096 / kRate); ++k)
            energy += static_cast<double>(segment[2 * k]) * segment[2 * k] +
                      static_cast<double>(segment[2 * k + 1]) * segment[2 * k + 1];
    }
    return energy;
}

}  // namespace

// A dehummer trained on 2,047 blocks of hum (the training ends by itself),
// then fed five seconds of the music with that hum: with the music 40 dB
// down the hum lines come out at least 20 dB lower; at the music's own level,
// where its bass is louder than the hum in the same bins, the lines are
// still lowered and the band from 1 to 4 kHz moves by less than 1 dB.
TEST(RepairEndToEnd, DehummerRemovesTrainedHumFromMusic)
{
    const std::vector<float> tune = music();
    const size_t length = 5 * 44100;
    const size_t training = 2047 * 2048 + 4096;
    const size_t frames = training + 2 * length;
    std::vector<float> input(2 * frames);
    for (size_t t = 0; t < frames; ++t) {
        const float h = hum(t);
        const size_t m = t < training ? 0 : (t - training) % length;
        const float gain = t < training ? 0.0f : (t < training + length ? 0.01f : 1.0f);
        input[2 * t] = gain * tune[2 * m] + h;
        input[2 * t + 1] = gain * tune[2 * m + 1] + h;
    }
    const Processed r = process(
        1,
        [](ProcessorSettings& s) {
            s.dehummer1.enable = 1;
            s.dehummer1.collect = 1;
        },
        input);
    const size_t quietFrom = training + 44100, quietTo = training + length - 8192;
    const size_t loudFrom = training + length + 44100, loudTo = frames - 16384;
    for (int k = 1; k <= 5; ++k) {
        const double quiet = lineAmplitude(r.output, quietFrom, quietTo, 50.0 * k) /
                             lineAmplitude(input, quietFrom, quietTo, 50.0 * k);
        const double loud = lineAmplitude(r.output, loudFrom, loudTo, 50.0 * k) /
                            lineAmplitude(input, loudFrom, loudTo, 50.0 * k);
        EXPECT_LT(dB(quiet), -20.0) << 50 * k << " Hz";
        EXPECT_LT(dB(loud), -0.5) << 50 * k << " Hz";
    }
    EXPECT_NEAR(10.0 * std::log10(bandEnergy(r.output, loudFrom, loudTo, 1000.0, 4000.0) /
                                  bandEnergy(input, loudFrom, loudTo, 1000.0, 4000.0)),
                0.0, 1.0);
}

// DcEnable on: a clean -6 dBFS sine passes within 0.1 dB; a 0.9 FS sine
// clipped at 0.5 FS comes back with peaks above 0.55 FS and at least 3 dB
// less error; 0, 1 and 4 lanes give the same bits.
TEST(RepairEndToEnd, DeclipperRebuildsAClippedSine)
{
    const auto on = [](ProcessorSettings& s) { s.declipper.enabled = 1; };
    const size_t frames = 44100, from = 8192, to = frames - 8192;
    const std::vector<float> clean = sine(frames, 313.0, 16384.0);
    const Processed passed = process(1, on, clean);
    EXPECT_NEAR(dB(rms(passed.output, from, to) / rms(clean, from, to)), 0.0, 0.1);

    const std::vector<float> loud = sine(frames, 313.0, 0.9 * 32768.0);
    const std::vector<float> damaged = clipped(loud, 0.5f * 32768.0f);
    const Processed one = process(1, on, damaged);
    EXPECT_GT(peak(one.output, from, to), 0.55f * 32768.0f);
    EXPECT_LT(dB(rmsError(one.output, loud, from, to) / rmsError(damaged, loud, from, to)), -3.0);
    for (int lanes : {0, 4}) {
        const Processed other = process(lanes, on, damaged);
        ASSERT_EQ(other.output.size(), one.output.size());
        EXPECT_EQ(std::memcmp(other.output.data(), one.output.data(), sizeof(float) * one.output.size()), 0)
            << lanes << " lanes";
    }
}

// The music clipped at -6 dBFS comes back at least 1 dB closer.
TEST(RepairEndToEnd, DeclipperBringsClippedMusicCloser)
{
    const std::vector<float> original = music();
    ASSERT_GT(original.size(), 2u * 600000u);
    const std::vector<float> damaged = clipped(original, 16384.0f);
    const Processed r = process(
        1, [](ProcessorSettings& s) { s.declipper.enabled = 1; }, damaged);
    const size_t from = 8192, to = original.size() / 2 - 8192;
    EXPECT_LT(dB(rmsError(r.output, original, from, to) / rmsError(damaged, original, from, to)), -1.0);
}

// DqEnable with DqBits 8: an 8-bit -6 dBFS sine comes back with at least 6
// dB less error, the same with four lanes.
TEST(RepairEndToEnd, DequantizerRestoresAnEightBitSine)
{
    const size_t frames = 44100, from = 8192, to = frames - 8192;
    const std::vector<float> clean = sine(frames, 997.3, 16384.0);
    std::vector<float> coarse(clean.size());
    for (size_t i = 0; i < clean.size(); ++i) coarse[i] = 256.0f * std::round(clean[i] / 256.0f);
    const auto eightBits = [](ProcessorSettings& s) {
        s.dequantizer.enabled = 1;
        s.dequantizer.inputBits = 8.0f;
    };
    const Processed r = process(1, eightBits, coarse);
    EXPECT_LT(dB(rmsError(r.output, clean, from, to) / rmsError(coarse, clean, from, to)), -6.0);
    const Processed four = process(4, eightBits, coarse);
    EXPECT_EQ(std::memcmp(four.output.data(), r.output.data(), sizeof(float) * r.output.size()), 0);
}

// DlEnab and DLPrEnab: a steady sine keeps its level within 0.1 dB, the
// reported latency grows by exactly 5,760 and the difference output is at
// least 80 dB down.
TEST(RepairEndToEnd, DelossifierDelaysASteadySine)
{
    const size_t frames = 60000, from = 12000, to = frames - 12000;
    const std::vector<float> tone = sine(frames, 1000.0, 16384.0);
    const Processed plain = process(
        1, [](ProcessorSettings&) {}, tone);
    const Processed killer = process(
        1, [](ProcessorSettings& s) { s.delossifier.enabled = 1; }, tone);
    EXPECT_EQ(killer.latency - plain.latency, 5760);
    EXPECT_NEAR(dB(rms(killer.output, from, to) / rms(tone, from, to)), 0.0, 0.1);
    EXPECT_LT(rmsError(killer.output, tone, from, to), 1e-3 * rms(tone, from, to));
    const Processed difference = process(
        1,
        [](ProcessorSettings& s) {
            s.delossifier.enabled = 1;
            s.delossifier.difference = 1;
        },
        tone);
    EXPECT_LT(dB(rms(difference.output, from, to) / rms(tone, from, to)), -80.0);
}

}  // namespace velorin
