// The spectral worker's frame operations: the envelope limiter of the highs
// generator, the hole filler's bin analysis and short-time pass, the
// refinement's score and gain spreading, and the harmonic curves.
#include <gtest/gtest.h>
#include <xmmintrin.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstring>
#include <functional>
#include <vector>

#include "modules/SpectralWorkerSupport.h"
#include "modules/spectral/SpectralWorkerMath.h"
#include "platform/VectorForms.h"

namespace velorin {
namespace {

using namespace spectral_worker;

std::vector<float> stereoNoise(int32_t n, unsigned seed, double level = 3000.0)
{
    std::vector<float> block(2 * SpectralWorker::kStride + 64, 0.0f);
    const std::vector<float> a = noise(n, level, seed);
    const std::vector<float> b = noise(n, level, seed + 3);
    std::copy(a.begin(), a.end(), block.begin());
    std::copy(b.begin(), b.end(), block.begin() + SpectralWorker::kStride);
    return block;
}

float magnitude(const float* s, int32_t k)
{
    return std::hypot(s[2 * k], s[2 * k + 1]);
}

// A 1,024-point spectrum with equal peaks every `spacing` bins below `top`.
std::vector<float> peakSpectrum(int32_t spacing, int32_t top)
{
    std::vector<float> x(2 * 513 + 8, 0.0f);
    for (int32_t k = 0; k < 513; ++k) x[2 * k] = k < top && k % spacing == 0 ? 5000.0f : 2.0f;
    return x;
}

TEST(SpectralWorkerEnvelope, AnalysisBinsAndWidths)
{
    EXPECT_EQ(analysisBinCount(9200.0f, 512, 44100.0f), 213);
    EXPECT_EQ(analysisBinCount(9200.0f, 512, 48000.0f), 196);
    EXPECT_EQ(analysisBinCount(9200.0f, 512, 32000.0f), 294);
    // Limits beyond half the rate or below 0 stay inside the spectrum.
    EXPECT_EQ(analysisBinCount(40000.0f, 512, 44100.0f), 512);
    EXPECT_EQ(analysisBinCount(-5.0f, 512, 44100.0f), 0);

    struct Case {
        float rate;
        float multiplier;
        int32_t width;
    } cases[] = {{48000.0f, 2.5f, 11}, {44100.0f, 1.0e6f, 23}, {48000.0f, 1.0e6f, 21}};
    for (const Case& c : cases) {
        WorkerRig rig(SpectralFeature::Highs, 1024, 512, c.rate);
        SpectralWorker& w = *rig.worker;
        SpectralWorkerState::cfg(w).peak_distance_multiplier = c.multiplier;
        w.setSampleRate(c.rate);
        SpectralWorkerState::analysisLimitHz(w) = 9200.0f;
        std::vector<float> x = peakSpectrum(4, 200);
        std::vector<float> y(x.size(), 1.0f);
        w.limitToEnvelope(x.data(), y.data(), 512, SpectralWorkerState::limitCurve(w)[0],
                          SpectralWorkerState::boostFactors(w)[0], 0);
        EXPECT_EQ(SpectralWorkerState::envelopeWidth(w)[0], c.width) << c.rate << " " << c.multiplier;
    }
}

// The peak-hold variations of every scale, eight scales per pass, against
// the scale-by-scale running maximum: bit for bit, for every analysis width
// that shortens or empties the scales' ranges and for ties, steps and
// infinities.
TEST(SpectralWorkerEnvelope, ScaleVariationsMatchTheRunningMaximum)
{
    struct Case {
        const char* name;
        std::function<float(int32_t, uint32_t)> value;  // bin, random bits
    };
    auto unit = [](uint32_t r) { return static_cast<float>(r >> 8) / 16777216.0f; };
    const Case cases[] = {
        {"random", [&](int32_t, uint32_t r) { return 12.0f * unit(r); }},
        {"ties and zeros", [&](int32_t, uint32_t r) { return static_cast<float>(r % 3); }},
        {"peaks every 6 bins", [](int32_t k, uint32_t) { return k % 6 == 0 ? 8.5f : 0.7f; }},
        {"falling steps", [](int32_t k, uint32_t) { return static_cast<float>(600 - k) / 7.0f; }},
        {"infinity", [&](int32_t k, uint32_t r) { return k == 90 ? INFINITY : unit(r); }},
    };
    const int32_t widths[] = {0, 1, 2, 3, 9, 39, 40, 41, 48, 213, 470, 473, 474, 511, 512};
    uint32_t seed = 3;
    for (const Case& c : cases) {
        for (int32_t nb : widths) {
            std::vector<float> logPower(512 + kVariationPadding, -1.0f);
            for (int32_t k = 0; k < nb; ++k) {
                seed = seed * 1664525u + 1013904223u;
                logPower[k] = c.value(k, seed);
            }
            std::vector<float> peak(513, 0.0f);
            float plain[kVariationScales + 1] = {};
            scaleVariationsPlain(logPower.data(), nb, 512, peak.data(), plain);
            // Four scales a register, then eight (where the processor has AVX2).
            for (bool wide : {false, true}) {
                if (wide && !variationLanesRun()) continue;
                float fast[kVariationScales + 1] = {};
                scaleVariations(logPower.data(), nb, peak.data(), fast, wide);
                ASSERT_EQ(0, std::memcmp(fast + 1, plain + 1, sizeof(float) * kVariationScales))
                    << c.name << " nb " << nb << (wide ? " (eight a register)" : "");
            }
        }
    }
}

// The limit curve with its windows summed ahead of their bins against the
// bin-by-bin pass: bit for bit, with and without the boost, for window
// widths below and above the speculative form's minimum, for references
// that make the held sums rescale limits often, and for a NaN and an
// infinity (the bin-by-bin pass then runs in both); with caps at and below
// 1 (the hole filler's without a knee: the window peaks then drop out) and
// above.
TEST(SpectralWorkerEnvelope, LimitCurveMatchesTheBinByBinPass)
{
    struct Case {
        const char* name;
        std::function<float(int32_t, uint32_t)> reference;  // bin, random bits
    };
    auto unit = [](uint32_t r) { return static_cast<float>(r >> 8) / 16777216.0f; };
    const Case cases[] = {
        {"below the analysis", [&](int32_t, uint32_t r) { return 40.0f * unit(r); }},
        {"above it from bin 200",
         [&](int32_t k, uint32_t r) { return (k < 200 ? 40.0f : 4000.0f) * unit(r); }},
        {"rising", [&](int32_t k, uint32_t r) { return static_cast<float>(k * k) * unit(r); }},
        {"NaN", [&](int32_t k, uint32_t r) { return k == 77 ? std::nanf("") : 100.0f * unit(r); }},
        {"infinity", [&](int32_t k, uint32_t r) { return k == 300 ? INFINITY : 100.0f * unit(r); }},
    };
    const int32_t widths[] = {0, 1, 5, 11, 12, 23, 40};
    const int32_t sizes[] = {512, 301, 13};
    const float caps[] = {1.0e4f, 1.0f, 0.99f, 0.0f, -0.0f, -3.5f};
    uint32_t seed = 9;
    auto next = [&] { return seed = seed * 1664525u + 1013904223u; };
    for (const Case& c : cases) {
        for (int32_t width : widths) {
            for (int32_t a : sizes) {
                for (const float cap : caps) {
                    for (bool withBoost : {false, true}) {
                        std::vector<float> analysis(a + 1), reference(a + 1), shaped(a + 1);
                        for (int32_t k = 0; k <= a; ++k) {
                            analysis[k] = 60.0f * unit(next());
                            reference[k] = c.reference(k, next());
                            shaped[k] = 500.0f * unit(next());
                        }
                        std::vector<float> fast(a + 1, 0.5f), plain(a + 1, 0.5f);
                        std::vector<float> fastBoost(a + 1, 0.0f), plainBoost(a + 1, 0.0f);
                        limitCurvePass(analysis.data(), reference.data(), shaped.data(), fast.data(),
                                       withBoost ? fastBoost.data() : nullptr, a, width, cap);
                        limitCurvePassPlain(analysis.data(), reference.data(), shaped.data(), plain.data(),
                                            withBoost ? plainBoost.data() : nullptr, a, width, cap);
                        ASSERT_EQ(0, std::memcmp(fast.data(), plain.data(), sizeof(float) * fast.size()))
                            << c.name << " width " << width << " a " << a << " cap " << cap;
                        ASSERT_EQ(0, std::memcmp(fastBoost.data(), plainBoost.data(), sizeof(float) * a))
                            << c.name << " width " << width << " a " << a << " cap " << cap;
                    }
                }
            }
        }
    }
}

TEST(SpectralWorkerEnvelope, KeepsOnlyWhatExceedsTheInputAndSpeechClears)
{
    WorkerRig rig(SpectralFeature::Highs, 1024, 512);
    SpectralWorker& w = *rig.worker;
    w.setSampleRate(44100.0f);
    SpectralWorkerState::analysisLimitHz(w) = 9200.0f;
    std::vector<float> x = peakSpectrum(3, 213);
    std::vector<float> y(x.size());
    for (size_t i = 0; i < y.size(); ++i) y[i] = 100.0f + static_cast<float>(i % 7);
    std::vector<float> shaped = y;
    w.limitToEnvelope(x.data(), shaped.data(), 512, SpectralWorkerState::limitCurve(w)[0],
                      SpectralWorkerState::boostFactors(w)[0], 0);
    for (int32_t k = 0; k < 512; ++k) {
        ASSERT_TRUE(std::isfinite(shaped[2 * k])) << k;
        // Where the input is at least 1 + the generated level nothing is kept.
        if (magnitude(x.data(), k) >= 1.0f + magnitude(y.data(), k) * 2.0f) {
            ASSERT_EQ(magnitude(shaped.data(), k), 0.0f) << k;
        }
    }
    EXPECT_EQ(SpectralWorkerState::boostFactors(w)[0][0], 2.0f);
    // The analysis magnitudes against a direct sum.
    EXPECT_NEAR(SpectralWorkerState::analysisMagnitude(w)[0][6], 5000.0f, 0.01f);

    SpectralWorkerState::speechMeasure(w) = 1.0f;
    SpectralWorkerState::cfg(w).voice_effect = 1.0f;
    shaped = y;
    w.limitToEnvelope(x.data(), shaped.data(), 512, SpectralWorkerState::limitCurve(w)[0],
                      SpectralWorkerState::boostFactors(w)[0], 0);
    for (int32_t k = 0; k < 512; ++k) ASSERT_EQ(magnitude(shaped.data(), k), 0.0f) << k;
}

TEST(SpectralWorkerEnvelope, MagnitudesMatchADirectTransform)
{
    WorkerRig rig(SpectralFeature::Highs, 1024, 512);
    SpectralWorker& w = *rig.worker;
    w.setSampleRate(44100.0f);
    SpectralWorkerState::analysisLimitHz(w) = 9200.0f;
    const std::vector<float> signal = noise(1024, 1000.0, 5);
    std::vector<float> x(1026 + 8);
    ensureFftSpecs();
    forwardFft(signal.data(), x.data(), 10, rig.work[0].fftBuffer);
    std::vector<float> y(x.size(), 0.0f);
    w.limitToEnvelope(x.data(), y.data(), 512, SpectralWorkerState::limitCurve(w)[0],
                      SpectralWorkerState::boostFactors(w)[0], 0);
    for (int32_t k : {0, 1, 37, 200, 511}) {
        std::complex<double> sum = 0.0;
        for (int32_t t = 0; t < 1024; ++t)
            sum += static_cast<double>(signal[t]) * std::polar(1.0, -2.0 * std::numbers::pi * k * t / 1024.0);
        EXPECT_NEAR(SpectralWorkerState::analysisMagnitude(w)[0][k], std::abs(sum),
                    1e-4 * std::abs(sum) + 0.05)
            << k;
    }
}

TEST(SpectralWorkerRefinement, ScoresAndGainSpreading)
{
    struct Case {
        float in;
        float out;
    } cases[] = {{NAN, 1.0f},   {INFINITY, 1.0f},      {-INFINITY, 1.0f},
                 {5e27f, 1.0f}, {-3.95e27f, -3.9e27f}, {0.25f, 0.25f}};
    for (const Case& c : cases) EXPECT_EQ(safeScore(c.in), c.out) << c.in;

    float rows[4][544] = {};
    rows[0][7] = 1.0f;
    rows[2][512] = 3.0f;
    spreadHopGains(rows, 4);
    EXPECT_EQ(rows[0][7], 1.0f);
    EXPECT_EQ(rows[1][7], 1.0f);
    EXPECT_EQ(rows[2][7], 0.5f);
    EXPECT_EQ(rows[3][7], 0.25f);
    EXPECT_EQ(rows[2][512], 0.0f);

    float single[1][544] = {};
    single[0][3] = 0.7f;
    single[0][512] = 2.0f;
    spreadHopGains(single, 1);
    EXPECT_EQ(single[0][3], 0.7f);
    EXPECT_EQ(single[0][512], 0.0f);
}

// The hop gain spread four bins at a time against each bin's chain, bit for
// bit, on rows with NaN, -0 and negative gains, for one hop up to thirteen.
TEST(SpectralWorkerRefinement, HopGainSpreadMatchesEachBinsChain)
{
    auto reference = [](float(*rows)[544], int32_t count) {
        for (int32_t r = 0; r < count; ++r) rows[r][512] = 0.0f;
        if (count <= 1) return;
        for (int32_t b = 0; b <= 512; ++b) {
            float y = 0.0f;
            for (int32_t r = 0; r + 1 < count; ++r) {
                y = std::max(std::max(0.5f * y, rows[r][b]), rows[r + 1][b]);
                rows[r][b] = y;
            }
            for (int32_t r = count - 1; r >= 1; --r) {
                y = std::max(std::max(0.5f * y, rows[r][b]), rows[r - 1][b]);
                rows[r][b] = y;
            }
        }
    };
    uint32_t seed = 19;
    static float fast[13][544];
    static float plain[13][544];
    for (int32_t count : {1, 2, 3, 7, 13}) {
        for (int32_t r = 0; r < 13; ++r) {
            for (int32_t b = 0; b < 544; ++b) {
                seed = seed * 1664525u + 1013904223u;
                const float u = static_cast<float>(seed >> 8) / 16777216.0f;
                const uint32_t kind = seed % 23;
                fast[r][b] = kind == 0 ? std::nanf("") : kind == 1 ? -0.0f : kind == 2 ? -u : 4.0f * u * u;
            }
        }
        std::memcpy(plain, fast, sizeof fast);
        spreadHopGains(fast, count);
        reference(plain, count);
        ASSERT_EQ(0, std::memcmp(fast, plain, sizeof fast)) << count << " hops";
    }
}

TEST(SpectralWorkerRefinement, RingFramesPerBlock)
{
    struct Case {
        SpectralFeature feature;
        int32_t length;
        int32_t overlap;
        int32_t frames;
    } cases[] = {
        {SpectralFeature::HoleFiller, 4096, 1024, 10}, {SpectralFeature::HoleFiller, 2048, 512, 3},
        {SpectralFeature::HoleFiller, 4096, 2048, 7},  {SpectralFeature::Highs, 1024, 512, 1},
        {SpectralFeature::Highs, 2048, 512, 2},
    };
    for (const Case& c : cases) {
        WorkerRig rig(c.feature, c.length, c.overlap);
        std::vector<float> block = stereoNoise(c.length, 11);
        rig.process(block.data());
        EXPECT_EQ(SpectralWorkerState::ringAdvance(*rig.worker), c.frames) << c.length << " " << c.overlap;
        const int32_t first = rig.ring->newest();
        block = stereoNoise(c.length, 12);
        rig.process(block.data());
        EXPECT_EQ(rig.ring->newest(), (first + c.frames) & 1023);
        EXPECT_EQ(rig.ring->frame(0, first)[527], c.length >= 2048 || c.feature != SpectralFeature::Highs
                                                      ? 512.0f
                                                      : 0.5f * static_cast<float>(c.length));
    }

    // A call outside the chain writes no frame.
    WorkerRig rig(SpectralFeature::HoleFiller, 4096, 1024);
    std::vector<float> block = stereoNoise(4096, 13);
    rig.process(block.data());
    BlockContext c = blockOf(block.data(), 2, rig.lane.layout, &rig.work[0]);
    c.secondWork = &rig.work[1];
    c.scratch = rig.channelWork.data();
    rig.worker->setCallOutput(false, false);
    rig.worker->process(c);
    EXPECT_EQ(SpectralWorkerState::ringAdvance(*rig.worker), 0);
}

TEST(SpectralWorkerHolePass, SilenceScoresZeroAndGapRuleScalesGains)
{
    WorkerRig rig(SpectralFeature::HoleFiller, 4096, 1024);
    std::vector<float> silent(2 * SpectralWorker::kStride + 64, 0.0f);
    rig.process(silent.data());
    EXPECT_EQ(SpectralWorkerState::detectionScore(*rig.worker)[0], 0.0f);
    // The hole filler's knee statistics live in the ring its lanes share.
    ASSERT_TRUE(rig.ring);
    EXPECT_EQ(rig.ring->knee[0].previous, 510);
    EXPECT_EQ(SpectralWorkerState::knee(*rig.worker)[0].previous, 0);
    for (int32_t i = 0; i < 4096; ++i) ASSERT_EQ(silent[i], 0.0f);

    // Pass 1 against stored gains.
    SpectralWorker& w = *rig.worker;
    std::vector<float> buffers(2 * 2112 + 64);
    const std::vector<float> analysis = noise(4096, 1000.0, 3);
    const std::vector<float> shape = sine(4096, 1000.0, 1000.0);
    auto pass1 = [&](float gain, int32_t cutoff) {
        for (int32_t x = 0; x < 13; ++x) {
            std::fill(SpectralWorkerState::hopGainRows(w)[0][x],
                      SpectralWorkerState::hopGainRows(w)[0][x] + 544, gain);
            SpectralWorkerState::hopCutoff(w)[0][x] = cutoff;
        }
        std::vector<float> out(4096, 0.0f);
        w.stftPass(buffers.data(), analysis.data(), shape.data(), out.data(), 0, 1);
        return out;
    };
    const std::vector<float> full = pass1(1.0f, 0);
    const std::vector<float> half = pass1(0.5f, 0);
    // Linear in the gains but for the top bin, which keeps its value.
    const double peak = maxAbs(full, 0, 4096);
    EXPECT_GT(peak, 10.0);
    for (int32_t i = 0; i < 4096; ++i) ASSERT_NEAR(half[i], 0.5f * full[i], 2e-3 * peak) << i;
    // Gains adding up to 1.5 x the allowed gap: only the top bin passes.
    const std::vector<float> cleared = pass1(1.0f, 512);
    EXPECT_LT(maxAbs(cleared, 0, 4096), 1e-3 * maxAbs(full, 0, 4096) + 1e-3);
}

TEST(SpectralWorkerBinAnalysis, SilentReferenceThresholdsAndShortSpectra)
{
    WorkerRig rig(SpectralFeature::HoleFiller, 1024, 512);
    SpectralWorker& w = *rig.worker;
    w.setSampleRate(44100.0f);
    SpectralWorkerState::analysisLimitHz(w) = 600.0f;
    std::vector<float> a(1040, 0.0f);
    std::vector<float> b(1040);
    for (size_t i = 0; i < b.size(); ++i) b[i] = 500.0f * static_cast<float>((i * 37) % 11) - 2000.0f;
    std::vector<float> weights(544);
    int32_t cutoff = -7;
    rig.ring->cutoffSmoothed[0] = 300.0f;
    w.fillSpectralHoles(a.data(), b.data(), 512, SpectralWorkerState::limitCurve(w)[0],
                        SpectralWorkerState::boostFactors(w)[0], 10.0f, 1.0f, weights.data(), 0, &cutoff);
    for (int32_t k = 0; k < 512; ++k) ASSERT_LT(magnitude(b.data(), k), 1.0f) << k;
    // No bin above the threshold: the tracker holds and gives the cutoff.
    EXPECT_EQ(rig.ring->cutoffSmoothed[0], 300.0f);
    EXPECT_EQ(cutoff, 300);
    EXPECT_EQ(weights[5], 1.0f);

    // A threshold of 0 or below: the tracker does not move either.
    for (size_t i = 0; i < a.size(); ++i) a[i] = 800.0f;
    w.fillSpectralHoles(a.data(), b.data(), 512, SpectralWorkerState::limitCurve(w)[0],
                        SpectralWorkerState::boostFactors(w)[0], -1.0f, 1.0f, nullptr, 0, &cutoff);
    EXPECT_EQ(rig.ring->cutoffSmoothed[0], 300.0f);

    // A loud reference moves it up by one per call with the slow rise.
    w.fillSpectralHoles(a.data(), b.data(), 512, SpectralWorkerState::limitCurve(w)[0],
                        SpectralWorkerState::boostFactors(w)[0], 10.0f, 1.0f, nullptr, 0, &cutoff);
    EXPECT_EQ(rig.ring->cutoffSmoothed[0], 301.0f);

    // Fewer than 16 bins: no band ratio, everything finite.
    std::vector<float> small(40, 3.0f);
    w.fillSpectralHoles(a.data(), small.data(), 8, SpectralWorkerState::limitCurve(w)[0],
                        SpectralWorkerState::boostFactors(w)[0], 2.0f, 0.5f, weights.data(), 0, &cutoff);
    for (float v : small) ASSERT_TRUE(std::isfinite(v));
}

// The top step of reconstruct type 0: each bin of the filled spectrum scaled
// by min(running maximum of the analysis from the top / max(S, 1), 1), bit
// for bit against the step taken bin by bin on the same frame without it,
// on plain frames (four bins a step) and on frames with a NaN, a -0 or an
// infinity in the analysis (bin by bin).
TEST(SpectralWorkerBinAnalysis, TopStepScalesByTheRunningMaximumFromTheTop)
{
    struct Case {
        const char* name;
        int32_t bin;  // where `value` replaces the analysis spectrum's real part, or -1
        float value;
    };
    const Case cases[] = {
        {"plain", -1, 0.0f},
        {"NaN", 300, std::nanf("")},
        {"minus zero", 200, -0.0f},
        {"infinity", 100, INFINITY},
    };
    uint32_t seed = 11;
    auto unit = [&] {
        seed = seed * 1664525u + 1013904223u;
        return static_cast<float>(seed >> 8) / 16777216.0f;
    };
    for (const Case& c : cases) {
        WorkerRig rig(SpectralFeature::HoleFiller, 1024, 512);
        SpectralWorker& w = *rig.worker;
        w.setSampleRate(44100.0f);
        SpectralWorkerState::analysisLimitHz(w) = 600.0f;
        std::vector<float> a(1040);
        std::vector<float> b(1040);
        for (size_t i = 0; i < a.size(); ++i) {
            const float level = 2000.0f / (1.0f + static_cast<float>(i) / 64.0f);
            a[i] = level * (unit() - 0.5f);
            b[i] = 3.0f * level * (unit() - 0.5f);
        }
        if (c.bin >= 0) a[2 * c.bin] = c.value, a[2 * c.bin + 1] = 0.0f;
        auto fill = [&](int32_t topType, std::vector<float>& spectrum) {
            SpectralWorkerState::cfg(w).reconstruct_top_type = topType;
            w.fillSpectralHoles(a.data(), spectrum.data(), 512, SpectralWorkerState::limitCurve(w)[0],
                                SpectralWorkerState::boostFactors(w)[0], 40.0f, 1.0f, nullptr, 0, nullptr);
        };
        std::vector<float> without = b;
        fill(2, without);
        std::vector<float> expected = without;
        const float* an = SpectralWorkerState::analysisMagnitude(w)[0];
        const float* sh = SpectralWorkerState::shapedMagnitude(w)[0];
        float e = 0.0f;
        for (int32_t k = 511; k >= 0; --k) {
            e = std::max(e, an[k]);
            const float g = std::min(e / std::max(sh[k], 1.0f), 1.0f);
            expected[2 * k] *= g;
            expected[2 * k + 1] *= g;
        }
        std::vector<float> top = b;
        fill(0, top);
        ASSERT_EQ(0, std::memcmp(top.data(), expected.data(), sizeof(float) * 1024)) << c.name;
    }
}

// The four-at-a-time headroom spread against the bin-by-bin chain, bit for
// bit, on headroom-like rows and on rows where halving rounds or the order
// of comparisons shows (long decays into subnormal numbers, tiny values,
// -0, negatives, NaN, inf, lengths that are not a multiple of 4).
TEST(SpectralWorkerBinAnalysis, HeadroomSpreadMatchesTheChainBitForBit)
{
    const float nan = std::nanf("");
    const float inf = INFINITY;
    struct Case {
        const char* name;
        int32_t n;
        std::function<float(int32_t, uint32_t)> value;  // bin, random bits
    };
    auto unit = [](uint32_t r) { return static_cast<float>(r >> 8) / 16777216.0f; };
    const Case cases[] = {
        {"mixed", 512, [&](int32_t, uint32_t r) { return r % 3 == 0 ? 0.0f : unit(r); }},
        {"peaks every 40 bins", 512,
         [&](int32_t k, uint32_t r) { return k % 40 == 0 ? 0.5f + unit(r) : 0.0f; }},
        {"one peak, long decay", 512, [](int32_t k, uint32_t) { return k == 3 ? 0.8f : 0.0f; }},
        {"sparse tiny", 512, [&](int32_t k, uint32_t r) { return k % 37 == 0 ? unit(r) * 1e-30f : 0.0f; }},
        {"subnormal", 512, [](int32_t k, uint32_t) { return k == 100 ? 1e-40f : 0.0f; }},
        {"minus zero", 512, [&](int32_t k, uint32_t r) { return k == 9 ? -0.0f : unit(r); }},
        {"negative", 512, [&](int32_t k, uint32_t r) { return k % 5 == 0 ? -unit(r) : unit(r); }},
        {"NaN", 512, [&](int32_t k, uint32_t r) { return k == 200 ? nan : unit(r); }},
        {"inf", 512, [&](int32_t k, uint32_t r) { return k == 17 ? inf : unit(r) * 0.01f; }},
        {"short", 8, [&](int32_t, uint32_t r) { return unit(r); }},
        {"odd length", 7, [&](int32_t, uint32_t r) { return unit(r); }},
        {"two", 2, [&](int32_t, uint32_t r) { return unit(r); }},
    };
    uint32_t seed = 7;
    for (const Case& c : cases) {
        for (int round = 0; round < 20; ++round) {
            std::vector<float> fast(c.n);
            for (int32_t k = 0; k < c.n; ++k) {
                seed = seed * 1664525u + 1013904223u;
                fast[k] = c.value(k, seed);
            }
            std::vector<float> plain = fast;
            spectral_worker::spreadHeadroom(fast.data(), c.n);
            spectral_worker::spreadHeadroomPlain(plain.data(), c.n);
            ASSERT_EQ(0, std::memcmp(fast.data(), plain.data(), sizeof(float) * fast.size())) << c.name;
        }
    }
}

// The vector band ratio curve against the bin-by-bin form, bit for bit:
// weights that come and go (bridged stretches), none above the threshold,
// all of them full, NaN and infinite magnitudes, -0, lengths without a
// whole number of fours and bands of one bin and of none.
TEST(SpectralWorkerBinAnalysis, BandRatioCurveMatchesTheBinByBinForm)
{
    const float nan = std::nanf("");
    struct Case {
        const char* name;
        int32_t n;
        int32_t m;
        float t;
        std::function<float(int32_t, uint32_t)> analysis;  // bin, random bits
    };
    auto unit = [](uint32_t r) { return static_cast<float>(r >> 8) / 16777216.0f; };
    const Case cases[] = {
        {"weights come and go", 512, 32, 100.0f,
         [&](int32_t k, uint32_t r) { return (k / 40) % 2 ? 100.0f + 2.0f * unit(r) : 50.0f * unit(r); }},
        {"sparse weight", 512, 32, 10.0f, [&](int32_t, uint32_t r) { return r % 9 == 0 ? 11.0f : 0.0f; }},
        {"none above", 512, 32, 1e6f, [&](int32_t, uint32_t r) { return 1000.0f * unit(r); }},
        {"all full", 512, 32, -5.0f, [&](int32_t, uint32_t r) { return 3000.0f * unit(r); }},
        {"NaN", 512, 32, 1.0f, [&](int32_t k, uint32_t r) { return k == 77 ? nan : 3.0f * unit(r); }},
        {"inf", 512, 32, 1.0f, [&](int32_t k, uint32_t r) { return k == 300 ? INFINITY : 3.0f * unit(r); }},
        {"minus zero", 512, 32, 0.0f, [&](int32_t k, uint32_t r) { return k % 3 ? -0.0f : unit(r); }},
        {"short", 66, 4, 0.5f, [&](int32_t, uint32_t r) { return 2.0f * unit(r); }},
        {"band of one bin", 18, 1, 0.2f, [&](int32_t, uint32_t r) { return unit(r); }},
        {"band of none", 13, 0, 0.2f, [&](int32_t, uint32_t r) { return unit(r); }},
    };
    uint32_t seed = 3;
    auto next = [&] {
        seed = seed * 1664525u + 1013904223u;
        return seed;
    };
    for (const Case& c : cases) {
        for (int round = 0; round < 10; ++round) {
            std::vector<float> an(c.n);
            std::vector<float> sh(c.n);
            for (int32_t k = 0; k < c.n; ++k) {
                an[k] = c.analysis(k, next());
                sh[k] = 5.0f * unit(next()) * (round % 2 ? an[k] : 1.0f);
            }
            std::vector<float> fast(c.n + 1, -7.0f);
            std::vector<float> plain(c.n + 1, -7.0f);
            bandRatioCurve(an.data(), sh.data(), fast.data(), c.n, c.m, c.t);
            bandRatioCurvePlain(an.data(), sh.data(), plain.data(), c.n, c.m, c.t);
            ASSERT_EQ(0, std::memcmp(fast.data(), plain.data(), sizeof(float) * fast.size()))
                << c.name << " round " << round;
        }
    }
}

// The ratio spread against the one-bin-at-a-time form, bit for bit: flat
// and slowly moving ratios (where a bin keeps its own ratio), a dip just
// below 16 / 17 of its neighbours and one just above, steps, random values,
// and NaN, -0, negative values and infinity (the order of the maxima then
// counts), at lengths with and without whole sixteen-bin runs.
TEST(SpectralWorkerBinAnalysis, RatioSpreadMatchesTheBinByBinForm)
{
    struct Case {
        const char* name;
        std::function<float(int32_t, uint32_t)> ratio;  // bin, random bits
    };
    auto unit = [](uint32_t r) { return static_cast<float>(r >> 8) / 16777216.0f; };
    const float ratioBelow = 16.0f / 17.0f;
    const Case cases[] = {
        {"flat", [](int32_t, uint32_t) { return 1.0f; }},
        {"slow", [](int32_t k, uint32_t) { return 0.6f + 0.3f * std::sin(0.01f * static_cast<float>(k)); }},
        {"dip below the bound",
         [&](int32_t k, uint32_t) { return k == 200 ? 0.9f * ratioBelow * 0.999f : 0.9f; }},
        {"dip at the bound", [&](int32_t k, uint32_t) { return k == 200 ? 0.9f * ratioBelow : 0.9f; }},
        {"dip above", [&](int32_t k, uint32_t) { return k == 200 ? 0.95f * 0.9f : 0.9f; }},
        {"steps", [](int32_t k, uint32_t) { return (k / 50) % 2 ? 1.0f : 0.25f; }},
        {"random", [&](int32_t, uint32_t r) { return unit(r); }},
        {"zeros", [](int32_t k, uint32_t) { return k % 7 ? 0.0f : 0.5f; }},
        {"NaN", [&](int32_t k, uint32_t) { return k == 100 ? std::nanf("") : 0.8f; }},
        {"minus zero", [](int32_t k, uint32_t) { return k % 5 ? -0.0f : 0.0f; }},
        {"negative", [&](int32_t k, uint32_t r) { return k == 250 ? -0.5f : 0.7f + 0.01f * unit(r); }},
        {"infinity", [](int32_t k, uint32_t) { return k == 64 ? INFINITY : 0.5f; }},
    };
    uint32_t seed = 5;
    for (const Case& c : cases) {
        for (const int32_t n : {512, 301, 64, 40, 13}) {
            std::vector<float> ratio(n + 1);
            for (int32_t k = 0; k <= n; ++k) {
                seed = seed * 1664525u + 1013904223u;
                ratio[k] = c.ratio(k, seed);
            }
            std::vector<float> fast(n + 1, -7.0f);
            std::vector<float> plain(n + 1, -7.0f);
            spreadRatios(ratio.data(), fast.data(), n);
            spreadRatiosPlain(ratio.data(), plain.data(), n);
            ASSERT_EQ(0, std::memcmp(fast.data(), plain.data(), sizeof(float) * fast.size()))
                << c.name << " n " << n;
        }
    }
}

// The knee search's sort against the general descending sort, bit for bit:
// magnitudes over many decades, ties, all values the same, patterns that
// differ in one byte only, zeros, subnormal numbers, infinity, and the
// values it leaves to the general sort (NaN, -0, negative).
TEST(SpectralWorkerHolePass, MagnitudeSortMatchesTheGeneralSort)
{
    struct Case {
        const char* name;
        int32_t n;
        std::function<float(int32_t, uint32_t)> value;  // index, random bits
    };
    auto unit = [](uint32_t r) { return static_cast<float>(r >> 8) / 16777216.0f; };
    const Case cases[] = {
        {"decades", 513, [&](int32_t, uint32_t r) { return std::pow(10.0f, 8.0f * unit(r) - 3.0f); }},
        {"ties", 513, [](int32_t, uint32_t r) { return static_cast<float>(r % 7); }},
        {"crowded buckets", 513, [&](int32_t, uint32_t r) { return std::exp2(4.0f * unit(r)); }},
        {"crowded buckets, one octave", 513, [&](int32_t, uint32_t r) { return std::exp2(unit(r)); }},
        {"one bucket, few", 90, [&](int32_t, uint32_t r) { return 1.0f + 0.1f * unit(r); }},
        {"all the same", 513, [](int32_t, uint32_t) { return 3.25f; }},
        {"low byte only", 513,
         [](int32_t, uint32_t r) { return 1.0f + static_cast<float>(r % 256) * 0x1p-23f; }},
        {"top byte only", 300,
         [](int32_t, uint32_t r) { return std::ldexp(1.0f, static_cast<int>(r % 60) - 30); }},
        {"zeros", 513, [&](int32_t k, uint32_t r) { return k % 3 ? 0.0f : unit(r); }},
        {"subnormal", 513, [&](int32_t k, uint32_t r) { return k % 5 ? 1e-41f * unit(r) : unit(r); }},
        {"infinity", 513, [&](int32_t k, uint32_t r) { return k % 50 ? unit(r) : INFINITY; }},
        {"NaN", 513, [&](int32_t k, uint32_t r) { return k == 200 ? std::nanf("") : unit(r); }},
        {"minus zero", 513, [&](int32_t k, uint32_t r) { return k == 9 ? -0.0f : unit(r); }},
        {"negative", 513, [&](int32_t k, uint32_t r) { return k % 4 ? unit(r) : -unit(r); }},
        {"two", 2, [&](int32_t, uint32_t r) { return unit(r); }},
        {"one", 1, [&](int32_t, uint32_t r) { return unit(r); }},
    };
    uint32_t seed = 23;
    for (const Case& c : cases) {
        for (int round = 0; round < 5; ++round) {
            std::vector<float> fast(c.n);
            for (int32_t k = 0; k < c.n; ++k) {
                seed = seed * 1664525u + 1013904223u;
                fast[k] = c.value(k, seed);
            }
            std::vector<float> general = fast;
            sortMagnitudesDescending(fast.data(), c.n);
            sortDescending(general.data(), c.n);
            ASSERT_EQ(0, std::memcmp(fast.data(), general.data(), sizeof(float) * fast.size())) << c.name;
        }
    }
}

// The sorting network's form of the magnitude sort: the last of the 513
// values put above, below, between and equal to the others, against the
// general sort bit for bit; and where it must not run (another count, a
// sign bit or NaN, subnormal inputs flushed to zero) it refuses and leaves
// the values as they were.
TEST(SpectralWorkerHolePass, MagnitudeSortNetworkPlacesTheLastValueAndRefuses)
{
    if (!wideFormsRun()) GTEST_SKIP() << "no 256-bit registers";
    auto unit = [](uint32_t r) { return static_cast<float>(r >> 8) / 16777216.0f; };
    uint32_t seed = 77;
    auto randomValues = [&](int32_t n) {
        std::vector<float> v(n);
        for (float& x : v) {
            seed = seed * 1664525u + 1013904223u;
            x = 0.25f + unit(seed);
        }
        return v;
    };
    const float lastValues[] = {INFINITY, 2.0f, 1.25f, 0.25f, 0.0f, 1e-42f};
    for (float last : lastValues) {
        for (int round = 0; round < 3; ++round) {
            std::vector<float> values = randomValues(513);
            values[512] = last;
            if (round == 2) values[100] = values[511] = last;  // ties with the last value
            std::vector<float> expected = values;
            sortDescending(expected.data(), 513);
            ASSERT_TRUE(sortMagnitudesWide(values.data(), 513)) << last;
            ASSERT_EQ(0, std::memcmp(values.data(), expected.data(), sizeof(float) * 513)) << last;
        }
    }
    struct Refusal {
        const char* name;
        int32_t n;
        int32_t at;
        float value;
    };
    const Refusal refusals[] = {
        {"512 values", 512, 0, 1.0f},    {"257 values", 257, 0, 1.0f},
        {"NaN", 513, 7, std::nanf("")},  {"NaN last", 513, 512, std::nanf("")},
        {"minus zero", 513, 300, -0.0f}, {"negative last", 513, 512, -1.0f},
    };
    for (const Refusal& r : refusals) {
        std::vector<float> values = randomValues(r.n);
        values[r.at] = r.value;
        const std::vector<float> before = values;
        EXPECT_FALSE(sortMagnitudesWide(values.data(), r.n)) << r.name;
        EXPECT_EQ(0, std::memcmp(values.data(), before.data(), sizeof(float) * values.size())) << r.name;
    }
    // With subnormal inputs flushed, min and max could return one value
    // twice: the network must not run, and the magnitude sort still gives
    // the general sort's bits.
    const unsigned csr = _mm_getcsr();
    _mm_setcsr(csr | 0x0040u);
    std::vector<float> values = randomValues(513);
    values[5] = 1e-41f;
    values[9] = 0.0f;
    const std::vector<float> before = values;
    const bool ran = sortMagnitudesWide(values.data(), 513);
    std::vector<float> general = before;
    sortDescending(general.data(), 513);
    std::vector<float> fast = before;
    sortMagnitudesDescending(fast.data(), 513);
    _mm_setcsr(csr);
    EXPECT_FALSE(ran);
    EXPECT_EQ(0, std::memcmp(values.data(), before.data(), sizeof(float) * 513));
    EXPECT_EQ(0, std::memcmp(fast.data(), general.data(), sizeof(float) * 513));
}

// The frame loops' 256-bit forms against the loops they stand in for, bit
// for bit: NaN of two payloads in the frames and in the overlap (both sum
// operands NaN at once), infinities against zero windows, -0, subnormal
// values; lengths that leave a tail, and an overlap that ends inside a step.
TEST(SpectralWorkerHolePass, WideFrameLoopsAreTheScalarLoopsBitForBit)
{
    if (!wideFormsRun()) GTEST_SKIP() << "no 256-bit registers";
    auto nanWith = [](uint32_t payload) {
        const uint32_t bits = 0x7FC00000u | payload;
        float f;
        std::memcpy(&f, &bits, sizeof f);
        return f;
    };
    uint32_t seed = 91;
    auto next = [&](int32_t k) {
        seed = seed * 1664525u + 1013904223u;
        switch (k % 11) {
        case 3: return nanWith(1 + (seed >> 28));
        case 5: return INFINITY;
        case 7: return -0.0f;
        case 8: return 1e-41f;
        default: return static_cast<float>(static_cast<int32_t>(seed >> 8) - 8388608) / 65536.0f;
        }
    };
    auto same = [](const std::vector<float>& a, const std::vector<float>& b) {
        return std::memcmp(a.data(), b.data(), sizeof(float) * a.size()) == 0;
    };
    struct Size {
        int32_t count;
        int32_t fresh;
    };
    for (const Size size : {Size{1024, 768}, Size{1024, 0}, Size{1027, 771}, Size{13, 5}}) {
        const int32_t n = size.count;
        std::vector<float> blockWindow(n), frameWindow(n), a(n), b(n), norm(n), out(n);
        for (int32_t k = 0; k < n; ++k) {
            blockWindow[k] = k % 9 == 5 ? 0.0f : 0.5f + 0.25f * std::sin(0.01f * static_cast<float>(k));
            frameWindow[k] = k % 13 == 5 ? 0.0f : 1.0f - 0.001f * static_cast<float>(k % 700);
            norm[k] = 0.75f + 0.0001f * static_cast<float>(k);
            a[k] = next(k);
            b[k] = next(k + 3);
            out[k] = next(k % 2 ? k : k + 3);  // odd k: NaN where a has one too
        }
        std::vector<float> toA(n), toB(n), expectedA(n), expectedB(n);
        for (int32_t k = 0; k < n; ++k) {
            const float w = blockWindow[k] * frameWindow[k];
            expectedA[k] = w * a[k];
            expectedB[k] = w * b[k];
        }
        for (int32_t k = windowTwoFramesWide(blockWindow.data(), frameWindow.data(), a.data(), b.data(),
                                             toA.data(), toB.data(), n);
             k < n; ++k) {
            const float w = blockWindow[k] * frameWindow[k];
            toA[k] = w * a[k];
            toB[k] = w * b[k];
        }
        EXPECT_TRUE(same(toA, expectedA)) << n;
        EXPECT_TRUE(same(toB, expectedB)) << n;

        std::vector<float> one(n), expectedOne(n);
        for (int32_t k = 0; k < n; ++k) expectedOne[k] = blockWindow[k] * frameWindow[k] * b[k];
        for (int32_t k = windowFrameWide(blockWindow.data(), frameWindow.data(), b.data(), one.data(), n);
             k < n; ++k)
            one[k] = blockWindow[k] * frameWindow[k] * b[k];
        EXPECT_TRUE(same(one, expectedOne)) << n;

        // The product's NaN where both are (the sum's first operand, pinned).
        std::vector<float> expectedOut = out;
        for (int32_t k = 0; k < size.fresh; ++k) {
            const float product = a[k] * frameWindow[k] * norm[k];
            expectedOut[k] = _mm_cvtss_f32(addKeepingFirst(_mm_set_ss(product), _mm_set_ss(expectedOut[k])));
        }
        for (int32_t k = size.fresh; k < n; ++k) expectedOut[k] = a[k] * frameWindow[k] * norm[k];
        const int32_t done = overlapAddFrameWide(a.data(), frameWindow.data(), norm.data(), out.data(),
                                                 size.fresh, n);
        for (int32_t k = done; k < size.fresh; ++k) {
            const float product = a[k] * frameWindow[k] * norm[k];
            out[k] = _mm_cvtss_f32(addKeepingFirst(_mm_set_ss(product), _mm_set_ss(out[k])));
        }
        for (int32_t k = std::max(done, size.fresh); k < n; ++k) out[k] = a[k] * frameWindow[k] * norm[k];
        EXPECT_TRUE(same(out, expectedOut)) << n << " fresh " << size.fresh;
    }
}

// A ring frame's sort taken from the hop's sorted magnitudes against the
// sort of the frame itself, bit for bit: the frame's last bin above, below,
// between and equal to the others, on either side of the removed value's
// place; scales that round products to zero or overflow them; and the cases
// it must refuse, leaving the frame as it was.
TEST(SpectralWorkerHolePass, ScaledSortedFrameIsTheSortOfTheScaledFrame)
{
    auto unit = [](uint32_t r) { return static_cast<float>(r >> 8) / 16777216.0f; };
    struct Values {
        const char* name;
        std::function<float(int32_t, uint32_t)> value;  // index, random bits
    };
    const Values valueCases[] = {
        {"decades", [&](int32_t, uint32_t r) { return std::pow(10.0f, 8.0f * unit(r) - 3.0f); }},
        {"ties", [](int32_t, uint32_t r) { return static_cast<float>(r % 7); }},
        {"zeros", [&](int32_t k, uint32_t r) { return k % 3 ? 0.0f : unit(r); }},
        {"subnormal", [&](int32_t k, uint32_t r) { return k % 5 ? 1e-41f * unit(r) : unit(r); }},
        {"infinity", [&](int32_t k, uint32_t r) { return k % 50 ? unit(r) : INFINITY; }},
    };
    const float scales[] = {0.37f, 1.0f, 3.0e-33f, 3.0e30f};
    // The frame's last bin: from the values (by rank), or fixed.
    const float addedFixed[] = {1e20f, 0.0f, 0.5f};
    uint32_t seed = 41;
    for (const Values& c : valueCases) {
        for (float scale : scales) {
            for (int32_t pick = 0; pick < 8; ++pick) {
                std::vector<float> values(513);
                for (float& v : values) {
                    seed = seed * 1664525u + 1013904223u;
                    v = c.value(static_cast<int32_t>(&v - values.data()), seed);
                }
                const float removed = values[512];
                std::vector<float> sorted = values;
                sortMagnitudesDescending(sorted.data(), 513);
                // picks 0 .. 4: a scaled value at ranks from the top to the
                // bottom (equal to one), 5 .. 7 the fixed ones.
                const float added = pick < 5 ? scale * sorted[std::min(pick * 128, 512)]
                                             : addedFixed[pick - 5];
                std::vector<float> expected(513);
                for (int32_t k = 0; k < 512; ++k) expected[k] = scale * values[k];
                expected[512] = added;
                sortMagnitudesDescending(expected.data(), 513);
                std::vector<float> frame(513, -1.0f);
                ASSERT_TRUE(scaledSortedFrame(sorted.data(), removed, added, scale, frame.data()))
                    << c.name << " scale " << scale << " pick " << pick;
                ASSERT_EQ(0, std::memcmp(frame.data(), expected.data(), sizeof(float) * 513))
                    << c.name << " scale " << scale << " pick " << pick;
            }
        }
    }
    // Refused: the frame stays as it was.
    std::vector<float> sorted(513);
    for (int32_t k = 0; k < 513; ++k) sorted[k] = 600.0f - static_cast<float>(k);
    struct Refusal {
        const char* name;
        int32_t at;  // a value replaced, or -1
        float value;
        float removed;
        float added;
        float scale;
    };
    const Refusal refusals[] = {
        {"zero scale", -1, 0.0f, 100.0f, 3.0f, 0.0f},
        {"negative scale", -1, 0.0f, 100.0f, 3.0f, -2.0f},
        {"infinite scale", -1, 0.0f, 100.0f, 3.0f, INFINITY},
        {"NaN scale", -1, 0.0f, 100.0f, 3.0f, std::nanf("")},
        {"NaN value", 300, std::nanf(""), 100.0f, 3.0f, 0.5f},
        {"NaN last value", 512, std::nanf(""), 100.0f, 3.0f, 0.5f},
        {"negative last value", 512, -1.0f, 100.0f, 3.0f, 0.5f},
        {"minus zero", 7, -0.0f, 100.0f, 3.0f, 0.5f},
        {"removed not there", -1, 0.0f, 100.5f, 3.0f, 0.5f},
        {"NaN added", -1, 0.0f, 100.0f, std::nanf(""), 0.5f},
        {"negative added", -1, 0.0f, 100.0f, -3.0f, 0.5f},
    };
    for (const Refusal& r : refusals) {
        std::vector<float> in = sorted;
        if (r.at >= 0) in[r.at] = r.value;
        std::vector<float> frame(513, -1.0f);
        EXPECT_FALSE(scaledSortedFrame(in.data(), r.removed, r.added, r.scale, frame.data())) << r.name;
        EXPECT_EQ(frame, std::vector<float>(513, -1.0f)) << r.name;
    }
}

// The knee search against its running maximum: sorted magnitudes with a
// knee, several bins sharing the largest ratio (the first wins), a flat
// and an all-zero frame (no ratio above 0), NaN and infinity.
TEST(SpectralWorkerHolePass, KneeSearchFindsTheRunningMaximumsFirstBin)
{
    auto running = [](const float* w) {
        float best = 0.0f;
        int32_t d = 0;
        for (int32_t j = 28; j <= 491; ++j) {
            const float ratio = w[j + 4] / std::max(w[j + 20], 0.0001f);
            if (ratio > best) {
                best = ratio;
                d = j;
            }
        }
        return d;
    };
    struct Case {
        const char* name;
        std::function<float(int32_t)> value;  // sorted index
    };
    const Case cases[] = {
        {"knee at 300", [](int32_t k) { return k < 300 ? 1000.0f - k : 10.0f - 0.01f * k; }},
        {"steps of equal ratios", [](int32_t k) { return std::ldexp(1.0f, -(k / 16)); }},
        {"flat", [](int32_t) { return 5.0f; }},
        {"all zero", [](int32_t) { return 0.0f; }},
        {"a NaN", [](int32_t k) { return k == 250 ? std::nanf("") : 600.0f - k; }},
        {"infinity", [](int32_t k) { return k < 100 ? INFINITY : (k < 400 ? 3.0f : 0.0f); }},
        {"smooth decay", [](int32_t k) { return std::exp(-0.01f * static_cast<float>(k)); }},
    };
    std::vector<float> w(520);
    for (const Case& c : cases) {
        for (int32_t k = 0; k < 513; ++k) w[k] = c.value(k);
        EXPECT_EQ(kneeOfSorted(w.data()), running(w.data())) << c.name;
    }
}

TEST(SpectralWorkerBinAnalysis, BandShapeClearsOutsideAndFades)
{
    WorkerRig rig(SpectralFeature::Highs, 64, 32);
    SpectralWorker& w = *rig.worker;
    w.setFftOrder(5);  // N/2 = 16
    std::vector<float> s(2 * 17 + 2, 1.0f);
    w.bandShape(s.data(), 4, 4, 10, 10);
    for (int32_t j = 0; j <= 16; ++j) EXPECT_EQ(s[2 * j], j < 4 || j >= 10 ? 0.0f : 1.0f) << j;

    std::fill(s.begin(), s.end(), 1.0f);
    w.bandShape(s.data(), 2, 6, 10, 14);
    EXPECT_EQ(s[2 * 2], 0.0f);
    EXPECT_FLOAT_EQ(s[2 * 4 + 1], 0.5f);
    EXPECT_EQ(s[2 * 10], 1.0f);
    EXPECT_FLOAT_EQ(s[2 * 12], 0.5f);
    EXPECT_EQ(s[2 * 16], 0.0f);
}

TEST(SpectralWorkerShaping, DefaultCurvesAndBreakpoints)
{
    WorkerRig rig(SpectralFeature::BassExciter, 4096, 2048, 44100.0f);
    std::vector<float> block = stereoNoise(4096, 40);
    rig.process(block.data());
    const SpectralWorker& w = *rig.worker;
    const float* c2 = SpectralWorkerState::harmonicCurve(w)[0].curve;
    const float* c3 = SpectralWorkerState::harmonicCurve(w)[1].curve;
    auto at = [](const float* c, float hz) { return c[2 * static_cast<int32_t>(hz * 4096.0f / 44100.0f)]; };
    EXPECT_EQ(at(c2, 100.0f), 1.0f);
    EXPECT_EQ(at(c2, 195.0f), 1.0f);
    EXPECT_EQ(at(c2, 410.0f), 0.03125f);
    EXPECT_EQ(at(c2, 4400.0f), 0.03125f);
    EXPECT_EQ(at(c2, 5010.0f), 0.0f);
    EXPECT_EQ(at(c3, 140.0f), 1.0f);
    EXPECT_NEAR(at(c3, 260.0f), 0.03125f, 0.002f);
    EXPECT_EQ(at(c3, 305.0f), 0.0f);
    EXPECT_EQ(SpectralWorkerState::harmonicCurve(w)[1].bins[3],
              SpectralWorkerState::harmonicCurve(w)[1].bins[2] + 1.0f);

    // Falling settings: breakpoints one bin apart; a rate change rebuilds.
    rig.settings.original_start_freq[0] = 4000.0f;
    rig.settings.original_mid1_freq[0] = 3000.0f;
    rig.settings.original_mid2_freq[0] = 2000.0f;
    rig.settings.original_end_freq[0] = 0.0f;
    rig.settings.filter_on = 1;
    rig.process(block.data());
    const float* bins = SpectralWorkerState::harmonicCurve(w)[0].bins;
    EXPECT_EQ(bins[1], bins[0] + 1.0f);
    EXPECT_EQ(bins[2], bins[1] + 1.0f);
    EXPECT_EQ(bins[3], bins[2] + 1.0f);
    EXPECT_EQ(SpectralWorkerState::peakKernelHalfWidth(w), 68);
    EXPECT_EQ(SpectralWorkerState::peakKernel(w)[68], 0.0f);
    const float before = SpectralWorkerState::harmonicCurve(w)[1].bins[0];
    rig.lane.layout.sampleRate = 48000.0f;
    rig.process(block.data());
    EXPECT_NE(SpectralWorkerState::harmonicCurve(w)[1].bins[0], before);
}

}  // namespace
}  // namespace velorin
