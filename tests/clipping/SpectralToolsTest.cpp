// The clipper's spectral band tools and STFT reference
// limiters against a naive DFT and their rules.
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <cstring>
#include <limits>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "ClipTestSupport.h"
#include "clipping/AdvancedClipper.h"
#include "clipping/ClipperCore.h"
#include "core/FftSpecs.h"
#include "dsp/FftWorkMemory.h"
#include "platform/FftKit.h"

namespace velorin {

using namespace cliptest;

namespace {

using Spectrum = std::vector<std::complex<double>>;

// Bins 0 .. n/2 of x by the definition, in double precision.
Spectrum naiveDft(const float* x, int32_t n)
{
    Spectrum X(n / 2 + 1);
    for (int32_t k = 0; k <= n / 2; ++k) {
        std::complex<double> s = 0.0;
        for (int32_t i = 0; i < n; ++i)
            s += static_cast<double>(x[i]) * std::polar(1.0, -2.0 * M_PI * k * i / n);
        X[k] = s;
    }
    return X;
}

std::vector<double> naiveInverse(const Spectrum& X, int32_t n)
{
    std::vector<double> x(n);
    for (int32_t i = 0; i < n; ++i) {
        double s = X[0].real() + X[n / 2].real() * ((i & 1) ? -1.0 : 1.0);
        for (int32_t k = 1; k < n / 2; ++k)
            s += 2.0 * (X[k] * std::polar(1.0, 2.0 * M_PI * k * i / n)).real();
        x[i] = s / n;
    }
    return x;
}

std::vector<float> randomSignal(int32_t n, float scale, unsigned seed)
{
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> u(-scale, scale);
    std::vector<float> x(n + 8);
    for (int32_t i = 0; i < n; ++i) x[i] = u(rng);
    return x;
}

// A core with its FFT work memory and band scratch.
struct CoreRig {
    explicit CoreRig(int32_t order, float rate = 44100.0f)
    {
        ensureFftSpecs();
        work.allocate(false);
        core = std::make_unique<ClipperCore>();
        core->initState();
        core->setSampleRate(rate);
        core->setOrder(order);
        core->setFftWorkBuffer(work.fftBuffer);
        scratch.assign(4 * (1 << order) + 8, 0.0f);
        CoreState::bandScratch(*core) = scratch.data();
    }
    ~CoreRig() { work.release(); }
    FftWorkMemory work;
    std::unique_ptr<ClipperCore> core;
    std::vector<float> scratch;
};

// The weight of edge bin i of bandMaskSloped's rule with the given dip depth.
double slopedWeight(int32_t i, int32_t m, double depth)
{
    const float w = 1.0f / static_cast<float>(m + 1);
    float s = 0.0f;
    for (int32_t j = 0; j < i; ++j) s += w;
    const double c = std::sqrt(std::min(2.1 * w * i, 1.0));
    const double e = std::sqrt(std::min(3.2307692 * w * i, 1.0));
    const double q = std::sqrt(static_cast<double>(s));
    const double a = (3.0 * q + s) * 0.25;
    const double b = 0.75 * e + 0.25;
    double weight = (c + 1.0) * 0.5 * a * b;
    const double t = std::fabs(3.1 * s - 1.0);
    if (t <= 1.0) weight *= 1.0 - (1.0 - t) * depth;
    return weight;
}

// A spectral-only clipper with its work memory.
struct SpectralClipper {
    SpectralClipper()
    {
        settings.setDefaults();
        ensureFftSpecs();
        clipper = makePrepared<AdvancedClipper>(BlockSpec{}, &settings, -1, false, true, nullptr, -1);
        work.allocate(false);
    }
    ~SpectralClipper() { work.release(); }
    SpectralClipper(const SpectralClipper&) = delete;
    SpectralClipper& operator=(const SpectralClipper&) = delete;

    ClipperSettings settings;
    AlignedPtr<AdvancedClipper> clipper;
    FftWorkMemory work;
    std::vector<float> frame = std::vector<float>(2 * 4096 + 8);  // one order-12 frame
};

}  // namespace

TEST(SpectralTools, FrequencyToBinTruncatesAndClamps)
{
    CoreRig r(12);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        float f;
        int32_t bin;
    };
    for (const Case c :
         {Case{0.0f, 0}, Case{1000.0f, 92}, Case{22050.0f, 2048}, Case{1e9f, 2048}, Case{-1.0f, 2048},
          Case{nan, 2048}, Case{std::numeric_limits<float>::infinity(), 2048}})
        EXPECT_EQ(r.core->frequencyToBin(c.f), c.bin) << c.f;
}

TEST(SpectralTools, BandMaskWithoutEdgesClearsOnlyTheTopBin)
{
    const int32_t n = 512;
    CoreRig r(9);
    std::vector<float> x = randomSignal(n, 1000.0f, 1);
    std::vector<float> spectrum(n + 2);
    r.core->forward(x.data(), spectrum.data());
    const std::vector<float> before = spectrum;
    EXPECT_EQ(r.core->fftBandMask(spectrum.data(), 0.0f, 0.0f, -1.0f, -1.0f), 0);
    for (int32_t j = 0; j < n; ++j) ASSERT_EQ(spectrum[j], before[j]) << j;
    EXPECT_EQ(spectrum[n], 0.0f);
    EXPECT_EQ(spectrum[n + 1], 0.0f);

    // Against the definition: the signal without its bin N/2.
    Spectrum X = naiveDft(x.data(), n);
    X[n / 2] = 0.0;
    const std::vector<double> expected = naiveInverse(X, n);
    r.core->inverse(spectrum.data(), spectrum.data());
    for (int32_t i = 0; i < n; ++i) ASSERT_NEAR(spectrum[i], expected[i], 1e-3) << i;
}

TEST(SpectralTools, BandMaskEdgesAndFlag)
{
    const int32_t n = 512;  // 44.1 kHz: a bin per 86.13 Hz
    CoreRig r(9);
    std::vector<float> ones(n + 2);
    auto maskOf = [&](float f1, float f2, float f3, float f4, int32_t* flag) {
        for (int32_t k = 0; k <= n / 2; ++k) {
            ones[2 * k] = 1.0f;
            ones[2 * k + 1] = -1.0f;
        }
        *flag = r.core->fftBandMask(ones.data(), f1, f2, f3, f4);
        std::vector<float> w(n / 2 + 1);
        for (int32_t k = 0; k <= n / 2; ++k) {
            EXPECT_EQ(ones[2 * k], -ones[2 * k + 1]) << k;
            w[k] = ones[2 * k];
        }
        return w;
    };
    int32_t flag = 0;
    // b0 = 0, b1 = 1: bin 0 cleared, bin 1 a third.
    std::vector<float> w = maskOf(0.0f, 100.0f, -1.0f, -1.0f, &flag);
    EXPECT_EQ(flag, 0);
    EXPECT_EQ(w[0], 0.0f);
    EXPECT_FLOAT_EQ(w[1], 1.0f / 3.0f);
    EXPECT_EQ(w[2], 1.0f);
    // Rising edge over bins 10 .. 13 (t = 4), falling edge over 40 .. 44 (u = 5).
    w = maskOf(10.0f * 86.2f, 14.0f * 86.2f, 40.0f * 86.2f, 45.0f * 86.2f, &flag);
    EXPECT_EQ(flag, 0);
    for (int32_t k = 0; k < 10; ++k) EXPECT_EQ(w[k], 0.0f) << k;
    for (int32_t k = 0; k < 4; ++k) EXPECT_NEAR(w[10 + k], k / 5.0f, 1e-6f) << k;
    for (int32_t k = 14; k < 40; ++k) EXPECT_EQ(w[k], 1.0f) << k;
    for (int32_t k = 0; k < 5; ++k) EXPECT_NEAR(w[40 + k], 1.0f - k / 6.0f, 1e-6f) << k;
    for (int32_t k = 45; k <= n / 2; ++k) EXPECT_EQ(w[k], 0.0f) << k;
    // A mask that passes only bin 0.
    w = maskOf(0.0f, 0.0f, 0.0f, 90.0f, &flag);
    EXPECT_EQ(flag, 1);
    // A negative f1 clears everything.
    w = maskOf(-1.0f, 0.0f, -1.0f, -1.0f, &flag);
    for (float v : w) EXPECT_EQ(v, 0.0f);
}

TEST(SpectralTools, BandMaskIntoGivesTheMaskInPlaceBitForBit)
{
    const int32_t n = 512;  // 44.1 kHz: a bin per 86.13 Hz
    CoreRig r(9);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    std::vector<float> src = randomSignal(n + 2, 1000.0f, 7);
    src.resize(n + 2);
    // Values whose products by an edge weight show a wrong weight or order.
    const float odd[] = {nan, -0.0f, inf, -inf, 1e-40f, -3.0f, 0.1f};
    for (int32_t j = 0; j < n + 2; j += 5) src[j] = odd[(j / 5) % 7];
    struct Case {
        float f1, f2, f3, f4;
    };
    const float bin = 86.2f;
    for (const Case c : {
             Case{0.0f, 0.0f, 200.0f, 300.0f},              // low pass
             Case{1200.0f, 3600.0f, -1.0f, -1.0f},          // high pass, top bin cleared
             Case{0.0f, 100.0f, -1.0f, -1.0f},              // b1 = 1 taken as 2
             Case{10 * bin, 14 * bin, 40 * bin, 45 * bin},  // band pass
             Case{10 * bin, 14 * bin, 14 * bin, 15 * bin},  // edges touching
             Case{0.0f, 0.0f, 0.0f, 90.0f},                 // only bin 0 (flag 1)
             Case{30 * bin, 40 * bin, 20 * bin, 35 * bin},  // edges crossed
             Case{-1.0f, 0.0f, -1.0f, -1.0f},               // all cleared
             Case{nan, 5 * bin, 8 * bin, 9 * bin},          // not a number
             Case{0.0f, 0.0f, 0.0f, 0.0f},                  // nothing passed
         }) {
        std::vector<float> inPlace = src;
        const int32_t flag = r.core->fftBandMask(inPlace.data(), c.f1, c.f2, c.f3, c.f4);
        std::vector<float> into(n + 2, 7.0f);  // every float must be written
        const std::vector<float> kept = src;
        EXPECT_EQ(r.core->fftBandMaskInto(src.data(), into.data(), c.f1, c.f2, c.f3, c.f4), flag) << c.f1;
        EXPECT_EQ(std::memcmp(src.data(), kept.data(), sizeof(float) * (n + 2)), 0) << c.f1;
        EXPECT_EQ(std::memcmp(into.data(), inPlace.data(), sizeof(float) * (n + 2)), 0)
            << c.f1 << " " << c.f2 << " " << c.f3 << " " << c.f4;
        // The same buffer as source and destination is the mask in place.
        std::vector<float> same = src;
        EXPECT_EQ(r.core->fftBandMaskInto(same.data(), same.data(), c.f1, c.f2, c.f3, c.f4), flag);
        EXPECT_EQ(std::memcmp(same.data(), inPlace.data(), sizeof(float) * (n + 2)), 0) << c.f1;
    }
}

// The band as time samples: the band's spectrum (each bin's weight as the
// plain rule gives it) through the kit's inverse with its scaled copy, bit
// for bit, whichever row holds the band's spectrum (the band scratch, or
// dst where the scratch is the source or the destination); the source
// spectrum is left as it was.
TEST(SpectralTools, BandToTimeIsTheMaskedSpectrumsInverse)
{
    const int32_t n = 512;
    const int32_t half = n / 2;
    CoreRig r(9);
    // A quiet block: its spectrum times 1/n lies near the denormal range,
    // where a product taken in another order rounds otherwise and the
    // inverse's sums keep the difference.
    std::vector<float> signal = randomSignal(n, 3e-37f, 11);
    std::vector<float> spectrum(n + 8);
    fkFftFwdRToCCS32(signal.data(), spectrum.data(), fftSpec(9), r.work.fftBuffer);
    const float odd[] = {-0.0f, 1e-40f, -3e-39f, 0.1f};
    for (int32_t j = 1; j < n + 2; j += 7) spectrum[j] = odd[(j / 7) % 4];
    struct Case {
        float f1, f2, f3, f4;
    };
    const float bin = 86.2f;
    for (const Case c : {
             Case{400.0f, 600.0f, 5000.0f, 6000.0f},        // band with both edges
             Case{400.0f, 600.0f, -1.0f, -1.0f},            // to the top
             Case{0.0f, 0.0f, 150.0f, 200.0f},              // low pass
             Case{30 * bin, 40 * bin, 20 * bin, 35 * bin},  // edges crossed
             Case{-1.0f, 0.0f, -1.0f, -1.0f},               // all cleared
             Case{0.0f, 0.0f, 0.0f, 0.0f},                  // nothing passed
         }) {
        const int32_t b1 = r.core->frequencyToBin(c.f1);
        const int32_t b2 = r.core->frequencyToBin(c.f2);
        const int32_t b3 = r.core->frequencyToBin(c.f3);
        const int32_t b4 = r.core->frequencyToBin(c.f4);
        std::vector<float> band(n + 8, 0.0f);
        auto put = [&](int32_t k, float w) {
            band[2 * k] = spectrum[2 * k] * w;
            band[2 * k + 1] = spectrum[2 * k + 1] * w;
        };
        for (int32_t k = 0; k < b1; ++k) band[2 * k] = band[2 * k + 1] = 0.0f;
        for (int32_t k = b1; k < b2; ++k)
            put(k, static_cast<float>(k - b1) / static_cast<float>(b2 - b1 + 1));
        for (int32_t k = b2; k < b3; ++k) put(k, 1.0f);
        for (int32_t k = b3; k < b4; ++k)
            put(k, 1.0f - static_cast<float>(k - b3) / static_cast<float>(b4 - b3 + 1));
        for (int32_t k = b4; k <= half; ++k) band[2 * k] = band[2 * k + 1] = 0.0f;
        std::vector<float> want(n);
        fkFftInvCCSToR32(band.data(), want.data(), fftSpec(9), r.work.fftBuffer);
        const std::string edges = std::to_string(c.f1) + " " + std::to_string(c.f2) + " " +
                                  std::to_string(c.f3) + " " + std::to_string(c.f4);

        // The band's spectrum in the band scratch.
        const std::vector<float> kept = spectrum;
        std::vector<float> got(n + 8, 7.0f);
        r.core->bandToTime(spectrum.data(), got.data(), c.f1, c.f2, c.f3, c.f4);
        EXPECT_EQ(std::memcmp(got.data(), want.data(), sizeof(float) * n), 0) << edges;
        EXPECT_EQ(std::memcmp(spectrum.data(), kept.data(), sizeof(float) * (n + 2)), 0) << edges;
        // The scratch as the destination, then as the source.
        r.core->bandToTime(spectrum.data(), r.scratch.data(), c.f1, c.f2, c.f3, c.f4);
        EXPECT_EQ(std::memcmp(r.scratch.data(), want.data(), sizeof(float) * n), 0) << edges;
        std::copy(spectrum.begin(), spectrum.end(), r.scratch.begin());
        r.core->bandToTime(r.scratch.data(), got.data(), c.f1, c.f2, c.f3, c.f4);
        EXPECT_EQ(std::memcmp(got.data(), want.data(), sizeof(float) * n), 0) << edges;
        EXPECT_EQ(std::memcmp(r.scratch.data(), kept.data(), sizeof(float) * (n + 2)), 0) << edges;
    }
}

TEST(SpectralTools, SlopedMaskDipsByTheRatiosDepth)
{
    const int32_t n = 4096;
    CoreRig r(12);
    std::vector<float> ones(n + 2);
    struct Case {
        float fLow;
        float fHigh;
        double depth;
    };
    for (const Case c :
         {Case{1000.0f, 2000.0f, 0.1}, Case{1000.0f, 3000.0f, 0.15}, Case{1000.0f, 1500.0f, 0.05}}) {
        for (int32_t k = 0; k <= n / 2; ++k) {
            ones[2 * k] = 1.0f;
            ones[2 * k + 1] = 0.0f;
        }
        r.core->bandMaskSloped(ones.data(), c.fLow, c.fHigh);
        const int32_t h = r.core->frequencyToBin(c.fLow);
        const int32_t l = r.core->frequencyToBin(c.fHigh);
        for (int32_t k = 0; k < h; ++k) ASSERT_EQ(ones[2 * k], 0.0f) << k;
        double worstDepth = 0.0;
        for (int32_t i = 0; i < l - h; ++i) {
            EXPECT_NEAR(ones[2 * (h + i)], slopedWeight(i, l - h, c.depth), 2e-6) << c.fHigh << " bin " << i;
            const double plain = slopedWeight(i, l - h, 0.0);
            if (plain > 0.0) worstDepth = std::max(worstDepth, 1.0 - ones[2 * (h + i)] / plain);
        }
        // The dip reaches its depth where 3.1 s = 1, within one step.
        EXPECT_NEAR(worstDepth, c.depth, c.depth * 3.1 / (l - h + 1) + 1e-5) << c.fHigh;
        for (int32_t k = l; k < n / 2; ++k) ASSERT_EQ(ones[2 * k], 1.0f) << k;
        EXPECT_EQ(ones[n], 0.0f);
    }
    // fLow = fHigh = 0: only bin N/2.
    for (int32_t k = 0; k <= n / 2; ++k) ones[2 * k] = 1.0f;
    r.core->bandMaskSloped(ones.data(), 0.0f, 0.0f);
    for (int32_t k = 0; k < n / 2; ++k) ASSERT_EQ(ones[2 * k], 1.0f) << k;
    EXPECT_EQ(ones[n], 0.0f);
}

TEST(SpectralTools, SlopedMaskOfAnEdgeIsTheSameAfterMasksOfOthers)
{
    const int32_t n = 4096;  // 44.1 kHz: a bin per 10.77 Hz
    CoreRig used(12);
    std::vector<float> spectrum = randomSignal(n + 2, 1000.0f, 11);
    spectrum.resize(n + 2);
    spectrum[2 * 200] = std::numeric_limits<float>::quiet_NaN();
    spectrum[2 * 380 + 1] = -0.0f;
    struct Edge {
        float fLow, fHigh;
    };
    // 2000-4000 and 4000-6000 Hz: edges of 186 bins, dips of 0.1 and 0.05;
    // 1000-2000 Hz: the dip of the first, 93 bins.
    for (const Edge e :
         {Edge{2000.0f, 4000.0f}, Edge{4000.0f, 6000.0f}, Edge{2000.0f, 3000.0f}, Edge{1000.0f, 2000.0f},
          Edge{2000.0f, 4000.0f}, Edge{4000.0f, 6000.0f}, Edge{0.0f, 5.0f}, Edge{1000.0f, 2000.0f}}) {
        CoreRig fresh(12);
        std::vector<float> expected = spectrum;
        fresh.core->bandMaskSloped(expected.data(), e.fLow, e.fHigh);
        std::vector<float> masked = spectrum;
        used.core->bandMaskSloped(masked.data(), e.fLow, e.fHigh);
        EXPECT_EQ(std::memcmp(masked.data(), expected.data(), sizeof(float) * (n + 2)), 0)
            << e.fLow << " " << e.fHigh;
    }
}

TEST(SpectralTools, MoveBandKeepsTheSumAndMovesTheHighs)
{
    const int32_t n = 1024;
    CoreRig r(10);
    std::vector<float> source = randomSignal(n, 8000.0f, 2);
    std::vector<float> destination = randomSignal(n, 8000.0f, 3);
    std::vector<float> sum(n);
    double peak = 0.0;
    for (int32_t i = 0; i < n; ++i) {
        sum[i] = source[i] + destination[i];
        peak = std::max(peak, std::fabs(static_cast<double>(sum[i])));
    }
    Spectrum X = naiveDft(source.data(), n);
    const std::vector<float> destinationBefore = destination;
    r.core->fftMoveBand(source.data(), destination.data(), 2000.0f, 4000.0f);
    for (int32_t i = 0; i < n; ++i) ASSERT_NEAR(source[i] + destination[i], sum[i], 1e-5 * peak) << i;

    // The moved part by the definition: the mask of fftBandMask (2000, 4000, -1, -1).
    const int32_t b0 = r.core->frequencyToBin(2000.0f);
    const int32_t b1 = r.core->frequencyToBin(4000.0f);
    for (int32_t k = 0; k <= n / 2; ++k) {
        double w = k < b0 ? 0.0 : (k < b1 ? static_cast<double>(k - b0) / (b1 - b0 + 1) : 1.0);
        if (k == n / 2) w = 0.0;
        X[k] *= w;
    }
    const std::vector<double> moved = naiveInverse(X, n);
    for (int32_t i = 0; i < n; ++i)
        ASSERT_NEAR(destination[i] - destinationBefore[i], moved[i], 2e-4 * peak) << i;
}

TEST(SpectralTools, GateLeavesTheSignalForFractionsOutOfRange)
{
    const int32_t n = 1024;
    CoreRig r(10);
    std::vector<float> envelope(n, 1.0f);
    CoreState::stageEnvelope(*r.core) = envelope.data();
    std::vector<float> work(n + 8);
    for (const float g : {0.0f, -0.5f, 0.9999f, std::numeric_limits<float>::quiet_NaN()}) {
        std::vector<float> x = randomSignal(n, 100.0f, 4);
        const std::vector<float> before = x;
        r.core->gateBelowPeakFraction(work.data(), x.data(), g);
        EXPECT_EQ(x, before) << g;
    }
    // A lone sinusoid at a bin centre comes back at about its level.
    std::vector<float> x(n + 8);
    for (int32_t i = 0; i < n; ++i) x[i] = 100.0f * static_cast<float>(std::cos(2.0 * M_PI * 64 * i / n));
    r.core->gateBelowPeakFraction(work.data(), x.data(), 0.5f);
    for (int32_t i = 0; i < n; i += 17)
        EXPECT_NEAR(x[i], 100.0f * std::cos(2.0 * M_PI * 64 * i / n), 2.0) << i;
}

// A block of zeros through the gate comes out with the same bits (samples
// and bin powers) on a core that has gated zeros before, at another order
// and with another fraction, and a signal in between, as on a fresh core.
TEST(SpectralTools, GateOfZerosKeepsItsBitsWhenTakenAgain)
{
    std::vector<float> envelope(2048 + 8);
    for (size_t i = 0; i < envelope.size(); ++i) envelope[i] = i % 7 == 3 ? 0.0f : 0.25f + 0.001f * i;
    auto bitsOf = [](const std::vector<float>& v) {
        std::vector<uint32_t> b(v.size());
        std::memcpy(b.data(), v.data(), v.size() * sizeof(float));
        return b;
    };
    CoreRig reused(11);
    CoreState::stageEnvelope(*reused.core) = envelope.data();
    for (const int32_t order : {10, 11}) {
        const int32_t n = 1 << order;
        for (const float fraction : {0.5f, 0.3f, 0.9f}) {
            CoreRig fresh(order);
            CoreState::stageEnvelope(*fresh.core) = envelope.data();
            std::vector<float> want(n + 8, 0.0f);
            std::vector<float> wantWork(n + 8, 7.0f);
            fresh.core->gateBelowPeakFraction(wantWork.data(), want.data(), fraction);

            reused.core->setOrder(order);
            std::vector<float> zeros(n + 8, 0.0f);
            std::vector<float> work(n + 8, 7.0f);
            reused.core->gateBelowPeakFraction(work.data(), zeros.data(), 0.7f);
            std::vector<float> x = randomSignal(n, 100.0f, 9);
            reused.core->gateBelowPeakFraction(work.data(), x.data(), 0.5f);
            std::vector<float> got(n + 8, 0.0f);
            std::vector<float> gotWork(n + 8, 7.0f);
            reused.core->gateBelowPeakFraction(gotWork.data(), got.data(), fraction);
            EXPECT_EQ(bitsOf(got), bitsOf(want)) << order << " " << fraction;
            EXPECT_EQ(bitsOf(gotWork), bitsOf(wantWork)) << order << " " << fraction;
        }
        // The first zeros of the next order follow the last ones of this.
        std::vector<float> zeros(n + 8, 0.0f);
        std::vector<float> work(n + 8, 7.0f);
        reused.core->gateBelowPeakFraction(work.data(), zeros.data(), 0.5f);
    }
}

TEST(SpectralTools, StftWithTheSignalAsReferenceReturnsIt)
{
    // Both forms of the limits: the plain one, and the four-lane one the
    // program runs, whose reciprocal estimates leave more (about 1e-4 of a
    // sample's value, within a 16-bit step of 1.0). The switch is set here,
    // not left to whatever an earlier test in the process set.
    struct Form {
        bool vectors;
        float tolerance;
        float icn2Tolerance;
    };
    for (const Form form : {Form{false, 1e-3f * 32768.0f / 1024.0f, 0.05f}, Form{true, 1.0f, 0.1f}}) {
        const SseSwitch sse(form.vectors);
        SpectralClipper rig;
        ASSERT_TRUE(rig.clipper);
        AdvancedClipper* clipper = rig.clipper.get();
        const FftWorkMemory& work = rig.work;
        std::vector<float>& frame = rig.frame;
        const int32_t n = 4096;
        std::vector<float> signal(2 * kStride + 8);
        std::vector<float> reference(2 * kStride + 8);
        const Stereo m = music("music-a.wav", 0.0f, 3 * n);
        for (int32_t c = 0; c < 2; ++c)
            for (int32_t i = 0; i < n; ++i) signal[c * kStride + i] = m.channel[c][2 * n + i];
        reference = signal;
        const std::vector<float> input = signal;
        limitStft(*clipper, work, 12, frame.data(), signal.data(), 1.0f, 1.0f, 1.0f, reference.data(), true,
                  false, 2, false);
        for (int32_t c = 0; c < 2; ++c)
            for (int32_t i = 0; i < n; ++i)
                ASSERT_NEAR(signal[c * kStride + i], input[c * kStride + i], form.tolerance)
                    << form.vectors << " " << c << " " << i;
        // With exact ceilings the reference is left as it was.
        EXPECT_EQ(reference, input) << form.vectors;

        // The chain's ICN2 form with the signal as reference changes it only a little too.
        signal = input;
        reference = input;
        limitStft(*clipper, work, 12, frame.data(), signal.data(), 1.0f, 1.125f, 1.25f, reference.data(),
                  false, true, 2, false);
        for (int32_t i = 0; i < n; ++i)
            ASSERT_NEAR(signal[i], input[i], form.icn2Tolerance) << form.vectors << " " << i;
    }
}

TEST(SpectralTools, StftCleansOutOfRangeSamplesAndKeepsSilence)
{
    SpectralClipper rig;
    ASSERT_TRUE(rig.clipper);
    AdvancedClipper* clipper = rig.clipper.get();
    const FftWorkMemory& work = rig.work;
    std::vector<float>& frame = rig.frame;
    const int32_t n = 4096;
    std::vector<float> signal(kStride + 8, 0.0f);
    std::vector<float> reference(kStride + 8, 0.0f);
    limitStft(*clipper, work, 12, frame.data(), signal.data(), 1.0f, 1.0f, 1.0f, reference.data(), true,
              false, 1, false);
    for (int32_t i = 0; i < n; ++i) ASSERT_EQ(signal[i], 0.0f) << i;

    for (const float bad : {5e8f, std::numeric_limits<float>::quiet_NaN()}) {
        std::fill(signal.begin(), signal.end(), 0.0f);
        signal[1000] = bad;
        reference = signal;
        limitStft(*clipper, work, 12, frame.data(), signal.data(), 1.0f, 1.0f, 1.0f, reference.data(), true,
                  false, 1, false);
        EXPECT_EQ(signal[1000], 0.0f) << bad;
    }
    // Order 9 without the round trip: nothing changes.
    std::vector<float> x = randomSignal(kStride, 100.0f, 5);
    std::vector<float> y = randomSignal(kStride, 100.0f, 6);
    const std::vector<float> x0 = x;
    const std::vector<float> y0 = y;
    limitStft(*clipper, work, 9, frame.data(), x.data(), 1.0f, 1.0f, 1.0f, y.data(), false, false, 1, false);
    EXPECT_EQ(x, x0);
    EXPECT_EQ(y, y0);
}

TEST(SpectralTools, StftBringsALoudSineToItsReference)
{
    SpectralClipper rig;
    ASSERT_TRUE(rig.clipper);
    AdvancedClipper* clipper = rig.clipper.get();
    const FftWorkMemory& work = rig.work;
    std::vector<float>& frame = rig.frame;
    const int32_t n = 4096;
    for (const bool exact : {true, false}) {
        std::vector<float> signal(kStride + 8, 0.0f);
        std::vector<float> reference(kStride + 8, 0.0f);
        for (int32_t i = 0; i < n; ++i) {
            const float s = static_cast<float>(std::sin(2.0 * M_PI * 997.0 * i / 44100.0));
            reference[i] = 1000.0f * s;
            signal[i] = 4000.0f * s;  // 12 dB over
        }
        limitStft(*clipper, work, 12, frame.data(), signal.data(), 1.0f, 1.0f, 1.0f, reference.data(), exact,
                  false, 1, false);
        double e = 0.0;
        for (int32_t i = 512; i < n - 512; ++i) e += static_cast<double>(signal[i]) * signal[i];
        const double rms = std::sqrt(e / (n - 1024));
        EXPECT_NEAR(20.0 * std::log10(rms / (1000.0 / std::sqrt(2.0))), 0.0, 1.0) << exact;
    }
}

// The frame limit against a reference keeps the reference's rows only
// while the reference is the same: every call, in any sequence (the same
// reference again, one sample changed, the STFT limit in between, another
// block order), gives the bits of a fresh clipper's call.
TEST(SpectralTools, FrameLimitKeepsRowsOnlyOfTheSameReference)
{
    SpectralClipper kept;
    ASSERT_TRUE(kept.clipper);
    const int32_t n = 4096;
    std::vector<float> a = randomSignal(kStride, 3000.0f, 11);
    std::vector<float> b = a;
    b[1500] += 1.0f;
    struct Call {
        const std::vector<float>* reference;
        unsigned seed;
        bool octave;
        int32_t order;
        bool stftFirst;
    };
    const Call calls[] = {{&a, 21, true, 12, false}, {&a, 22, false, 12, false}, {&b, 23, true, 12, false},
                          {&b, 24, false, 12, true}, {&b, 25, true, 11, false},  {&b, 26, true, 12, false}};
    for (const Call& c : calls) {
        const std::vector<float> input = randomSignal(kStride, 6000.0f, c.seed);
        if (c.stftFirst) {
            std::vector<float> x = randomSignal(kStride + 8, 100.0f, 7);
            std::vector<float> y = randomSignal(kStride + 8, 100.0f, 8);
            limitStft(*kept.clipper, kept.work, 12, kept.frame.data(), x.data(), 1.0f, 1.0f, 1.0f, y.data(),
                      true, false, 1, false);
        }
        std::vector<float> x = input;
        kept.clipper->limitFramesToReference(kept.work, c.order, kept.frame.data(), x.data(),
                                             c.reference->data(), c.octave);
        SpectralClipper fresh;
        ASSERT_TRUE(fresh.clipper);
        std::vector<float> want = input;
        fresh.clipper->limitFramesToReference(fresh.work, c.order, fresh.frame.data(), want.data(),
                                              c.reference->data(), c.octave);
        ASSERT_EQ(std::memcmp(x.data(), want.data(), sizeof(float) * (1 << c.order)), 0) << c.seed;
        EXPECT_NE(std::memcmp(x.data(), input.data(), sizeof(float) * n), 0) << c.seed;
    }
}

}  // namespace velorin

namespace velorin {

using namespace cliptest;

// The first frame pass with the reference frames' spectra taken for the
// signal's frames that equal them bit for bit, against every frame
// transformed: the signal and reference rows the same bits, for exact and
// spread ceilings, the signal a copy of the reference with frames apart by a
// last bit, by a zero's sign and by a not-a-number, the signal the reference
// row itself, and music unrelated to the reference.
TEST(SpectralTools, StftEqualFramesAsWithEveryFrameTransformed)
{
    const int32_t n = 4096;
    const Stereo m = music("music-a.wav", 6.0f, 4 * n);
    ASSERT_GE(m.size(), size_t{4} * n);
    std::vector<float> reference(2 * kStride + 8, 0.0f);
    std::vector<float> unrelated(2 * kStride + 8, 0.0f);
    for (int32_t c = 0; c < 2; ++c) {
        for (int32_t i = 0; i < n; ++i) {
            reference[c * kStride + i] = m.channel[c][2 * n + i];
            unrelated[c * kStride + i] = 0.7f * m.channel[1 - c][n + i];
        }
    }
    std::vector<float> nearCopy = reference;
    nearCopy[300] = std::nextafter(nearCopy[300], 1e9f);
    nearCopy[kStride + 2000] = -nearCopy[kStride + 2000];
    for (int32_t i = 1000; i < 1300; ++i) {
        reference[i] = 0.0f;
        nearCopy[i] = i == 1100 ? -0.0f : 0.0f;
    }
    reference[3500] = nearCopy[3500] = std::numeric_limits<float>::quiet_NaN();
    nearCopy[kStride + 3900] = std::numeric_limits<float>::quiet_NaN();
    struct Limit {
        bool exact;
        bool spread;
        float b, c, d;
    };
    auto bitsOf = [](const std::vector<float>& v) {
        std::vector<uint32_t> bits(v.size());
        if (!v.empty()) std::memcpy(bits.data(), v.data(), v.size() * sizeof(float));
        return bits;
    };
    const std::vector<float>* signals[] = {&reference, &nearCopy, &unrelated, nullptr};
    for (const Limit limit : {Limit{true, false, 1.0f, 1.0f, 1.0f}, Limit{false, true, 1.0f, 1.125f, 1.25f},
                              Limit{false, false, 0.8f, 1.0f, 0.9f}}) {
        for (const std::vector<float>* source : signals) {
            std::vector<float> out[2];
            std::vector<float> refOut[2];
            for (int32_t form = 0; form < 2; ++form) {
                SpectralClipper rig;
                ASSERT_TRUE(rig.clipper);
                LaneClipperState::stftSharesEqualFrames(*rig.clipper) = form == 0;
                refOut[form] = reference;
                // No source: the signal is the reference row itself.
                float* signal = refOut[form].data();
                if (source) {
                    out[form] = *source;
                    signal = out[form].data();
                }
                limitStft(*rig.clipper, rig.work, 12, rig.frame.data(), signal, limit.b, limit.c, limit.d,
                          refOut[form].data(), limit.exact, limit.spread, 2, false);
            }
            EXPECT_EQ(bitsOf(out[0]), bitsOf(out[1])) << limit.exact << " " << limit.spread;
            EXPECT_EQ(bitsOf(refOut[0]), bitsOf(refOut[1])) << limit.exact << " " << limit.spread;
        }
    }
}

}  // namespace velorin
