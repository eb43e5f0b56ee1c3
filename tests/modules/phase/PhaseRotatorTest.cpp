// The phase rotator and its low-latency form.
#include <gtest/gtest.h>

#include <memory>

#include "dsp/DspTestSupport.h"
#include "dsp/PhaseRotator.h"
#include "modules/ModuleTestSupport.h"
#include "modules/phase/LowLatencyPhaseRotator.h"

namespace velorin {

template <>
struct ModuleStateAccess<LowLatencyPhaseRotator> {
    static auto& cachedStartFrequency(LowLatencyPhaseRotator& m) { return m.cachedStartFrequency; }
    static auto& cachedStartSpeed(LowLatencyPhaseRotator& m) { return m.cachedStartSpeed; }
    static auto& stage(LowLatencyPhaseRotator& m) { return m.stage; }
    static auto& cachedLookAhead(LowLatencyPhaseRotator& m) { return m.cachedLookAhead; }
    static auto& cachedLookBack(LowLatencyPhaseRotator& m) { return m.cachedLookBack; }
};
using LowLatencyPhaseRotatorState = ModuleStateAccess<LowLatencyPhaseRotator>;

template <>
struct ModuleStateAccess<PhaseRotator> {
    static const float* cosine(const PhaseRotator& m) { return m.cosine; }
    static float cachedStartFrequency(const PhaseRotator& m) { return m.cachedStartFrequency; }
    static float cachedStartSpeed(const PhaseRotator& m) { return m.cachedStartSpeed; }
};
using PhaseRotatorState = ModuleStateAccess<PhaseRotator>;

TEST(PhaseRotator, BinLimitAndRateZero)
{
    PhaseRotatorSettings s;
    std::unique_ptr<PhaseRotator> r(new PhaseRotator(&s));
    r->setSampleRate(44100.0f);
    r->setOrder(12);
    r->updatePhaseTable();
    EXPECT_EQ(r->binLimit(), 928);
    const float* cosine = PhaseRotatorState::cosine(*r);
    const std::vector<float> at44100(cosine, cosine + 2048);
    r->setSampleRate(0.0f);
    r->updatePhaseTable();
    EXPECT_EQ(std::vector<float>(cosine, cosine + 2048), at44100);
    EXPECT_EQ(r->binLimit(), 928);
    // A start frequency and speed below 1 act as 1.
    s.startFrequency = -5.0f;
    s.startSpeed = 0.0f;
    r->updatePhaseTable();
    EXPECT_EQ(PhaseRotatorState::cachedStartFrequency(*r), 1.0f);
    EXPECT_EQ(PhaseRotatorState::cachedStartSpeed(*r), 1.0f);
}

// The rotation keeps every bin's magnitude; with no turns below order 11 it
// returns the block.
TEST(PhaseRotator, MagnitudesKeptNoTurnsIsIdentity)
{
    TestLane lane(1024, 512);
    PhaseRotatorSettings s;
    std::unique_ptr<PhaseRotator> r(new PhaseRotator(&s));
    r->setSampleRate(44100.0f);
    r->setOrder(10);
    r->updatePhaseTable();
    std::vector<float> block(2 * kTestStride, 0.0f);
    fillNoise(block.data(), 1024, 5000.0f, 3);
    const std::vector<float> in = block;
    uint8_t toggle = 0;
    r->process(blockOf(block.data(), 1, lane.layout, &lane.work, &toggle));
    const auto before = naiveDft(in.data(), 1024);
    const auto after = naiveDft(block.data(), 1024);
    for (int k = 1; k < 512; ++k)
        ASSERT_NEAR(std::abs(after[k]), std::abs(before[k]), 1e-3 * std::abs(before[k]) + 0.05) << k;
    EXPECT_GT(maxAbs(std::vector<float>(block.begin(), block.begin() + 1024), 0, 1024), 0.0);

    s.rotations = 0.0f;
    r->updatePhaseTable();
    block = in;
    r->process(blockOf(block.data(), 2, lane.layout, &lane.work, &toggle));
    for (int i = 0; i < 1024; ++i) ASSERT_NEAR(block[i], in[i], 1e-4 * 5000.0) << i;
}

namespace {

struct LowLatencyRig {
    LowLatencyRig(int32_t look, int32_t back) : lane(1024, 512)
    {
        rotation.rotations = 0.0f;
        settings.lookAhead = look;
        settings.lookBack = back;
        rotator.reset(new PhaseRotator(&rotation));
        module.reset(new LowLatencyPhaseRotator(&settings));
    }
    std::vector<std::vector<float>> run(const std::vector<std::vector<float>>& in)
    {
        return lane.run(in, [&](float* block) {
            module->follow(rotator.get());
            module->process(blockOf(block, 2, lane.layout, &lane.work, &toggle));
        });
    }
    TestLane lane;
    PhaseRotatorSettings rotation;
    LowLatencyPhaseRotatorSettings settings;
    std::unique_ptr<PhaseRotator> rotator;
    std::unique_ptr<LowLatencyPhaseRotator> module;
    uint8_t toggle = 0;
};

}  // namespace

// An impulse comes out the look-ahead later, as the rotator's response
// (with no turns only the wobble of order 12, under which the response
// measurement runs, stays: the energy sits around the centre).
TEST(LowLatencyPhaseRotator, ImpulseComesOutTheLookAheadLater)
{
    LowLatencyRig rig(32, 128);
    const int32_t total = 12000;
    const int32_t at = 6000;
    std::vector<float> x(total, 0.0f);
    x[at] = 10000.0f;
    const auto out = rig.run({x, x});
    int32_t peak = 0;
    double inside = 0.0, all = 0.0;
    for (int32_t i = 0; i < total; ++i) {
        const double v = out[0][i];
        all += v * v;
        if (i >= at + 32 - 32 && i <= at + 32 + 128) inside += v * v;
        if (std::fabs(v) > std::fabs(out[0][peak])) peak = i;
    }
    EXPECT_NEAR(peak, at + 32, 1);
    EXPECT_GT(inside / all, 0.98);
    EXPECT_NEAR(std::sqrt(all), 10000.0, 0.05 * 10000.0);
    EXPECT_EQ(LowLatencyPhaseRotatorState::stage(*rig.module).lastTap, 160);
}

// Look-ahead and look-back 0: one tap, the response's centre; the magnitude
// correction (limited to 0.5 .. 2) then scales it.
TEST(LowLatencyPhaseRotator, SingleTap)
{
    LowLatencyRig rig(0, 0);
    rig.rotation.rotations = 4.0f;
    const int32_t total = 8000;
    const std::vector<float> x = noise(total, 3000.0, 10);
    const auto out = rig.run({x, x});
    EXPECT_EQ(LowLatencyPhaseRotatorState::stage(*rig.module).lastTap, 0);
    const float centre = LowLatencyPhaseRotatorState::stage(*rig.module).taps[0];
    const double gain = centre * std::clamp(1.0 / std::fabs(centre), 0.5, 2.0);
    std::vector<float> error(total, 0.0f), expected(total, 0.0f);
    for (int32_t i = 0; i < total; ++i) {
        expected[i] = static_cast<float>(gain * x[i]);
        error[i] = out[0][i] - expected[i];
    }
    EXPECT_LT(rms(error, 2048, total - 2048) / rms(expected, 2048, total - 2048), 0.03);
}

// A change of the look values alone rebuilds; without free scratch buffers
// the filter stays as it was.
TEST(LowLatencyPhaseRotator, LookValuesRebuild)
{
    LowLatencyRig rig(32, 128);
    const std::vector<float> x = noise(4000, 3000.0, 11);
    rig.run({x, x});
    EXPECT_EQ(LowLatencyPhaseRotatorState::cachedLookAhead(*rig.module), 32);
    rig.settings.lookBack = 64;
    std::vector<float*> taken;
    while (float* t = claim_ss(rig.lane.pool)) taken.push_back(t);
    std::vector<float> block(2 * kTestStride, 1.0f);
    rig.module->follow(rig.rotator.get());
    rig.module->process(blockOf(block.data(), 2, rig.lane.layout, &rig.lane.work, &rig.toggle));
    EXPECT_EQ(LowLatencyPhaseRotatorState::cachedLookBack(*rig.module), 128);
    for (float* t : taken) release_ss(rig.lane.pool, t);
    rig.run({x, x});
    EXPECT_EQ(LowLatencyPhaseRotatorState::cachedLookBack(*rig.module), 64);
    EXPECT_EQ(LowLatencyPhaseRotatorState::stage(*rig.module).lastTap, 96);
}

}  // namespace velorin
