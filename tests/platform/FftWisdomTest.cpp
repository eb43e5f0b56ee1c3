// Wisdom kept between runs: an import takes the single-precision wisdom at
// once and holds the double-precision part back until a double-precision
// spec is made or the wisdom is exported; either way that wisdom serves the
// plans as if it had gone in at the import.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/FftKit.h"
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
