// The external input's resampler (176.4 kHz to 38.4 kHz) and its rate
// measurement.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "codec/CodecReports.h"
#include "codec/Resampler.h"
#include "support/MusicFiles.h"

namespace velorin {
namespace {

struct Lines : CodecReports {
    void log(CodecLogLevel, const char* text) override { lines.push_back(text); }
    void statusEvent(int, const char*) override {}
    void reportMessage(CodecLogLevel, const char* text) override { lines.push_back(text); }
    std::vector<std::string> lines;
};

TEST(Resampler, FramesComeEvery1764SamplesAnd384BecomeReadable)
{
    auto resampler = std::make_unique<Resampler>();
    ASSERT_TRUE(resampler->ready());
    std::vector<float> block(1000, 0.1f);
    const uint64_t expectedRead[] = {0, 0, 1764, 1764, 3528};
    for (int call = 0; call < 5; ++call) {
        resampler->write(block.data(), block.size());
        EXPECT_EQ(resampler->inputRead.load(), expectedRead[call]) << call + 1;
    }
    std::vector<float> out(8192);
    EXPECT_EQ(resampler->read(out.data()), 768u);  // the last 128 wait for the next frame
    EXPECT_EQ(resampler->read(out.data()), 0u);
}

TEST(Resampler, OverfullWriteTakesWhatFitsAndSaysSo)
{
    Lines lines;
    auto resampler = std::make_unique<Resampler>(&lines);
    std::vector<float> block(5000, 0.0f);
    resampler->write(block.data(), block.size());
    ASSERT_EQ(lines.lines.size(), 1u);
    EXPECT_EQ(lines.lines[0],
              "Buffer too full: cannot write 5000 samples @ Resampler.InBuffer (writing 4704)");
    EXPECT_EQ(resampler->inputWritten.load() - resampler->inputRead.load(), 2940u);
    std::vector<float> out(8192);
    EXPECT_EQ(resampler->read(out.data()), 384u);
    resampler->resetTotals();
    EXPECT_EQ(resampler->inputWritten.load(), 0u);
    EXPECT_EQ(resampler->read(out.data()), 0u);
}

TEST(Resampler, ToneKeepsItsLevelAndShape)
{
    auto resampler = std::make_unique<Resampler>();
    std::vector<float> in(1764), out(8192), all;
    uint64_t t = 0;
    for (int block = 0; block < 200; ++block) {
        for (float& v : in)
            v = static_cast<float>(0.5 * std::sin(2 * M_PI * 1000.0 * static_cast<double>(t++) / 176400.0));
        resampler->write(in.data(), in.size());
        const uint64_t n = resampler->read(out.data());
        all.insert(all.end(), out.begin(), out.begin() + static_cast<long>(n));
    }
    ASSERT_GT(all.size(), 60000u);
    // Fit the expected 1 kHz tone (any phase) over a steady stretch.
    double ss = 0, sc = 0, power = 0;
    const size_t from = 4000, to = all.size() - 1000;
    for (size_t i = from; i < to; ++i) {
        const double a = 2 * M_PI * 1000.0 * static_cast<double>(i) / 38400.0;
        ss += all[i] * std::sin(a);
        sc += all[i] * std::cos(a);
        power += static_cast<double>(all[i]) * all[i];
    }
    const double count = static_cast<double>(to - from);
    const double amplitude = 2 * std::sqrt(ss * ss + sc * sc) / count;
    EXPECT_NEAR(20 * std::log10(amplitude / 0.5), 0.0, 0.1);
    const double tonePower = amplitude * amplitude / 2;
    const double residual = power / count - tonePower;
    EXPECT_LT(10 * std::log10(std::max(residual, 1e-20) / tonePower), -60.0);
}

// Music with silent stretches (whole frames of +0, of -0, +0 with one
// subnormal, one NaN), written in uneven pieces, through a resampler with
// the default fade and one whose fade has negative and zero values (so a
// silent frame's +0 output turns -0 there). Every output float's bits are
// hashed; the values are those of the form that transforms every frame.
TEST(Resampler, SilentFramesKeepTheOutputBits)
{
    const std::vector<float> music = readStereoWave(std::string(VELORIN_TEST_DATA) + "/music-a.wav");
    std::vector<float> in;
    auto append = [&](size_t count, float value) { in.insert(in.end(), count, value); };
    for (size_t i = 0; i < music.size() / 2 && i < 30000; ++i) in.push_back(music[2 * i]);
    append(9000, 0.0f);
    append(7000, -0.0f);
    append(5000, 0.0f);
    in[in.size() - 2500] = std::numeric_limits<float>::denorm_min();
    append(6000, 0.0f);
    in[in.size() - 3000] = std::numeric_limits<float>::quiet_NaN();
    append(8000, 0.0f);
    for (size_t i = 30000; i < music.size() / 2 && i < 50000; ++i) in.push_back(music[2 * i + 1]);
    append(12000, 0.0f);
    ASSERT_GT(in.size(), 90000u);

    const uint32_t expected[2] = {220234496u, 1403993064u};
    for (int variant = 0; variant < 2; ++variant) {
        auto resampler = std::make_unique<Resampler>();
        if (variant == 1)
            for (int i = 0; i < 512; ++i)
                resampler->fade[i] = i % 3 == 0 ? -0.75f : (i % 3 == 1 ? 0.0f : 1.25f);
        std::vector<float> out(8192);
        uint32_t hash = 2166136261u;
        uint64_t total = 0;
        const size_t pieces[] = {1000, 1764, 37, 2900, 511};
        for (size_t at = 0, p = 0; at < in.size(); ++p) {
            const size_t count = std::min(pieces[p % 5], in.size() - at);
            resampler->write(in.data() + at, count);
            at += count;
            const uint64_t n = resampler->read(out.data());
            for (uint64_t i = 0; i < n; ++i) {
                uint32_t b;
                std::memcpy(&b, &out[i], sizeof b);
                hash = (hash ^ b) * 16777619u;
            }
            total += n;
        }
        EXPECT_GT(total, 19000u) << variant;
        EXPECT_EQ(hash, expected[variant]) << variant;
    }
}

TEST(InputRateMeasurement, ClockJumpsAreDiscardedAndTheFirstTenKeepTheNominalRate)
{
    Lines lines;
    InputRateMeasurement m(192000, 0, &lines);
    m.update(2000000000, 192000);  // two seconds for one second of samples
    ASSERT_EQ(lines.lines.size(), 1u);
    EXPECT_EQ(lines.lines[0],
              "System time offset detected, time difference is 2.000000 in sample rate measurement");
    EXPECT_EQ(m.samples, 0.0);
    int64_t now = 2000000000;
    for (int i = 0; i < 10; ++i) {
        now += 1000000000;
        m.update(now, 192100);
        EXPECT_DOUBLE_EQ(m.stageOneEstimate(), 192000.0) << i;
    }
    for (int i = 0; i < 3000; ++i) {
        now += 1000000000;
        m.update(now, 96000);  // half a second's worth: no measurement yet
        m.update(now, 96100);
    }
    EXPECT_GT(m.stageOneEstimate(), 192090.0);
    EXPECT_GT(m.rate(), 192000.0);
    EXPECT_LT(m.rate(), 192100.0);
}

}  // namespace
}  // namespace velorin
