// The kit's wide packing and scaling loops (eight floats a step) give the
// bits of its four-float loops: every call that runs them, every order
// (short ones that never reach a wide step among them), aligned and
// unaligned arrays, on values with -0, infinities, NaN and subnormals.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <limits>
#include <random>
#include <utility>
#include <vector>

#include "platform/FftKit.h"

namespace velorin {

namespace {

// Values of both signs over a wide range, with the awkward ones sprinkled
// in; then a share of them NaN of either sign (sums of two NaN show which
// operand a loop takes).
void fill(float* x, int count, unsigned seed, float nanShare)
{
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> value(-3000.0f, 3000.0f);
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    const float awkward[] = {-0.0f,
                             0.0f,
                             std::numeric_limits<float>::infinity(),
                             -std::numeric_limits<float>::infinity(),
                             std::numeric_limits<float>::quiet_NaN(),
                             std::numeric_limits<float>::denorm_min(),
                             -1e-39f,
                             1e30f};
    for (int i = 0; i < count; ++i) x[i] = value(rng);
    for (int i = 0; i < count; i += 37) x[i] = awkward[(i / 37) % 8];
    for (int i = 0; i < count; ++i)
        if (unit(rng) < nanShare) x[i] = std::copysign(std::numeric_limits<float>::quiet_NaN(), value(rng));
}

struct Buffers {
    explicit Buffers(int n) : size(4 * n + 64)
    {
        for (float*& b : rows) b = fkMallocFloat(size);
    }
    ~Buffers()
    {
        for (float* b : rows) fkFree(b);
    }
    Buffers(const Buffers&) = delete;
    Buffers& operator=(const Buffers&) = delete;
    size_t size;
    float* rows[4] = {};
};

// One kit call on (input rows, output rows) at a float offset.
using Call = std::function<void(float* const* in, float* const* out, size_t offset)>;

// The outputs of call with the four-float loops and with the wide ones.
void expectSameBits(const Call& call, int n, unsigned seed, const char* name)
{
    for (auto [offset, nanShare] :
         {std::pair{size_t(0), 0.0f}, std::pair{size_t(1), 0.0f}, std::pair{size_t(0), 0.5f}}) {
        Buffers in(n), narrow(n), wide(n);
        for (int r = 0; r < 4; ++r) {
            fill(in.rows[r], static_cast<int>(in.size), seed + static_cast<unsigned>(r), nanShare);
            std::memset(narrow.rows[r], 0, sizeof(float) * narrow.size);
            std::memset(wide.rows[r], 0, sizeof(float) * wide.size);
        }
        std::vector<float> saved(in.rows[0], in.rows[0] + in.size);
        ASSERT_FALSE(fkUseWideLoops(false));
        call(in.rows, narrow.rows, offset);
        ASSERT_TRUE(fkUseWideLoops(true));
        call(in.rows, wide.rows, offset);
        for (int r = 0; r < 4; ++r)
            EXPECT_EQ(std::memcmp(narrow.rows[r], wide.rows[r], sizeof(float) * narrow.size), 0)
                << name << ", n " << n << ", offset " << offset << ", NaN share " << nanShare << ", row "
                << r;
        EXPECT_EQ(std::memcmp(saved.data(), in.rows[0], sizeof(float) * in.size), 0) << name << ": source";
    }
}

}  // namespace

TEST(FftKit, WideLoopsGiveTheBitsOfTheFourFloatLoops)
{
    if (!fkUseWideLoops(true)) GTEST_SKIP() << "the processor has no AVX";
    for (int order = kFkMinOrder; order <= 13; ++order) {
        const int n = 1 << order;
        FkFftPairSpec32* pair = nullptr;
        FkFftSpec32* real = nullptr;
        ASSERT_EQ(fkFftPairInit32(&pair, order), fkOk);
        ASSERT_EQ(fkFftInit32(&real, order), fkOk);
        int pairWork = 0, realWork = 0;
        ASSERT_EQ(fkFftPairGetSize32(order, nullptr, &pairWork), fkOk);
        ASSERT_EQ(fkFftGetSize32(order, nullptr, nullptr, &realWork), fkOk);
        std::vector<uint8_t> work(static_cast<size_t>(std::max(pairWork, realWork)) + 64);
        uint8_t* w = work.data();
        const unsigned seed = static_cast<unsigned>(order) * 101u;
        expectSameBits(
            [&](float* const* in, float* const* out, size_t o) {
                fkFftPairFwdRToCCS32(in[0] + o, in[1] + o, out[0] + o, out[1] + o, pair, w);
            },
            n, seed, "pair forward");
        expectSameBits(
            [&](float* const* in, float* const* out, size_t o) {
                fkFftPairInvCCSToR32(in[0] + o, in[1] + o, out[0] + o, out[1] + o, pair, w);
            },
            n, seed + 1, "pair inverse");
        expectSameBits([&](float* const* in, float* const* out,
                           size_t o) { fkFftPairInvCToC32(in[0] + o, out[0] + o, pair, w); },
                       n, seed + 2, "complex inverse");
        expectSameBits([&](float* const* in, float* const* out,
                           size_t o) { fkFftInvCCSToR32(in[0] + o, out[0] + o, real, w); },
                       n, seed + 3, "real inverse");
        expectSameBits([&](float* const* in, float* const* out,
                           size_t o) { fkFftInvPermToR32(in[0] + o, out[0] + o, real, w); },
                       n, seed + 4, "Perm inverse");
        fkFftPairFree32(pair);
        fkFftFree32(real);
    }
    fkUseWideLoops(true);
}

}  // namespace velorin
