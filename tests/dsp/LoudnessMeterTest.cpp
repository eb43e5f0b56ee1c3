#include <gtest/gtest.h>

#include <ebur128.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "dsp/LoudnessMeter.h"
#include "support/TestSupport.h"

namespace velorin {

template <>
struct ModuleStateAccess<LoudnessResampler> {
    static auto& halfWidth(LoudnessResampler& r) { return r.halfWidth; }
    static auto& inputStep(LoudnessResampler& r) { return r.inputStep; }
    static auto& writePosition(LoudnessResampler& r) { return r.writePosition; }
    static auto& readPosition(LoudnessResampler& r) { return r.readPosition; }
    static auto& tapStep(LoudnessResampler& r) { return r.tapStep; }
};
using Resampler = ModuleStateAccess<LoudnessResampler>;

// The meter's private state; each accessor takes a const or a mutable meter.
template <>
struct ModuleStateAccess<LoudnessMeter> {
    template <class M>
    static auto& binCount(M& m)
    {
        return m.binCount;
    }
    template <class M>
    static auto& blockHop(M& m)
    {
        return m.blockHop;
    }
    template <class M>
    static auto& changed(M& m)
    {
        return m.changed;
    }
    template <class M>
    static auto& channels(M& m)
    {
        return m.channels;
    }
    template <class M>
    static auto& gatedCount(M& m)
    {
        return m.gatedCount;
    }
    template <class M>
    static auto& halfWidthBase(M& m)
    {
        return m.halfWidthBase;
    }
    template <class M>
    static auto& highestBin(M& m)
    {
        return m.highestBin;
    }
    template <class M>
    static auto& histogram(M& m)
    {
        return m.histogram;
    }
    template <class M>
    static auto& kernelTable(M& m)
    {
        return m.kernelTable;
    }
    template <class M>
    static auto& lastRate(M& m)
    {
        return m.lastRate;
    }
    template <class M>
    static auto& lowestBin(M& m)
    {
        return m.lowestBin;
    }
    template <class M>
    static auto& newBlock(M& m)
    {
        return m.newBlock;
    }
    template <class M>
    static auto& primed(M& m)
    {
        return m.primed;
    }
    template <class M>
    static auto& ringLength(M& m)
    {
        return m.ringLength;
    }
    template <class M>
    static auto& scanPosition(M& m)
    {
        return m.scanPosition;
    }
    template <class M>
    static auto& windowRings(M& m)
    {
        return m.windowRings;
    }
};
using Meter = ModuleStateAccess<LoudnessMeter>;

namespace {

constexpr double kPi = 3.14159265358979323846;

// Interleaved stereo at the internal scale of +-32768.
struct Signal {
    int rate;
    std::vector<float> samples;
    size_t frames() const { return samples.size() / 2; }
};

// Loudness after libebur128 (integrated and momentary at the end).
struct Reference {
    double integrated;
    double momentary;
};

Reference referenceLoudness(const Signal& s, unsigned channels = 2)
{
    ebur128_state* st = ebur128_init(channels, static_cast<unsigned long>(s.rate), EBUR128_MODE_I);
    std::vector<float> scaled(s.frames() * channels);
    for (size_t i = 0; i < s.frames(); ++i)
        for (unsigned c = 0; c < channels; ++c) scaled[i * channels + c] = s.samples[2 * i + c] / 32768.0f;
    ebur128_add_frames_float(st, scaled.data(), s.frames());
    Reference r{};
    ebur128_loudness_global(st, &r.integrated);
    ebur128_loudness_momentary(st, &r.momentary);
    ebur128_destroy(&st);
    return r;
}

struct MeterDeleter {
    void operator()(LoudnessMeter* m) const { LoudnessMeter::destroy(m); }
};
using MeterPtr = std::unique_ptr<LoudnessMeter, MeterDeleter>;

void feedAnalyser(LoudnessMeter& m, const Signal& s)
{
    for (size_t i = 0; i < s.frames(); ++i) {
        m.addSample(s.rate, 0, s.samples[2 * i]);
        m.addSample(s.rate, 1, s.samples[2 * i + 1]);
    }
}

float dbfs(float db)
{
    return 32768.0f * std::pow(10.0f, db / 20.0f);
}

// Tone bursts of three frequencies with level steps, different per channel.
Signal sineBursts(int rate)
{
    Signal s{rate, {}};
    const int seconds = 12;
    s.samples.resize(static_cast<size_t>(rate) * seconds * 2);
    const double freqs[3] = {1000.0, 100.0, 5000.0};
    const float levels[4] = {-12.0f, -30.0f, -20.0f, -75.0f};
    for (size_t i = 0; i < s.frames(); ++i) {
        const size_t second = i / static_cast<size_t>(rate);
        const double t = static_cast<double>(i) / rate;
        const float a = dbfs(levels[second % 4]);
        const double f = freqs[second % 3];
        s.samples[2 * i] = a * static_cast<float>(std::sin(2 * kPi * f * t));
        s.samples[2 * i + 1] = 0.5f * a * static_cast<float>(std::sin(2 * kPi * f * 1.5 * t + 0.3));
    }
    return s;
}

// White noise whose level changes every 1.5 s (so that both gates matter).
Signal noiseSteps(int rate)
{
    Signal s{rate, {}};
    std::mt19937 gen(1234);
    std::normal_distribution<float> n(0.0f, 1.0f);
    const float levels[5] = {-18.0f, -35.0f, -24.0f, -80.0f, -27.0f};
    const size_t frames = static_cast<size_t>(rate) * 10;
    s.samples.resize(frames * 2);
    for (size_t i = 0; i < frames; ++i) {
        const float a = dbfs(levels[(i * 2 / (3 * static_cast<size_t>(rate))) % 5]);
        s.samples[2 * i] = a * n(gen);
        s.samples[2 * i + 1] = a * n(gen);
    }
    return s;
}

// The 16-bit stereo samples of a WAV file (the chunks are walked).
Signal wavFile(const std::string& path, int rate)
{
    return Signal{rate, waveSamples(path)};
}

// Independent K-weighting and block powers at 48 kHz, for the window checks.
struct BlockReference {
    std::vector<double> blockPowers;  // mean over both channels of z^2, one per block

    explicit BlockReference(const Signal& s)
    {
        // BS.1770 stage 1 and stage 2 at 48 kHz in direct form I.
        const double b1[3] = {1.53512485958697, -2.69169618940638, 1.19839281085285};
        const double a1[3] = {1.0, -1.69065929318241, 0.73248077421585};
        const double b2[3] = {1.0, -2.0, 1.0};
        const double a2[3] = {1.0, -1.99004745483398, 0.99007225036621};
        std::vector<double> z2(s.frames(), 0.0);
        for (int c = 0; c < 2; ++c) {
            double x1 = 0, x2 = 0, y1 = 0, y2 = 0, u1 = 0, u2 = 0, v1 = 0, v2 = 0;
            for (size_t i = 0; i < s.frames(); ++i) {
                const double x = s.samples[2 * i + c];
                const double y = b1[0] * x + b1[1] * x1 + b1[2] * x2 - a1[1] * y1 - a1[2] * y2;
                x2 = x1, x1 = x, y2 = y1, y1 = y;
                const double v = b2[0] * y + b2[1] * u1 + b2[2] * u2 - a2[1] * v1 - a2[2] * v2;
                u2 = u1, u1 = y, v2 = v1, v1 = v;
                z2[i] += v * v;
            }
        }
        for (size_t end = 19200; end <= s.frames(); end += 4800) {
            double sum = 0;
            for (size_t i = end - 19200; i < end; ++i) sum += z2[i];
            blockPowers.push_back(sum / 38400.0);
        }
    }

    // Loudness of the mean power of the last `length` blocks, counting
    // missing blocks as zero.
    double windowLufs(size_t length) const
    {
        double sum = 0;
        for (size_t k = 0; k < length && k < blockPowers.size(); ++k)
            sum += blockPowers[blockPowers.size() - 1 - k];
        return 10.0 * std::log10(sum / length) - 87.9961472;
    }
};

}  // namespace

TEST(LoudnessMeter, RateSetUpChoosesHalfWidthAndBuildsKernel)
{
    MeterPtr m(LoudnessMeter::createAnalyser());
    ASSERT_TRUE(m);
    LoudnessResampler* r = Meter::channels(*m)[0].resampler;
    struct Case {
        int32_t base;
        float rate;
        int32_t halfWidth;
        float inputStep;
    } cases[] = {
        {64, 44100.0f, 64, 0.91875f}, {64, 96000.0f, 128, 2.0f}, {64, 192000.0f, 256, 4.0f},
        {64, 384000.0f, 511, 8.0f},   {64, 0.0f, 64, 1.0f},      {4, 44100.0f, 4, 0.91875f},
        {4, 176400.0f, 15, 3.675f},   {64, 20.0f, 64, 0.001f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rate);
        EXPECT_EQ(LoudnessMeter::setSampleRate(r, c.base, true, c.rate), 511);
        EXPECT_EQ(Resampler::halfWidth(*r), c.halfWidth);
        EXPECT_FLOAT_EQ(Resampler::inputStep(*r), c.inputStep);
        EXPECT_EQ(Resampler::writePosition(*r), 0);
        EXPECT_EQ(Resampler::readPosition(*r), 0.0);
        const int32_t n = Resampler::halfWidth(*r);
        EXPECT_FLOAT_EQ(r->kernelTable()->window[n], 1.0f);
        EXPECT_NEAR(r->kernelTable()->window[0], r->kernelTable()->window[2 * n], 1e-7);
        EXPECT_GT(r->kernelTable()->window[0], 0.0f);
    }
    const LoudnessKernelTable& t = *Meter::kernelTable(*m);
    EXPECT_EQ(t.sinc[LoudnessKernelTable::kSincCentre], 1.0f);
    EXPECT_NEAR(t.sinc[LoudnessKernelTable::kSincCentre + 256], 0.0f, 1e-7);
    EXPECT_NEAR(t.sinc[LoudnessKernelTable::kSincCentre - 512], 0.0f, 1e-7);
    EXPECT_NEAR(t.sinc[LoudnessKernelTable::kSincCentre + 128], 2.0 / kPi, 1e-6);

    LoudnessKernelTable* cleared = Meter::kernelTable(*m);
    LoudnessMeter::resetHistogram(cleared);
    EXPECT_EQ(cleared->window[0], 0.0f);
    EXPECT_EQ(cleared->window[1023], 0.0f);
    EXPECT_EQ(cleared->sinc[0], -1.0f);
    EXPECT_EQ(cleared->sinc[LoudnessKernelTable::kSincCentre - 1], -1.0f);
    EXPECT_EQ(cleared->sinc[LoudnessKernelTable::kSincCentre], 0.0f);
    EXPECT_EQ(cleared->sinc[LoudnessKernelTable::kSincSize - 1], 0.0f);
}

// The kernel tables are even and formed once per mirrored pair, the sinc
// table only as far as the taps reach: on a table poisoned with NaN, every
// entry formed has the bits of the value formed at its own place, the
// entries past the reach keep the poison, and the resampler's output on
// music (wide and one-tap forms) has the bits it has with the whole table,
// so no tap reads past the reach. Both meters' widths, rates below, at and
// above the output rate, the window past 2n kept.
TEST(LoudnessMeter, KernelTablesHaveTheBitsOfTheDirectFormWhereTheTapsReach)
{
    std::vector<float> sinc(LoudnessKernelTable::kSincSize);
    for (int32_t j = 0; j < LoudnessKernelTable::kSincSize; ++j) {
        const double x = (j - LoudnessKernelTable::kSincCentre) / double(LoudnessKernelTable::kStepsPerUnit);
        sinc[static_cast<size_t>(j)] = j == LoudnessKernelTable::kSincCentre
                                           ? 1.0f
                                           : static_cast<float>(std::sin(kPi * x) / (kPi * x));
    }
    const std::vector<float> music = wavFile(std::string(VELORIN_TEST_DATA) + "/music-a.wav", 44100).samples;
    ASSERT_GT(music.size(), 40000u);
    const bool wide = wideResamplerTapsRun();
    for (const int32_t base : {4, 64}) {
        for (const float rate :
             {44100.0f, 32000.0f, 8000.0f, 48000.5f, 64000.0f, 96000.0f, 176400.0f, 384000.0f}) {
            for (const bool wideForm : {false, true}) {
                if (wideForm && !useWideResamplerTaps(true)) continue;
                if (!wideForm) useWideResamplerTaps(false);
                SCOPED_TRACE(testing::Message() << base << " " << rate << (wideForm ? " wide" : " one tap"));
                MeterPtr poisoned(LoudnessMeter::createAnalyser());
                MeterPtr whole(LoudnessMeter::createAnalyser());
                ASSERT_TRUE(poisoned && whole);
                LoudnessKernelTable& t = *Meter::kernelTable(*poisoned);
                std::fill(t.sinc, t.sinc + LoudnessKernelTable::kSincSize, std::nanf(""));
                std::fill(t.window, t.window + LoudnessKernelTable::kWindowSize, 7.0f);
                LoudnessResampler* r = Meter::channels(*poisoned)[0].resampler;
                LoudnessMeter::setSampleRate(r, base, true, rate);
                const int32_t n = Resampler::halfWidth(*r);
                std::vector<float> window(LoudnessKernelTable::kWindowSize, 7.0f);
                for (int32_t k = -n; k <= n; ++k) {
                    const double a = (1.0 - std::abs(k) / static_cast<double>(n + 1)) * kPi;
                    window[static_cast<size_t>(k + n)] = static_cast<float>((1.0 - std::cos(a)) * 0.5);
                }
                EXPECT_EQ(std::memcmp(t.window, window.data(), sizeof t.window), 0);
                int32_t formed = 0;
                for (int32_t j = 0; j < LoudnessKernelTable::kSincSize; ++j) {
                    if (std::isnan(t.sinc[j])) continue;
                    ++formed;
                    ASSERT_EQ(std::bit_cast<uint32_t>(t.sinc[j]),
                              std::bit_cast<uint32_t>(sinc[static_cast<size_t>(j)]))
                        << j;
                }
                EXPECT_GE(formed, 2 * static_cast<int32_t>((n + 1) * Resampler::tapStep(*r) * 256.0f));

                LoudnessKernelTable& full = *Meter::kernelTable(*whole);
                std::copy(sinc.begin(), sinc.end(), full.sinc);
                LoudnessResampler* q = Meter::channels(*whole)[0].resampler;
                LoudnessMeter::setSampleRate(q, base, false, rate);
                std::copy(t.window, t.window + LoudnessKernelTable::kWindowSize, full.window);
                std::vector<float> a;
                std::vector<float> b;
                for (size_t i = 0; i < 40000; ++i) {
                    r->process(music[i], [&](float y) { a.push_back(y); });
                    q->process(music[i], [&](float y) { b.push_back(y); });
                }
                ASSERT_GT(a.size(), 1000u);
                ASSERT_EQ(a.size(), b.size());
                EXPECT_EQ(std::memcmp(a.data(), b.data(), a.size() * sizeof(float)), 0);
            }
        }
    }
    useWideResamplerTaps(wide);
}

// A meter is made on zeroed storage and not cleared: whatever the heap held
// before, a new meter is in the state a reset gives and its kernel table
// holds resetHistogram's contents.
TEST(LoudnessMeter, NewMetersOnAReusedHeapStartCleared)
{
    for (const bool analyser : {false, true}) {
        SCOPED_TRACE(analyser);
        for (size_t bytes : {sizeof(LoudnessMeter), sizeof(LoudnessKernelTable), sizeof(LoudnessResampler)}) {
            void* dirty = std::malloc(bytes);
            ASSERT_NE(dirty, nullptr);
            std::memset(dirty, 0x5A, bytes);
            std::free(dirty);
        }
        MeterPtr fresh(analyser ? LoudnessMeter::createAnalyser() : LoudnessMeter::createLive());
        ASSERT_TRUE(fresh);
        const LoudnessKernelTable& t = *Meter::kernelTable(*fresh);
        auto expected = std::make_unique<LoudnessKernelTable>();
        LoudnessMeter::resetHistogram(expected.get());
        EXPECT_EQ(std::memcmp(&t, expected.get(), sizeof t), 0);
        EXPECT_EQ(Meter::channels(*fresh)[0].resampler->kernelTable(), &t);
        EXPECT_EQ(Meter::channels(*fresh)[0].gainFactor, 1.0f);

        // A meter that measured, then reset, holds the same bytes in every
        // cleared part and reads the same as the fresh one.
        MeterPtr used(analyser ? LoudnessMeter::createAnalyser() : LoudnessMeter::createLive());
        ASSERT_TRUE(used);
        for (int32_t i = 0; i < 48000; ++i)
            for (int32_t c = 0; c < 2; ++c)
                used->filterSample48kLive(c, 2, 8000.0f * std::sin(0.05f * static_cast<float>(i + c)));
        ASSERT_GT(used->blockCount(), 0);
        used->reset();
        for (const LoudnessMeter* m : {fresh.get(), used.get()}) {
            for (int32_t b = 0; b < Meter::binCount(*m); ++b) ASSERT_EQ(Meter::histogram(*m)[b], 0) << b;
            for (const LoudnessMeter::Channel& c : Meter::channels(*m)) {
                EXPECT_EQ(std::count(c.ring, c.ring + LoudnessMeter::kRingLength, 0.0f),
                          LoudnessMeter::kRingLength);
                EXPECT_EQ(c.preIn[1], 0.0);
                EXPECT_EQ(c.highOut[1], 0.0);
                EXPECT_EQ(c.ringIndex, 0);
            }
            EXPECT_EQ(Meter::lowestBin(*m), Meter::binCount(*m));
            EXPECT_EQ(Meter::highestBin(*m), -1);
            EXPECT_EQ(Meter::lastRate(*m), -1);
            EXPECT_EQ(Meter::changed(*m), 1);
            EXPECT_EQ(Meter::newBlock(*m), 1);
            EXPECT_EQ(m->blockCount(), 0);
            EXPECT_EQ(Meter::ringLength(*m), LoudnessMeter::kRingLength);
            EXPECT_EQ(Meter::blockHop(*m), LoudnessMeter::kBlockHop);
            EXPECT_TRUE(std::isinf(m->windowLoudness(3)));
        }
        EXPECT_EQ(std::memcmp(Meter::windowRings(*fresh), Meter::windowRings(*used), sizeof Meter::windowRings(*fresh)), 0);
        EXPECT_EQ(fresh->advanceIntegration(Meter::binCount(*fresh)), used->advanceIntegration(Meter::binCount(*used)));
    }
}

// Every output sample bit for bit as the one-tap form gives it: each tap's
// weight from the table at its position, the sums in tap order in double.
// Half-widths 4 to 128 (a tap count that is a multiple of four plus one,
// plus three), input at and below the output rate, the ring wrapping.
TEST(LoudnessMeter, ResamplerGivesTheBitsOfTheOneTapForm)
{
    std::mt19937 random(5);
    std::normal_distribution<float> noise(0.0f, 3000.0f);
    struct Case {
        int32_t base;
        float rate;
    } cases[] = {{64, 44100.0f}, {64, 96000.0f}, {4, 44100.0f}, {4, 176400.0f}, {64, 32000.0f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rate);
        // A new meter each time: the ring's samples before the first are zero.
        MeterPtr m(LoudnessMeter::createAnalyser());
        ASSERT_TRUE(m);
        const LoudnessKernelTable& table = *Meter::kernelTable(*m);
        LoudnessResampler* r = Meter::channels(*m)[0].resampler;
        LoudnessMeter::setSampleRate(r, c.base, true, c.rate);
        const int32_t n = Resampler::halfWidth(*r);
        const float tapStep = Resampler::tapStep(*r);
        const float inputStep = Resampler::inputStep(*r);
        std::vector<float> x(36000);  // past the ring's wrap at 32,768
        for (float& v : x) v = noise(random);
        std::vector<float> out;
        for (float v : x) r->process(v, [&](float y) { out.push_back(y); });
        ASSERT_GT(out.size(), 1000u);
        double position = 0.0;
        for (size_t j = 0; j < out.size(); ++j) {
            const int32_t h = static_cast<int32_t>(position);
            const double frac = position - h;
            double sum = 0.0;
            double weightSum = 0.0;
            for (int32_t k = -n; k <= n; ++k) {
                const float t = static_cast<float>((k - frac) * tapStep);
                const float u = t * LoudnessKernelTable::kStepsPerUnit + LoudnessKernelTable::kSincCentre;
                const int32_t i = static_cast<int32_t>(u);
                const float f = u - static_cast<float>(i);
                const float w = (table.sinc[i] + f * (table.sinc[i + 1] - table.sinc[i])) *
                                table.window[k + n];
                const float v = h + k >= 0 ? x[static_cast<size_t>(h + k)] : 0.0f;
                sum += static_cast<double>(w) * v;
                weightSum += w;
            }
            const float expected = weightSum != 0.0 ? static_cast<float>(sum / weightSum) : 0.0f;
            ASSERT_EQ(std::bit_cast<uint32_t>(out[j]), std::bit_cast<uint32_t>(expected)) << j;
            position += inputStep;
        }
    }
}

// The four- and eight-tap steps against the one-tap form where the input
// holds NaN of two payloads one tap apart: each sum keeps its own value as
// the first operand of every addition, so the first NaN's payload stays,
// as in the one-tap form (a sum that put each new term first would end on
// the second NaN's). Half-widths with 9 and 31 taps.
TEST(LoudnessMeter, ResamplerStepsKeepTheOneTapFormsNaN)
{
    if (!useWideResamplerTaps(true)) GTEST_SKIP() << "no 256-bit registers";
    std::vector<float> x(400);
    for (size_t j = 0; j < x.size(); ++j) x[j] = std::sin(0.05f * static_cast<float>(j)) * 1000.0f;
    x[200] = std::bit_cast<float>(0x7fc00011u);
    x[201] = std::bit_cast<float>(0xffc00022u);
    for (const float rate : {44100.0f, 176400.0f}) {
        SCOPED_TRACE(rate);
        std::vector<float> out[2];
        for (int form = 0; form < 2; ++form) {
            useWideResamplerTaps(form == 0);
            MeterPtr m(LoudnessMeter::createLive(LoudnessMeter::kLiveHalfWidthBase));
            ASSERT_TRUE(m);
            LoudnessResampler* r = Meter::channels(*m)[0].resampler;
            LoudnessMeter::setSampleRate(r, LoudnessMeter::kLiveHalfWidthBase, true, rate);
            for (float v : x) r->process(v, [&](float y) { out[form].push_back(y); });
        }
        useWideResamplerTaps(true);
        ASSERT_EQ(out[0].size(), out[1].size());
        int nans = 0;
        for (size_t j = 0; j < out[0].size(); ++j) {
            nans += std::isnan(out[1][j]) ? 1 : 0;
            ASSERT_EQ(std::bit_cast<uint32_t>(out[0][j]), std::bit_cast<uint32_t>(out[1][j])) << j;
        }
        EXPECT_GT(nans, 0);
    }
}

// The converter against the analytic sine at the output rate.
TEST(LoudnessMeter, ResamplerReproducesSineAtFortyEightKilohertz)
{
    MeterPtr m(LoudnessMeter::createAnalyser());
    ASSERT_TRUE(m);
    for (float rate : {44100.0f, 32000.0f, 96000.0f}) {
        SCOPED_TRACE(rate);
        LoudnessResampler* r = Meter::channels(*m)[0].resampler;
        LoudnessMeter::setSampleRate(r, 64, true, rate);
        const double f = 997.0;
        std::vector<float> out;
        for (int i = 0; i < static_cast<int>(rate); ++i)
            r->process(static_cast<float>(std::sin(2 * kPi * f * i / rate)),
                       [&](float y) { out.push_back(y); });
        // One input second gives one output second less the half-width.
        EXPECT_NEAR(static_cast<double>(out.size()), 48000.0 - 64 * 48000.0 / std::min(rate, 48000.0f), 3.0);
        double maxError = 0;
        for (size_t k = 1000; k < out.size(); ++k)
            maxError = std::max(maxError, std::abs(out[k] - std::sin(2 * kPi * f * k / 48000.0)));
        EXPECT_LT(maxError, 2e-3);
    }
}

TEST(LoudnessMeter, BlocksEveryHundredMillisecondsAfterTheFirstFourHundred)
{
    MeterPtr m(LoudnessMeter::createAnalyser());
    ASSERT_TRUE(m);
    auto feed = [&](int frames) {
        for (int i = 0; i < frames; ++i) {
            m->filterSample48k(0, 1000.0f);
            m->filterSample48k(1, 1000.0f);
        }
    };
    feed(19199);
    EXPECT_EQ(m->blockCount(), 0);
    Meter::newBlock(*m) = 0;
    feed(1);
    EXPECT_EQ(m->blockCount(), 1);
    EXPECT_EQ(Meter::newBlock(*m), 1);
    feed(4799);
    EXPECT_EQ(m->blockCount(), 1);
    feed(1);
    EXPECT_EQ(m->blockCount(), 2);
    feed(4800 * 10);
    EXPECT_EQ(m->blockCount(), 12);

    m->reset();
    EXPECT_EQ(m->blockCount(), 0);
    EXPECT_EQ(Meter::lastRate(*m), -1);
    EXPECT_EQ(Meter::primed(*m), 0);
    EXPECT_EQ(Meter::gatedCount(*m), 0);
    feed(19199);
    EXPECT_EQ(m->blockCount(), 0);
}

// A full-scale 1 kHz sine on both channels reads about 0 LUFS: the RMS
// level of 32768 / sqrt(2), the K-weighting gain at 1 kHz and the offset.
TEST(LoudnessMeter, FullScaleSineReadsAboutZeroLufs)
{
    MeterPtr m(LoudnessMeter::createAnalyser());
    ASSERT_TRUE(m);
    for (int i = 0; i < 48000 * 3; ++i) {
        const float x = 32768.0f * static_cast<float>(std::sin(2 * kPi * 1000.0 * i / 48000.0));
        m->addSample(48000, 0, x);
        m->addSample(48000, 1, x);
    }
    EXPECT_NEAR(m->integratedLoudness(), 0.0, 0.02);
    EXPECT_NEAR(m->windowLoudness(0), 0.0, 0.02);
    EXPECT_EQ(Meter::lastRate(*m), -1);  // 48 kHz bypasses the converters
}

struct ReferenceCase {
    const char* name;
    int rate;
};

class LoudnessAgainstReference : public ::testing::TestWithParam<ReferenceCase> {};

TEST_P(LoudnessAgainstReference, IntegratedAndMomentaryWithinATenthOfALu)
{
    const int rate = GetParam().rate;
    const std::string name = GetParam().name;
    Signal s = name == "sine"    ? sineBursts(rate)
               : name == "noise" ? noiseSteps(rate)
                                 : wavFile(std::string(VELORIN_TEST_DATA) + "/music-a.wav", rate);
    ASSERT_GT(s.frames(), static_cast<size_t>(rate));
    const Reference ref = referenceLoudness(s);

    MeterPtr m(LoudnessMeter::createAnalyser());
    ASSERT_TRUE(m);
    feedAnalyser(*m, s);
    EXPECT_NEAR(m->integratedLoudness(), ref.integrated, 0.1);

    // Momentary on a stretch of steady noise, compared at the end.
    if (name == "noise") {
        Signal steady{rate, std::vector<float>(s.samples.begin(), s.samples.begin() + rate)};
        MeterPtr mm(LoudnessMeter::createAnalyser());
        feedAnalyser(*mm, steady);
        EXPECT_NEAR(mm->windowLoudness(0), referenceLoudness(steady).momentary, 0.1);
    }
}

INSTANTIATE_TEST_SUITE_P(Signals, LoudnessAgainstReference,
                         ::testing::Values(ReferenceCase{"sine", 44100}, ReferenceCase{"sine", 48000},
                                           ReferenceCase{"noise", 44100}, ReferenceCase{"noise", 48000},
                                           ReferenceCase{"music", 44100}, ReferenceCase{"music", 48000}),
                         [](const auto& info) {
                             return std::string(info.param.name) + std::to_string(info.param.rate);
                         });

// The analyser at the input's own rate (no conversion to 48 kHz) gives the
// converting analyser's integrated loudness within 0.01 LU and its gated
// levels at other gains likewise, and stays within 0.1 LU of libebur128;
// at 48 kHz both entries are the same. The block entry equals the sample
// entry.
TEST(LoudnessMeter, OwnRateAnalysisMatchesTheConvertingAnalyser)
{
    const ReferenceCase cases[] = {{"sine", 44100}, {"noise", 44100}, {"music", 44100},
                                   {"sine", 32000}, {"noise", 22050}, {"music", 48000}};
    for (const ReferenceCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.name << " " << c.rate);
        const std::string name = c.name;
        Signal s = name == "sine"    ? sineBursts(c.rate)
                   : name == "noise" ? noiseSteps(c.rate)
                                     : wavFile(std::string(VELORIN_TEST_DATA) + "/music-a.wav", c.rate);
        MeterPtr converting(LoudnessMeter::createAnalyser());
        MeterPtr own(LoudnessMeter::createAnalyser());
        MeterPtr ownBlock(LoudnessMeter::createAnalyser());
        ASSERT_TRUE(converting && own && ownBlock);
        feedAnalyser(*converting, s);
        for (size_t i = 0; i < s.frames(); ++i) {
            own->addSampleAtRate(s.rate, 0, s.samples[2 * i]);
            own->addSampleAtRate(s.rate, 1, s.samples[2 * i + 1]);
        }
        ownBlock->addFramesAtRate(s.rate, s.samples.data(), static_cast<int32_t>(s.frames()));
        // White noise up to the input's Nyquist frequency, and tones near it
        // at low rates, lose their top in the converter's low-pass: there
        // the analysis at the input's rate is the closer one to the
        // reference.
        const double reference = referenceLoudness(s).integrated;
        const double ownError = std::fabs(own->integratedLoudness() - reference);
        const double convertingError = std::fabs(converting->integratedLoudness() - reference);
        EXPECT_LE(ownError, std::max(convertingError, 0.01));
        if (name != "noise" && c.rate >= 44100) {
            EXPECT_NEAR(own->integratedLoudness(), converting->integratedLoudness(), 0.01);
        }
        // The level search's gated levels at other gains keep that
        // difference (the histogram bins are dithered, so two meters agree
        // to a few thousandths of a dB).
        const double difference = own->integratedLoudness() - converting->integratedLoudness();
        for (float gain : {0.25f, 1.0f, 3.0f})
            EXPECT_NEAR(20.0 * std::log10(own->gatedLevel(gain) / converting->gatedLevel(gain)), difference,
                        0.005)
                << gain;
        EXPECT_EQ(ownBlock->blockCount(), own->blockCount());
        EXPECT_NEAR(ownBlock->integratedLoudness(), own->integratedLoudness(), 0.002);
        if (c.rate == 48000) {
            EXPECT_NEAR(own->integratedLoudness(), converting->integratedLoudness(), 0.002);
        }
    }
}

// Windows of 1, 15, 50 and 150 blocks: the mean block power over the whole
// window length, against directly computed block powers.
TEST(LoudnessMeter, WindowLevelsFollowTheMeanBlockPower)
{
    Signal s = noiseSteps(48000);
    MeterPtr m(LoudnessMeter::createAnalyser());
    ASSERT_TRUE(m);
    const size_t frames = 48000 * 7 + 123;  // 66 blocks: the 150-block window is not full
    for (size_t i = 0; i < frames; ++i) {
        m->filterSample48k(0, s.samples[2 * i]);
        m->filterSample48k(1, s.samples[2 * i + 1]);
    }
    Signal head{48000, std::vector<float>(s.samples.begin(), s.samples.begin() + 2 * frames)};
    BlockReference ref(head);
    ASSERT_EQ(static_cast<int64_t>(ref.blockPowers.size()), m->blockCount());
    for (int w = 0; w < LoudnessMeter::kWindowCount; ++w) {
        SCOPED_TRACE(w);
        EXPECT_NEAR(m->windowLoudness(w), ref.windowLufs(LoudnessMeter::kWindowLengths[w]), 0.01);
    }
}

TEST(LoudnessMeter, GatesAndGainScaling)
{
    MeterPtr m(LoudnessMeter::createAnalyser());
    ASSERT_TRUE(m);
    EXPECT_TRUE(std::isinf(m->integratedLoudness()));
    int64_t count = -1;
    EXPECT_EQ(m->gatedLevel(8.0f, &count), 0.0f);
    EXPECT_EQ(count, 0);

    // Noise at -20 dBFS, then much quieter noise that the relative gate drops.
    Signal s{48000, {}};
    std::mt19937 gen(7);
    std::normal_distribution<float> n(0.0f, 1.0f);
    for (int i = 0; i < 48000 * 8; ++i) {
        const float a = dbfs(i < 48000 * 4 ? -20.0f : -45.0f);
        s.samples.push_back(a * n(gen));
        s.samples.push_back(a * n(gen));
    }
    feedAnalyser(*m, s);
    const Reference ref = referenceLoudness(s);
    EXPECT_NEAR(m->integratedLoudness(), ref.integrated, 0.1);
    // A gain of 2 raises the gated level by 6 dB while the gates keep the
    // same blocks.
    EXPECT_NEAR(20 * std::log10(m->gatedLevel(2.0f) / m->gatedLevel(1.0f)), 6.0206, 0.01);
    // With a tiny gain everything falls below the absolute gate.
    m->gatedLevel(1e-4f, &count);
    EXPECT_EQ(count, 0);

    // Channel gains scale the input; below -90 dB the channel is muted.
    MeterPtr g(LoudnessMeter::createAnalyser());
    g->setChannelGain(0, -6.0f);
    g->setChannelGain(1, -100.0f);
    EXPECT_NEAR(Meter::channels(*g)[0].gainFactor, 0.501187f, 1e-5);
    EXPECT_EQ(Meter::channels(*g)[1].gainFactor, 0.0f);
    feedAnalyser(*g, s);
    // Left at -6 dB alone: a quarter of the power, and half of it again.
    EXPECT_NEAR(g->integratedLoudness(), m->integratedLoudness() - 6.0206 - 3.0103, 0.15);
}

// The live meter: coarse histogram, integration a few bins per call.
TEST(LoudnessMeter, LiveIntegrationMatchesReference)
{
    Signal s = noiseSteps(48000);
    const Reference ref = referenceLoudness(s);
    MeterPtr live(LoudnessMeter::createLive());
    ASSERT_TRUE(live);
    EXPECT_EQ(Meter::halfWidthBase(*live), 4);
    EXPECT_EQ(Meter::binCount(*live), 8192);

    float result = 0;
    int calls = 0;
    for (size_t i = 0; i < s.frames(); ++i) {
        live->filterSample48kLive(0, 2, s.samples[2 * i]);
        live->filterSample48kLive(1, 2, s.samples[2 * i + 1]);
        if (i % 480 == 0) {
            result = live->advanceIntegration(82);  // 10 ms hops: about 8192 bins per second
            ++calls;
        }
    }
    // Finish the scan that is running, then one more after a last block flag.
    for (int k = 0; k < 400 && Meter::scanPosition(*live) >= 0; ++k) result = live->advanceIntegration(82);
    Meter::newBlock(*live) = 1;
    for (int k = 0; k < 400; ++k) result = live->advanceIntegration(82);
    EXPECT_EQ(Meter::scanPosition(*live), -1);
    EXPECT_NEAR(result, ref.integrated, 0.1);

    // With nothing new the result stays and no scan starts.
    EXPECT_EQ(live->advanceIntegration(8192), result);
    EXPECT_EQ(Meter::scanPosition(*live), -1);
}

// One metered channel: a block is formed after channel 0 and the energy of
// that channel alone is divided as for two, so a signal reads 3 dB below the
// same signal on both channels.
TEST(LoudnessMeter, LiveSingleChannel)
{
    std::mt19937 gen(3);
    std::normal_distribution<float> n(0.0f, dbfs(-20.0f));
    std::vector<float> x(48000 * 4);
    for (float& v : x) v = n(gen);
    MeterPtr one(LoudnessMeter::createLive());
    MeterPtr two(LoudnessMeter::createLive());
    for (float v : x) {
        one->filterSample48kLive(0, 1, v);
        two->filterSample48kLive(0, 2, v);
        two->filterSample48kLive(1, 2, v);
    }
    EXPECT_NEAR(one->windowLoudness(0), two->windowLoudness(0) - 3.0103, 0.01);
    EXPECT_EQ(Meter::channels(*one)[1].ringIndex, 0);  // channel 1 got nothing
    float a = 0, b = 0;
    for (int k = 0; k < 3; ++k) {
        a = one->advanceIntegration(8192);
        b = two->advanceIntegration(8192);
    }
    EXPECT_NEAR(a, b - 3.0103, 0.1);
}

// The collect step's path at 44.1 kHz: its own pushes through the meter's
// converters with the live half-width base, then the live entry.
TEST(LoudnessMeter, LiveThroughConverterAtFortyFourPointOne)
{
    Signal s = wavFile(std::string(VELORIN_TEST_DATA) + "/music-a.wav", 44100);
    ASSERT_GT(s.frames(), 44100u);
    const Reference ref = referenceLoudness(s);
    MeterPtr live(LoudnessMeter::createLive());
    LoudnessMeter::setSampleRate(Meter::channels(*live)[0].resampler, Meter::halfWidthBase(*live), true, 44100.0f);
    LoudnessMeter::setSampleRate(Meter::channels(*live)[1].resampler, Meter::halfWidthBase(*live), false, 44100.0f);
    for (size_t i = 0; i < s.frames(); ++i)
        for (int c = 0; c < 2; ++c)
            Meter::channels(*live)[c].resampler->process(s.samples[2 * i + c],
                                                 [&](float y) { live->filterSample48kLive(c, 2, y); });
    float result = 0;
    for (int k = 0; k < 4; ++k) result = live->advanceIntegration(8192);
    EXPECT_NEAR(result, ref.integrated, 0.1);
}

}  // namespace velorin
