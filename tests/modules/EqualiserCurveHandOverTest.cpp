// The equaliser of a settings record between the walkers and a lane: the
// walkers store the drawn curve into the record (the curve row's store step)
// while the lane resamples it into its bin curve, or computes and publishes
// its band curve from it. Every curve stored here is flat, so a bin curve
// that is not flat was made from a torn curve: points of two stores. Run
// under ThreadSanitizer (scripts/tsan.sh) a plain access on either side also
// shows.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <thread>
#include <vector>

#include "dsp/ParametricEq.h"
#include "dsp/ParametricEqState.h"

namespace velorin {

namespace {

constexpr int32_t kSize = 1024;
constexpr int32_t kBins = kSize / 2 + 1;
constexpr int32_t kSlot = 43;
constexpr float kRate = 48000.0f;
constexpr int kStores = 3000;  // at least, and until the lane made kCurves
constexpr int kCurves = 300;

// Flat at a whole number of dB from -3 to +3, one per store.
float storedLevel(int store)
{
    return static_cast<float>(store % 7 - 3);
}

// The spread of a bin curve: 0 for a flat one.
float spread(const std::vector<float>& bins)
{
    float lo = bins[0];
    float hi = bins[0];
    for (float v : bins) {
        lo = std::fmin(lo, v);
        hi = std::fmax(hi, v);
    }
    return hi - lo;
}

struct LaneResult {
    std::atomic<int> curves{0};  // bin curves made
    int torn = 0;                // of them not flat
    float worst = 0.0f;
};

// Stores flat curves into `record` as the walkers do, while a lane resamples
// it (and, with bands on, computes its band curve); the last store's level
// is returned.
float storeWhileALaneResamples(ParametricEq& record, LaneResult& result)
{
    ParametricEq shown;
    std::atomic<bool> done{false};
    std::thread lane([&] {
        std::vector<float> bins(kBins);
        while (!done.load(std::memory_order_acquire)) {
            if (!record.computeCurve(kSize, bins.data(), kSlot, false, kRate)) continue;
            ++result.curves;
            const float s = spread(bins);
            if (s > 1e-3f) {
                ++result.torn;
                result.worst = std::fmax(result.worst, s);
            }
        }
    });
    int k = 0;
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    for (; k < kStores || (result.curves.load() < kCurves && std::chrono::steady_clock::now() < until); ++k) {
        for (float& p : PeqState::curve(shown)) p = storedLevel(k);
        // By two: a lane's band curve takes the stored counter plus one, and
        // a store of that very counter would look like no change to it.
        PeqState::changeCounter(shown) += 2;
        record.storeCurveFrom(shown);
    }
    done.store(true, std::memory_order_release);
    lane.join();
    return storedLevel(k - 1);
}

}  // namespace

TEST(EqualiserCurveHandOver, ALaneResamplingWhileTheWalkersStoreNeverTakesATornCurve)
{
    ParametricEq record;
    LaneResult r;
    const float last = storeWhileALaneResamples(record, r);
    EXPECT_GT(r.curves.load(), 0);
    EXPECT_EQ(r.torn, 0) << "worst spread " << r.worst << " dB";

    // The last store is what the lane's next curve is made from.
    std::vector<float> bins(kBins);
    ASSERT_TRUE(record.computeCurve(kSize, bins.data(), kSlot, true, kRate));
    EXPECT_NEAR(bins[0], last, 1e-4f);
    EXPECT_NEAR(spread(bins), 0.0f, 1e-4f);
}

TEST(EqualiserCurveHandOver, StoresKeepTheRecordsOwnBandSettings)
{
    ParametricEq record;
    ParametricEq shown;
    PeqState::ownSettings(shown).gain[3] = 6.0f;
    shown.setCurvePoint(17, 2.5f);
    PeqState::changeCounter(shown) = 40;
    shown.setOutputMode(1);
    record.storeCurveFrom(shown);
    EXPECT_EQ(record.bandSettings(), &PeqState::ownSettings(record));
    EXPECT_EQ(PeqState::ownSettings(record).gain[3], 0.0f);
    EXPECT_EQ(record.curve()[17], 2.5f);
    EXPECT_EQ(record.changeCounter(), 40);
    EXPECT_EQ(record.outputMode(), 1);

    // The consistent copy a lane takes matches the public side.
    ParametricEq::CurveState state;
    ASSERT_TRUE(record.readCurveState(state));
    EXPECT_EQ(state.curve[17], 2.5f);
    EXPECT_EQ(state.changeCounter, 40);
    EXPECT_EQ(state.outputMode, 1);
}

// The lane also writes the record: with its bands switched on (no band
// gain, so its band curve is flat at 0 dB) it computes and publishes its
// band curve whenever a store moved the counter. Its bin curves stay flat
// either way: the stores and the lane's publications never mix.
TEST(EqualiserCurveHandOver, ALanePublishingItsBandCurveWhileTheWalkersStoreNeverMixesThem)
{
    ParametricEq record;
    record.bandSettings()->enabled = 1;
    LaneResult r;
    storeWhileALaneResamples(record, r);
    EXPECT_GT(r.curves.load(), 0);
    EXPECT_EQ(r.torn, 0) << "worst spread " << r.worst << " dB";

    // Both sides agree afterwards: the lane's band curve (flat 0 dB) is what
    // its next call publishes over the last store.
    std::vector<float> bins(kBins);
    record.computeCurve(kSize, bins.data(), kSlot, true, kRate);
    EXPECT_NEAR(spread(bins), 0.0f, 1e-4f);
    EXPECT_NEAR(bins[0], 0.0f, 1e-4f);
    ParametricEq::CurveState state;
    ASSERT_TRUE(record.readCurveState(state));
    for (int i = 0; i < kPeqPoints; ++i) ASSERT_EQ(state.curve[i], record.curve()[i]) << "point " << i;
}

}  // namespace velorin
