// The BS.412 level history: its 60-second meter against a naive
// re-summation, and its power limit in a closed loop (block in, gain, output
// metered back) against an independently computed 60-second MPX power.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <deque>
#include <limits>
#include <memory>
#include <random>
#include <vector>

#include "core/AlignedAlloc.h"
#include "core/ScratchPool.h"
#include "dsp/EmphasisFilter.h"
#include "dsp/EmphasisSettings.h"
#include "dsp/FftWorkMemory.h"
#include "dynamics/LevelHistorySettings.h"
#include "modules/bs412/LevelHistory.h"
#include "modules/bs412/LevelHistoryAllowances.h"
#include "platform/VectorForms.h"
#include "support/TestSupport.h"

namespace velorin {

namespace {

// The history's context of a block of interleaved pairs.
BlockContext pairsOf(float* pairs, const BlockInfo& info, const FftWorkMemory* work = nullptr)
{
    return interleavedOf(blockOf(pairs, 2, info, work));
}

struct Rig {
    Rig()
    {
        settings = makeAligned<LevelHistorySettings>();
        history = makeAligned<LevelHistory>(settings.get());
        history->prepare(chainBlockSpec());
    }
    AlignedPtr<LevelHistorySettings> settings;
    AlignedPtr<LevelHistory> history;
};

// Hands one of the values the processor derives to the history, the others
// as they stand.
void handRun(LevelHistory& history, float LevelHistoryRunValues::*field, float value)
{
    LevelHistoryRunValues v = history.runValues();
    v.*field = value;
    history.setRunValues(v);
}

float power(float l, float r)
{
    const float mid = 0.5f * (l + r);
    const float side = 0.35355338f * (l - r);
    return mid * mid + side * side;
}

int32_t slotsAt(float rate)
{
    return static_cast<int32_t>((60.0 * rate + 128.0) / 256.0);
}

}  // namespace

TEST(LevelHistoryMeter, SlotsIn60SecondsRestartOnARateChange)
{
    Rig rig;
    std::vector<float> l(256, 1000.0f), r(256, -1000.0f);
    handRun(*rig.history, &LevelHistoryRunValues::outputRate, 44100.0f);
    EXPECT_EQ(rig.history->meterSlots(), -1);
    rig.history->meterPairs(l.data(), r.data(), 255);
    EXPECT_EQ(rig.history->meterSlots(), -1);  // no slot ended yet
    rig.history->meterPairs(l.data(), r.data(), 1);
    EXPECT_EQ(rig.history->meterSlots(), 10336);
    const int64_t slot = static_cast<int64_t>(256.0 * power(1000.0f, -1000.0f));
    EXPECT_EQ(rig.history->meterSumRaw(), slot);
    rig.history->meterPairs(l.data(), r.data(), 256);
    EXPECT_EQ(rig.history->meterSumRaw(), 2 * slot);
    EXPECT_EQ(rig.history->meterSlotCount(), 2);

    handRun(*rig.history, &LevelHistoryRunValues::outputRate, 48000.0f);
    rig.history->meterPairs(l.data(), r.data(), 256);
    EXPECT_EQ(rig.history->meterSlots(), 11250);
    EXPECT_EQ(rig.history->meterSumRaw(), slot);  // from zero, with this slot
    EXPECT_EQ(rig.history->meterSlotCount(), 1);
    for (int k = 0; k < LevelHistory::kWindows; ++k) EXPECT_EQ(rig.history->windowSum(k), slot) << k;

    // Rates that give no slot meter nothing; a tiny rate still has one slot.
    for (float bad : {0.0f, -48000.0f, std::nanf(""), INFINITY}) {
        handRun(*rig.history, &LevelHistoryRunValues::outputRate, bad);
        rig.history->meterPairs(l.data(), r.data(), 256);
        EXPECT_EQ(rig.history->meterSlots(), 0) << bad;
        EXPECT_EQ(rig.history->meterSumRaw(), 0) << bad;
    }
    handRun(*rig.history, &LevelHistoryRunValues::outputRate, 1.0f);
    rig.history->meterPairs(l.data(), r.data(), 256);
    EXPECT_EQ(rig.history->meterSlots(), 1);
    EXPECT_EQ(rig.history->meterSumRaw(), slot);
}

// The rings come with prepare: a history that was never prepared meters
// and limits nothing (and touches no storage it does not have).
TEST(LevelHistoryMeter, UnpreparedHistoryMetersNothing)
{
    auto settings = makeAligned<LevelHistorySettings>();
    auto history = makeAligned<LevelHistory>(settings.get());
    handRun(*history, &LevelHistoryRunValues::outputRate, 44100.0f);
    std::vector<float> l(1024, 1000.0f), r(1024, -1000.0f);
    history->meterPairs(l.data(), r.data(), 1024);
    EXPECT_EQ(history->meterSlots(), -1);
    EXPECT_EQ(history->meterSlotCount(), 0);
    ASSERT_TRUE(history->prepare(chainBlockSpec()));
    history->meterPairs(l.data(), r.data(), 1024);
    EXPECT_EQ(history->meterSlots(), 10336);
    EXPECT_EQ(history->meterSlotCount(), 4);
}

TEST(LevelHistoryMeter, SamplesOutOfRangeCountAsZeroOnEitherChannel)
{
    struct Case {
        float left, right;
        float l, r;  // as metered
    };
    const Case cases[] = {
        {1000.0f, 2000.0f, 1000.0f, 2000.0f},    {40000.0f, -40000.0f, 32767.0f, -32768.0f},
        {std::nanf(""), 1000.0f, 0.0f, 1000.0f}, {1000.0f, std::nanf(""), 1000.0f, 0.0f},  // not full scale
        {4.0e8f, 1000.0f, 0.0f, 1000.0f},        {1000.0f, -4.0e8f, 1000.0f, 0.0f},
        {3.9e8f, INFINITY, 32767.0f, 0.0f},
    };
    for (const Case& c : cases) {
        Rig rig;
        handRun(*rig.history, &LevelHistoryRunValues::outputRate, 48000.0f);
        for (int i = 0; i < 256; ++i) rig.history->meterSample(c.left, c.right);
        EXPECT_EQ(rig.history->meterSumRaw(), static_cast<int64_t>(256.0 * power(c.l, c.r)))
            << c.left << " " << c.right;
    }
    // All cases side by side in one call, each at every position within a
    // group of four pairs, a slot's end within the call.
    constexpr int32_t kCases = static_cast<int32_t>(std::size(cases));
    std::vector<float> l(300), r(300);
    double slot = 0.0;
    for (int32_t i = 0; i < 300; ++i) {
        const Case& c = cases[i % kCases];
        l[i] = c.left;
        r[i] = c.right;
        if (i < 256) slot += power(c.l, c.r);
    }
    Rig rig;
    handRun(*rig.history, &LevelHistoryRunValues::outputRate, 48000.0f);
    rig.history->meterPairs(l.data(), r.data(), 300);
    EXPECT_EQ(rig.history->meterSlotCount(), 1);
    EXPECT_EQ(rig.history->meterSumRaw(), static_cast<int64_t>(slot));
}

// The multiplex feeds meter each sample as the pairs do (not a number,
// +-4e8 and beyond count as 0, the rest clamped to 16 bits), the composite
// less the carriers' power, the programme's share its programme's power:
// every slot's sum in order, in calls of every size, one or several slot
// ends within a call.
TEST(LevelHistoryMeter, MultiplexFeedsMeterEdgeValuesInCallsOfAnySize)
{
    auto metered = [](float x) {
        if (!(x > -4.0e8f && x < 4.0e8f)) return 0.0f;
        return std::clamp(x, -32768.0f, 32767.0f);
    };
    const float edges[] = {1000.0f, -0.0f,    40000.0f,  -40000.0f, std::nanf(""), 4.0e8f,    -4.0e8f,
                           3.9e8f,  INFINITY, -INFINITY, 32767.5f,  -32768.5f,     12345.678f};
    constexpr int32_t kEdges = static_cast<int32_t>(std::size(edges));
    constexpr int32_t kSamples = 4096;
    std::vector<float> x(kSamples), programme(kSamples);
    std::mt19937 random(5);
    std::uniform_real_distribution<float> level(-30000.0f, 30000.0f);
    for (int32_t i = 0; i < kSamples; ++i) {
        x[i] = i % 3 == 0 ? edges[i % kEdges] : level(random);
        programme[i] = i % 5 == 0 ? edges[(i / 5) % kEdges] : level(random);
    }
    const float carriers = 1234.5f;
    for (bool share : {false, true}) {
        SCOPED_TRACE(share ? "programme share" : "composite");
        Rig rig;
        handRun(*rig.history, &LevelHistoryRunValues::outputRate, 48000.0f);
        handRun(*rig.history, &LevelHistoryRunValues::carrierPower, carriers);
        const int32_t sizes[] = {1, 3, 4, 7, 250, 513, 2};
        int32_t at = 0;
        for (int32_t c = 0; at < kSamples; ++c) {
            const int32_t n = std::min(sizes[c % std::size(sizes)], kSamples - at);
            if (share)
                rig.history->meterProgrammeShare(x.data() + at, programme.data() + at, n);
            else
                rig.history->meterComposite(x.data() + at, n);
            at += n;
        }
        int64_t sum = 0;
        for (int32_t slot = 0; slot < kSamples / LevelHistory::kSlotSamples; ++slot) {
            double e = 0.0;
            for (int32_t i = slot * LevelHistory::kSlotSamples; i < (slot + 1) * LevelHistory::kSlotSamples;
                 ++i) {
                const float v = metered(share ? programme[i] : x[i]);
                e += share ? v * v : v * v - carriers;
            }
            sum += static_cast<int64_t>(e);
        }
        EXPECT_EQ(rig.history->meterSlotCount(), kSamples / LevelHistory::kSlotSamples);
        EXPECT_EQ(rig.history->meterSumRaw(), sum);
    }
}

// Both feeds: the window sums are the sums of the last m / 2^k slots, also
// across a rate change (which starts every sum afresh).
TEST(LevelHistoryMeter, WindowSumsEqualANaiveResummation)
{
    for (bool composite : {false, true}) {
        Rig rig;
        std::mt19937 random(composite ? 7 : 3);
        std::uniform_real_distribution<float> level(-32768.0f, 32768.0f);
        std::deque<int64_t> slots;  // newest last, since the last restart
        float rate = 1000.0f;
        handRun(*rig.history, &LevelHistoryRunValues::outputRate, rate);
        const int32_t total = 1200;
        for (int32_t s = 0; s < total; ++s) {
            if (s == 500) {
                rate = 1500.0f;
                handRun(*rig.history, &LevelHistoryRunValues::outputRate, rate);
                slots.clear();
            }
            // Uneven call sizes: a slot ends inside a call.
            float l[256], r[256];
            double e = 0.0;
            const float scale = (s % 37) / 37.0f;
            for (int i = 0; i < 256; ++i) {
                l[i] = level(random) * scale;
                r[i] = level(random) * scale;
                e += composite ? l[i] * l[i] : power(l[i], r[i]);
            }
            if (composite) {
                rig.history->meterComposite(l, 100);
                rig.history->meterComposite(l + 100, 156);
            } else {
                rig.history->meterPairs(l, r, 156);
                rig.history->meterPairs(l + 156, r + 156, 100);
            }
            slots.push_back(static_cast<int64_t>(e));
            const int32_t m = slotsAt(rate);
            ASSERT_EQ(rig.history->meterSlots(), m);
            if (static_cast<int32_t>(slots.size()) > m) slots.pop_front();
            if (s % 97 != 0 && s != total - 1) continue;
            for (int32_t k = 0; k < LevelHistory::kWindows; ++k) {
                int64_t naive = 0;
                const int32_t span = m >> k;
                for (int32_t j = 0; j < span && j < static_cast<int32_t>(slots.size()); ++j)
                    naive += slots[slots.size() - 1 - j];
                EXPECT_EQ(rig.history->windowSum(k), naive) << "slot " << s << " window " << k;
            }
            int64_t all = 0;
            for (int64_t v : slots) all += v;
            EXPECT_EQ(rig.history->meterSumRaw(), all) << s;
        }
    }
}

// ---- Power limit ----

namespace {

// A closed loop at 48 kHz with blocks of 4,096 frames overlapping by half:
// each block (the last 4,096 input frames) goes through the power limit,
// and its newest hop leaves as output, metered back as the collect step
// does. The output's 60-second MPX power is computed here independently.
struct Loop {
    static constexpr int32_t kOrder = 12;
    static constexpr int32_t kFrames = 1 << kOrder;
    static constexpr int32_t kHop = kFrames / 2;
    static constexpr float kRate = 48000.0f;

    explicit Loop(Rig& rig) : rig(rig)
    {
        info.frameLength = kFrames;
        info.overlap = kFrames - kHop;
        info.fftOrder = kOrder;
        info.sampleRate = kRate;
        info.hop = kHop;
        handRun(*rig.history, &LevelHistoryRunValues::outputRate, kRate);
        window.assign(static_cast<size_t>(60 * kRate / kHop), 0.0);
    }

    // Runs `seconds` of the signal; returns the largest 60-second level
    // (RMS of the MPX power relative to full scale) seen from `from` seconds on.
    template <class Signal>
    double run(double seconds, Signal signal, double from = 60.0)
    {
        double worst = 0.0;
        const auto hops = static_cast<int64_t>(seconds * kRate / kHop);
        std::vector<float> block(2 * kFrames);
        std::vector<float> l(kHop), r(kHop);
        for (int64_t h = 0; h < hops; ++h) {
            for (int32_t i = 0; i < kFrames; ++i) {
                const int64_t t = clock + i;
                block[2 * i] = signal(t, 0);
                block[2 * i + 1] = signal(t, 1);
            }
            rig.history->applyPowerLimit(pairsOf(block.data(), info));
            lastGain = rig.history->powerGain();
            double e = 0.0;
            for (int32_t i = 0; i < kHop; ++i) {
                l[i] = block[2 * (kFrames - kHop + i)];
                r[i] = block[2 * (kFrames - kHop + i) + 1];
                e += power(l[i], r[i]);
            }
            rig.history->meterPairs(l.data(), r.data(), kHop);
            windowEnergy += e - window[next];
            window[next] = e;
            next = (next + 1) % window.size();
            clock += kHop;
            if (clock >= from * kRate)
                worst = std::max(worst, std::sqrt(windowEnergy / (60.0 * kRate)) / 32768.0);
        }
        return worst;
    }

    Rig& rig;
    BlockInfo info;
    std::vector<double> window;
    double windowEnergy = 0.0;
    size_t next = 0;
    int64_t clock = 0;
    float lastGain = 1.0f;
};

// Loud, dense programme: random-sign samples near full scale, mostly mono.
float loud(int64_t t, int c)
{
    uint64_t x = static_cast<uint64_t>(t) * 0x9E3779B97F4A7C15ull + (c ? 0x5bd1e995u : 0u) * (t % 5 == 0);
    x ^= x >> 29;
    return (x & 1 ? 1.0f : -1.0f) * 31000.0f;
}

}  // namespace

TEST(LevelHistoryPowerLimit, NothingHappensBeforeTheFirstSlot)
{
    Rig rig;
    Loop loop(rig);
    std::vector<float> block(2 * Loop::kFrames, 30000.0f);
    rig.history->applyPowerLimit(pairsOf(block.data(), loop.info));
    EXPECT_EQ(block[0], 30000.0f);
    EXPECT_EQ(block.back(), 30000.0f);
    EXPECT_EQ(rig.history->powerGain(), 1.0f);
}

// The target is the power limit's reference: by default BS.412's 0 dBr (a
// sine of 19 kHz deviation, RMS 5869.854 of 32768), and what the processor
// derives otherwise; the meter reads relative to it.
TEST(LevelHistoryPowerLimit, HoldsThe60SecondPowerAtTheTarget)
{
    for (const float reference : {5869.854f, 4500.0f}) {
        SCOPED_TRACE(reference);
        Rig rig;
        rig.settings->headroom = 2.0f;  // target1 = (1 - 0.09) of the reference
        handRun(*rig.history, &LevelHistoryRunValues::programmePowerLimit, reference);
        Loop loop(rig);
        // The programme as far above the reference as the loud one is above 0 dBr.
        const float scale = reference / 5869.854f;
        const double worst = loop.run(150.0, [scale](int64_t t, int c) { return scale * loud(t, c); });
        const double target1 = (1.0 - 2.0 * 0.045) * reference / 32768.0;
        EXPECT_LE(20.0 * std::log10(worst / target1), 0.5) << worst;
        EXPECT_GE(20.0 * std::log10(worst / target1), -1.0) << worst;
        EXPECT_LT(loop.lastGain, 1.0f);
        EXPECT_GE(loop.lastGain, 0.001f);
        // The meter agrees with the independent 60-second power.
        EXPECT_NEAR(20.0 * std::log10(rig.history->outputLevel60()),
                    20.0 * std::log10(std::sqrt(loop.windowEnergy / (60.0 * Loop::kRate)) / reference), 0.01);
    }
}

// A metered multiplex sample loses the pilot and RDS carriers' power: a
// composite of carriers alone meters as silence.
TEST(LevelHistoryMeter, CompositeSamplesLoseTheCarriersPower)
{
    Rig rig;
    handRun(*rig.history, &LevelHistoryRunValues::outputRate, 48000.0f);
    const double pilot = 0.09 * 32768.0;
    handRun(*rig.history, &LevelHistoryRunValues::carrierPower, static_cast<float>(pilot * pilot / 2.0));
    std::vector<float> x(48000);
    for (size_t i = 0; i < x.size(); ++i)
        x[i] = static_cast<float>(pilot * std::sin(2.0 * M_PI * 19000.0 * static_cast<double>(i) / 48000.0));
    rig.history->meterComposite(x.data(), static_cast<int32_t>(x.size()));
    const double metered = static_cast<double>(rig.history->meterSlotCount()) * LevelHistory::kSlotSamples;
    ASSERT_GT(metered, 0.0);
    const double meteredPower = static_cast<double>(rig.history->meterSumRaw()) / metered;
    EXPECT_LT(std::fabs(meteredPower), 1e-3 * pilot * pilot / 2.0);
}

// The programme's share of a multiplex meters the programme's own power,
// whatever the composite carries: two composites whose RDS data differ (as
// the PS text's clock makes them) meter to the same bits, the programme's,
// where the whole composite less the carriers' mean power does not.
TEST(LevelHistoryMeter, ProgrammeShareIgnoresTheCarriersData)
{
    constexpr float kRate = 192000.0f;
    constexpr int32_t kSamples = 3 * 192000;
    const double pilot = 0.09 * 32768.0;
    const double rds = 0.04 * 32768.0;
    std::mt19937 random(11);
    std::normal_distribution<float> noise(0.0f, 6000.0f);
    std::vector<float> programme(kSamples);
    for (float& v : programme) v = noise(random);
    // RDS bits at 1,187.5 per second on the 57 kHz carrier, from a seed.
    auto composite = [&](uint32_t seed) {
        std::mt19937 bits(seed);
        std::vector<float> x(kSamples);
        float bit = 1.0f;
        for (int32_t i = 0; i < kSamples; ++i) {
            if (i % 160 == 0) bit = (bits() & 1) ? 1.0f : -1.0f;  // 192000 / 1187.5 = 161.7
            const double t = static_cast<double>(i) / kRate;
            x[i] = programme[i] + static_cast<float>(pilot * std::sin(2.0 * M_PI * 19000.0 * t) +
                                                     rds * bit * std::sin(2.0 * M_PI * 57000.0 * t));
        }
        return x;
    };
    const std::vector<float> textA = composite(1), textB = composite(2);
    struct Metered {
        int64_t sum, slots, windows[LevelHistory::kWindows];
    };
    auto meter = [&](const std::vector<float>& x, const std::vector<float>* share) {
        Rig rig;
        handRun(*rig.history, &LevelHistoryRunValues::outputRate, kRate);
        handRun(*rig.history, &LevelHistoryRunValues::carrierPower,
                static_cast<float>(pilot * pilot / 2.0 + rds * rds / 2.0));
        for (int32_t at = 0; at < kSamples; at += 4000) {
            const int32_t n = std::min(4000, kSamples - at);
            if (share)
                rig.history->meterProgrammeShare(x.data() + at, share->data() + at, n);
            else
                rig.history->meterComposite(x.data() + at, n);
        }
        Metered m{rig.history->meterSumRaw(), rig.history->meterSlotCount(), {}};
        for (int32_t k = 0; k < LevelHistory::kWindows; ++k) m.windows[k] = rig.history->windowSum(k);
        return m;
    };
    const Metered own = meter(programme, &programme);
    ASSERT_EQ(own.slots, kSamples / LevelHistory::kSlotSamples);
    EXPECT_NEAR(static_cast<double>(own.sum) / (own.slots * LevelHistory::kSlotSamples), 6000.0 * 6000.0,
                6000.0 * 6000.0 * 0.01);
    for (const std::vector<float>* x : {&textA, &textB}) {
        const Metered m = meter(*x, &programme);
        EXPECT_EQ(m.slots, own.slots);
        EXPECT_EQ(m.sum, own.sum);
        for (int32_t k = 0; k < LevelHistory::kWindows; ++k) EXPECT_EQ(m.windows[k], own.windows[k]) << k;
    }
    // The fixture has teeth: the whole composite's meter follows the data.
    EXPECT_NE(meter(textA, nullptr).sum, meter(textB, nullptr).sum);
}

// The smallest allowances of the power limit in both forms, bit for bit,
// and for numbers the plain minimum: walks of every remainder length, a
// difference that is not a number, infinities, and zeros of either sign
// that tie (where the order of the comparisons picks the sign).
TEST(LevelHistoryPowerLimit, WideAllowancesAreTheNarrowOnesBitForBit)
{
    if (!wideRegistersAvailable()) GTEST_SKIP() << "no 256-bit registers";
    std::mt19937 random(412);
    std::uniform_real_distribution<double> energy(0.0, 1e6);
    const double inf = std::numeric_limits<double>::infinity();
    for (int32_t steps : {1, 2, 3, 4, 5, 7, 8, 13, 64, 1158}) {
        std::vector<double> walked(static_cast<size_t>(steps));
        std::vector<double> scale(static_cast<size_t>(steps));
        double sum = 0.0;
        for (int32_t j = 0; j < steps; ++j) {
            walked[j] = sum;
            sum += energy(random);
            scale[j] = 1.0 / (1024.0 * (steps - j));
        }
        const double mid = walked[steps / 2];
        const double cases[][4] = {
            {energy(random), -energy(random), 1e9, mid},
            {std::nan(""), mid, -inf, inf},
            {-0.0, 0.0, walked[steps - 1], -1e300},
        };
        for (const auto& d : cases) {
            double narrow[4];
            double wide[4];
            smallestAllowances4(walked.data(), scale.data(), steps, d, narrow);
            smallestAllowances4Wide(walked.data(), scale.data(), steps, d, wide);
            for (int32_t q = 0; q < 4; ++q) {
                EXPECT_EQ(std::bit_cast<uint64_t>(narrow[q]), std::bit_cast<uint64_t>(wide[q]))
                    << steps << " steps, difference " << d[q];
                if (std::isnan(d[q])) continue;
                double smallest = inf;
                for (int32_t j = 0; j < steps; ++j)
                    smallest = std::min(smallest, (d[q] - walked[j]) * scale[j]);
                EXPECT_EQ(narrow[q], smallest) << steps << " steps, difference " << d[q];
            }
        }
    }
}

TEST(LevelHistoryPowerLimit, QuietProgrammeKeepsUnityGain)
{
    Rig rig;
    Loop loop(rig);
    const float a = 32768.0f * 0.0316f;  // -30 dBFS
    loop.run(90.0, [a](int64_t t, int c) { return a * std::sin(0.0654 * t + c); });
    // Within 0.06 dB of unity: the look-ahead's ceiling keeps a margin of the
    // hop's share of a full-scale block even when nothing is loud.
    EXPECT_GT(loop.lastGain, 0.993f);
    EXPECT_LE(loop.lastGain, 1.0f);
}

TEST(LevelHistoryPowerLimit, LegacyModeFollowsTheLimitGainOnly)
{
    Rig rig;
    rig.settings->headroom = 2.0f;
    rig.settings->bs412LegacyMode = 1;
    Loop loop(rig);
    loop.run(80.0, loud);
    EXPECT_LT(rig.history->limitGain(), 1.0f);
    // Without rise and drop shaping the applied gain is the ceiling the
    // limit gain sets, not above it.
    EXPECT_LE(loop.lastGain, 1.0f);
    EXPECT_GT(loop.lastGain, 0.001f);
}

TEST(LevelHistoryPowerLimit, BadSettingsKeepTheGainInRange)
{
    for (float bad : {std::nanf(""), -5.0f, 1e30f, INFINITY}) {
        Rig rig;
        rig.settings->headroom = bad;
        rig.settings->riseSpeedMultiplier = bad;
        rig.settings->dropMix = bad;
        Loop loop(rig);
        loop.run(20.0, loud);
        const float g = rig.history->powerGain();
        EXPECT_TRUE(g >= 0.001f && g <= 1.0f) << bad << " gives " << g;
    }
}

// ---- Block stage ----

namespace {

// The block stage on its own: a lane's work memory, scratch pool and block
// record, and the chain's two emphasis filters on one emphasis record.
struct StageRig {
    StageRig(int32_t order, int32_t overlap, float rate)
    {
        ensureFftSpecs();
        settings = makeAligned<LevelHistorySettings>();
        settings->allocateCompressor();
        settings->setDefaults();
        history = makeAligned<LevelHistory>(settings.get());
        handRun(*history, &LevelHistoryRunValues::outputRate, rate);
        history->prepare(chainBlockSpec());
        pool = ScratchPool::create();
        work.allocate(true);
        info.frameLength = 1 << order;
        info.overlap = overlap;
        info.fftOrder = order;
        info.sampleRate = rate;
        info.hop = info.frameLength - overlap;
        info.scratchPool = pool;
        emphasis = makeAligned<EmphasisSettings>();
        pre = makePrepared<EmphasisFilter>(BlockSpec{}, true, emphasis.get());
        de = makePrepared<EmphasisFilter>(BlockSpec{}, false, emphasis.get());
        spectrum.assign(8448, 0.0f);
        // Limiters with thresholds far above the signal: every gain is 1.
        handRun(*history, &LevelHistoryRunValues::dynamicsLimit, 1e6f);
        handRun(*history, &LevelHistoryRunValues::lfLimitRatio, 1.0f);
        handRun(*history, &LevelHistoryRunValues::hfLimitRatio, 1.0f);
        handRun(*history, &LevelHistoryRunValues::autoGainFactor, 1.1218199f);
    }
    ~StageRig()
    {
        history.reset();
        ScratchPool::destroy(pool);
        work.release();
    }
    void run(float* block, bool emphasisPath = false)
    {
        pool->reset();
        history->setEmphasisPath(emphasisPath ? 1 : 0, pre.get(), de.get());
        history->process(withScratch(pairsOf(block, info, &work), spectrum.data()));
    }

    AlignedPtr<LevelHistorySettings> settings;
    AlignedPtr<LevelHistory> history;
    ScratchPool* pool = nullptr;
    FftWorkMemory work;
    BlockInfo info;
    AlignedPtr<EmphasisSettings> emphasis;
    AlignedPtr<EmphasisFilter> pre;
    AlignedPtr<EmphasisFilter> de;
    std::vector<float> spectrum;
};

std::vector<float> quietBlock(int32_t frames, float amplitude)
{
    std::vector<float> b(2 * static_cast<size_t>(frames));
    for (int32_t i = 0; i < frames; ++i) {
        b[2 * i] = amplitude * static_cast<float>(std::sin(0.031 * i));
        b[2 * i + 1] = amplitude * static_cast<float>(std::cos(0.017 * i));
    }
    return b;
}

}  // namespace

TEST(LevelHistoryStage, FirstCallFillsTheDisplayHistory)
{
    StageRig rig(11, 1024, 48000.0f);
    EXPECT_FALSE(rig.history->historyReady());
    std::vector<float> b = quietBlock(2048, 100.0f);
    rig.run(b.data());
    ASSERT_TRUE(rig.history->historyReady());
    using H = LevelHistory;
    for (H::DisplayArray a : {H::HistLimiterLow, H::HistHfRatioLow, H::HistLfRatioLow})
        EXPECT_EQ(rig.history->displayArray(a)[LevelHistory::kHistorySlots - 1], 100.0f) << a;
    for (H::DisplayArray a : {H::HistVolume, H::HistLevel60, H::HistPowerGain, H::HistLimiterHigh,
                              H::HistHfRatioHigh, H::HistLfRatioHigh})
        EXPECT_EQ(rig.history->displayArray(a)[LevelHistory::kHistorySlots - 1], 0.0f) << a;
    EXPECT_EQ(rig.history->histPeak(LevelHistory::kHistorySlots - 1), 0.0f);
}

// A history left without viewers never starts its display history (its
// traces stay untouched) and gives the same blocks and power gain as one
// that keeps it.
TEST(LevelHistoryStage, LeftOutDisplayHistoryChangesNoBlock)
{
    StageRig kept(11, 1024, 48000.0f);
    StageRig leftOut(11, 1024, 48000.0f);
    leftOut.history->leaveDisplayHistoryOut();
    for (int32_t i = 0; i < 40; ++i) {
        std::vector<float> a = quietBlock(2048, i < 20 ? 100.0f : 20000.0f);
        std::vector<float> b = a;
        kept.run(a.data());
        leftOut.run(b.data());
        ASSERT_EQ(std::memcmp(a.data(), b.data(), a.size() * sizeof(float)), 0) << i;
    }
    EXPECT_EQ(kept.history->powerGain(), leftOut.history->powerGain());
    EXPECT_TRUE(kept.history->historyReady());
    EXPECT_GT(kept.history->historyPos(), 0);
    EXPECT_FALSE(leftOut.history->historyReady());
    EXPECT_EQ(leftOut.history->historyPos(), 0);
    EXPECT_EQ(leftOut.history->displayArray(LevelHistory::HistLimiterLow)[LevelHistory::kHistorySlots - 1],
              0.0f);
}

TEST(LevelHistoryStage, DriveFollowsTargetAndAutoAdjust)
{
    struct Case {
        float inputGain;
        uint8_t autoAdjust;
        float targetDb;
        float factor;  // of the block
    };
    const Case cases[] = {
        {1.0f, 0, 6.0f, 2.0f},  // the drive alone, doubled
        {0.5f, 0, 6.0f, 1.0f},
        {1.0f, 1, 6.0f, 2.0f * 1.1218199f * 2.0f},  // auto-adjust for +6 dB
        {1.0f, 1, 0.0f, 2.0f * 1.1218199f},
    };
    for (const Case& c : cases) {
        StageRig rig(11, 1024, 48000.0f);
        rig.settings->inputGain = c.inputGain;
        rig.settings->inputGainAuto = c.autoAdjust;
        rig.settings->targetLevelDb = c.targetDb;
        const std::vector<float> in = quietBlock(2048, 100.0f);
        std::vector<float> b = in;
        rig.run(b.data());
        for (size_t i = 0; i < b.size(); i += 97)
            ASSERT_NEAR(b[i], in[i] * c.factor, 1e-3f * std::fabs(in[i] * c.factor) + 1e-3f)
                << c.targetDb << " " << i;
    }
}

TEST(LevelHistoryStage, HistoryAdvancesOneSlotPerQuarterSecond)
{
    StageRig rig(10, 512, 48000.0f);  // hop 512
    std::vector<float> b = quietBlock(1024, 10.0f);
    for (int i = 0; i < 2343; ++i) {
        std::vector<float> x = b;
        rig.run(x.data());
    }
    EXPECT_EQ(rig.history->historyPos(), 99);
    std::vector<float> x = b;
    rig.run(x.data());
    EXPECT_EQ(rig.history->historyPos(), 100);
    EXPECT_EQ(rig.history->historyWraps(), 0);
}

TEST(LevelHistoryStage, PassingLimitersAndInverseEmphasisReturnTheBlock)
{
    for (bool emphasisPath : {false, true}) {
        StageRig rig(11, 1024, 48000.0f);
        rig.settings->inputGain = 0.5f;  // x 2 x 0.5 = unity
        rig.settings->inputGainAuto = 0;
        const std::vector<float> in = quietBlock(2048, 1000.0f);
        std::vector<float> b = in;
        rig.run(b.data(), emphasisPath);
        float worst = 0.0f;
        for (size_t i = 0; i < b.size(); ++i) worst = std::max(worst, std::fabs(b[i] - in[i]));
        EXPECT_LT(worst, 1e-4f * 1000.0f) << emphasisPath;
    }
}

// The de-basser's blend with stand-in limiters of known gain: the full-band
// limiter gives a quarter of the low band's limited level, so the gain is
// 0.25 wherever the limited low band is above +-1 and the last ratio holds
// where it is not; coupling 0 turns down only what lies above the low band,
// 1 the whole block, 0.5 half of each.
TEST(LevelHistoryStage, DeBasserBlendFollowsTheCoupling)
{
    constexpr int32_t n = 256;
    std::vector<float> x(2 * n);
    std::vector<float> low(2 * n);
    for (int32_t i = 0; i < 2 * n; ++i) {
        low[i] = 2000.0f * static_cast<float>(std::sin(0.01 * i));
        x[i] = low[i] + 500.0f * static_cast<float>(std::sin(0.9 * i));
    }
    low[0] = 0.5f;  // within +-1: the start ratio 1 holds for sample 0
    std::vector<float> limitedLow = low;
    std::vector<float> limitedBlock(2 * n);
    for (int32_t i = 0; i < 2 * n; ++i) limitedBlock[i] = -0.25f * low[i];  // the sign plays no part
    for (float coupling : {0.0f, 0.5f, 1.0f}) {
        SCOPED_TRACE(coupling);
        std::vector<float> b = x;
        const float mid = blendDeBassed(b.data(), low.data(), limitedBlock.data(), limitedLow.data(), n,
                                        coupling);
        EXPECT_FLOAT_EQ(mid, 0.25f);
        EXPECT_FLOAT_EQ(b[0], x[0]);
        for (int32_t i = 1; i < 2 * n; ++i) {
            ASSERT_GT(std::fabs(low[i]), 1.0f) << i;
            const float g = 0.25f;
            const float above = x[i] - low[i];
            const float expected = (above * g + low[i]) * (1.0f - coupling) + x[i] * coupling * g;
            ASSERT_NEAR(b[i], expected, 1e-3f) << i;
        }
    }
    // Coupling 0 leaves the low band whole; coupling 1 scales the block.
    std::vector<float> b0 = x;
    std::vector<float> b1 = x;
    blendDeBassed(b0.data(), low.data(), limitedBlock.data(), limitedLow.data(), n, 0.0f);
    blendDeBassed(b1.data(), low.data(), limitedBlock.data(), limitedLow.data(), n, 1.0f);
    EXPECT_NEAR(b0[100], 0.25f * (x[100] - low[100]) + low[100], 1e-3f);
    EXPECT_NEAR(b1[100], 0.25f * x[100], 1e-3f);
}

TEST(LevelHistoryStage, AnEmptyScratchPoolSkipsTheLimitersSafely)
{
    StageRig rig(11, 1024, 48000.0f);
    rig.settings->inputGain = 0.5f;
    rig.settings->inputGainAuto = 0;
    std::vector<float*> held;
    for (float* p = claim_ss(rig.pool); p; p = claim_ss(rig.pool)) held.push_back(p);
    const std::vector<float> in = quietBlock(2048, 1000.0f);
    std::vector<float> b = in;
    rig.history->setEmphasisPath(1, rig.pre.get(), rig.de.get());
    rig.history->process(withScratch(pairsOf(b.data(), rig.info, &rig.work), rig.spectrum.data()));
    for (size_t i = 0; i < b.size(); i += 101) EXPECT_NEAR(b[i], in[i], 1e-1f) << i;
    for (float* p : held) release_ss(rig.pool, p);
}

// The de-basser's blend against its one-value rule bit for bit: the ratio
// |num| / |den| carried on where |den| is not above 1 (NaN among them), in
// groups of four with every pattern of carried lanes, runs of carried and
// own groups, both chunk edges of 256 and odd lengths; zeros of both signs,
// infinities and NaN in the numerators.
TEST(LevelHistoryStage, DeBasserBlendIsTheOneValueRuleBitForBit)
{
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    for (const int32_t n : {1, 2, 130, 257, 301}) {
        std::vector<float> x(2 * n), low(2 * n), limitedBlock(2 * n), limitedLow(2 * n);
        for (int32_t i = 0; i < 2 * n; ++i) {
            low[i] = 900.0f * static_cast<float>(std::sin(0.05 * i));
            x[i] = low[i] + 300.0f * static_cast<float>(std::sin(0.7 * i));
            limitedBlock[i] = -0.3f * x[i];
            // Groups of four: every one of the 16 patterns of lanes within
            // +-1, then runs of whole groups out of and within it.
            const int32_t group = i / 4;
            const bool carried = group < 16 ? ((group >> (i % 4)) & 1) != 0 : (group / 3) % 2 == 0;
            limitedLow[i] = carried ? (i % 3 == 0 ? -1.0f : 0.25f) : 2.0f + 0.5f * low[i];
        }
        if (2 * n > 40) {
            limitedLow[33] = nan;
            limitedLow[38] = -inf;
            limitedBlock[37] = inf;
            limitedBlock[39] = -0.0f;
            limitedBlock[34] = nan;
        }
        for (const float coupling : {0.0f, 0.375f, 1.0f}) {
            std::vector<float> want = x;
            float rho = 1.0f;
            float rhoMid = 1.0f;
            for (int32_t i = 0; i < 2 * n; ++i) {
                if (std::fabs(limitedLow[i]) > 1.0f)
                    rho = std::fabs(limitedBlock[i]) / std::fabs(limitedLow[i]);
                if (i == n) rhoMid = rho;
                const float g = std::min(rho, 1.0f);
                want[i] = ((want[i] - low[i]) * g + low[i]) * (1.0f - coupling) + want[i] * coupling * g;
            }
            std::vector<float> got = x;
            const float mid = blendDeBassed(got.data(), low.data(), limitedBlock.data(), limitedLow.data(), n,
                                            coupling);
            EXPECT_EQ(std::bit_cast<uint32_t>(mid), std::bit_cast<uint32_t>(rhoMid)) << n << " " << coupling;
            for (int32_t i = 0; i < 2 * n; ++i)
                ASSERT_EQ(std::bit_cast<uint32_t>(got[i]), std::bit_cast<uint32_t>(want[i]))
                    << "n " << n << ", coupling " << coupling << ", value " << i;
        }
    }
}

}  // namespace velorin
