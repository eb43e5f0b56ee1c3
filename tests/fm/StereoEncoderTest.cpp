// The stereo encoder: carrier gates by rate, the pilot level ramp, the edge
// crossfades, the periodic control message, encoding and decoding, the
// single sideband, the FFT low-pass and what it does with frames it cannot
// hold.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <cstring>
#include <limits>
#include <thread>
#include <vector>

#include "FmTestSupport.h"
#include "StereoEncoderState.h"
#include "core/AssertLog.h"
#include "dsp/Stft4096.h"

namespace velorin {

using namespace fmtest;

namespace {

// The new samples of a frame array (after the overlap).
const float* newPart(const CompositeFrame& f, const float* array)
{
    return array + (f.length() - f.hop());
}

int countLines(const std::string& text, const std::string& needle)
{
    int n = 0;
    for (size_t p = text.find(needle); p != std::string::npos; p = text.find(needle, p + 1)) ++n;
    return n;
}

// The twelve rows a frame's filling writes, in one order.
using FilledRows = std::array<const float*, 12>;
FilledRows filledRows(const StereoEncoder& e)
{
    return FilledRows{EncoderState::subcarrierSin(e),
                      EncoderState::subcarrierCos(e),
                      EncoderState::subcarrierSinEdged(e),
                      EncoderState::subcarrierCosEdged(e),
                      EncoderState::pilotRds(e),
                      EncoderState::pilotRdsWindowed(e),
                      EncoderState::pilotRdsWindowedEdged(e),
                      EncoderState::rdsMonitor(e)[0],
                      EncoderState::rdsMonitor(e)[1],
                      EncoderState::rdsMonitor(e)[2],
                      EncoderState::rdsMonitor(e)[3],
                      EncoderState::auxiliary(e)};
}

// One frame with a form switched on (into `on`) and off (into `off`), the
// switch left on: every row of the two lanes bit for bit.
void expectRowsOfBothForms(std::atomic<bool>& form, EncoderPair& on, EncoderPair& off,
                           const CarrierSettings& s, CompositeFrame& frame)
{
    form = true;
    on.synthesize(s, frame);
    form = false;
    off.synthesize(s, frame);
    form = true;
    const size_t bytes = static_cast<size_t>(frame.length()) * sizeof(float);
    const FilledRows expected = filledRows(*off.lane);
    const FilledRows actual = filledRows(*on.lane);
    for (size_t r = 0; r < expected.size(); ++r)
        ASSERT_EQ(0, std::memcmp(expected[r], actual[r], bytes)) << "row " << r;
}

}  // namespace

TEST(StereoEncoder, CarrierGatesFollowTheFrameRate)
{
    struct Case {
        float rate;
        bool subcarrier;  // 38 kHz
        bool rds;         // 57 kHz
        bool rds2;        // 66.5 .. 76 kHz
    };
    const Case cases[] = {
        {96000.0f, false, false, false},
        {128000.0f, true, true, false},
        {192000.0f, true, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rate);
        EncoderPair e;
        CompositeFrame frame(14, c.rate);
        e.generator->setRdsEnabled(true);
        e.generator->setRate(c.rate);
        // The data filters answer 8,192 samples late: a few blocks first.
        for (int b = 0; b < 4; ++b) e.synthesize(carriersOn(), frame);
        const StereoEncoder& lane = *e.lane;
        const int32_t h = frame.hop();
        const float* pilotRds = newPart(frame, EncoderState::pilotRds(lane));
        const float* sub = newPart(frame, EncoderState::subcarrierSin(lane));

        const Tone pilot = lockIn(pilotRds, h, 19000.0, c.rate);
        EXPECT_NEAR(pilot.amplitude, 0.09 * 32767.0, 1.0);
        double subPeak = 0.0;
        for (int32_t i = 0; i < h; ++i) subPeak = std::max(subPeak, std::fabs(static_cast<double>(sub[i])));
        EXPECT_EQ(subPeak > 0.99, c.subcarrier);
        if (!c.subcarrier) {
            EXPECT_EQ(subPeak, 0.0);
        }
        const double rdsShare = bandShare(pilotRds, h, c.rate, 54500.0, 59500.0);
        const double rds2Share = bandShare(pilotRds, h, c.rate, 64000.0, 78500.0);
        EXPECT_EQ(rdsShare > 1e-3, c.rds) << rdsShare;
        EXPECT_EQ(rds2Share > 1e-3, c.rds2) << rds2Share;
        EXPECT_TRUE(EncoderState::encoderActive(lane));
        EXPECT_TRUE(EncoderState::rds2On(lane));
    }
}

TEST(StereoEncoder, SwitchesReachBothEncodersAndTheLaneCopy)
{
    EncoderPair e;
    CompositeFrame frame(12, 192000.0f);
    e.generator->setRate(192000.0f);
    CarrierSettings s = carriersOn();
    s.codecOn = true;
    s.codecRds2Streams = 2;  // too few for RDS2
    s.compositeOutput = true;
    s.fmEnabled = true;
    s.rfLimiter = true;
    s.modeNumber = 5;
    s.modeFlag = false;
    s.ssbOn = true;
    s.ssbMode = 3;
    s.pilotOff = true;
    e.synthesize(s, frame);
    for (const StereoEncoder* x : {e.shared.get(), e.lane.get()}) {
        EXPECT_FALSE(EncoderState::rds2On(*x));
        EXPECT_FALSE(EncoderState::mpxOutput(*x));  // the codec takes the composite
        EXPECT_TRUE(EncoderState::compositeFlag(*x));
        EXPECT_TRUE(EncoderState::encoderActive(*x));
        EXPECT_TRUE(EncoderState::quadratureOn(*x));
        EXPECT_EQ(EncoderState::quadratureMode(*x), 3);
        EXPECT_EQ(EncoderState::pilotLevel(*x), 0.0f);
    }
    EXPECT_TRUE(EncoderState::pilotOff(*e.lane));
    EXPECT_TRUE(EncoderState::outputSwitch(*e.lane));
    EXPECT_EQ(EncoderState::frame(*e.lane), &frame.spec);
    EXPECT_EQ(e.lane->fftOrder(), 12);
    EXPECT_EQ(0, std::memcmp(EncoderState::pilotRds(*e.lane), EncoderState::pilotRds(*e.shared),
                             4096 * sizeof(float)));
    EXPECT_EQ(0, std::memcmp(EncoderState::rdsMonitor(*e.lane)[0], EncoderState::rdsMonitor(*e.shared)[0],
                             4096 * sizeof(float)));

    // Composite generation off: both inactive, and the lane's encoder adds
    // no carriers.
    e.shared->markIdle(*e.lane);
    EXPECT_FALSE(EncoderState::encoderActive(*e.shared));
    EXPECT_FALSE(EncoderState::encoderActive(*e.lane));
    EXPECT_FALSE(EncoderState::stereoOn(*e.lane));
    for (int32_t i = 0; i < 4096; ++i) ASSERT_EQ(EncoderState::pilotRdsWindowed(*e.lane)[i], 0.0f);
}

// The framework keeps each frame for the next, so lanes that take the
// blocks in turn (with a change of frame length on the way) hold the frames
// one lane taking every block holds, row for row.
TEST(StereoEncoder, LanesInTurnHoldTheFramesOfOneLane)
{
    EncoderPair one;
    EncoderPair turns;
    FftWorkMemory otherFirst, otherSecond;
    otherFirst.allocate(true);
    otherSecond.allocate(false);
    AlignedPtr<StereoEncoder> other = StereoEncoder::create(otherFirst, otherSecond);
    ASSERT_TRUE(one.shared && one.lane && turns.shared && turns.lane && other);
    one.generator->setRate(192000.0f);
    turns.generator->setRate(192000.0f);
    CompositeFrame frame(12, 192000.0f);
    CarrierSettings s = carriersOn();
    // The rows a lane's frame is made of, in one order.
    auto laneRows = [](const StereoEncoder& e) {
        return std::array<const float*, 10>{EncoderState::subcarrierSin(e),
                                            EncoderState::subcarrierCos(e),
                                            EncoderState::subcarrierSinEdged(e),
                                            EncoderState::subcarrierCosEdged(e),
                                            EncoderState::pilotRds(e),
                                            EncoderState::pilotRdsWindowed(e),
                                            EncoderState::pilotRdsWindowedEdged(e),
                                            EncoderState::rdsMonitor(e)[0],
                                            EncoderState::rdsMonitor(e)[3],
                                            EncoderState::auxiliary(e)};
    };
    for (int32_t block = 0; block < 9; ++block) {
        SCOPED_TRACE(block);
        if (block == 5) frame.setGeometry(11, 192000.0f);
        s.pilotLevel = 8.0f + static_cast<float>(block % 3);
        one.synthesize(s, frame);
        StereoEncoder& lane = block % 2 ? *other : *turns.lane;
        turns.shared->synthesizeCarriers(*turns.generator, s, frame.spec, lane);
        const size_t bytes = static_cast<size_t>(frame.length()) * sizeof(float);
        const StereoEncoder& a = *one.lane;
        const std::array<const float*, 10> expected = laneRows(a);
        const std::array<const float*, 10> actual = laneRows(lane);
        for (size_t r = 0; r < std::size(expected); ++r)
            ASSERT_EQ(0, std::memcmp(expected[r], actual[r], bytes)) << "row " << r;
        EXPECT_EQ(EncoderState::clockPhase(*one.lane), EncoderState::clockPhase(lane));
    }
    other.reset();
    otherFirst.release();
    otherSecond.release();
}

TEST(StereoEncoder, HeldFramesFilledGiveTheSampleLoopsRows)
{
    // Frames with the stereo and RDS encoders on, then off (the symbols
    // and pilot level stay from the last frame with them), then a pilot
    // level change, a NaN one and a new frame length: every row of the
    // lane, row filled against the sample loop, bit for bit.
    EncoderPair filled;
    EncoderPair looped;
    for (EncoderPair* e : {&filled, &looped}) {
        ASSERT_TRUE(e->shared && e->lane);
        e->generator->setRate(192000.0f);
    }
    CompositeFrame frame(12, 192000.0f);
    for (int32_t block = 0; block < 8; ++block) {
        SCOPED_TRACE(block);
        CarrierSettings s = carriersOn();
        if (block >= 2) {
            s.stereo = false;
            s.rds = false;
        }
        s.pilotLevel = block == 6 ? std::numeric_limits<float>::quiet_NaN()
                                  : 7.0f + static_cast<float>(block % 3);
        if (block == 5) frame.setGeometry(11, 192000.0f);
        ASSERT_NO_FATAL_FAILURE(
            expectRowsOfBothForms(StereoEncoder::heldFramesFilled, filled, looped, s, frame));
    }
}

TEST(StereoEncoder, SamplesInRowsGiveTheSampleLoopsRows)
{
    // The new samples as rows (generator, data filters, pilot and RDS sum)
    // against the sample loop: every row of the lane, the kept carrier
    // values (through the next frames) and the bits taken, bit for bit.
    // Rates for the table, the computed carriers and the gates; RDS2 on and
    // off, RDS off in the encoder or the generator; NaN and infinite pilot
    // levels; a change of frame length; external sync entries that run out
    // inside a frame; enough frames for the filters' hops.
    // With `arriving`, the bit source puts 60 external entries into the
    // ring at every 7th main-stream bit: they arrive while a frame's
    // carriers run from the table and run out a few hundred samples later.
    struct Case {
        const char* name;
        float rate;
        bool external;
        bool arriving;
    };
    const Case cases[] = {
        {"table, 192 kHz", 192000.0f, false, false},
        {"computed, 191,999.5 Hz", 191999.5f, false, false},
        {"gates, 128 kHz", 128000.0f, false, false},
        {"gates, 96 kHz", 96000.0f, false, false},
        {"external sync, 192 kHz", 192000.0f, true, false},
        {"external sync arriving inside frames, 192 kHz", 192000.0f, false, true},
    };
    struct ArrivingSync : PrbsSource {
        uint8_t nextBit(int32_t stream, int64_t time) override
        {
            if (generator && stream == 0 && ++mainBits % 7 == 0) {
                for (int32_t j = 0; j < 60; ++j, ++written) {
                    const float x = static_cast<float>(written);
                    generator->syncRing(RdsGenerator::SyncPilot)[written] = std::sin(0.3f * x);
                    generator->syncRing(RdsGenerator::SyncSubcarrierSin)[written] = j % 7 == 0 ? -0.0f
                                                                                               : 0.25f;
                    generator->syncRing(RdsGenerator::SyncSubcarrierCos)[written] = -0.5f;
                    generator->syncRing(RdsGenerator::SyncRds)[written] = 0.75f;
                    generator->syncRing(RdsGenerator::SyncPhase)[written] = static_cast<float>(kTwoPi) *
                                                                            std::fmod(0.099f * x, 8.0f);
                    generator->syncRing(RdsGenerator::SyncPilotGain)[written] = 0.6f;
                }
                generator->moveSyncWritePosition(written);
            }
            return PrbsSource::nextBit(stream, time);
        }
        RdsGenerator* generator = nullptr;
        int32_t mainBits = 0;
        int32_t written = 0;
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EncoderPair inRows;
        EncoderPair looped;
        ArrivingSync rowBits;
        ArrivingSync loopBits;
        if (c.arriving) {
            rowBits.generator = inRows.generator.get();
            loopBits.generator = looped.generator.get();
        }
        for (EncoderPair* e : {&inRows, &looped}) {
            ASSERT_TRUE(e->shared && e->lane);
            e->generator->setRate(c.rate);
            e->generator->setRdsEnabled(true);
            if (c.external) {
                // 5,000 entries: they run out in the third frame.
                for (int32_t i = 0; i < 5000; ++i) {
                    const float cycles = std::fmod(0.099f * static_cast<float>(i + 1), 8.0f);
                    e->generator->syncRing(RdsGenerator::SyncPilot)[i] = std::sin(0.3f *
                                                                                  static_cast<float>(i));
                    e->generator->syncRing(RdsGenerator::SyncSubcarrierSin)[i] = i % 7 == 0 ? -0.0f : 0.5f;
                    e->generator->syncRing(RdsGenerator::SyncSubcarrierCos)[i] = -0.5f;
                    e->generator->syncRing(RdsGenerator::SyncRds)[i] = 0.75f;
                    e->generator->syncRing(RdsGenerator::SyncPhase)[i] = static_cast<float>(kTwoPi) * cycles;
                    e->generator->syncRing(RdsGenerator::SyncPilotGain)[i] = 0.6f;
                }
                e->generator->moveSyncWritePosition(5000);
            }
        }
        inRows.generator->setBitSource(&rowBits);
        looped.generator->setBitSource(&loopBits);
        CompositeFrame frame(11, c.rate);
        for (int32_t block = 0; block < 14; ++block) {
            SCOPED_TRACE(block);
            CarrierSettings s = carriersOn(block % 5 != 3);
            if (block == 6) s.rds = false;         // stereo alone advances
            if (block == 7) s.stereo = false;      // RDS alone
            const bool generatorRds = block != 9;  // the encoder's RDS on, the generator's off
            for (EncoderPair* e : {&inRows, &looped}) e->generator->setRdsEnabled(generatorRds);
            s.pilotLevel = block == 4   ? std::numeric_limits<float>::quiet_NaN()
                           : block == 5 ? std::numeric_limits<float>::infinity()
                                        : 7.0f + static_cast<float>(block % 3);
            if (block == 10) frame.setGeometry(12, c.rate);
            ASSERT_NO_FATAL_FAILURE(
                expectRowsOfBothForms(StereoEncoder::samplesInRows, inRows, looped, s, frame));
            const CarrierValues& a = EncoderState::current(*inRows.shared);
            const CarrierValues& b = EncoderState::current(*looped.shared);
            ASSERT_EQ(0, std::memcmp(&a, &b, sizeof a));
            ASSERT_EQ(EncoderState::clockPhase(*inRows.lane), EncoderState::clockPhase(*looped.lane));
            for (int32_t k = 0; k < kRdsStreams; ++k) ASSERT_EQ(rowBits.sent[k], loopBits.sent[k]) << k;
        }
        EXPECT_FALSE(rowBits.sent[0].empty());
        EXPECT_FALSE(rowBits.sent[1].empty());
        if (c.arriving) {
            EXPECT_GT(rowBits.written, 600);
        }
    }
}

TEST(StereoEncoder, PilotLevelRampsOverTheNewSamplesOfTheNextBlock)
{
    EncoderPair e;
    CompositeFrame frame(14, 192000.0f);
    e.generator->setRate(192000.0f);
    CarrierSettings s = carriersOn(false);
    s.rds = false;
    s.pilotLevel = 9.0f;
    e.synthesize(s, frame);
    s.pilotLevel = 10.0f;
    e.synthesize(s, frame);

    const int32_t v = frame.length() - frame.hop();
    const int32_t h = frame.hop();
    const StereoEncoder& lane = *e.lane;
    double worst = 0.0;
    for (int32_t j = 0; j < h; ++j) {
        const int32_t i = v + j;
        // |sin phi| from the subcarrier's cosine of the same sample.
        const double sinPhi = std::sqrt(std::max(0.0, (1.0 - EncoderState::subcarrierCos(lane)[i]) / 2.0));
        if (sinPhi < 0.5) continue;
        const double level = std::fabs(EncoderState::pilotRds(lane)[i]) / (327.67 * sinPhi);
        const double expected = 9.0 + static_cast<double>(j) / h;
        worst = std::max(worst, std::fabs(level - expected));
    }
    EXPECT_LT(worst, 2e-3);
    // From 2,949.03 to 3,276.7: the ramp ends at the new level.
    EXPECT_EQ(EncoderState::pilotRamp(*e.shared), 10.0f);
}

TEST(StereoEncoder, EdgeCrossfadeByOrderAndTheLongFormWithTheSingleSideband)
{
    struct Case {
        int32_t order;
        bool longForm;
        int32_t length;
        int32_t offset;
        float step;
    };
    const Case cases[] = {
        {9, false, 64, 16, 1.0f / 48},    {10, false, 96, 24, 1.0f / 72}, {11, false, 128, 32, 1.0f / 96},
        {12, false, 128, 32, 1.0f / 96},  {9, true, 128, 64, 1.0f / 64},  {10, true, 192, 96, 1.0f / 96},
        {12, true, 256, 128, 1.0f / 128},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.order << (c.longForm ? " long" : ""));
        EncoderPair e;
        CompositeFrame frame(c.order, 192000.0f);
        e.generator->setRate(192000.0f);
        CarrierSettings s = carriersOn();
        s.ssbOn = c.longForm;
        s.ssbMode = 2;
        s.compositeOutput = true;  // an MPX output
        e.synthesize(s, frame);
        const StereoEncoder& shape = *e.shared;
        EXPECT_EQ(EncoderState::crossfadeLength(shape), c.length);
        EXPECT_EQ(EncoderState::crossfadeOffset(shape), c.offset);
        for (int32_t k = 0; k < c.length; ++k) {
            const float t = std::clamp((k - c.offset) * c.step, 0.0f, 1.0f);
            ASSERT_NEAR(EncoderState::crossfade(shape)[k], (1.0f + std::cos(3.1415927f * t)) / 2.0f, 1e-6f)
                << k;
        }
        const StereoEncoder& x = *e.lane;
        // The edged arrays take the mid-frame values at their ends.
        const int32_t n = frame.length();
        EXPECT_EQ(EncoderState::subcarrierSinEdged(x)[0], EncoderState::subcarrierSinEdged(x)[n / 2]);
        EXPECT_EQ(EncoderState::subcarrierSinEdged(x)[n - 1], EncoderState::subcarrierSinEdged(x)[n / 2 - 1]);
        EXPECT_EQ(EncoderState::subcarrierSinEdged(x)[c.length], EncoderState::subcarrierSin(x)[c.length]);
    }
}

TEST(StereoEncoder, ControlMessageAfterAChangeThenAtTwoFourEightSixteenAndEveryThirtySeconds)
{
    EncoderPair e;
    CompositeFrame frame(9, 192000.0f);
    e.generator->setRate(192000.0f);
    CarrierSettings s = carriersOn(false);
    s.controlMessageOn = true;
    s.controlSwitches[3] = 7;
    s.processingHop = 6000;  // 0.125 s per block
    s.processingRate = 48000.0f;
    std::vector<std::pair<double, int32_t>> sent;
    auto run = [&](int blocks, double& t) {
        for (int b = 0; b < blocks; ++b) {
            e.synthesize(s, frame);
            if (EncoderState::message(*e.lane).pending) {
                sent.emplace_back(t, EncoderState::message(*e.lane).code);
                EXPECT_EQ(EncoderState::message(*e.lane).switches[3], s.controlSwitches[3]);
                EncoderState::message(*e.lane).pending = false;
            }
            t += 0.125;
        }
    };
    double t = 0.0;
    run(8 * 95, t);  // 95 s
    const std::vector<std::pair<double, int32_t>> expected = {{0.0, 1},  {2.0, 2},  {4.0, 2},  {8.0, 2},
                                                              {16.0, 2}, {30.0, 2}, {60.0, 2}, {90.0, 2}};
    EXPECT_EQ(sent, expected);

    // A changed switch byte goes out at once and restarts the timer.
    sent.clear();
    s.controlSwitches[0] = 1;
    run(8 * 3, t);
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[0].second, 1);
    EXPECT_DOUBLE_EQ(sent[1].first - sent[0].first, 2.0);
}

TEST(StereoEncoder, EncodeThenFilterBandGivesLeftAndRightBack)
{
    for (bool ssb : {false, true}) {
        SCOPED_TRACE(ssb ? "single sideband" : "double sideband");
        EncoderPair e;
        CompositeFrame frame(14, 192000.0f);
        e.generator->setRdsEnabled(true);
        e.generator->setRate(192000.0f);
        CarrierSettings s = carriersOn();
        s.ssbOn = ssb;
        s.ssbMode = 2;  // upper sideband
        for (int b = 0; b < 3; ++b) e.synthesize(s, frame);
        StereoEncoder& lane = *e.lane;

        // The 4x domain: channels at a quarter amplitude times the window.
        const int32_t n = frame.length();
        const float* w = frame.window();
        std::vector<float> left(n + 32), right(n + 32);
        for (int32_t i = 0; i < n; ++i) {
            left[i] = w[i] * 2000.0f * static_cast<float>(std::sin(kTwoPi * 1000.0 * i / 192000.0));
            right[i] = w[i] * 1500.0f * static_cast<float>(std::sin(kTwoPi * 10000.0 * i / 192000.0));
        }
        const std::vector<float> l0 = left;
        const std::vector<float> r0 = right;
        lane.encode(FramePart::WholeBlock, left.data(), right.data(), n / 4, 0);
        EXPECT_EQ(EncoderState::quadratureKept(lane), false);
        if (ssb) {
            // L - R at 1 and 10 kHz: the lower sidebands (37, 28 kHz) are gone.
            const double lower = bandShare(left.data(), n, 192000.0, 27500.0, 28500.0);
            const double upper = bandShare(left.data(), n, 192000.0, 47500.0, 48500.0);
            EXPECT_LT(lower, 1e-3 * upper);
        }
        lane.filterBand(FramePart::WholeBlock, left.data(), right.data(), n / 4);

        // The middle half of the frame, where the window is near 1.
        const int32_t from = n / 4;
        const int32_t count = n / 2;
        const Tone lIn = lockIn(l0.data() + from, count, 1000.0, 192000.0, 1, from);
        const Tone lOut = lockIn(left.data() + from, count, 1000.0, 192000.0, 1, from);
        const Tone rIn = lockIn(r0.data() + from, count, 10000.0, 192000.0, 1, from);
        const Tone rOut = lockIn(right.data() + from, count, 10000.0, 192000.0, 1, from);
        EXPECT_NEAR(decibels(lOut.amplitude / lIn.amplitude), 0.0, 0.1);
        EXPECT_NEAR(decibels(rOut.amplitude / rIn.amplitude), 0.0, 0.1);
        // The other channel's tone stays out.
        EXPECT_LT(lockIn(left.data() + from, count, 10000.0, 192000.0, 1, from).amplitude,
                  0.01 * rIn.amplitude);
        EXPECT_LT(lockIn(right.data() + from, count, 1000.0, 192000.0, 1, from).amplitude,
                  0.01 * lIn.amplitude);
    }
}

// The two halves of a block, each with its own FFT work buffer, encoded
// and decoded on two threads at once give the bytes of the two halves run
// one after the other (with and without the single sideband's Hilbert step).
TEST(StereoEncoder, HalvesRunAtOnceGiveTheSequentialBytes)
{
    for (bool ssb : {false, true}) {
        SCOPED_TRACE(ssb ? "single sideband" : "double sideband");
        EncoderPair e;
        CompositeFrame frame(14, 192000.0f);
        e.generator->setRate(192000.0f);
        CarrierSettings s = carriersOn();
        s.ssbOn = ssb;
        s.ssbMode = 1;
        for (int b = 0; b < 3; ++b) e.synthesize(s, frame);
        StereoEncoder& lane = *e.lane;
        const int32_t len = frame.length();
        const int32_t n = len / 4;
        std::vector<float> left(len + 32), right(len + 32);
        for (int32_t i = 0; i < len; ++i) {
            left[i] = 3000.0f * static_cast<float>(std::sin(kTwoPi * 997.0 * i / 192000.0));
            right[i] = 2500.0f * static_cast<float>(std::sin(kTwoPi * 7919.0 * i / 192000.0 + 0.3));
        }
        auto halves = [&](std::vector<float> l, std::vector<float> r, bool together) {
            FftWorkMemory second;
            EXPECT_TRUE(second.allocate(false));
            auto run = [&](FramePart part, uint8_t* work) {
                lane.encode(part, l.data(), r.data(), n, 0, work);
                lane.filterBand(part, l.data(), r.data(), n, work);
            };
            if (together) {
                std::thread worker([&] { run(FramePart::SecondHalf, second.fftBuffer); });
                run(FramePart::FirstHalf, nullptr);
                worker.join();
            } else {
                run(FramePart::FirstHalf, nullptr);
                run(FramePart::SecondHalf, nullptr);
            }
            second.release();
            l.insert(l.end(), r.begin(), r.end());
            return l;
        };
        const std::vector<float> sequential = halves(left, right, false);
        for (int run = 0; run < 4; ++run) {
            const std::vector<float> together = halves(left, right, true);
            ASSERT_EQ(0, std::memcmp(together.data(), sequential.data(), sequential.size() * sizeof(float)));
        }
        // The halves did decode the signal.
        EXPECT_GT(*std::max_element(sequential.begin(), sequential.begin() + len), 1000.0f);
    }
}

TEST(StereoEncoder, KeptQuadratureComponentIsReusedAndFlagged)
{
    EncoderPair e;
    CompositeFrame frame(12, 192000.0f);
    e.generator->setRate(192000.0f);
    CarrierSettings s = carriersOn(false);
    s.ssbOn = true;
    s.ssbMode = 1;
    e.synthesize(s, frame);
    StereoEncoder& lane = *e.lane;
    const int32_t n = frame.length();
    std::vector<float> left(n), right(n, 0.0f);
    for (int32_t i = 0; i < n; ++i)
        left[i] = frame.window()[i] * 1000.0f * static_cast<float>(std::sin(kTwoPi * 5000.0 * i / 192000.0));
    std::vector<float> first = left;
    lane.encode(FramePart::WholeBlock, first.data(), right.data(), n / 4, 0);
    const std::vector<float> kept(EncoderState::auxiliary(lane), EncoderState::auxiliary(lane) + n);
    // The same channels again with the kept term: the same composite.
    std::vector<float> second = left;
    lane.encode(FramePart::WholeBlock, second.data(), right.data(), n / 4, 1);
    EXPECT_TRUE(EncoderState::quadratureKept(lane));
    EXPECT_EQ(first, second);
    EXPECT_EQ(std::vector<float>(EncoderState::auxiliary(lane), EncoderState::auxiliary(lane) + n), kept);
}

// The codec's third channel: the quadrature signal before its carrier,
// which times cos 2phi is the term the multiplex carries (upper and lower
// sideband), and nothing while the single sideband or stereo is off.
TEST(StereoEncoder, QuadratureBasebandTimesItsCarrierIsTheMultiplexTerm)
{
    struct Case {
        bool ssb;
        int32_t mode;
        bool stereo;
        bool expected;
    };
    for (const Case& c : {Case{true, 1, true, true}, Case{true, 2, true, true}, Case{false, 2, true, false},
                          Case{true, 2, false, false}}) {
        SCOPED_TRACE(testing::Message() << "ssb " << c.ssb << " mode " << c.mode << " stereo " << c.stereo);
        EncoderPair e;
        CompositeFrame frame(12, 192000.0f);
        e.generator->setRate(192000.0f);
        CarrierSettings s = carriersOn(false);
        s.stereo = c.stereo;
        s.ssbOn = c.ssb;
        s.ssbMode = c.mode;
        s.ssbValue = 0.75f;
        e.synthesize(s, frame);
        StereoEncoder& lane = *e.lane;
        const int32_t n = frame.length();
        std::vector<float> left(n), right(n);
        for (int32_t i = 0; i < n; ++i) {
            left[i] = frame.window()[i] * 1000.0f *
                      static_cast<float>(std::sin(kTwoPi * 5000.0 * i / 192000.0));
            right[i] = frame.window()[i] * 400.0f *
                       static_cast<float>(std::sin(kTwoPi * 1300.0 * i / 192000.0));
        }
        std::vector<float> baseband(n, 7.0f);
        ASSERT_EQ(lane.quadratureBaseband(left.data(), right.data(), n, baseband.data()), c.expected);
        if (!c.expected) {
            EXPECT_EQ(baseband, std::vector<float>(n, 7.0f));
            continue;
        }
        std::vector<float> mpx = left;
        lane.encode(FramePart::WholeBlock, mpx.data(), right.data(), n / 4, 0);
        double peak = 0.0, error = 0.0;
        for (int32_t i = 0; i < n; ++i) {
            peak = std::max(peak, std::fabs(static_cast<double>(EncoderState::auxiliary(lane)[i])));
            error = std::max(
                error, std::fabs(static_cast<double>(baseband[i]) * EncoderState::subcarrierCos(lane)[i] -
                                 EncoderState::auxiliary(lane)[i]));
        }
        EXPECT_GT(peak, 100.0);
        EXPECT_LT(error, 1e-4 * peak);
    }
}

TEST(StereoEncoder, FftLowpassRampsTwentyBinsToTheCornerRoundedUpToAMultipleOfEight)
{
    struct Case {
        int32_t order;
        float rate;
        float cutoff;
        int32_t corner;
        int32_t ramp;
    };
    const Case cases[] = {
        {14, 192000.0f, 16000.0f, 1368, 20},  // 1,365.3 bins
        {12, 48000.0f, 15000.0f, 1280, 20},   // exactly 1,280
        {10, 192000.0f, 16000.0f, 88, 8},     // short: 1,024 / 128
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.order);
        EncoderPair e;
        StereoEncoder& x = *e.lane;
        x.setBlockOrder(c.order);
        x.setSampleRate(c.rate);
        EncoderState::cutoffHz(x) = c.cutoff;
        const int32_t n = 1 << c.order;
        std::fill(EncoderState::blockBuffer(x), EncoderState::blockBuffer(x) + n, 0.0f);
        EncoderState::blockBuffer(x)[0] = 1.0f;  // every bin 1
        x.fftLowpass(3);
        std::vector<float> spectrum(n + 2);
        uint8_t* work = allocFftWorkBuffer();
        fkFftFwdRToCCS32(EncoderState::blockBuffer(x), spectrum.data(), fftSpec(c.order), work);
        fkFree(work);
        for (int32_t k = 0; k <= n / 2; ++k) {
            const float g = spectrum[2 * k];
            if (k <= c.corner - c.ramp)
                ASSERT_NEAR(g, 1.0f, 1e-5f) << k;
            else if (k < c.corner)
                ASSERT_TRUE(g < 1.0f && g > 0.0f) << k << " " << g;
            else
                ASSERT_NEAR(g, 0.0f, 1e-5f) << k;
            if (k > c.corner - c.ramp && k < c.corner) {
                ASSERT_LT(g, spectrum[2 * (k - 1)]);
            }
        }
    }
}

TEST(StereoEncoder, ResetSilencesTheFrameButKeepsTheFilters)
{
    EncoderPair e;
    CompositeFrame frame(12, 192000.0f);
    e.generator->setRate(192000.0f);
    e.synthesize(carriersOn(), frame);
    Stft4096* filter = EncoderState::filters(*e.shared)[0].get();
    ASSERT_NE(filter, nullptr);
    EXPECT_EQ(filter->upperHz(), 2430.0f);
    EXPECT_EQ(filter->fftWorkBuffer(), e.second.fftBuffer);
    EXPECT_EQ(e.shared->fftWorkBuffer(), e.first.fftBuffer);
    e.shared->reset();
    EXPECT_EQ(EncoderState::filters(*e.shared)[0].get(), filter);
    EXPECT_EQ(EncoderState::pilotRamp(*e.shared), -1.0f);
    EXPECT_FALSE(EncoderState::encoderActive(*e.shared));
    for (int32_t i = 0; i < 4096; ++i) ASSERT_EQ(EncoderState::pilotRds(*e.shared)[i], 0.0f);
}

TEST(StereoEncoder, ANewEncoderOnAReusedHeapStartsSilent)
{
    // The encoder's arrays are not cleared at construction: its storage is.
    EncoderPair e;
    for (int32_t round = 0; round < 3; ++round) {
        void* dirty = allocAligned64(static_cast<int32_t>(sizeof(StereoEncoder)));
        ASSERT_NE(dirty, nullptr);
        std::memset(dirty, 0x5A, sizeof(StereoEncoder));
        freeAligned(dirty);
    }
    AlignedPtr<StereoEncoder> fresh = StereoEncoder::create(e.first, e.second);
    ASSERT_NE(fresh, nullptr);
    const auto silent = [](const float* a, size_t n) {
        return std::all_of(a, a + n, [](float v) { return v == 0.0f; });
    };
    for (const float* a : {EncoderState::subcarrierSin(*fresh), EncoderState::pilotRds(*fresh),
                           EncoderState::pilotRdsWindowedEdged(*fresh), EncoderState::rdsMonitor(*fresh)[3],
                           EncoderState::auxiliary(*fresh), EncoderState::bandBuffers(*fresh)[1],
                           EncoderState::blockBuffer(*fresh)})
        EXPECT_TRUE(silent(a, StereoEncoder::kArrayFloats));
    EXPECT_TRUE(silent(EncoderState::spectrum(*fresh), StereoEncoder::kMaxFrame + 32));
    EXPECT_EQ(EncoderState::pilotRamp(*fresh), -1.0f);
    EXPECT_EQ(EncoderState::cutoffHz(*fresh), StereoEncoder::kDefaultCutoffHz);
    EXPECT_EQ(fresh->fftWorkBuffer(), e.first.fftBuffer);
    ASSERT_NE(EncoderState::filters(*fresh)[3], nullptr);
    EXPECT_EQ(EncoderState::filters(*fresh)[3]->upperHz(), 2430.0f);
}

TEST(StereoEncoder, FrameBeyondTheArraysLeavesBothEncodersInactiveWithOneLogLine)
{
    EncoderPair e;
    CompositeFrame frame(12, 192000.0f);
    e.generator->setRate(192000.0f);
    e.synthesize(carriersOn(), frame);
    ASSERT_TRUE(EncoderState::encoderActive(*e.lane));
    const std::string before = readFile(kExceptionsLogName);
    AnalysisTableSpec big = frame.spec;
    big.frameLength = 32768;
    big.fftOrder = 15;
    for (int b = 0; b < 3; ++b) e.shared->synthesizeCarriers(*e.generator, carriersOn(), big, *e.lane);
    EXPECT_FALSE(EncoderState::encoderActive(*e.shared));
    EXPECT_FALSE(EncoderState::encoderActive(*e.lane));
    const std::string after = readFile(kExceptionsLogName).substr(before.size());
    EXPECT_EQ(countLines(after, "carriers skipped"), 1);
}

TEST(FmValueCheck, OutOfRangeIsClampedNotANumberTakesTheDefaultOneLogLinePerChange)
{
    const std::string before = readFile(kExceptionsLogName);
    FmValueCheck check;
    struct Case {
        float raw;
        float used;
    };
    const Case cases[] = {{9.0f, 9.0f}, {150.0f, 100.0f},   {150.0f, 100.0f}, {-3.0f, 0.0f},   {NAN, 9.0f},
                          {NAN, 9.0f},  {INFINITY, 100.0f}, {50.0f, 50.0f},   {150.0f, 100.0f}};
    for (const Case& c : cases)
        EXPECT_EQ(check.clamp(c.raw, 0.0f, 100.0f, 9.0f, "pilot level"), c.used) << c.raw;
    const std::string after = readFile(kExceptionsLogName).substr(before.size());
    // 150, -3, NaN, infinity, and 150 again after a good value.
    EXPECT_EQ(countLines(after, "pilot level"), 5);

    FmValueCheck mode;
    EXPECT_EQ(mode.clamp(7, 0, 4, "single-sideband mode"), 4);
    EXPECT_EQ(mode.clamp(-1, 0, 4, "single-sideband mode"), 0);
    EXPECT_EQ(mode.clamp(2, 0, 4, "single-sideband mode"), 2);
}

}  // namespace velorin
