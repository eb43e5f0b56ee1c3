// The three features of the spectral worker on real signals through the
// lane's framing: the hole filler fills a cut-off top band, the highs
// generator adds highs to band-limited music without moving the mids, and
// the bass exciter adds the 2nd harmonic of a bass tone.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <random>

#include "modules/SpectralWorkerSupport.h"
#include "modules/spectral/SpectralWorkerMath.h"

namespace velorin {
namespace {

constexpr double kRate = 44100.0;

// Energy of x[from, from + 2^order) between two frequencies, by a Hann-
// windowed transform.
double bandEnergy(const std::vector<float>& x, size_t from, int32_t order, double lo, double hi)
{
    const int32_t n = 1 << order;
    std::vector<float> frame(n + 2);
    for (int32_t i = 0; i < n; ++i)
        frame[i] = x[from + i] * static_cast<float>(0.5 - 0.5 * std::cos(2.0 * std::numbers::pi * i / n));
    std::vector<uint8_t> work(fftWorkBufferSize + 64);
    spectral_worker::forwardFft(frame.data(), frame.data(), order, work.data());
    double e = 0.0;
    for (int32_t k = 0; k <= n / 2; ++k) {
        const double f = k * kRate / n;
        if (f >= lo && f < hi)
            e += static_cast<double>(frame[2 * k]) * frame[2 * k] +
                 static_cast<double>(frame[2 * k + 1]) * frame[2 * k + 1];
    }
    return e;
}

// Noise falling by 3 dB per octave, made of tones up to `top` Hz only.
std::vector<float> pinkTones(int32_t count, double top, unsigned seed)
{
    std::mt19937 rng(seed);
    std::uniform_real_distribution<double> phase(0.0, 2.0 * std::numbers::pi);
    std::vector<double> acc(count, 0.0);
    for (double f = 40.0; f < top; f *= 1.015) {
        const double a = 300.0 / std::sqrt(f / 40.0);
        const double p = phase(rng);
        const double w = 2.0 * std::numbers::pi * f / kRate;
        for (int32_t i = 0; i < count; ++i) acc[i] += a * std::sin(w * i + p);
    }
    return std::vector<float>(acc.begin(), acc.end());
}

// x with everything above `hz` removed (one transform of 2^16 samples).
std::vector<float> lowPassed(std::vector<float> x, double hz)
{
    const int32_t order = 16;
    const int32_t n = 1 << order;
    x.resize(n, 0.0f);
    std::vector<float> s(n + 2);
    std::vector<uint8_t> work(fftWorkBufferSize + 64);
    spectral_worker::forwardFft(x.data(), s.data(), order, work.data());
    for (int32_t k = 0; k <= n / 2; ++k) {
        if (k * kRate / n > hz) s[2 * k] = s[2 * k + 1] = 0.0f;
    }
    spectral_worker::inverseFft(s.data(), x.data(), order, work.data());
    return x;
}

TEST(SpectralWorkerSignals, HoleFillerFillsTheMissingTopBand)
{
    ensureFftSpecs();
    WorkerRig rig(SpectralFeature::HoleFiller, 4096, 2048);
    rig.settings.detect_mp3 = 0;
    const std::vector<float> in = pinkTones(3 << 14, 16000.0, 1);
    const auto out = rig.run({in, in});
    const size_t from = 1 << 15;
    const double before = bandEnergy(in, from, 14, 17000.0, 20000.0) + 1e-9;
    const double after = bandEnergy(out[0], from, 14, 17000.0, 20000.0);
    EXPECT_GE(10.0 * std::log10(after / before), 10.0) << after << " " << before;
    EXPECT_EQ(SpectralWorkerState::ringAdvance(*rig.worker), 7);
    // The band below the cutoff keeps its level.
    const double mids = 10.0 * std::log10(bandEnergy(out[0], from, 14, 1000.0, 4000.0) /
                                          bandEnergy(in, from, 14, 1000.0, 4000.0));
    EXPECT_LT(std::fabs(mids), 1.0);
}

// With histograms shown the hole filler's ring frames are those of a run
// without, sorted in descending order (all 513 values), the input planes
// with the knee marked by two values of 10,000 where a knee was found.
TEST(SpectralWorkerSignals, HoleFillerHistogramFramesAreTheSortedFrames)
{
    ensureFftSpecs();
    WorkerRig plain(SpectralFeature::HoleFiller, 4096, 2048);
    WorkerRig sorted(SpectralFeature::HoleFiller, 4096, 2048);
    sorted.settings.show_histograms = 1;
    const std::vector<float> in = lowPassed(pinkTones(3 << 13, 16000.0, 3), 11000.0);
    plain.run({in, in});
    sorted.run({in, in});
    const int32_t frames = SpectralWorkerState::ringAdvance(*sorted.worker);
    ASSERT_GT(frames, 0);
    ASSERT_EQ(SpectralWorkerState::ringAdvance(*plain.worker), frames);
    constexpr int32_t kValues = SpectralWorker::kSegmentBins + 1;
    int32_t marked = 0;
    for (int32_t r = 0; r < frames; ++r) {
        const int32_t slot = (SpectralWorkerState::ringPreviousIndex(*sorted.worker) + r) &
                             SpectrumHistoryRing::kIndexMask;
        for (int32_t plane = 0; plane < SpectrumHistoryRing::kPlanes; ++plane) {
            std::vector<float> expected(plain.ring->frame(plane, slot),
                                        plain.ring->frame(plane, slot) + kValues);
            std::sort(expected.begin(), expected.end(), std::greater<float>());
            const float* got = sorted.ring->frame(plane, slot);
            int32_t marks = 0;
            for (int32_t k = 0; k < kValues; ++k) {
                if (plane < 2 && got[k] == 10000.0f && expected[k] != 10000.0f) {
                    ++marks;
                    continue;
                }
                ASSERT_EQ(got[k], expected[k]) << "frame " << r << ", plane " << plane << ", value " << k;
            }
            ASSERT_TRUE(marks == 0 || marks == 2) << marks;
            marked += marks > 0;
            EXPECT_EQ(got[kMagnitudeFrameCount], 512.0f);
        }
    }
    EXPECT_GT(marked, 0);
}

// The refinement's ring frames (the highs generator's short-time loop, and
// the one frame of both features over a short block, 513 bins or fewer)
// with histograms shown are those of a run without, sorted in descending
// order, every value of the frame.
TEST(SpectralWorkerSignals, RefinementHistogramFramesAreTheSortedFrames)
{
    ensureFftSpecs();
    struct Case {
        SpectralFeature feature;
        int32_t length;
        int32_t overlap;
        int32_t bins;  // the frame's count; values 0 .. bins
    };
    const Case cases[] = {
        {SpectralFeature::Highs, 4096, 2048, 512},    {SpectralFeature::Highs, 1024, 512, 512},
        {SpectralFeature::Highs, 512, 256, 256},      {SpectralFeature::HoleFiller, 1024, 512, 512},
        {SpectralFeature::HoleFiller, 512, 256, 256},
    };
    const std::vector<float> in = lowPassed(pinkTones(3 << 13, 16000.0, 5), 11000.0);
    for (const Case& c : cases) {
        WorkerRig plain(c.feature, c.length, c.overlap);
        WorkerRig sorted(c.feature, c.length, c.overlap);
        sorted.settings.show_histograms = 1;
        plain.run({in, in});
        sorted.run({in, in});
        const int32_t frames = SpectralWorkerState::ringAdvance(*sorted.worker);
        ASSERT_GT(frames, 0) << c.length;
        ASSERT_EQ(SpectralWorkerState::ringAdvance(*plain.worker), frames) << c.length;
        for (int32_t r = 0; r < frames; ++r) {
            const int32_t slot = (SpectralWorkerState::ringPreviousIndex(*sorted.worker) + r) &
                                 SpectrumHistoryRing::kIndexMask;
            for (int32_t plane = 0; plane < SpectrumHistoryRing::kPlanes; ++plane) {
                std::vector<float> expected(plain.ring->frame(plane, slot),
                                            plain.ring->frame(plane, slot) + c.bins + 1);
                std::sort(expected.begin(), expected.end(), std::greater<float>());
                const float* got = sorted.ring->frame(plane, slot);
                for (int32_t k = 0; k <= c.bins; ++k)
                    ASSERT_EQ(got[k], expected[k])
                        << c.length << " frame " << r << ", plane " << plane << ", value " << k;
                EXPECT_EQ(got[kMagnitudeFrameCount], static_cast<float>(c.bins)) << c.length;
                EXPECT_EQ(plain.ring->maxima[plane % 2][slot], sorted.ring->maxima[plane % 2][slot]);
            }
        }
    }
}

TEST(SpectralWorkerSignals, HighsGeneratorAddsHighsToBandLimitedMusic)
{
    ensureFftSpecs();
    const std::vector<float> wav = waveSamples(std::string(VELORIN_TEST_DATA) + "/music-a.wav");
    ASSERT_GE(wav.size(), static_cast<size_t>(2 << 16));
    std::vector<float> left(1 << 16);
    std::vector<float> right(1 << 16);
    for (size_t i = 0; i < left.size(); ++i) {
        left[i] = wav[2 * i];
        right[i] = wav[2 * i + 1];
    }
    left = lowPassed(left, 11000.0);
    right = lowPassed(right, 11000.0);
    WorkerRig rig(SpectralFeature::Highs, 4096, 2048);
    const auto out = rig.run({left, right});
    const size_t from = 1 << 14;
    for (int32_t c = 0; c < 2; ++c) {
        const std::vector<float>& in = c == 0 ? left : right;
        const double added = bandEnergy(out[c], from, 15, 11500.0, 20000.0);
        EXPECT_GT(added, 100.0 * bandEnergy(in, from, 15, 11500.0, 20000.0) + 1.0) << c;
        const double mids = 10.0 * std::log10(bandEnergy(out[c], from, 15, 1000.0, 4000.0) /
                                              bandEnergy(in, from, 15, 1000.0, 4000.0));
        EXPECT_LT(std::fabs(mids), 0.5) << c;
    }
}

TEST(SpectralWorkerSignals, BassExciterAddsTheSecondHarmonic)
{
    ensureFftSpecs();
    WorkerRig rig(SpectralFeature::BassExciter, 4096, 2048);
    const std::vector<float> in = sine(1 << 15, 60.0, 8000.0);
    const auto out = rig.run({in, in});
    const size_t from = 1 << 14;
    const double before = bandEnergy(in, from, 14, 110.0, 130.0) + 1e-9;
    const double after = bandEnergy(out[0], from, 14, 110.0, 130.0);
    EXPECT_GT(10.0 * std::log10(after / before), 20.0);
    EXPECT_TRUE(std::isfinite(after));
}

}  // namespace
}  // namespace velorin
