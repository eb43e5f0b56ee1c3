// The history ring's segment frames (one spectrum, and the sum of two)
// eight bins a step against four, bit for bit: the frame and the largest
// value, on music-a's frame spectra with and without the 1.5 power and on
// spectra with NaN of several payloads (one or both spectra, one or both
// values of a bin), infinities, overflowing squares, signed zeros and
// subnormals in every position of a group.
#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <limits>
#include <vector>

#include "core/FftSpecs.h"
#include "modules/SpectralWorkerSupport.h"
#include "modules/spectral/SpectrumHistoryRing.h"
#include "platform/VectorForms.h"

namespace velorin {
namespace {

struct FormBack {
    bool before = useWideSegmentFrames(true);
    ~FormBack() { useWideSegmentFrames(before); }
};

// Both frames in both forms; the frames (past the written values too) and
// the largest values must agree bit for bit.
void expectSameFrames(SpectrumHistoryRing& ring, const std::vector<float>& a, const std::vector<float>& b,
                      float scale, const char* name)
{
    std::vector<float> frames[2][2];
    uint32_t largest[2][2];
    for (int form = 0; form < 2; ++form) {
        useWideSegmentFrames(form == 1);
        for (int sum = 0; sum < 2; ++sum) {
            std::vector<float>& f = frames[form][sum];
            f.assign(kMagnitudeFrameCount + 8, 9.0f);
            const float m = sum ? writeSumSegmentFrame(a.data(), b.data(), f.data(), scale)
                                : ring.writeSegmentFrame(a.data(), f.data(), scale);
            largest[form][sum] = std::bit_cast<uint32_t>(m);
        }
    }
    for (int sum = 0; sum < 2; ++sum) {
        ASSERT_EQ(0, std::memcmp(frames[0][sum].data(), frames[1][sum].data(),
                                 sizeof(float) * frames[0][sum].size()))
            << name << (sum ? ", sum" : ", one spectrum") << ", power " << int(ring.magnitudePower);
        ASSERT_EQ(largest[0][sum], largest[1][sum]) << name << (sum ? ", sum" : "");
    }
}

TEST(SpectralSegmentFrames, EightBinStepIsTheFourBinStep)
{
    const FormBack restore;
    if (!wideRegistersAvailable()) GTEST_SKIP() << "no 256-bit registers";
    ensureFftSpecs();
    auto ring = makeRing();
    const std::vector<std::vector<float>> music = loopedPlanarMusic(1.0f, 30 * 1024);
    std::vector<float> frame(1024), x(1026 + 16, 0.0f), y(1026 + 16, 0.0f);
    std::vector<uint8_t> work(1 << 20);
    for (int32_t f = 0; f < 30; ++f) {
        std::copy_n(music[0].begin() + 1024 * f, 1024, frame.begin());
        fkFftFwdRToCCS32(frame.data(), x.data(), fftSpec(10), work.data());
        std::copy_n(music[1].begin() + 1024 * f, 1024, frame.begin());
        fkFftFwdRToCCS32(frame.data(), y.data(), fftSpec(10), work.data());
        for (uint8_t power : {0, 1}) {
            ring->magnitudePower = power;
            expectSameFrames(*ring, x, y, f % 2 ? 0.37f : 1.0f / 1024.0f, "music");
        }
    }

    const float specials[] = {std::numeric_limits<float>::quiet_NaN(),
                              -std::numeric_limits<float>::quiet_NaN(),
                              std::bit_cast<float>(0x7fc12345u),
                              std::bit_cast<float>(0xff812345u),
                              std::numeric_limits<float>::infinity(),
                              -std::numeric_limits<float>::infinity(),
                              3e38f,
                              -0.0f,
                              0.0f,
                              std::numeric_limits<float>::denorm_min(),
                              -1e-40f};
    uint32_t seed = 5;
    auto unit = [&seed] {
        seed = seed * 1664525u + 1013904223u;
        return static_cast<float>(static_cast<int32_t>(seed >> 8) - (1 << 23)) / 8388608.0f;
    };
    int32_t cases = 0;
    for (const float v : specials) {
        for (int32_t at = 0; at < 24; ++at) {
            std::vector<float> a(1026 + 16), b(1026 + 16);
            for (float& s : a) s = 50.0f * unit();
            for (float& s : b) s = 50.0f * unit();
            const int32_t place = 40 * at + at % 16;
            a[place] = v;
            if (at % 3 == 0) a[place ^ 1] = std::bit_cast<float>(0xffc0beefu);
            if (at % 2 == 0) b[place] = std::bit_cast<float>(0x7fc0f00du);
            if (at % 5 == 0) b[place + 3] = v;
            for (uint8_t power : {0, 1}) {
                ring->magnitudePower = power;
                expectSameFrames(*ring, a, b, 0.5f, "special values");
            }
            ++cases;
        }
    }
    EXPECT_EQ(cases, static_cast<int32_t>(std::size(specials)) * 24);
}

}  // namespace
}  // namespace velorin
