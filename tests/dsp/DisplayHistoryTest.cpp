#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "RfMaskState.h"
#include "dsp/DisplayHistory.h"
#include "dsp/DisplayRecord.h"
#include "dsp/DisplayRingState.h"
#include "dsp/PhaseRotator.h"
#include "dsp/RfSpectrumMask.h"

namespace velorin {

namespace {

class DisplayHistoryTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Distinct FFT buffer addresses so the records can be told apart;
        // the rings and the analysers only keep them.
        for (int i = 0; i < 7; ++i) records[i].fftBuffer = tags + i;
        history = std::make_unique<DisplayHistory>(records, &phaseSettings);
    }

    uint8_t tags[7] = {};
    FftWorkMemory records[7];
    PhaseRotatorSettings phaseSettings;
    std::unique_ptr<DisplayHistory> history;
};

TEST_F(DisplayHistoryTest, BuildsEveryRingWithItsSize)
{
    const DisplayHistory& h = *history;
    struct Case {
        const DisplayRing* ring;
        int32_t capacity;
        int32_t oversampling;
    };
    std::vector<Case> cases = {
        {h.rings().inputScopeRing, 124672, 1},  {h.rings().compositeRing[0], 124672, 4},
        {h.rings().compositeRing[1], 52672, 1}, {h.rings().compositeScopeRing, 124672, 4},
        {h.rings().tiltOutputRing, 31072, 1},   {h.rings().tiltInputRing, 31072, 1},
        {h.rings().frontEndRing, 52672, 1},
    };
    for (int c = 0; c < 2; ++c) {
        for (const DisplayRing* r : {h.rings().inputRaw[c], h.rings().inputA[c], h.rings().inputB[c],
                                     h.rings().inputViewRing[c], h.rings().outputViewRing[c]})
            cases.push_back({r, 52672, 1});
    }
    for (const DisplayRing* r : h.rings().entryTilt) cases.push_back({r, 31072, 1});
    for (const auto& pair : h.rings().goniometerRings) {
        for (const DisplayRing* r : pair) cases.push_back({r, 34672, 1});
    }
    ASSERT_NE(h.rings().ringArray, nullptr);
    for (int i = 0; i < kDisplayRingArraySlots; ++i) {
        if (i >= 6 && i < 10)
            EXPECT_EQ(h.rings().ringArray[i], nullptr) << i;
        else
            cases.push_back({h.rings().ringArray[i], 34672, 1});
    }
    for (size_t i = 0; i < cases.size(); ++i) {
        ASSERT_NE(cases[i].ring, nullptr) << i;
        EXPECT_EQ(cases[i].ring->capacity().load(), cases[i].capacity) << i;
        EXPECT_EQ(cases[i].ring->oversampling(), cases[i].oversampling) << i;
        EXPECT_EQ(reinterpret_cast<uintptr_t>(cases[i].ring) % 64, 0u) << i;
    }

    int count = 0;
    h.forEachRing([&count](DisplayRing*) { ++count; });
    EXPECT_EQ(count, 27 + 20);

    // The first goniometer works on record 5, every other ring on record 4.
    EXPECT_EQ(RingState::workMemory(*h.rings().goniometerRings[0][1]), &records[5]);
    EXPECT_EQ(RingState::workMemory(*h.rings().goniometerRings[1][0]), &records[4]);
    EXPECT_EQ(RingState::workMemory(*h.rings().compositeScopeRing), &records[4]);
    ASSERT_NE(h.rfMask(), nullptr);
    EXPECT_EQ(h.rfMask()->fftWorkBuffer(), records[4].fftBuffer);
    EXPECT_EQ(RfMask::secondFftBuffer(*h.rfMask()), records[4].fftBuffer);
    EXPECT_EQ(h.rfMask()->fftOrder(), 12);
    EXPECT_EQ(RfMask::hop(*h.rfMask()), 3072);
    EXPECT_EQ(RfMask::synthesisLength(*h.rfMask()), 16384);
    ASSERT_NE(h.phaseRotator(), nullptr);
    EXPECT_EQ(h.phaseRotator()->settings(), &phaseSettings);
    EXPECT_EQ(h.phaseRotator()->fftSize(), 4096);
}

TEST_F(DisplayHistoryTest, StartValues)
{
    const DisplayHistory& h = *history;
    for (int32_t v : h.warnings().dontShow) EXPECT_EQ(v, 0);
    EXPECT_EQ(h.warnings().warningState, 0);
    EXPECT_EQ(h.preferences().fullScreen, 0);
    EXPECT_EQ(h.preferences().language, 0);
    EXPECT_EQ(h.preferences().showTooltips, 1);
    EXPECT_EQ(h.preferences().postAmpLimit, 1);
    EXPECT_EQ(h.preferences().attackSpeedsLinked, 0);
    EXPECT_STREQ(h.preferences().titleBarInfo.current(), "");
    EXPECT_FALSE(h.preferences().titleBarInfo.isChanged());
    for (int v = 0; v < kDisplayViews; ++v) EXPECT_EQ(h.backlog(v), 0.0f);

    // Settings keys are at most eight characters and unique.
    std::vector<const char*> keys;
    for (const DisplaySettingText& t : kWarningSwitchTexts) keys.push_back(t.key);
    for (const DisplaySettingText& t : kGuiPreferenceTexts) keys.push_back(t.key);
    for (size_t i = 0; i < keys.size(); ++i) {
        EXPECT_LE(strlen(keys[i]), 8u) << keys[i];
        for (size_t j = 0; j < i; ++j) EXPECT_STRNE(keys[i], keys[j]);
    }
}

TEST_F(DisplayHistoryTest, RingsFollowTheirRates)
{
    const float output = 44100.0f, input = 48000.0f, processing = 96000.0f, composite = 192000.0f;
    history->setRates(output, input, processing, composite);
    const DisplayHistory& h = *history;
    struct Case {
        const DisplayRing* ring;
        float rate;
    };
    const Case cases[] = {
        {h.rings().inputRaw[1], input},
        {h.rings().inputA[0], input},
        {h.rings().inputB[1], input},
        {h.rings().entryTilt[3], input},
        {h.rings().inputViewRing[0], input},
        {h.rings().outputViewRing[1], input},
        {h.rings().compositeScopeRing, 4 * processing},
        {h.rings().tiltOutputRing, processing},
        {h.rings().tiltInputRing, processing},
        {h.rings().inputScopeRing, composite},
        {h.rings().compositeRing[0], 4 * composite},
        {h.rings().compositeRing[1], composite},
        {h.rings().frontEndRing, output},
        {h.rings().goniometerRings[2][1], output},
        {h.rings().ringArray[0], output},
        {h.rings().ringArray[23], output},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.ring->rate().load(), c.rate);
    }

    // Equal rates keep the contents; a new rate empties only the rings that follow it.
    const float block[4] = {1, 2, 3, 4};
    h.rings().inputRaw[0]->write(block, 4, 0);
    h.rings().frontEndRing->write(block, 4, 0);
    history->setRates(output, input, processing, composite);
    EXPECT_EQ(RingState::buffer(*h.rings().inputRaw[0]).load()->storage[2], 3.0f);
    history->setRates(48000.0f, input, processing, composite);
    EXPECT_EQ(RingState::buffer(*h.rings().inputRaw[0]).load()->storage[2], 3.0f);
    EXPECT_EQ(RingState::buffer(*h.rings().frontEndRing).load()->storage[2], 0.0f);
}

TEST(DisplayHistoryCatchUpTest, BacklogToShownDelay)
{
    struct Case {
        float backlog, shown;
    };
    const Case cases[] = {
        {-5.0f, 0.0f},       {0.0f, 0.0f},        {0.1f, 0.0990099f},
        {0.3f, 0.24752475f}, {1.0f, 0.24752475f}, {1.5f, 0.0f},
    };
    for (const Case& c : cases) EXPECT_NEAR(DisplayHistory::catchUp(c.backlog), c.shown, 1e-7f) << c.backlog;
}

TEST_F(DisplayHistoryTest, PublishAndFetchPerView)
{
    history->setRates(48000.0f, 48000.0f, 48000.0f, 48000.0f);
    DisplayRing* ring = history->rings().goniometerRings[1][0];
    std::vector<float> block(10000, 0.5f);
    ring->write(block.data(), 10000, 3);

    // The first fetch of a view sees the whole clock as elapsed and starts at 0.
    const struct timespec t0 {
        1000, 0
    };
    history->fetchAt(5, t0);
    EXPECT_EQ(history->backlog(5), 0.0f);

    history->publish(3, 0.0853f);
    history->publish(3, 0.0853f);
    EXPECT_NEAR(history->backlog(0), 0.1706f, 1e-6f);
    EXPECT_EQ(RingState::displayPos(*ring).load(), 10000);

    const struct timespec t1 {
        1000, 50000000
    };
    history->fetchAt(5, t1);
    const float c = history->backlog(5);
    EXPECT_NEAR(c, 0.11940594f, 1e-6f);
    // Views 5 and 6 end c seconds behind displayPos; the others stay.
    const int32_t end = 10000 - static_cast<int32_t>(c * 48000.0f + 0.5f);
    EXPECT_EQ(ring->readEnd(5, 0).load(), end);
    EXPECT_EQ(ring->readEnd(5, 1).load(), end);
    EXPECT_EQ(ring->readEnd(6, 0).load(), end);
    EXPECT_EQ(ring->readEnd(4, 0).load(), 0);
    EXPECT_EQ(ring->readEnd(7, 0).load(), 0);
    // A ring with nothing written: displayPos 0, the window wraps to the end.
    EXPECT_EQ(history->rings().ringArray[12]->readEnd(6, 1).load(), 34672 - (10000 - end));
    EXPECT_NEAR(history->backlog(6), 0.1706f, 1e-6f);  // not its own fetch

    // The last view has no next one.
    history->fetchAt(11, t1);
    EXPECT_EQ(ring->readEnd(11, 0).load(), 10000);
}

TEST_F(DisplayHistoryTest, RingLinksInRecordOrder)
{
    DisplayRecordRings links{};
    history->copyRingLinks(&links);
    const DisplayHistory& h = *history;
    DisplayRing* const expected[14] = {
        h.rings().inputRaw[0],       h.rings().inputRaw[1],        h.rings().inputA[0],
        h.rings().inputA[1],         h.rings().inputB[0],          h.rings().inputB[1],
        h.rings().inputScopeRing,    h.rings().compositeRing[0],   h.rings().compositeRing[1],
        h.rings().inputViewRing[0],  h.rings().inputViewRing[1],   h.rings().outputViewRing[0],
        h.rings().outputViewRing[1], h.rings().compositeScopeRing,
    };
    static_assert(sizeof(DisplayRecordRings) == sizeof(expected));
    DisplayRing* got[14];
    memcpy(got, &links, sizeof(got));
    for (int i = 0; i < 14; ++i) EXPECT_EQ(got[i], expected[i]) << i;
}

TEST(StagedNameTest, PendingAndCurrent)
{
    StagedName name;
    name.set("0123456789012345678901234567890123456789");
    EXPECT_STREQ(name.current(), "01234567890123456789012345678901");
    EXPECT_STREQ(name.pending(), "01234567890123456789012345678901");
    EXPECT_FALSE(name.isChanged());

    name.setPending("Studio A");
    EXPECT_TRUE(name.isChanged());
    name.revert();
    EXPECT_STREQ(name.pending(), "01234567890123456789012345678901");
    name.setPending("Studio A");
    name.commit();
    EXPECT_STREQ(name.current(), "Studio A");
    EXPECT_FALSE(name.isChanged());

    name.set(nullptr);
    EXPECT_STREQ(name.current(), "");
}

}  // namespace

}  // namespace velorin
