// The reference limit's eight-bin steps and its form with the inverse's 1/n
// folded in, and the 256-sample frame matcher built on them, each against
// the form it stands for, bit for bit.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "DspTestSupport.h"
#include "core/CpuFeatures.h"
#include "core/FftSpecs.h"
#include "dsp/BinLimiters.h"
#include "dsp/LayoutHelpers.h"
#include "dsp/LimitToReference.h"
#include "dsp/MatchSpectrumFrames256.h"

namespace velorin {

namespace {

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

// A spectrum pair of n + 2 values each (plus four past the end) with the
// bins the estimates treat specially: silent X, silent Y, both silent, a NaN
// and an infinity on either side, a subnormal bin, powers that overflow.
void spectraWithEdges(int n, unsigned seed, std::vector<float>& x, std::vector<float>& y)
{
    x.assign(n + 6, 0.0f);
    y.assign(n + 6, 0.0f);
    fillNoise(x.data(), x.size(), 1000.0f, seed);
    fillNoise(y.data(), y.size(), 800.0f, seed + 1);
    const auto at = [n](int bin) { return 2 * (bin % (n / 2 > 0 ? n / 2 : 1)); };
    x[at(1)] = x[at(1) + 1] = 0.0f;
    y[at(2)] = y[at(2) + 1] = 0.0f;
    x[at(3)] = x[at(3) + 1] = y[at(3)] = y[at(3) + 1] = 0.0f;
    x[at(5)] = kNaN;
    y[at(6) + 1] = -kInf;
    x[at(7)] = kInf;
    x[at(9)] = 1e-41f;
    x[at(9) + 1] = -3e-42f;
    x[at(10)] = 3e30f;
    y[at(11)] = -2e25f;
    x[at(12) + 1] = -0.0f;
}

bool sameBits(const std::vector<float>& a, const std::vector<float>& b)
{
    return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(float)) == 0;
}

// Sizes around the eight- and sixteen-bin steps and the four-bin form's
// tails (a pair, one bin, three bins), and the transform sizes in use.
constexpr int kSizes[] = {2, 4, 6, 8, 14, 16, 18, 22, 30, 32, 34, 46, 62, 256, 4096};

}  // namespace

// Wherever the wide steps run, every value equals the four-bin form's.
TEST(LimitToReferenceWide, GivesTheFourBinFormsBits)
{
    for (int n : kSizes) {
        for (float factor : {0.5f, 1.0f, 3.0f}) {
            std::vector<float> x, y;
            spectraWithEdges(n, 11u + static_cast<unsigned>(n), x, y);
            std::vector<float> want = x, got = x;
            limitBins<binlimit::kReferenceWide>(n, want.data(), y.data(), factor);
            limitToReference(n, got.data(), y.data(), factor);
            EXPECT_TRUE(sameBits(got, want)) << "n " << n << " factor " << factor;
            if (n == 256) {
                std::vector<float> fixed = x;
                limitToReference256(fixed.data(), y.data(), factor);
                EXPECT_TRUE(sameBits(fixed, want)) << "factor " << factor;
            }
        }
    }
}

// The scaled-out form is the limit with the Nyquist value, then each of the
// n + 2 values times the scale (the imaginary parts of DC and Nyquist too),
// with either arithmetic of the SSE switch; nothing past n + 2 is touched.
TEST(LimitToReferenceWide, ScaledOutIsTheLimitThenTheInversesProduct)
{
    const bool saved = useSse;
    for (bool sse : {true, false}) {
        useSse = sse;
        for (int n : kSizes) {
            std::vector<float> x, y;
            spectraWithEdges(n, 40u + static_cast<unsigned>(n), x, y);
            const float scale = 1.0f / static_cast<float>(n);
            std::vector<float> want = x, got = x;
            limitToReferenceWithNyquist(n, want.data(), y.data(), 0.75f);
            for (int i = 0; i < n + 2; ++i) want[i] = want[i] * scale;
            limitToReferenceWithNyquistScaledOut(n, got.data(), y.data(), 0.75f, scale);
            EXPECT_TRUE(sameBits(got, want)) << (sse ? "estimates" : "guarded") << " n " << n;
        }
    }
    useSse = saved;
}

namespace {

// The matcher as it ran with the kit's scaled copy: the limit, then the
// inverse in place, then the overlap-add from the spectrum's row.
void matchWithScaledCopy(float* work, int32_t count, const float* signal, const float* reference,
                         float* output, const float* windows, float factor, uint8_t* fftWork)
{
    const FkFftSpec32* spec = fftSpec(8);
    float* x = work;
    float* y = work + kMatchFrameFloats;
    alignas(64) float frame[256];
    for (int32_t s = 0; s <= count - 256; s += 128) {
        const bool notFirst = s != 0;
        const bool notLast = s < count - 256;
        windowBlock256(frame, signal + s, notFirst, notLast, windows);
        fkFftFwdRToCCS32(frame, x, spec, fftWork);
        windowBlock256(frame, reference + s, notFirst, notLast, windows);
        fkFftFwdRToCCS32(frame, y, spec, fftWork);
        limitToReferenceWithNyquist(256, x, y, factor);
        fkFftInvCCSToR32(x, x, spec, fftWork);
        overlapAddBlock256(x, output + s, notFirst, notLast, windows);
    }
}

}  // namespace

// Every output bit as with the scaled copy, over frames of noise, of
// silence (the kit's +0 shortcut) and of subnormal values (whose spectrum
// times 1/256 can fall to zero), for both arithmetics and several factors.
TEST(MatchSpectrumFrames256Bits, GiveTheBitsOfTheInverseWithTheScaledCopy)
{
    ensureFftSpecs();
    uint8_t* fftWork = allocFftWorkBuffer();
    ASSERT_NE(fftWork, nullptr);
    AlignedFloats work(2 * kMatchFrameFloats), workOld(2 * kMatchFrameFloats);
    std::vector<float> windows(256);
    for (int i = 0; i < 256; ++i) windows[i] = static_cast<float>(std::sin(M_PI * (i + 0.5) / 256.0));
    const int n = 128 * 12;
    std::vector<float> signal(n), reference(n);
    fillNoise(signal.data(), n, 2000.0f, 7);
    fillNoise(reference.data(), n, 1200.0f, 8);
    for (int i = 384; i < 768; ++i) signal[i] = reference[i] = 0.0f;  // silent frames
    for (int i = 1024; i < 1280; ++i) signal[i] *= 1e-44f;            // subnormal frames
    const bool saved = useSse;
    for (bool sse : {true, false}) {
        useSse = sse;
        for (int count : {256, 384, n}) {
            for (float factor : {0.5f, 1.0f, 4.0f}) {
                std::vector<float> want(n, 3.0f), got(n, 3.0f);
                matchWithScaledCopy(workOld.get(), count, signal.data(), reference.data(), want.data(),
                                    windows.data(), factor, fftWork);
                matchSpectrumFrames256(work.get(), count, signal.data(), reference.data(), got.data(),
                                       windows.data(), factor, fftWork);
                EXPECT_TRUE(sameBits(got, want)) << sse << " count " << count << " factor " << factor;
            }
        }
    }
    useSse = saved;
    fkFree(fftWork);
}

}  // namespace velorin
