// The bin-range weighting in its plain and vector forms.
#include <gtest/gtest.h>

#include "dsp/DspTestSupport.h"
#include "modules/fftdynamics/BinGains.h"

namespace velorin {

namespace {

constexpr int kBins = 64;
using Form = void (*)(int32_t, int32_t, const float*, const float*, const float*, float*, float*);

struct Spectra {
    AlignedFloats gains{kBins + 8}, inA{2 * kBins + 16}, inB{2 * kBins + 16}, outA{2 * kBins + 16},
        outB{2 * kBins + 16};
    Spectra()
    {
        fillNoise(gains.get(), kBins, 2.0f, 1);
        fillNoise(inA.get(), 2 * kBins, 100.0f, 2);
        fillNoise(inB.get(), 2 * kBins, 100.0f, 3);
        outA.fill(-7.0f);
        outB.fill(-7.0f);
    }
    void run(Form form, int32_t start, int32_t end)
    {
        form(start, end, gains.get(), inA.get(), inB.get(), outA.get(), outB.get());
    }
    // Bins written: those whose output differs from the fill value.
    int written(AlignedFloats& out) const
    {
        int n = 0;
        for (int k = 0; k < kBins; ++k) n += out[2 * k] != -7.0f || out[2 * k + 1] != -7.0f;
        return n;
    }
};

}  // namespace

TEST(BinGains, EmptyRangesWriteNothing)
{
    for (Form form : {&applyBinGainsPlain, &applyBinGainsVector}) {
        Spectra s;
        s.run(form, 8, 8);
        s.run(form, 16, 8);
        EXPECT_EQ(s.written(s.outA), 0);
        EXPECT_EQ(s.written(s.outB), 0);
    }
}

TEST(BinGains, OneBinOfThePlainForm)
{
    for (int32_t k : {0, 5, 33, kBins - 1}) {
        Spectra s;
        s.run(&applyBinGainsPlain, k, k + 1);
        EXPECT_EQ(s.written(s.outA), 1);
        EXPECT_EQ(s.outA[2 * k], s.inA[2 * k] * s.gains[k]);
        EXPECT_EQ(s.outB[2 * k + 1], s.inB[2 * k + 1] * s.gains[k]);
    }
}

TEST(BinGains, BothFormsAgreeOnGroupsOfFour)
{
    const struct {
        int32_t start, end;
    } ranges[] = {{0, 4}, {0, kBins}, {8, 24}, {12, 60}, {4, 8}};
    for (const auto& r : ranges) {
        Spectra plain, vector;
        plain.run(&applyBinGainsPlain, r.start, r.end);
        vector.run(&applyBinGainsVector, r.start, r.end);
        for (int i = 0; i < 2 * kBins; ++i) {
            ASSERT_EQ(plain.outA[i], vector.outA[i]) << r.start << " " << i;
            ASSERT_EQ(plain.outB[i], vector.outB[i]) << r.start << " " << i;
        }
        EXPECT_EQ(plain.written(plain.outA), r.end - r.start);
    }
}

TEST(BinGains, ZeroClearsOneCopiesInputsKept)
{
    for (Form form : {&applyBinGainsPlain, &applyBinGainsVector}) {
        Spectra s;
        std::vector<float> before(s.inA.get(), s.inA.get() + 2 * kBins);
        for (int k = 0; k < 8; ++k) s.gains[k] = 0.0f;
        for (int k = 8; k < 16; ++k) s.gains[k] = 1.0f;
        s.run(form, 0, 16);
        for (int i = 0; i < 16; ++i) {
            EXPECT_EQ(s.outA[i], 0.0f);
            EXPECT_EQ(s.outB[i], 0.0f);
        }
        for (int i = 16; i < 32; ++i) {
            EXPECT_EQ(s.outA[i], s.inA[i]);
            EXPECT_EQ(s.outB[i], s.inB[i]);
        }
        EXPECT_EQ(std::vector<float>(s.inA.get(), s.inA.get() + 2 * kBins), before);
    }
}

}  // namespace velorin
