// Wisdom kept between runs: an import takes the single-precision wisdom at
// once and holds the double-precision part back until a double-precision
// spec is made or the wisdom is exported; either way that wisdom serves the
// plans as if it had gone in at the import.
#include <gtest/gtest.h>

#include <fftw3.h>

#include <algorithm>
#include <mutex>
#include <string>
#include <vector>

#include "platform/FftKit.h"
#include "platform/FftPlanner.h"
#include "platform/FftWisdom.h"

namespace velorin {

namespace {

// Wisdom that FFTW refuses: the import forgets what FFTW held.
const std::string kRefused = std::string("(not wisdom") + kWisdomSeparator + "(not wisdom" + kWisdomSeparator;

// The double-precision part of an exported text.
std::string doublePart(const std::string& text)
{
    const size_t split = text.find(kWisdomSeparator);
    return text.substr(split + 1, text.find(kWisdomSeparator, split + 1) - split - 1);
}

// The lines of a text in sorted order (FFTW writes its entries in the order
// of its hash table).
std::vector<std::string> sortedLines(const std::string& text)
{
    std::vector<std::string> lines;
    size_t from = 0;
    while (from < text.size()) {
        const size_t end = text.find('\n', from);
        lines.push_back(text.substr(from, end - from));
        from = end == std::string::npos ? text.size() : end + 1;
    }
    std::sort(lines.begin(), lines.end());
    return lines;
}

bool makeDoubleSpec(int order)
{
    FkFftSpec64* spec = nullptr;
    const bool made = fkFftInit64(&spec, order) == fkOk;
    fkFftFree64(spec);
    return made;
}

}  // namespace

TEST(FftWisdom, HeldDoublePrecisionWisdomServesLaterPlansAndExports)
{
    fkUseMeasuredPlans(true);
    EXPECT_FALSE(fkImportWisdom(kRefused));
    ASSERT_TRUE(makeDoubleSpec(6));
    EXPECT_EQ(fkPlansMeasured(), 1);
    const std::string measured = fkExportWisdom();
    ASSERT_FALSE(measured.empty());
    const std::string entries = doublePart(measured);
    ASSERT_NE(entries.find("codelet"), std::string::npos) << entries;

    // Forgotten, then imported: the double-precision plan is not measured
    // again, and an export before any double-precision spec still holds it.
    EXPECT_FALSE(fkImportWisdom(kRefused));
    ASSERT_TRUE(fkImportWisdom(measured));
    EXPECT_EQ(sortedLines(doublePart(fkExportWisdom())), sortedLines(entries));
    EXPECT_FALSE(fkImportWisdom(kRefused));
    ASSERT_TRUE(fkImportWisdom(measured));
    ASSERT_TRUE(makeDoubleSpec(6));
    EXPECT_EQ(fkPlansMeasured(), 0);

    // A double-precision part that is no wisdom refuses the whole text.
    const std::string singleOnly = measured.substr(0, measured.find(kWisdomSeparator) + 1);
    EXPECT_FALSE(fkImportWisdom(singleOnly + "(fftw-0 garbage" + kWisdomSeparator));
    EXPECT_FALSE(fkImportWisdom(singleOnly + kWisdomSeparator));
    fkUseMeasuredPlans(false);
}

}  // namespace velorin

namespace velorin {

// The built-in fixed plans are FFTW's single-precision wisdom of the FFT
// library the program links, and where FFTW takes them they cover the
// program's main transforms: the real transforms of 256 and 4,096 points
// and the paired complex transform of 4,096 points.
TEST(FftFixedPlans, AreThisLibrarysWisdomAndCoverTheMainTransforms)
{
    const std::string text = fftkit::fixedPlansText();
    // "(fftw-3.3.10 fftwf_wisdom #x..." against the version "fftw-3.3.10-sse2-avx".
    const std::string library = text.substr(1, text.find(' ') - 1);
    EXPECT_EQ(text.find(" fftwf_wisdom #x"), library.size() + 1) << text.substr(0, 80);
    EXPECT_EQ(library.rfind("fftw-", 0), 0u) << library;
    EXPECT_EQ(std::string(fftwf_version).rfind(library, 0), 0u) << library << " against " << fftwf_version;
    if (!fkFixedPlansTaken())
        GTEST_SKIP() << "FFTW refuses the fixed plans on this machine (other SIMD code)";
    float* a = fkMallocFloat(4096 + 2);
    float* b = fkMallocFloat(4096 + 2);
    std::lock_guard<std::mutex> lock(fftkit::plannerLock());
    const unsigned fixed = fftkit::kMeasuredRigor | FFTW_WISDOM_ONLY;
    for (int n : {256, 4096}) {
        fftwf_plan forward = fftwf_plan_dft_r2c_1d(n, a, reinterpret_cast<fftwf_complex*>(b),
                                                   fixed | FFTW_PRESERVE_INPUT);
        fftwf_plan inverse = fftwf_plan_dft_c2r_1d(n, reinterpret_cast<fftwf_complex*>(a), b,
                                                   fixed | FFTW_DESTROY_INPUT);
        EXPECT_TRUE(forward && inverse) << n;
        if (forward) fftwf_destroy_plan(forward);
        if (inverse) fftwf_destroy_plan(inverse);
    }
    fftwf_plan pair = fftwf_plan_dft_1d(4096, reinterpret_cast<fftwf_complex*>(a),
                                        reinterpret_cast<fftwf_complex*>(b), FFTW_FORWARD,
                                        fixed | FFTW_DESTROY_INPUT);
    EXPECT_TRUE(pair);
    if (pair) fftwf_destroy_plan(pair);
    fkFree(a);
    fkFree(b);
}

}  // namespace velorin
