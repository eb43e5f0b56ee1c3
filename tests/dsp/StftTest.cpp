#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <random>
#include <vector>

#include "core/AlignedAlloc.h"
#include "core/FftSpecs.h"
#include "dsp/Stft4096.h"
#include "support/MusicData.h"

namespace velorin {

template <>
struct ModuleStateAccess<Stft4096> {
    static auto& sineWindow(Stft4096& f) { return f.sineWindow; }
    static auto& frameSize(Stft4096& f) { return f.frameSize; }
    static auto& hopSize(Stft4096& f) { return f.hopSize; }
    static auto& inputHalves(Stft4096& f) { return f.inputHalves; }
    static auto& outputHop(Stft4096& f) { return f.outputHop; }
    static auto& frames(Stft4096& f) { return f.frames; }
    static auto& hopPosition(Stft4096& f) { return f.hopPosition; }
    static auto& halfIndex(Stft4096& f) { return f.halfIndex; }
};
using Stft = ModuleStateAccess<Stft4096>;

namespace {

constexpr int N = Stft4096::kFrameSize;
constexpr int H = Stft4096::kHopSize;

class StftTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        initIppOnce();
        initFftSpecs();
    }
    static void TearDownTestSuite() { releaseFftSpecs(); }

    void SetUp() override { ASSERT_TRUE(memory.allocate(false)); }
    void TearDown() override { memory.release(); }

    AlignedPtr<Stft4096> make(float upper, float lower, float rate)
    {
        AlignedPtr<Stft4096> f = Stft4096::create(memory);
        f->setBand(upper, lower);
        f->setFilterRate(rate);
        return f;
    }

    static std::vector<float> run(Stft4096& f, const std::vector<float>& in)
    {
        std::vector<float> out(in.size());
        for (size_t i = 0; i < in.size(); ++i) out[i] = SampleFftFilter::processSample(f, in[i]);
        return out;
    }

    FftWorkMemory memory;
};

std::vector<float> noise(size_t n, unsigned seed)
{
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> dist(-1.0f, 1.0f);
    std::vector<float> v(n);
    for (float& x : v) x = dist(rng);
    return v;
}

// Band-pass of one sine-windowed frame by a naive DFT restricted to bins
// kLow..kHigh (all others zero), in double precision.
std::vector<double> naiveBandPass(const std::vector<double>& frame, int kLow, int kHigh)
{
    std::vector<double> c(N), s(N);
    for (int m = 0; m < N; ++m) {
        c[m] = std::cos(2.0 * M_PI * m / N);
        s[m] = std::sin(2.0 * M_PI * m / N);
    }
    std::vector<double> y(N, 0.0);
    for (int k = std::max(kLow, 0); k <= std::min(kHigh, N / 2); ++k) {
        double re = 0, im = 0;
        for (int n = 0; n < N; ++n) {
            const int m = static_cast<int>((static_cast<int64_t>(k) * n) % N);
            re += frame[n] * c[m];
            im -= frame[n] * s[m];
        }
        const double weight = (k == 0 || k == N / 2) ? 1.0 : 2.0;
        for (int n = 0; n < N; ++n) {
            const int m = static_cast<int>((static_cast<int64_t>(k) * n) % N);
            y[n] += weight * (re * c[m] - im * s[m]) / N;
        }
    }
    return y;
}

double sineWindow(int i)
{
    return std::sin((i + 0.5) * M_PI / N);
}

// Expected output during hop 3 (samples 3H .. 4H-1): the overlap-add of the
// filtered frames over hops 0-1 and 1-2.
std::vector<double> expectedHop3(const std::vector<float>& in, int kLow, int kHigh)
{
    std::vector<double> f1(N), f2(N);
    for (int i = 0; i < N; ++i) {
        f1[i] = in[i] * sineWindow(i);
        f2[i] = in[H + i] * sineWindow(i);
    }
    const auto y1 = naiveBandPass(f1, kLow, kHigh);
    const auto y2 = naiveBandPass(f2, kLow, kHigh);
    std::vector<double> out(H);
    for (int i = 0; i < H; ++i) out[i] = sineWindow(i) * y2[i] + sineWindow(H + i) * y1[H + i];
    return out;
}

void addTone(std::vector<float>& v, double bin, double amplitude)
{
    for (size_t i = 0; i < v.size(); ++i)
        v[i] += static_cast<float>(amplitude * std::cos(2.0 * M_PI * bin * i / N + 0.3));
}

}  // namespace

TEST_F(StftTest, WindowValues)
{
    auto f = make(0, 0, 48000);
    EXPECT_NEAR(Stft::sineWindow(*f)[0], 0.00017263f, 1e-8f);  // single-precision form
    // Symmetric within the rounding of the single-precision argument.
    for (int i = 0; i < N; ++i)
        ASSERT_NEAR(Stft::sineWindow(*f)[i], Stft::sineWindow(*f)[N - 1 - i], 1e-5f) << i;
    for (int i = 0; i < H; ++i) {
        const double a = Stft::sineWindow(*f)[i];
        const double b = Stft::sineWindow(*f)[H + i];
        ASSERT_NEAR(a * a + b * b, 1.0, 1e-6) << i;
    }
    EXPECT_EQ(Stft::frameSize(*f), N);
    EXPECT_EQ(Stft::hopSize(*f), H);
    AlignedPtr<Stft4096> constructed = Stft4096::create(memory);
    EXPECT_EQ(constructed->filterRate(), -1.0f);
    EXPECT_EQ(constructed->upperHz(), 0.0f);
    EXPECT_EQ(constructed->fftOrder(), 13);
    EXPECT_EQ(constructed->fftWorkBuffer(), memory.fftBuffer);
}

TEST_F(StftTest, ANewFilterOnAReusedHeapStartsSilent)
{
    // The buffers are not cleared at construction: the storage is.
    for (int round = 0; round < 3; ++round) {
        void* dirty = allocAligned64(static_cast<int32_t>(sizeof(Stft4096)));
        ASSERT_NE(dirty, nullptr);
        std::memset(dirty, 0x5A, sizeof(Stft4096));
        freeAligned(dirty);
    }
    AlignedPtr<Stft4096> f = make(24000.0f, 0.0f, 48000.0f);
    ASSERT_NE(f, nullptr);
    const auto silent = [](const float* a, size_t n) {
        return std::all_of(a, a + n, [](float v) { return v == 0.0f; });
    };
    EXPECT_TRUE(silent(&Stft::inputHalves(*f)[0][0], 2 * H));
    EXPECT_TRUE(silent(Stft::outputHop(*f), H));
    EXPECT_TRUE(silent(&Stft::frames(*f)[0][0], 2 * Stft4096::kFrameStride));
    EXPECT_EQ(Stft::hopPosition(*f), 0);
    EXPECT_EQ(Stft::halfIndex(*f), 0);
    // The first hop comes out silent, whatever the heap held before.
    const auto out = run(*f, noise(H, 7));
    EXPECT_TRUE(silent(out.data(), out.size()));
}

TEST_F(StftTest, WideBandIsDelayedIdentity)
{
    auto f = make(24000.0f, 0.0f, 48000.0f);
    const auto in = noise(6 * H, 1);
    const auto out = run(*f, in);
    for (int i = 0; i < H; ++i) ASSERT_EQ(out[i], 0.0f) << i;
    for (int i = H; i < N; ++i) ASSERT_NEAR(out[i], 0.0f, 1e-6f) << i;
    for (size_t i = N; i < in.size(); ++i) ASSERT_NEAR(out[i], in[i - N], 2e-6f) << i;
}

TEST_F(StftTest, BandPassMatchesNaiveDft)
{
    struct Case {
        float upper, lower, rate;
        int kLow, kHigh;  // worked out by hand
    };
    const Case cases[] = {
        {2575.0f, 2175.0f, 192000.0f, 93, 110},  // 109.87 + 0.5 and 92.8 + 0.5
        {59500.0f, 54500.0f, 192000.0f, 2325, 2539},
        {4750.0f, 0.0f, 192000.0f, 0, 203},
        {0.0f, 0.0f, 48000.0f, 0, 0},  // only DC passes
    };
    for (const Case& c : cases) {
        auto f = make(c.upper, c.lower, c.rate);
        auto in = noise(4 * H, 2);
        for (double bin : {c.kLow - 1.0, c.kLow + 0.0, c.kHigh + 0.0, c.kHigh + 1.0, c.kHigh + 2.0})
            if (bin >= 0) addTone(in, bin, 0.5);
        for (float& x : in) x += 0.25f;  // some DC
        const auto out = run(*f, in);
        const auto expected = expectedHop3(in, c.kLow, c.kHigh);
        double worst = 0, peak = 0;
        for (int i = 0; i < H; ++i) {
            worst = std::max(worst, std::fabs(out[3 * H + i] - expected[i]));
            peak = std::max(peak, std::fabs(expected[i]));
        }
        EXPECT_LT(worst, 2e-5) << c.upper << " " << c.lower;
        EXPECT_GT(peak, 0.1) << c.upper << " " << c.lower;  // the band really carries signal
    }
}

TEST_F(StftTest, LowerEdgeAboveNyquistStaysInsideFrame)
{
    // The 54.5 kHz edge at 96 kHz lies above Nyquist: every bin is cleared,
    // and nothing beyond the frame's spectrum is touched.
    auto f = make(59500.0f, 54500.0f, 96000.0f);
    auto fresh = make(0, 0, 96000.0f);
    const auto out = run(*f, noise(5 * H, 3));
    for (size_t i = 0; i < out.size(); ++i) ASSERT_EQ(out[i], 0.0f) << i;
    for (int i = 0; i < N; ++i) ASSERT_EQ(Stft::sineWindow(*f)[i], Stft::sineWindow(*fresh)[i]) << i;
    for (int i = N + 2; i < Stft4096::kFrameStride; ++i) ASSERT_EQ(Stft::frames(*f)[0][i], 0.0f) << i;
}

TEST_F(StftTest, UnsetRateClearsEverythingSafely)
{
    // filterRate left at -1: the edges come out negative; no bin passes and
    // nothing outside the frame is written.
    auto f = make(2000.0f, 100.0f, -1.0f);
    auto fresh = make(0, 0, 0);
    const auto in = noise(5 * H, 4);
    const auto out = run(*f, in);
    for (size_t i = 0; i < out.size(); ++i) ASSERT_EQ(out[i], 0.0f) << i;
    for (int i = 0; i < N; ++i) ASSERT_EQ(Stft::sineWindow(*f)[i], Stft::sineWindow(*fresh)[i]) << i;
    // The input halves still hold the last two hops.
    for (int i = 0; i < H; ++i) ASSERT_EQ(Stft::inputHalves(*f)[Stft::halfIndex(*f)][i], in[3 * H + i]) << i;
}

}  // namespace velorin

namespace velorin {

// The run form against the sample form, bit for bit: music with awkward
// values spliced in, runs of every kind of length against the hop (short,
// to just before, at and past its end, longer than a frame, empty), through
// the entry the encoders call and through process().
TEST_F(StftTest, RunFormMatchesTheSampleFormBitForBit)
{
    const std::vector<float> music = musicFrames();
    ASSERT_GE(music.size(), size_t{2 * 60000});
    std::vector<float> in(60000);
    for (size_t i = 0; i < in.size(); ++i) in[i] = music[2 * i];
    const float awkward[] = {std::numeric_limits<float>::quiet_NaN(),
                             -std::numeric_limits<float>::quiet_NaN(),
                             std::numeric_limits<float>::infinity(),
                             -std::numeric_limits<float>::infinity(),
                             -0.0f,
                             std::numeric_limits<float>::denorm_min(),
                             -1e-40f,
                             3e38f};
    // Spliced in after the first frames, so that part of the output stays
    // finite before the values reach the transforms.
    for (size_t k = 0; k < std::size(awkward); ++k) in[40000 + 977 * k] = awkward[k];

    const int32_t runs[] = {1, 7, H - 8, H, 1, H + 1, 0, 333, N + 5, H - 1, 2, 4093};
    for (int entry = 0; entry < 2; ++entry) {
        AlignedPtr<Stft4096> bySample = make(15000.0f, 200.0f, 44100.0f);
        AlignedPtr<Stft4096> byRun = make(15000.0f, 200.0f, 44100.0f);
        ASSERT_TRUE(bySample && byRun);
        const std::vector<float> expected = run(*bySample, in);
        std::vector<float> got = in;
        size_t at = 0;
        for (size_t r = 0; at < got.size(); ++r) {
            const auto n = static_cast<int32_t>(std::min<size_t>(runs[r % std::size(runs)], got.size() - at));
            if (entry == 0) {
                SampleFftFilter::processRun(*byRun, got.data() + at, n);
            } else {
                BlockContext context;
                context.block = got.data() + at;
                context.length = n;
                if (n > 0) byRun->process(context);
            }
            at += static_cast<size_t>(n);
        }
        EXPECT_EQ(Stft::hopPosition(*byRun), Stft::hopPosition(*bySample));
        EXPECT_EQ(Stft::halfIndex(*byRun), Stft::halfIndex(*bySample));
        for (size_t i = 0; i < got.size(); ++i)
            ASSERT_EQ(std::bit_cast<uint32_t>(got[i]), std::bit_cast<uint32_t>(expected[i]))
                << "sample " << i << (entry == 0 ? " (processRun)" : " (process)");
        // The output reaches the spliced values and finite music before them.
        EXPECT_TRUE(std::isfinite(expected[20000]) && expected[20000] != 0.0f);
        EXPECT_TRUE(std::isnan(expected.back()));
    }
}

}  // namespace velorin
