// The wideband delayed stereo enhancer through the lanes' block framing.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <utility>
#include <vector>

#include "core/AlignedAlloc.h"
#include "core/FftSpecs.h"
#include "modules/ModuleTestSupport.h"
#include "modules/stereo/StereoDelay.h"
#include "modules/stereo/StereoDelayTestCases.h"
#include "platform/FftKit.h"

namespace velorin {

template <>
struct ModuleStateAccess<StereoDelay> {
    static auto& delaySamples(StereoDelay& m) { return m.delaySamples; }
    static auto& displayEffect(StereoDelay& m) { return m.displayEffect; }
    static void bandLimit(StereoDelay& m, float* x, float* spectrumRow, const StereoDelaySettings& s,
                          int32_t order, float rate)
    {
        m.bandLimit(x, spectrumRow, s, order, rate);
    }
};
using StereoDelayState = ModuleStateAccess<StereoDelay>;

namespace {

using Signal = std::vector<std::vector<float>>;

// A nearly mono programme: a common part and a small difference.
Signal narrowStereo(int32_t count, double width)
{
    const auto m = noise(count, 6000.0, 1);
    const auto d = noise(count, 6000.0 * width, 2);
    Signal x(2, std::vector<float>(count));
    for (int32_t i = 0; i < count; ++i) {
        x[0][i] = m[i] + d[i];
        x[1][i] = m[i] - d[i];
    }
    return x;
}

std::vector<float> side(const Signal& x)
{
    std::vector<float> s(x[0].size());
    for (size_t i = 0; i < s.size(); ++i) s[i] = 0.5f * (x[0][i] - x[1][i]);
    return s;
}

Signal runDelay(StereoDelaySettings& settings, const Signal& in, int32_t length = 4096,
                int32_t overlap = 1024)
{
    TestLane lane(length, overlap);
    auto module = makeAligned<StereoDelay>(&settings);
    return lane.run(in, [&](float* block) { module->process(blockOf(block, 2, lane.layout, &lane.work)); });
}

// The band limit as plain passes: the high-pass clear and ramp, the
// low-pass ramp and the end level each over its bins, then the kit's
// inverse with its own scaled copy.
void plainBandLimit(float* x, const StereoDelaySettings& s, int32_t order, float rate, uint8_t* work)
{
    const int32_t z = 1 << order;
    const FkFftSpec32* spec = fftSpec(order);
    const auto binOf = [&](float hz) {
        const int32_t bin = static_cast<int32_t>(std::lround(hz / rate * static_cast<float>(z)));
        return std::clamp(bin, 0, z / 2);
    };
    fkFftFwdRToCCS32(x, x, spec, work);
    const auto scale = [x](int32_t bin, float g) {
        x[2 * bin] *= g;
        x[2 * bin + 1] *= g;
    };
    if (z > 511) {
        const int32_t start = binOf(s.highpassStartHz), stop = binOf(s.highpassStopHz);
        for (int32_t b = 0; b < start; ++b) scale(b, 0.0f);
        for (int32_t j = 0; j < stop - start; ++j)
            scale(start + j, static_cast<float>(j + 1) / static_cast<float>(stop - start + 1));
    }
    const int32_t start = binOf(s.lowpassStartHz), stop = binOf(s.lowpassStopHz);
    const float drop = 1.0f - s.lowpassEndLevel;
    for (int32_t j = 0; j < stop - start; ++j)
        scale(start + j, 1.0f - static_cast<float>(j + 1) * drop / static_cast<float>(stop - start + 1));
    if (stop < z / 2) {
        for (int32_t b = stop; b <= z / 2; ++b) scale(b, s.lowpassEndLevel);
    } else {
        scale(z / 2, s.lowpassEndLevel);
    }
    fkFftInvCCSToR32(x, x, spec, work);
}

}  // namespace

// Mono passes unchanged; a narrow image gets wider, in the normal and the
// full-overlap framing.
TEST(StereoDelay, MonoPassesNarrowImageWidens)
{
    StereoDelaySettings s;
    const int32_t n = 60000;
    const auto m = noise(n, 6000.0, 4);
    const Signal mono = {m, m};
    const Signal out = runDelay(s, mono);
    for (int32_t c = 0; c < 2; ++c)
        for (int32_t i = 4096; i < n - 4096; ++i) ASSERT_NEAR(out[c][i], m[i], 0.05) << c << " " << i;

    const Signal narrow = narrowStereo(n, 0.1);
    for (const int32_t overlap : {1024, 3072}) {
        const Signal widened = runDelay(s, narrow, 4096, overlap);
        const double before = rms(side(narrow), 20000, n - 4096);
        const double after = rms(side(widened), 20000, n - 4096);
        EXPECT_GT(db(after / before), 0.3) << overlap;
        for (int32_t c = 0; c < 2; ++c)
            for (float v : widened[c]) ASSERT_TRUE(std::isfinite(v));
    }
}

// Flip needs a delay above 0: with delay 0 the flip setting changes nothing;
// with a delay it turns the added signal over.
TEST(StereoDelay, FlipOnlyWithADelay)
{
    const Signal narrow = narrowStereo(30000, 0.1);
    StereoDelaySettings a, b;
    a.delayMs = b.delayMs = 0.0f;
    a.flip = 1;
    b.flip = 0;
    EXPECT_EQ(runDelay(a, narrow), runDelay(b, narrow));
    a.delayMs = b.delayMs = 5.0f;
    EXPECT_NE(runDelay(a, narrow), runDelay(b, narrow));
}

// A delay beyond the ring is cut to 16,383 samples; values that are not
// finite or out of range leave the output finite.
TEST(StereoDelay, DelayCutAndHostileSettings)
{
    TestLane lane(4096, 1024);
    StereoDelaySettings s;
    auto module = makeAligned<StereoDelay>(&s);
    const Signal x = narrowStereo(4096, 0.2);
    std::vector<float> block(2 * kTestStride);
    const float hostile[] = {0.0f,
                             -1.0f,
                             1e30f,
                             std::numeric_limits<float>::quiet_NaN(),
                             std::numeric_limits<float>::infinity(),
                             -std::numeric_limits<float>::infinity()};
    const StereoDelaySettings defaults;
    for (const auto& row : kStereoDelayFloatRows) {
        for (float v : hostile) {
            s = defaults;
            row.assign(s, v);
            s.delayMs = 1000.0f;
            for (int32_t b = 0; b < 3; ++b) {
                std::copy(x[0].begin(), x[0].end(), block.begin());
                std::copy(x[1].begin(), x[1].end(), block.begin() + kTestStride);
                module->process(blockOf(block.data(), 2, lane.layout, &lane.work));
                for (int32_t c = 0; c < 2; ++c)
                    for (int32_t i = 0; i < 4096; ++i)
                        ASSERT_TRUE(std::isfinite(block[c * kTestStride + i])) << v;
            }
            EXPECT_EQ(StereoDelayState::delaySamples(*module), 16383);
        }
    }
    EXPECT_TRUE(std::isfinite(StereoDelayState::displayEffect(*module)));
}

// The band limit out of place, the inverse's 1/n taken in a pass of its
// own, gives the plain in-place passes' samples bit for bit: overlapping ramps,
// ramps turned round, the low-pass stop at Nyquist, a block too short for
// the high-pass, and input with overflowing and NaN values.
TEST(StereoDelay, BandLimitIsThePlainPassesBitForBit)
{
    struct Case {
        const char* name;
        float highStart, highStop, lowStart, lowStop, endLevel;
        int32_t order;
    };
    const Case cases[] = {
        {"defaults", 40.0f, 200.0f, 10000.0f, 20000.0f, 0.5f, 12},
        {"ramps overlap", 0.0f, 5000.0f, 2500.0f, 8000.0f, 0.25f, 12},
        {"ramps turned round", 3000.0f, 100.0f, 12000.0f, 4000.0f, 0.0f, 11},
        {"low-pass stop at Nyquist", 40.0f, 200.0f, 15000.0f, 24000.0f, 0.75f, 10},
        {"no high-pass", 40.0f, 5000.0f, 2500.0f, 21000.0f, 1.0f, 8},
    };
    TestLane lane(4096, 1024);
    StereoDelaySettings defaults;
    auto module = makeAligned<StereoDelay>(&defaults);
    module->attachWorkMemory(lane.work);
    const auto signal = noise(4096, 8000.0, 7);
    AlignedPtr<float> rows(static_cast<float*>(allocAligned64Zeroed(3 * 4224 * 4)));
    float* x = rows.get();
    float* spectrumRow = x + 4224;
    float* expected = x + 2 * 4224;
    for (const Case& c : cases) {
        StereoDelaySettings s;
        s.highpassStartHz = c.highStart;
        s.highpassStopHz = c.highStop;
        s.lowpassStartHz = c.lowStart;
        s.lowpassStopHz = c.lowStop;
        s.lowpassEndLevel = c.endLevel;
        for (const bool hostile : {false, true}) {
            const int32_t z = 1 << c.order;
            for (int32_t i = 0; i < z; ++i) expected[i] = signal[i];
            if (hostile) {
                expected[z / 3] = 3e38f;
                expected[z / 2] = -3e38f;
                expected[z / 5] = std::numeric_limits<float>::quiet_NaN();
            }
            std::memcpy(x, expected, sizeof(float) * static_cast<size_t>(z));
            plainBandLimit(expected, s, c.order, 44100.0f, module->fftWorkBuffer());
            StereoDelayState::bandLimit(*module, x, spectrumRow, s, c.order, 44100.0f);
            for (int32_t i = 0; i < z; ++i)
                ASSERT_EQ(std::bit_cast<uint32_t>(x[i]), std::bit_cast<uint32_t>(expected[i]))
                    << c.name << (hostile ? ", hostile" : "") << ", sample " << i;
        }
    }
}

namespace {

uint64_t hashSignal(const Signal& x, uint64_t h)
{
    for (const auto& channel : x)
        for (const float v : channel) {
            h ^= std::bit_cast<uint32_t>(v);
            h *= 1099511628211ull;
        }
    return h;
}

// Loud bursts over a narrow programme: the peak, rise and contrast
// detectors attack and release.
Signal burstyStereo(int32_t count)
{
    Signal x = narrowStereo(count, 0.3);
    const auto d = noise(count, 20000.0, 9);
    for (int32_t i = 0; i < count; ++i) {
        const float gate = (i / 3000) % 3 == 1 ? 1.0f : 0.0f;
        x[0][i] += gate * d[i];
        x[1][i] -= 0.5f * gate * d[i];
    }
    return x;
}

}  // namespace

// The output bytes of several settings, framings and programmes, and of
// every float setting at hostile values, against the hashes of the
// detectors' one-sample steps (taken with the module before its peak, rise
// and contrast detectors shared lanes, and again with the current fixed FFT
// plans).
TEST(StereoDelay, DetectorsKeepTheirOutputBytes)
{
    auto [plain, flipped, fast] = stereoDelayDetectorCases();
    const Signal narrow = narrowStereo(40000, 0.1);
    const Signal bursty = burstyStereo(40000);
    uint64_t h = 14695981039346656037ull;
    for (auto* settings : {&plain, &flipped, &fast})
        for (const auto& [length, overlap] : kStereoDelayFramings)
            for (const Signal* in : {&narrow, &bursty})
                h = hashSignal(runDelay(*settings, *in, length, overlap), h);
    EXPECT_EQ(h, 7769437523219148919ull);

    TestLane lane(4096, 1024);
    StereoDelaySettings s;
    auto module = makeAligned<StereoDelay>(&s);
    const float hostile[] = {0.0f,
                             -1.0f,
                             1e30f,
                             std::numeric_limits<float>::quiet_NaN(),
                             std::numeric_limits<float>::infinity(),
                             -std::numeric_limits<float>::infinity()};
    const StereoDelaySettings defaults;
    Signal block(1, std::vector<float>(2 * kTestStride));
    uint64_t hostileHash = 14695981039346656037ull;
    for (const auto& row : kStereoDelayFloatRows) {
        for (const float v : hostile) {
            s = defaults;
            row.assign(s, v);
            for (int32_t b = 0; b < 3; ++b) {
                for (int32_t i = 0; i < 4096; ++i) {
                    block[0][i] = bursty[0][3000 + 4096 * b + i];
                    block[0][kTestStride + i] = bursty[1][3000 + 4096 * b + i];
                }
                module->process(blockOf(block[0].data(), 2, lane.layout, &lane.work));
                hostileHash = hashSignal(block, hostileHash);
            }
        }
    }
    EXPECT_EQ(hostileHash, 11724561345653574460ull);
}

}  // namespace velorin
