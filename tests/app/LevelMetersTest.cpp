#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <numbers>

#include "app/LevelMeters.h"
#include "core/AlignedAlloc.h"
#include "dsp/DisplayRecord.h"
#include "dsp/DisplayRing.h"
#include "dsp/RmsHistory.h"

namespace velorin {

template <>
struct ModuleStateAccess<RmsHistory> {
    static auto& capacity(RmsHistory& h) { return h.capacity; }
    static auto& ring(RmsHistory& h) { return h.ring; }
    static auto& filled(RmsHistory& h) { return h.filled; }
    static auto& total(RmsHistory& h) { return h.total; }
};
using Rms = ModuleStateAccess<RmsHistory>;

// ---- RMS history ----

TEST(RmsHistory, RingLengthFollowsTheRate)
{
    EXPECT_EQ(RmsHistory::blocksForRate(44100.0f), 2584);  // (2,646,000 + 512) / 1024
    EXPECT_EQ(RmsHistory::blocksForRate(48000.0f), 2813);
    EXPECT_EQ(RmsHistory::blocksForRate(192000.0f), 11250);  // 11,250.5 is cut to the limit
    EXPECT_EQ(RmsHistory::blocksForRate(0.0f), 0);
    EXPECT_EQ(RmsHistory::blocksForRate(-5.0f), 0);
    EXPECT_EQ(RmsHistory::blocksForRate(NAN), 0);
}

TEST(RmsHistory, ReferenceSineReadsAsOneAndFillGrows)
{
    std::unique_ptr<RmsHistory> h(new RmsHistory());
    h->setRate(48000.0f);
    // A sine with RMS 5869.854 is the 0 dBr reference.
    const double amplitude = 5869.854 * std::numbers::sqrt2;
    const int blocks = 41;
    for (int i = 0; i < blocks * 1024; ++i)
        h->addSample(static_cast<float>(amplitude * std::sin(2 * std::numbers::pi * 1000.0 * i / 48000.0)));
    float fill = -1.0f;
    const float power = h->read(&fill);
    EXPECT_EQ(Rms::capacity(*h).load(), 2813);
    // The first block, in which the length was set, counts like the others.
    EXPECT_GT(Rms::ring(*h)[0], 0);
    EXPECT_EQ(Rms::filled(*h).load(), blocks);
    EXPECT_FLOAT_EQ(fill, static_cast<float>(blocks) / 2813.0f);
    EXPECT_NEAR(power, 1.0, 1e-3);
}

TEST(RmsHistory, ClampsAndIgnoresNotANumber)
{
    std::unique_ptr<RmsHistory> h(new RmsHistory());
    h->setRate(44100.0f);
    for (int i = 0; i < 1024; ++i) h->addSample(1.0f);  // first block: sets the length and is its first entry
    for (int i = 0; i < 1024; ++i)
        h->addSample(i == 0 ? 40000.0f : (i == 1 ? NAN : (i == 2 ? -1e30f : 0.0f)));
    // The block sum is a float: exact to its last place (256 at 2^31).
    EXPECT_EQ(Rms::ring(*h)[0], 1024);
    EXPECT_NEAR(static_cast<double>(Rms::ring(*h)[1]), 32767.0 * 32767 + 32768.0 * 32768, 256.0);
    EXPECT_EQ(Rms::total(*h).load(), Rms::ring(*h)[0] + Rms::ring(*h)[1]);
}

TEST(RmsHistory, RateChangeRestartsTheHistory)
{
    std::unique_ptr<RmsHistory> h(new RmsHistory());
    h->setRate(44100.0f);
    for (int i = 0; i < 5 * 1024; ++i) h->addSample(100.0f);
    EXPECT_EQ(Rms::filled(*h).load(), 5);
    EXPECT_GT(Rms::total(*h).load(), 0);
    h->setRate(192000.0f);
    for (int i = 0; i < 1024; ++i) h->addSample(100.0f);
    EXPECT_EQ(Rms::capacity(*h).load(), 11250);
    EXPECT_EQ(Rms::filled(*h).load(), 1);
    EXPECT_EQ(Rms::total(*h).load(), int64_t{1024} * 10000);  // the block of the change is its first entry
    // Wrap: the ring keeps at most its length of blocks.
    h->setRate(2000.0f);  // (120,000 + 512) / 1024 = 117 blocks
    for (int i = 0; i < 200 * 1024; ++i) h->addSample(10.0f);
    EXPECT_EQ(Rms::capacity(*h).load(), 117);
    EXPECT_EQ(Rms::filled(*h).load(), 117);
    EXPECT_EQ(Rms::total(*h).load(), int64_t{117} * 102400);
    h->reset();
    EXPECT_EQ(Rms::capacity(*h).load(), 0);
    EXPECT_EQ(Rms::filled(*h).load(), 0);
    float fill = -1.0f;
    EXPECT_EQ(h->read(&fill), 0.0f);
    EXPECT_EQ(fill, 0.0f);
}

// ---- Lane ratios and meter mappings ----

TEST(LaneRatio, EmptyRingsGiveOneHalf)
{
    float a[kLaneActivityEntries] = {};
    float b[kLaneActivityEntries] = {};
    const LaneRatios r = laneRatioAnalysis({10.0f, a, b, 0});
    EXPECT_FLOAT_EQ(r.first, 0.5f);
    EXPECT_FLOAT_EQ(r.second, 0.5f);
}

TEST(LaneRatio, SteadyLoadAgreesAndABurstShowsTheShortWindow)
{
    float a[kLaneActivityEntries];
    float b[kLaneActivityEntries];
    for (int i = 0; i < kLaneActivityEntries; ++i) {
        a[i] = 3.0f;
        b[i] = 1.0f;
    }
    // Windows of 100, 200, ... : every one about 3 : 1.
    LaneRatios r = laneRatioAnalysis({100.0f, a, b, 17});
    EXPECT_NEAR(r.second, 0.75f, 0.01f);
    EXPECT_FLOAT_EQ(r.first, r.second);

    // The newest 30 entries are all A: the first window disagrees with the widest.
    for (int k = 1; k <= 30; ++k) {
        a[(17 - k + kLaneActivityEntries) % kLaneActivityEntries] = 4.0f;
        b[(17 - k + kLaneActivityEntries) % kLaneActivityEntries] = 0.0f;
    }
    r = laneRatioAnalysis({100.0f, a, b, 17});
    EXPECT_NEAR(r.first, 101.0f / 102.0f, 1e-5f);  // 25 entries of 4 plus the two ones
    EXPECT_LT(r.second, 0.9f);
}

TEST(MeterMapping, ModesAndBandValues)
{
    EXPECT_FLOAT_EQ(meterDisplayValue(0.5f, 1, 4.0f), 0.5f * 0.75f + 0.25f);
    EXPECT_FLOAT_EQ(meterDisplayValue(0.5f, 2, 4.0f), 1.0f / (2.0f * 0.75f + 0.25f));
    EXPECT_FLOAT_EQ(meterDisplayValue(0.5f, 1, 0.5f), 1.0f);     // floor below 1: f = 1
    EXPECT_FLOAT_EQ(meterDisplayValue(0.5f, 1, 2000.0f), 0.5f);  // f below 0.001: no mapping
    EXPECT_FLOAT_EQ(meterDisplayValue(0.5f, 0, 4.0f), 0.5f);
    EXPECT_FLOAT_EQ(bandMeterValue(0.002f, 2.0f), 0.4f);
    EXPECT_FLOAT_EQ(bandMeterValue(1.0f, 1.0f), 1.0f);
    EXPECT_FLOAT_EQ(bandMeterValue(-1.0f, 1.0f), 0.0f);
    EXPECT_FLOAT_EQ(bandMeterValue(NAN, 1.0f), 0.0f);
}

// ---- Level meters ----

namespace {

struct RecordDeleter {
    void operator()(DisplayRecord* r) const { freeAligned(r); }
};

std::unique_ptr<DisplayRecord, RecordDeleter> makeRecord()
{
    auto* r = static_cast<DisplayRecord*>(allocAligned64Zeroed(static_cast<int32_t>(sizeof(DisplayRecord))));
    for (MeterHistoryRecord& m : r->meters) m.reset();
    return std::unique_ptr<DisplayRecord, RecordDeleter>(r);
}

}  // namespace

TEST(LevelMeters, ShortHopsAccumulateUntil512Samples)
{
    auto record = makeRecord();
    LevelMeters meters(record.get(), 1);
    meters.input.internalRate = 48000.0f;
    meters.input.decimation = 2;
    MeterHop hop;
    hop.hopFrames = 400;  // 200 internal samples per hop
    EXPECT_FALSE(meters.update(hop));
    EXPECT_FALSE(meters.update(hop));
    EXPECT_EQ(meters.accumulator, 400);
    EXPECT_EQ(record->meters[kMeterMpxPower].writeIndex, 0);
    EXPECT_TRUE(meters.update(hop));  // 600 > 511
    EXPECT_EQ(meters.accumulator, 0);
    EXPECT_EQ(record->meters[kMeterMpxPower].writeIndex, 1);
    EXPECT_FLOAT_EQ(record->meters[kMeterMpxPower].stepSeconds, 600.0f / 48000.0f);
}

TEST(LevelMeters, PeaksOfTheRingsAndDecayingHolds)
{
    auto record = makeRecord();
    LevelMeters meters(record.get(), 1);
    std::unique_ptr<DisplayRing> in0(new DisplayRing(nullptr, 19200, 1, false));
    std::unique_ptr<DisplayRing> out0(new DisplayRing(nullptr, 19200, 1, false));
    in0->setRate(48000.0f);
    out0->setRate(48000.0f);
    meters.input.internalRate = 48000.0f;
    meters.input.rings[kMeterRingInput[0]] = in0.get();
    meters.input.rings[kMeterRingOutput[0]] = out0.get();
    // 4,800 samples; the window (the last n = 4,800 samples before the
    // newest 256) sees the 16384 at position 4000 but not the 30000 written
    // at the very end.
    for (int i = 0; i < 4800; ++i) {
        in0->write(i == 4000 ? -16384.0f : 100.0f);
        out0->write(i == 4799 ? 30000.0f : 50.0f);
    }
    MeterHop hop;
    hop.hopFrames = 4800;
    ASSERT_TRUE(meters.update(hop));
    const MeterHistoryRecord& inPeak = record->meters[kMeterInputPeak0];
    EXPECT_FLOAT_EQ(inPeak.tracks[0][0], 0.5f);
    EXPECT_FLOAT_EQ(record->meters[kMeterOutputPeak0].tracks[0][0], 50.0f / 32768.0f);
    EXPECT_FLOAT_EQ(meters.consoleLevels[0], 16384.0f);
    EXPECT_FLOAT_EQ(meters.consoleLevels[2], 50.0f);
    EXPECT_FLOAT_EQ(meters.consoleLevels[1], -1.0f);  // no ring: not updated
    EXPECT_FLOAT_EQ(record->meters[kMeterInputPeak1].tracks[0][0], -1.0f);
    EXPECT_FLOAT_EQ(meters.peakHolds[0], 0.5f);

    // Quiet next hop of 0.1 s: the hold falls by 32^0.1.
    for (int i = 0; i < 4800; ++i) in0->write(0.0f);
    ASSERT_TRUE(meters.update(hop));
    EXPECT_NEAR(meters.peakHolds[0], 0.5f * std::pow(1.0f / 32.0f, 0.1f), 1e-6f);
    // The console level keeps its maximum until the driver resets it.
    EXPECT_FLOAT_EQ(meters.consoleLevels[0], 16384.0f);
}

TEST(LevelMeters, WarningFlagsWithHysteresis)
{
    LevelMeters meters(nullptr, 1);  // no histories: flags still work
    meters.input.internalRate = 1000.0f;
    MeterHop hop;
    hop.hopFrames = 1000;  // one second per update: W = 0.0005

    // AGC: drive the average just above 0.7, then let it fall into the band.
    meters.agcAverage = 0.7f;
    hop.agcReduction = 1.0f;
    meters.update(hop);
    EXPECT_EQ(meters.agcFlag, 1);
    meters.agcAverage = 0.66f;
    hop.agcReduction = 0.66f;
    meters.update(hop);
    EXPECT_EQ(meters.agcFlag, 1);  // between 0.65 and 0.7: kept
    meters.agcAverage = 0.6f;
    meters.update(hop);
    EXPECT_EQ(meters.agcFlag, 0);

    // BS.412 off: averages forced to 0 and 1, the flag is cleared.
    meters.bs412ActiveFlag = 1;
    meters.update(hop);
    EXPECT_EQ(meters.bs412ActiveFlag, 0);
    hop.bs412Option = 1;
    hop.bs412Gain = 0.5f;
    meters.bs412Average[0] = meters.bs412Average[1] = 0.84f;
    meters.update(hop);
    EXPECT_EQ(meters.bs412ActiveFlag, 1);

    // Noise gate: an average above 0.5 in one band.
    hop.noiseGateRunning = 1;
    meters.noiseGateAverage[3] = 0.6f;
    meters.update(hop);
    EXPECT_EQ(meters.noiseGateFlag, 1);
    hop.noiseGateRunning = 0;
    meters.update(hop);
    EXPECT_EQ(meters.noiseGateFlag, 0);

    // High CPU: 5 seconds of load set the flag, it falls four times as fast.
    hop.laneLoads[2] = 0.95f;
    for (int s = 0; s < 4; ++s) meters.update(hop);
    EXPECT_EQ(meters.highCpuFlag, 0);
    meters.update(hop);
    EXPECT_EQ(meters.highCpuFlag, 1);
    hop.laneLoads[2] = 0.85f;  // held above 0.8
    meters.update(hop);
    EXPECT_EQ(meters.highCpuLatch, 1);
    hop.laneLoads[2] = 0.1f;
    meters.update(hop);
    EXPECT_EQ(meters.highCpuFlag, 1);  // timer 1 s
    meters.update(hop);
    EXPECT_EQ(meters.highCpuFlag, 0);
}

TEST(LevelMeters, NoInternalRateUsesTheNegativeStep)
{
    auto record = makeRecord();
    LevelMeters meters(record.get(), 0);
    MeterHop hop;
    hop.hopFrames = 600;
    ASSERT_TRUE(meters.update(hop));
    EXPECT_FLOAT_EQ(meters.lastElapsed, -1.0f);
    EXPECT_FLOAT_EQ(record->meters[kMeterMpxPower].stepSeconds, -1.0f);
    EXPECT_EQ(meters.highCpuTimer, 0.0f);
}

}  // namespace velorin
