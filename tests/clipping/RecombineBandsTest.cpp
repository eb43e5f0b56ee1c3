// The pre-limiter's band recombination against its plain float rule, bin
// by bin and bit for bit, with the tone setting that puts the mix weight
// between 0 and 1 (so the order of the shortfall sum shows in the bits).
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

#include "ClipTestSupport.h"
#include "clipping/ClipStage.h"
#include "dsp/LayoutHelpers.h"

namespace velorin {

using namespace cliptest;

namespace {

float magnitude(const float* x, int32_t k)
{
    return std::sqrt(x[2 * k] * x[2 * k] + x[2 * k + 1] * x[2 * k + 1]);
}

// The rule: each band's bins from `from` to `to` drawn towards the input's
// by the weight c of the band's shortfall, then each bin taken from the low,
// the quieter of low and mid, or the full band, with the bins' peak input
// magnitudes and reductions (peaks[0], peaks[1]). Returns the number of bins
// drawn by a weight c above 0 in a band whose omega lay strictly between 0
// and 1 (where the shortfall sum's last bit reaches the output).
int32_t recombineRule(const StageParameters& q, float fs, float* full, float* low, float* mid, float* input,
                      int32_t m, float level, float* const peaks[2])
{
    const int32_t h = m / 2;
    const float mf = static_cast<float>(m);
    const int32_t u = std::min(h, static_cast<int32_t>(4500.0f * mf / fs));
    const int32_t d = m < 128 ? u : std::min(u, std::min(h, static_cast<int32_t>(800.0f * mf / fs + 2.0f)));
    const float tones = q.preLimiterTonesOnly;
    const float threshold = q.preLimiterTonesThreshold;
    const float y0 = threshold > 0.99f ? tones * 0.01f : tones * (1.0f - threshold);
    const float y = y0 < 2e-9f ? 1.0f / 1e-9f : 1.0f / (0.5f * y0);
    const float p0 = 0.5f * tones * threshold;
    const float smother = q.preLimiterSmothering;
    int32_t between = 0;
    auto range = [&](float* band, int32_t from, int32_t to) {
        if (from >= to) return;
        float dMax = 1.0f;
        float iMax = 1.0f;
        float sum = 1.0f;
        for (int32_t k = from; k < to; ++k) {
            float g = magnitude(input, k) + 1e-8f;
            float i = magnitude(band, k) + 1e-8f;
            if (k == 0) {
                g *= 0.5f;
                i *= 0.5f;
            }
            const float diff = g - i;
            dMax = std::max(dMax, diff);
            iMax = std::max(iMax, i);
            sum += std::max(diff, 0.0f);
        }
        const float omega = std::clamp((dMax / sum - p0) * y, 0.0f, 1.0f);
        const float floorLevel = std::max(iMax, static_cast<float>(h) * level);
        const float scale = (1.0f + smother) / dMax;
        for (int32_t k = from; k < to; ++k) {
            float g = magnitude(input, k) + 1e-8f;
            float i = magnitude(band, k) + 1e-8f;
            if (k == 0) {
                g *= 0.5f;
                i *= 0.5f;
            }
            const float c = omega *
                            std::max(0.0f, scale * std::max(0.0f, g - std::max(i, floorLevel)) - smother);
            between += c > 0.0f && omega < 1.0f;
            band[2 * k] = (1.0f - c) * input[2 * k] + c * band[2 * k];
            band[2 * k + 1] = (1.0f - c) * input[2 * k + 1] + c * band[2 * k + 1];
        }
    };
    range(low, 0, u);
    range(mid, d, u);
    range(full, 0, h + 1);
    auto power = [](const float* x, int32_t k) { return x[2 * k] * x[2 * k] + x[2 * k + 1] * x[2 * k + 1]; };
    for (int32_t k = 0; k <= h; ++k) {
        const float* chosen = k < d ? low : k < u ? (power(low, k) < power(mid, k) ? low : mid) : full;
        const float before = magnitude(input, k);
        input[2 * k] = chosen[2 * k];
        input[2 * k + 1] = chosen[2 * k + 1];
        peaks[0][k] = std::max(peaks[0][k], before);
        peaks[1][k] = std::max(peaks[1][k], before - magnitude(input, k));
    }
    return between;
}

bool sameBits(const std::vector<float>& x, const std::vector<float>& y)
{
    return std::memcmp(x.data(), y.data(), x.size() * sizeof(float)) == 0;
}

// The same bits, or not-a-numbers both (whose sign and payload follow the
// operand order where two meet).
bool sameOrBothNan(const float* x, const float* y, int32_t count)
{
    for (int32_t i = 0; i < count; ++i) {
        if (std::memcmp(&x[i], &y[i], sizeof(float)) != 0 && !(std::isnan(x[i]) && std::isnan(y[i])))
            return false;
    }
    return true;
}

// The stage's recombination of the four rows against the rule, rows and
// peaks; the peaks start from the stage's.
void expectTheRule(ClipStage& stage, std::vector<float> (&rows)[4], int32_t m, float level, bool exact,
                   int32_t* between)
{
    const StageParameters& q = CoreState::params(stage);
    const int32_t bins = m / 2 + 1;
    std::vector<float> peakInput(StageState::binPeakInput(stage), StageState::binPeakInput(stage) + bins);
    std::vector<float> peakReduction(StageState::binPeakReduction(stage),
                                     StageState::binPeakReduction(stage) + bins);
    float* const peaks[2] = {peakInput.data(), peakReduction.data()};
    std::vector<float> expected[4] = {rows[0], rows[1], rows[2], rows[3]};
    *between += recombineRule(q, stage.sampleRate(), expected[0].data(), expected[1].data(),
                              expected[2].data(), expected[3].data(), m, level, peaks);
    stage.recombineBands(rows[0].data(), rows[1].data(), rows[2].data(), rows[3].data(), m, level);
    for (int32_t r = 0; r < 4; ++r) {
        if (exact)
            EXPECT_TRUE(sameBits(rows[r], expected[r])) << m << " " << level << " " << r;
        else
            EXPECT_TRUE(sameOrBothNan(rows[r].data(), expected[r].data(), m + 2))
                << m << " " << level << " " << r;
    }
    EXPECT_TRUE(sameOrBothNan(StageState::binPeakInput(stage), peakInput.data(), bins)) << m << " " << level;
    EXPECT_TRUE(sameOrBothNan(StageState::binPeakReduction(stage), peakReduction.data(), bins))
        << m << " " << level;
}

}  // namespace

TEST(RecombineBands, MatchesThePlainRuleBitForBit)
{
    ClipperRig rig;
    rig.settings.preLimiterOn = 1;
    rig.settings.preLimiterTonesOnly = 0.6f;
    rig.settings.preLimiterTonesThreshold = 0.3f;
    rig.runBlock(rig.call());
    ClipStage& stage = *rig.clipper->stage(0);
    const StageParameters& q = CoreState::params(stage);
    ASSERT_GT(q.preLimiterTonesOnly, 0.0f);
    std::mt19937 rng(2024u);
    std::uniform_real_distribution<float> unit(-1.0f, 1.0f);
    int32_t between = 0;
    // Frame sizes whose band edges fall at every remainder of four bins,
    // spectra of noise with a few loud tones, levels below and above the
    // bins' magnitudes.
    for (const int32_t m : {64, 256, 512, 1000, 2048, 4096}) {
        for (const float level : {0.0f, 0.02f, 3.0f}) {
            const int32_t floats = m + 2;
            std::vector<float> rows[4];
            // The input's tones louder than the bands' draw the bands.
            for (int32_t r = 0; r < 4; ++r) {
                std::vector<float>& row = rows[r];
                row.resize(floats);
                for (float& v : row) v = 40.0f * unit(rng);
                const float tone = r == 3 ? 9000.0f : 3000.0f;
                for (int32_t t = 0; t < 5; ++t) row[2 * (rng() % (m / 2 + 1))] = tone * unit(rng);
            }
            expectTheRule(stage, rows, m, level, true, &between);
        }
    }
    EXPECT_GT(between, 8);
}

// Spectra with zero bins of either sign, denormals, infinities and
// not-a-numbers in the input and the bands, over frame sizes whose band
// edges fall at every remainder of four bins: the rows and peaks as the
// rule gives them (a not-a-number's sign and payload aside).
TEST(RecombineBands, AwkwardBinsAsThePlainRule)
{
    ClipperRig rig;
    rig.settings.preLimiterOn = 1;
    rig.settings.preLimiterTonesOnly = 0.6f;
    rig.settings.preLimiterTonesThreshold = 0.3f;
    rig.runBlock(rig.call());
    ClipStage& stage = *rig.clipper->stage(0);
    std::mt19937 rng(2025u);
    std::uniform_real_distribution<float> unit(-1.0f, 1.0f);
    std::uniform_int_distribution<int> kind(0, 59);
    const float specials[] = {0.0f,
                              -0.0f,
                              1e-40f,
                              -1e-42f,
                              std::numeric_limits<float>::infinity(),
                              -std::numeric_limits<float>::infinity(),
                              std::numeric_limits<float>::quiet_NaN()};
    int32_t between = 0;
    for (const int32_t m : {66, 250, 1002, 2048}) {
        std::vector<float> rows[4];
        for (int32_t r = 0; r < 4; ++r) {
            rows[r].resize(m + 2);
            for (float& v : rows[r]) {
                v = (r == 3 ? 3000.0f : 40.0f) * unit(rng);
                const int k = kind(rng);
                if (k < 7) v = specials[k];
            }
        }
        expectTheRule(stage, rows, m, 0.02f, false, &between);
    }
}

}  // namespace velorin

namespace velorin {

using namespace cliptest;

namespace {

// The segmented recombination as it ran with each segment's four forwards
// (no spectrum taken over from another row).
void recombineSegmentedWithFourForwards(ClipStage& stage, float* work, int32_t order, int32_t m, int32_t n,
                                        int32_t fade, float level, const float* full, const float* low,
                                        const float* mid, const float* input, float* result,
                                        const float* window)
{
    constexpr int32_t kSecondSegment = 2112;
    std::vector<float> segment(kSecondSegment);
    const bool segmentFits = m <= kSecondSegment;
    float* first = work;
    float* second = work + kSecondSegment;
    const int32_t hop = m - fade;
    const float* envelope = CoreState::stageEnvelope(stage);
    for (int32_t s = 0; s <= n - m; s += hop) {
        const bool fadeIn = s > 0;
        const bool fadeOut = s < n - m;
        copyWithEdgeFades(first, envelope + s, m, fade, fadeIn, fadeOut, window);
        float envelopeSum = 0.0f;
        for (int32_t i = 0; i < m; ++i) envelopeSum += first[i];
        const float g = level * kFullScale / static_cast<float>(m) * envelopeSum *
                        CoreState::params(stage).preLimiterFloor;
        const float* sources[4] = {full, low, mid, input};
        float* spectra[4] = {first, StageState::lowSegment(stage), StageState::midSegment(stage), second};
        for (int32_t j = 0; j < 4; ++j) {
            float* samples = segmentFits ? segment.data() : spectra[j];
            copyWithEdgeFades(samples, sources[j] + s, m, fade, fadeIn, fadeOut, window);
            stage.forwardOrder(order, samples, spectra[j]);
        }
        stage.recombineBands(first, StageState::lowSegment(stage), StageState::midSegment(stage), second, m,
                             g);
        stage.inverseOrder(order, second, second);
        overlapAddWithEdgeFades(second, result + s, m, fade, fadeIn, fadeOut, window);
        if (hop <= 0) break;
    }
}

}  // namespace

// The input's segments the full band's bit for bit in most places (its
// spectrum then taken over from the full band's), apart in others by one
// last bit, by zeros' signs, by a not-a-number's place: the result rows and
// the bins' peaks as the four forwards a segment give them, on music, at
// every segment size the pre-limiter uses (2,048 and less share the rows;
// 4,096 does not and always transforms).
TEST(RecombineBands, SegmentsOfTheFullBandAsWithFourForwards)
{
    const Stereo x = music("music-a.wav", 6.0f, 44100);
    ASSERT_GE(x.size(), size_t{20000});
    for (const int32_t order : {8, 9, 10, 11, 12}) {
        ClipperRig rigs[2];
        for (ClipperRig& rig : rigs) {
            rig.settings.preLimiterOn = 1;
            rig.settings.preLimiterTonesOnly = 0.6f;
            rig.settings.preLimiterTonesThreshold = 0.3f;
            rig.runBlock(rig.call());
        }
        ClipStage& stage = *rigs[0].clipper->stage(0);
        ClipStage& plain = *rigs[1].clipper->stage(0);
        // The scratch slices the clipper releases at the end of its block.
        std::vector<float> scratch[2];
        for (int32_t r = 0; r < 2; ++r) {
            scratch[r].assign(static_cast<size_t>(ClipStage::kScratchSlices) * kStride, 0.0f);
            float* slices[ClipStage::kScratchSlices];
            for (int32_t j = 0; j < ClipStage::kScratchSlices; ++j)
                slices[j] = scratch[r].data() + j * kStride;
            rigs[r].clipper->stage(0)->bindScratch(slices);
        }
        // A level envelope of the block (the rigs' silent blocks leave none
        // that keeps the result finite).
        std::vector<float> envelope(4096 + 64);
        for (size_t i = 0; i < envelope.size(); ++i) envelope[i] = 0.6f + 0.2f * std::sin(0.001f * i);
        CoreState::stageEnvelope(stage) = envelope.data();
        CoreState::stageEnvelope(plain) = envelope.data();
        ASSERT_NE(CoreState::stageEnvelope(stage), nullptr);
        ASSERT_NE(stage.fftWorkBuffer(), nullptr);
        const int32_t n = stage.fftSize();
        const int32_t m = 1 << order;
        const int32_t fade = m / 2;
        ASSERT_LE(m, n);
        std::vector<float> full(x.channel[0].begin() + 3000, x.channel[0].begin() + 3000 + n);
        std::vector<float> low(x.channel[1].begin() + 5000, x.channel[1].begin() + 5000 + n);
        std::vector<float> mid(x.channel[0].begin() + 9000, x.channel[0].begin() + 9000 + n);
        for (float& v : low) v *= 0.5f;
        std::vector<float> input = full;
        // A last bit, a run of zeros of the other sign, a not-a-number in
        // both (the same bits: taken over) and one in the input alone.
        input[m / 4 + 3] = std::nextafter(input[m / 4 + 3], 1e9f);
        for (int32_t i = n / 2; i < n / 2 + 40; ++i) {
            full[i] = 0.0f;
            input[i] = -0.0f;
        }
        full[n - m / 3] = input[n - m / 3] = std::numeric_limits<float>::quiet_NaN();
        if (n >= 4 * m) input[3 * m + 7] = std::numeric_limits<float>::quiet_NaN();
        // The segment's window, rising over the first fade and falling over
        // the last.
        std::vector<float> window(m);
        for (int32_t i = 0; i < m; ++i) window[i] = std::sin(3.1415927f * (i + 0.5f) / m);
        std::vector<float> work[2];
        std::vector<float> result[2];
        for (int32_t r = 0; r < 2; ++r) {
            work[r].assign(4 * 4096 + 64, 0.0f);
            result[r].assign(n, 0.0f);
        }
        stage.recombineBandsSegmented(work[0].data(), order, m, n, fade, 0.02f, full.data(), low.data(),
                                      mid.data(), input.data(), result[0].data(), window.data());
        recombineSegmentedWithFourForwards(plain, work[1].data(), order, m, n, fade, 0.02f, full.data(),
                                           low.data(), mid.data(), input.data(), result[1].data(),
                                           window.data());
        EXPECT_TRUE(sameBits(result[0], result[1])) << m;
        const int32_t bins = m / 2 + 1;
        EXPECT_EQ(std::memcmp(StageState::binPeakInput(stage), StageState::binPeakInput(plain),
                              sizeof(float) * static_cast<size_t>(bins)),
                  0)
            << m;
        EXPECT_EQ(std::memcmp(StageState::binPeakReduction(stage), StageState::binPeakReduction(plain),
                              sizeof(float) * static_cast<size_t>(bins)),
                  0)
            << m;
    }
}

// The analysis's short frames kept for the segments: a segment whose
// windowed samples are a kept frame's bit for bit takes its spectrum, one
// apart by a last bit or a zero's sign does not, nor do frames of another
// order; the result rows as the four forwards give them, on music, at the
// two frame sizes the analysis keeps. A kept frame with a spectrum not its
// own shows the segments take them (and that switching them off does not).
TEST(RecombineBands, SegmentsTakeTheKeptShortFramesAsWithFourForwards)
{
    const Stereo x = music("music-a.wav", 6.0f, 44100);
    ASSERT_GE(x.size(), size_t{20000});
    for (const int32_t order : {7, 8}) {
        ClipperRig rigs[2];
        std::vector<float> scratch[2];
        for (int32_t r = 0; r < 2; ++r) {
            rigs[r].settings.preLimiterOn = 1;
            rigs[r].settings.preLimiterTonesOnly = 0.6f;
            rigs[r].settings.preLimiterTonesThreshold = 0.3f;
            rigs[r].runBlock(rigs[r].call());
            scratch[r].assign(static_cast<size_t>(ClipStage::kScratchSlices) * kStride, 0.0f);
            float* slices[ClipStage::kScratchSlices];
            for (int32_t j = 0; j < ClipStage::kScratchSlices; ++j)
                slices[j] = scratch[r].data() + j * kStride;
            rigs[r].clipper->stage(0)->bindScratch(slices);
        }
        ClipStage& stage = *rigs[0].clipper->stage(0);
        ClipStage& plain = *rigs[1].clipper->stage(0);
        std::vector<float> envelope(4096 + 64);
        for (size_t i = 0; i < envelope.size(); ++i) envelope[i] = 0.6f + 0.2f * std::sin(0.001f * i);
        CoreState::stageEnvelope(stage) = envelope.data();
        CoreState::stageEnvelope(plain) = envelope.data();
        const int32_t n = stage.fftSize();
        const int32_t m = 1 << order;
        const int32_t fade = m / 2;
        std::vector<float> full(x.channel[0].begin() + 3000, x.channel[0].begin() + 3000 + n);
        std::vector<float> low(x.channel[1].begin() + 5000, x.channel[1].begin() + 5000 + n);
        std::vector<float> mid(x.channel[0].begin() + 9000, x.channel[0].begin() + 9000 + n);
        for (float& v : low) v *= 0.5f;
        for (int32_t i = n / 2; i < n / 2 + 3 * m; ++i) full[i] = 0.0f;
        full[n - m / 3] = std::numeric_limits<float>::quiet_NaN();
        std::vector<float> input = full;
        for (float& v : input) v *= 0.75f;
        std::vector<float> window(m);
        for (int32_t i = 0; i < m; ++i) window[i] = std::sin(3.1415927f * (i + 0.5f) / m);
        // Frame f: the input's segment (f % 4 == 0), the low band's (1),
        // the input's one last bit apart (2), the full band's with a zero
        // of the other sign (3).
        std::vector<float> samples(m);
        std::vector<float> spectrum(m + 2);
        auto keepFrames = [&](bool poisonFirst, int32_t keptOrder) {
            stage.keepShortFrame(-1, keptOrder, nullptr, nullptr);
            for (int32_t s = 0, f = 0; s <= n - m; s += m - fade, ++f) {
                const float* source = f % 4 == 1 ? low.data() : (f % 4 == 3 ? full.data() : input.data());
                copyWithEdgeFades(samples.data(), source + s, m, fade, s > 0, s < n - m, window.data());
                if (f % 4 == 2) samples[m / 3] = std::nextafter(samples[m / 3], 1e9f);
                if (f % 4 == 3 && samples[m / 2] == 0.0f) samples[m / 2] = -samples[m / 2];
                stage.forwardOrder(order, samples.data(), spectrum.data());
                if (poisonFirst && f == 0) std::fill(spectrum.begin(), spectrum.end(), 0.0f);
                stage.keepShortFrame(f, keptOrder, samples.data(), spectrum.data());
            }
        };
        std::vector<float> work[2];
        std::vector<float> result[2];
        auto run = [&](ClipStage& st, int32_t r) {
            work[r].assign(4 * 4096 + 64, 0.0f);
            result[r].assign(n, 0.0f);
            st.recombineBandsSegmented(work[r].data(), order, m, n, fade, 0.02f, full.data(), low.data(),
                                       mid.data(), input.data(), result[r].data(), window.data());
        };
        work[1].assign(4 * 4096 + 64, 0.0f);
        result[1].assign(n, 0.0f);
        recombineSegmentedWithFourForwards(plain, work[1].data(), order, m, n, fade, 0.02f, full.data(),
                                           low.data(), mid.data(), input.data(), result[1].data(),
                                           window.data());
        const std::vector<float> expected = result[1];
        struct Case {
            bool poison;
            int32_t keptOrder;
            bool on;
            bool same;
        };
        const Case cases[] = {
            {false, order, true, true},      // taken where they match, made where not
            {false, order - 1, true, true},  // frames of another order: made
            {true, order, true, false},      // a spectrum not its frame's is taken
            {true, order, false, true},      // switched off: every segment made
        };
        for (const Case& c : cases) {
            keepFrames(c.poison, c.keptOrder);
            ClipStage::useKeptShortFrames(c.on);
            run(stage, 0);
            ClipStage::useKeptShortFrames(true);
            EXPECT_EQ(sameBits(result[0], expected), c.same) << m << " " << c.keptOrder << " " << c.poison;
        }
    }
}

}  // namespace velorin

namespace velorin {

using namespace cliptest;

// The recombination's last step (each bin's band, the peak rows) four bins
// a step against bin by bin, all bits (not-a-numbers' too): spectra of
// music and of noise, then zeros of either sign, subnormals, infinities
// and not-a-numbers planted in the peaks and in the rows too, at sizes
// whose band edges fall at every remainder of four bins (64 puts both
// edges together).
TEST(RecombineBands, LastStepInGroupsAsBinByBin)
{
    ClipperRig rig;
    rig.settings.preLimiterOn = 1;
    rig.settings.preLimiterTonesOnly = 0.6f;
    rig.settings.preLimiterTonesThreshold = 0.3f;
    rig.runBlock(rig.call());
    ClipStage& stage = *rig.clipper->stage(0);
    const Stereo x = music("music-a.wav", 0.0f, 20000);
    ASSERT_GE(x.size(), size_t{16384});
    std::mt19937 rng(77u);
    std::uniform_real_distribution<float> unit(-1.0f, 1.0f);
    std::uniform_int_distribution<int> kind(0, 39);
    const float specials[] = {0.0f,
                              -0.0f,
                              1e-40f,
                              -1e-42f,
                              std::numeric_limits<float>::infinity(),
                              -std::numeric_limits<float>::infinity(),
                              std::numeric_limits<float>::quiet_NaN(),
                              -std::numeric_limits<float>::quiet_NaN()};
    float* const peaks[2] = {StageState::binPeakInput(stage), StageState::binPeakReduction(stage)};
    // 0: no special values; 1: in the peak rows; 2: everywhere (the bands'
    // mix then gives not-a-numbers throughout).
    for (const int32_t planted : {0, 1, 2}) {
        for (const int32_t m : {64, 66, 250, 256, 1002, 2048, 4096}) {
            const int32_t bins = m / 2 + 1;
            std::vector<float> rows[4];
            for (int32_t r = 0; r < 4; ++r) {
                // A plain DFT of music for the input and the full band, noise
                // for the low and mid bands, a few tones louder.
                rows[r].assign(m + 2, 0.0f);
                if (r == 0 || r == 3) {
                    std::vector<float> samples(x.channel[r == 0 ? 0 : 1].begin() + 3000,
                                               x.channel[r == 0 ? 0 : 1].begin() + 3000 + m);
                    std::vector<float> spectrum(m + 2);
                    if ((m & (m - 1)) == 0) {
                        stage.forwardOrder(std::countr_zero(static_cast<uint32_t>(m)), samples.data(),
                                           spectrum.data());
                        rows[r] = spectrum;
                    } else {
                        for (float& v : rows[r]) v = 3000.0f * unit(rng);
                    }
                } else {
                    for (float& v : rows[r]) v = 2000.0f * unit(rng);
                    for (int32_t t = 0; t < 5; ++t) rows[r][2 * (rng() % bins)] = 30000.0f * unit(rng);
                }
                if (planted == 2) {
                    for (float& v : rows[r]) {
                        const int k = kind(rng);
                        if (k < 8) v = specials[k];
                    }
                }
            }
            std::vector<float> peakRows[2];
            for (int32_t p = 0; p < 2; ++p) {
                for (int32_t k = 0; k < bins; ++k) {
                    const int c = kind(rng);
                    // Reductions below what the bins give, most of them.
                    const float start = p == 0 ? 500.0f * unit(rng) : -1e5f * std::fabs(unit(rng));
                    peaks[p][k] = planted > 0 && c < 8 ? specials[c] : start;
                }
                peakRows[p].assign(peaks[p], peaks[p] + bins);
            }
            std::vector<float> grouped[4] = {rows[0], rows[1], rows[2], rows[3]};
            std::vector<float> plain[4] = {rows[0], rows[1], rows[2], rows[3]};
            ClipStage::useRecombineGroups(true);
            stage.recombineBands(grouped[0].data(), grouped[1].data(), grouped[2].data(), grouped[3].data(),
                                 m, 0.02f);
            std::vector<float> groupedPeaks[2];
            for (int32_t p = 0; p < 2; ++p) {
                groupedPeaks[p].assign(peaks[p], peaks[p] + bins);
                std::copy(peakRows[p].begin(), peakRows[p].end(), peaks[p]);
            }
            ClipStage::useRecombineGroups(false);
            stage.recombineBands(plain[0].data(), plain[1].data(), plain[2].data(), plain[3].data(), m,
                                 0.02f);
            ClipStage::useRecombineGroups(true);
            for (int32_t r = 0; r < 4; ++r) EXPECT_TRUE(sameBits(grouped[r], plain[r])) << m << " row " << r;
            for (int32_t p = 0; p < 2; ++p) {
                const std::vector<float> after(peaks[p], peaks[p] + bins);
                EXPECT_TRUE(sameBits(groupedPeaks[p], after)) << m << " peaks " << p;
                if (planted < 2) {
                    EXPECT_FALSE(sameBits(after, peakRows[p])) << m << " peaks " << p << " unchanged";
                }
            }
        }
    }
}

}  // namespace velorin
