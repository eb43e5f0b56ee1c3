// A frame's magnitude rows eight bins a step against the four-bin form,
// bit for bit: music's frame spectra at every split, and spectra with
// NaN of both signs and several payloads (those bins and the rest of the
// row take the four-bin form), infinities, values whose squares overflow
// or vanish, signed zeros and subnormals, at lengths with every tail; the
// same for the single magnitude row and for the calibration's sums.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <limits>
#include <vector>

#include "core/FftSpecs.h"
#include "modules/ModuleTestSupport.h"
#include "modules/spectral/SpectralWorkerMath.h"

namespace velorin {
namespace {

using spectral_worker::frameMagnitudeRows;

struct Rows {
    explicit Rows(int32_t n) : an(n + 8, 5.0f), sh(n + 8, 5.0f), ref(n + 8, 5.0f) {}
    std::vector<float> an, sh, ref;
};

// Both forms on the spectra x and y (2 n floats each and room); the rows
// must agree everywhere, past n included (neither writes there).
void expectSameRows(const std::vector<float>& x, const std::vector<float>& y, int32_t n, int32_t split,
                    const char* name)
{
    Rows four(n), eight(n);
    frameMagnitudeRows(x.data(), y.data(), four.an.data(), four.sh.data(), four.ref.data(), n, split, false);
    frameMagnitudeRows(x.data(), y.data(), eight.an.data(), eight.sh.data(), eight.ref.data(), n, split,
                       true);
    const size_t bytes = sizeof(float) * four.an.size();
    ASSERT_EQ(0, std::memcmp(four.an.data(), eight.an.data(), bytes))
        << name << " n " << n << " split " << split;
    ASSERT_EQ(0, std::memcmp(four.sh.data(), eight.sh.data(), bytes))
        << name << " n " << n << " split " << split;
    ASSERT_EQ(0, std::memcmp(four.ref.data(), eight.ref.data(), bytes))
        << name << " n " << n << " split " << split;
}

// The magnitude row (the hole filler's sorted frames start from it): the
// eight-bin step and the four-bin one after it against the four-bin form.
void expectSameRow(const std::vector<float>& x, int32_t n, const char* name)
{
    std::vector<float> four(n + 8, 5.0f), eight(n + 8, 5.0f);
    for (int32_t k = 0; k + 4 <= n; k += 4) _mm_storeu_ps(four.data() + k, refinedMagnitudesAt(x.data(), k));
    int32_t k = spectral_worker::refinedMagnitudeRowWide(x.data(), eight.data(), n);
    EXPECT_EQ(k % 8, 0);
    for (; k + 4 <= n; k += 4) _mm_storeu_ps(eight.data() + k, refinedMagnitudesAt(x.data(), k));
    ASSERT_EQ(0, std::memcmp(four.data(), eight.data(), sizeof(float) * four.size())) << name << " n " << n;
}

// The calibration's magnitude sums: the row's values plus the magnitudes
// (the row's value first), or the magnitudes alone, into a row that holds
// numbers, NaN and infinities.
void expectSameSums(const std::vector<float>& x, int32_t n, bool add, const char* name)
{
    std::vector<float> four(n + 8);
    for (int32_t k = 0; k < n + 8; ++k) {
        const int32_t kind = k % 11;
        four[k] = kind == 3   ? std::bit_cast<float>(0x7fc0aaaau)
                  : kind == 7 ? -std::numeric_limits<float>::infinity()
                              : static_cast<float>(k) * 0.25f;
    }
    std::vector<float> eight = four;
    spectral_worker::magnitudesIntoRow(four.data(), x.data(), n, add, false);
    spectral_worker::magnitudesIntoRow(eight.data(), x.data(), n, add, true);
    ASSERT_EQ(0, std::memcmp(four.data(), eight.data(), sizeof(float) * four.size()))
        << name << " n " << n << (add ? " added" : " stored");
}

TEST(SpectralFrameMagnitudes, EightBinStepIsTheFourBinStep)
{
    if (!spectral_worker::wideFormsRun()) GTEST_SKIP() << "no 256-bit registers";
    ensureFftSpecs();
    // Music: 1,024-point frames of music-a, the left channel's spectrum as
    // x and the right's as y, 513 bins (the hole filler's frames) and the
    // shorter rows the highs limit takes.
    const std::vector<std::vector<float>> music = loopedPlanarMusic(1.0f, 40 * 1024);
    std::vector<float> frame(1024), x(1026 + 16, 0.0f), y(1026 + 16, 0.0f);
    std::vector<uint8_t> work(1 << 20);
    for (int32_t f = 0; f < 40; ++f) {
        std::copy_n(music[0].begin() + 1024 * f, 1024, frame.begin());
        fkFftFwdRToCCS32(frame.data(), x.data(), fftSpec(10), work.data());
        std::copy_n(music[1].begin() + 1024 * f, 1024, frame.begin());
        fkFftFwdRToCCS32(frame.data(), y.data(), fftSpec(10), work.data());
        for (int32_t n : {513, 512, 509, 300, 8, 7}) expectSameRows(x, y, n, (37 * f) % 600 - 20, "music");
        for (int32_t n : {512, 300, 4}) expectSameRow(y, n, "music");
        for (bool add : {false, true}) expectSameSums(x, 513, add, "music");
    }

    // Special values in every position of a group of eight.
    const float specials[] = {std::numeric_limits<float>::quiet_NaN(),
                              -std::numeric_limits<float>::quiet_NaN(),
                              std::bit_cast<float>(0x7fc12345u),
                              std::bit_cast<float>(0xff812345u),  // signalling
                              std::numeric_limits<float>::infinity(),
                              -std::numeric_limits<float>::infinity(),
                              3e38f,
                              -2e30f,
                              1e-30f,
                              -0.0f,
                              0.0f,
                              std::numeric_limits<float>::denorm_min(),
                              -1e-40f,
                              std::numeric_limits<float>::min()};
    uint32_t seed = 11;
    auto unit = [&seed] {
        seed = seed * 1664525u + 1013904223u;
        return static_cast<float>(static_cast<int32_t>(seed >> 8) - (1 << 23)) / 8388608.0f;
    };
    int32_t rows = 0;
    for (const float v : specials) {
        for (int32_t at = 0; at < 32; ++at) {
            std::vector<float> a(2 * 72 + 16), b(2 * 72 + 16);
            for (float& s : a) s = 100.0f * unit();
            for (float& s : b) s = 100.0f * unit();
            a[at] = v;
            b[(at * 7 + 3) % 64] = v;
            if (at % 4 == 0) b[at + 1] = specials[(at / 4) % std::size(specials)];
            // Both parts of a bin NaN, other payloads.
            if (at % 3 == 0) a[at ^ 1] = std::bit_cast<float>(0xffc0beefu);
            for (int32_t n : {72, 67, 64, 33}) expectSameRows(a, b, n, at, "special values");
            for (int32_t n : {72, 64, 36}) expectSameRow(a, n, "special values");
            for (bool add : {false, true}) expectSameSums(a, 71, add, "special values");
            rows += 4;
        }
    }
    EXPECT_EQ(rows, static_cast<int32_t>(std::size(specials)) * 32 * 4);
}

}  // namespace
}  // namespace velorin
