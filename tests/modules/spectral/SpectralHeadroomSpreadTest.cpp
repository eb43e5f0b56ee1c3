// The headroom spread's four-bin groups where a decay runs below 2^-100:
// those groups take the chain's own steps and the groups after them the
// vector step again, bit for bit the bin-by-bin chain. Rows with decays
// that end at every offset of a group, rise again after the decay (at the
// edge of the range and inside subnormal numbers), decay at the top and
// the bottom of the row, and rows made from music's magnitudes.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <vector>

#include "core/FftSpecs.h"
#include "modules/ModuleTestSupport.h"
#include "modules/spectral/SpectralWorkerMath.h"

namespace velorin {
namespace {

void expectChainBits(std::vector<float> row, const char* name, int32_t variant)
{
    std::vector<float> plain = row;
    spectral_worker::spreadHeadroom(row.data(), static_cast<int32_t>(row.size()));
    spectral_worker::spreadHeadroomPlain(plain.data(), static_cast<int32_t>(plain.size()));
    ASSERT_EQ(0, std::memcmp(row.data(), plain.data(), sizeof(float) * row.size())) << name << " " << variant;
}

TEST(SpectralHeadroomSpread, GroupsBelowTheRangeKeepTheChainBits)
{
    const float smallest = std::bit_cast<float>(0x0D800000u);  // 2^-100
    struct Case {
        const char* name;
        int32_t n;
        std::function<float(int32_t, int32_t)> value;  // bin, variant
    };
    const Case cases[] = {
        // A peak, then zeros to a second peak 100 to 260 bins on (the decay
        // leaves the range after some 100 bins and reaches +0 after some 250).
        {"peak, decay, peak", 512,
         [](int32_t k, int32_t v) { return k == 5 ? 0.75f : (k == 105 + 5 * v ? 0.3f + 0.01f * v : 0.0f); }},
        // The same from the top down.
        {"decay downward", 512,
         [](int32_t k, int32_t v) { return k == 506 ? 0.9f : (k == 400 - 5 * v ? 0.6f : 0.0f); }},
        // A decay started near the range's edge, a value at the edge.
        {"edge of the range", 256,
         [smallest](int32_t k, int32_t v) {
             if (k == 8) return smallest * static_cast<float>(1 + v % 4);
             if (k == 12 + v) return smallest;
             return 0.0f;
         }},
        // Inputs that are huge and infinite next to long decays.
        {"infinity and decay", 544,
         [](int32_t k, int32_t v) { return k == 2 * v ? INFINITY : (k == 300 ? 1e30f : 0.0f); }},
        // Several decays of different heights, rising inside the tail of
        // the one before.
        {"overlapping decays", 512,
         [](int32_t k, int32_t v) {
             if (k % (97 + v) == 0) return std::ldexp(1.0f, -(k % 60));
             return 0.0f;
         }},
        {"short row, decay", 4, [](int32_t k, int32_t) { return k == 0 ? 1e-28f : 0.0f; }},
        {"eight bins", 8, [](int32_t k, int32_t v) { return k == v % 8 ? 3e-29f : 0.0f; }},
    };
    for (const Case& c : cases) {
        for (int32_t variant = 0; variant < 32; ++variant) {
            std::vector<float> row(c.n);
            for (int32_t k = 0; k < c.n; ++k) row[k] = c.value(k, variant);
            expectChainBits(row, c.name, variant);
        }
    }
}

TEST(SpectralHeadroomSpread, MusicRowsKeepTheChainBits)
{
    // Magnitudes of 1,024-point frames of music-a with the lower bins or
    // the upper ones cleared (the spread's input is a headroom over part
    // of the band), 512 and 544 bins.
    ensureFftSpecs();
    const std::vector<std::vector<float>> music = loopedPlanarMusic(1.0f, 64 * 1024);
    std::vector<float> frame(1024), spectrum(1026);
    std::vector<uint8_t> work(1 << 20);
    int32_t rows = 0;
    for (int32_t f = 0; f < 64; ++f) {
        for (int32_t c = 0; c < 2; ++c) {
            std::copy_n(music[c].begin() + 1024 * f, 1024, frame.begin());
            fkFftFwdRToCCS32(frame.data(), spectrum.data(), fftSpec(10), work.data());
            for (int32_t n : {512, 544}) {
                std::vector<float> row(n, 0.0f);
                for (int32_t k = 0; k < std::min(n, 513); ++k)
                    row[k] = std::hypot(spectrum[2 * k], spectrum[2 * k + 1]) * 1e-3f;
                const int32_t cut = 40 + 7 * f;
                std::vector<float> low = row, high = row;
                std::fill(low.begin() + std::min(cut, n), low.end(), 0.0f);
                std::fill(high.begin(), high.begin() + std::min(cut, n), 0.0f);
                expectChainBits(row, "music", f);
                expectChainBits(low, "music, upper bins cleared", f);
                expectChainBits(high, "music, lower bins cleared", f);
                rows += 3;
            }
        }
    }
    EXPECT_EQ(rows, 64 * 2 * 2 * 3);
}

}  // namespace
}  // namespace velorin
