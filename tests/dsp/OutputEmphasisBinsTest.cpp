// The output emphasis pass's wide products against the one-bin form with
// its operand order fixed (the order the compiled pass uses on spectra
// apart from their response): the response's gains and the RC response's
// complex products over spectra of music with awkward values, bit for bit,
// over counts around the four-bin step.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "dsp/OutputEmphasisFilter.h"
#include "platform/VectorForms.h"
#include "support/TestSupport.h"

namespace velorin {
namespace {

// a x b, a + b and a - b with a the instruction's first operand (where
// both are NaN the result is a's).
float mulFirst(float a, float b)
{
    asm("mulss %1, %0" : "+x"(a) : "x"(b));
    return a;
}

float addFirst(float a, float b)
{
    asm("addss %1, %0" : "+x"(a) : "x"(b));
    return a;
}

float subFirst(float a, float b)
{
    asm("subss %1, %0" : "+x"(a) : "x"(b));
    return a;
}

void scaleOneByOne(float* x, const float* gains, int32_t count)
{
    for (int32_t bin = 0; bin < count; ++bin) {
        x[2 * bin] = mulFirst(x[2 * bin], gains[bin]);
        x[2 * bin + 1] = mulFirst(x[2 * bin + 1], gains[bin]);
    }
}

// (re hr - im hi, re hi + im hr), re hr and re hi first.
void rotateOneByOne(float* x, const float* rc, int32_t count)
{
    for (int32_t bin = 0; bin < count; ++bin) {
        const float re = x[2 * bin];
        const float im = x[2 * bin + 1];
        const float hr = rc[2 * bin];
        const float hi = rc[2 * bin + 1];
        x[2 * bin] = subFirst(mulFirst(re, hr), mulFirst(im, hi));
        x[2 * bin + 1] = addFirst(mulFirst(re, hi), mulFirst(im, hr));
    }
}

TEST(OutputEmphasisBins, WideProductsHaveTheBitsOfTheOneBinForm)
{
    if (!wideRegistersAvailable()) GTEST_SKIP() << "no 256-bit registers";
    const std::vector<float> music = waveSamples(std::string(VELORIN_TEST_DATA) + "/music-a.wav");
    constexpr int32_t kBins = 1025;
    ASSERT_GT(music.size(), size_t{8 * kBins});
    const std::vector<float> spectrum = [&] {
        std::vector<float> s(music.begin(), music.begin() + 2 * kBins);
        // NaN of two payloads in one bin's re and im (the sums meet two
        // NaN, in the four-bin steps and in the last bins), NaN in one part
        // only, infinities of both signs (times 0 and against each other),
        // signed zeros and subnormals.
        for (const int32_t b : {1, 1022, 1024}) {
            s[2 * b] = std::bit_cast<float>(0x7fc00011u);
            s[2 * b + 1] = std::bit_cast<float>(0xffc00022u);
        }
        s[9] = std::bit_cast<float>(0x7fc00033u);
        s[12] = std::numeric_limits<float>::infinity();
        s[13] = -std::numeric_limits<float>::infinity();
        s[14] = -0.0f;
        s[15] = 0.0f;
        s[17] = -0.0f;
        s[20] = std::bit_cast<float>(0x00000321u);
        s[23] = -std::bit_cast<float>(0x00700000u);
        return s;
    }();
    std::vector<float> gains(kBins);
    for (int32_t b = 0; b < kBins; ++b)
        gains[b] = std::fabs(music[static_cast<size_t>(3 * kBins + b)]) + 0.5f;
    gains[7] = 0.0f;
    std::vector<float> rc(music.begin() + 4 * kBins, music.begin() + 6 * kBins);
    rc[12] = 0.0f;
    rc[13] = 0.0f;
    rc[30] = -0.0f;
    for (const int32_t count : {0, 1, 3, 4, 5, 8, 9, 12, 13, 512, 1023, 1024, 1025}) {
        SCOPED_TRACE(count);
        std::vector<float> want = spectrum;
        std::vector<float> got = spectrum;
        scaleOneByOne(want.data(), gains.data(), count);
        emphasisBins::scaleBinsWide(got.data(), gains.data(), count);
        for (size_t j = 0; j < want.size(); ++j)
            ASSERT_EQ(std::bit_cast<uint32_t>(got[j]), std::bit_cast<uint32_t>(want[j]))
                << "gains, value " << j;
        want = spectrum;
        got = spectrum;
        rotateOneByOne(want.data(), rc.data(), count);
        emphasisBins::rotateBinsWide(got.data(), rc.data(), count);
        for (size_t j = 0; j < want.size(); ++j)
            ASSERT_EQ(std::bit_cast<uint32_t>(got[j]), std::bit_cast<uint32_t>(want[j])) << "rc, value " << j;
    }
}

}  // namespace
}  // namespace velorin
