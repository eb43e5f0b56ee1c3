// The voice-tracking pre-AGC: its settings block, the chain's copy of its
// record, takes the record and the AGC main band's shared fields before each
// block (and nothing else) while neither record is written, and the pre-AGC
// step runs the engine only while its switch is on, with its relative
// threshold as the engine's gain exponent.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <set>
#include <variant>
#include <vector>

#include "StageTestSupport.h"
#include "chain/steps/VoiceTracker.h"
#include "core/RelaxedValue.h"
#include "dynamics/AgcEngine.h"
#include "tests/dynamics/AgcEngineState.h"

namespace velorin {

using namespace stagetest;

namespace {

size_t fieldOffset(const steps::EngineSettingsField& row)
{
    static const AgcEngineSettings probe{};
    return std::visit(
        [](auto field) {
            return static_cast<size_t>(reinterpret_cast<const unsigned char*>(&(probe.*field)) -
                                       reinterpret_cast<const unsigned char*>(&probe));
        },
        row);
}

size_t fieldSize(const steps::EngineSettingsField& row)
{
    return std::visit([](auto field) { return sizeof(AgcEngineSettings{}.*field); }, row);
}

template <class T>
size_t offsetOf(T AgcEngineSettings::*field)
{
    return fieldOffset(steps::EngineSettingsField(field));
}

std::vector<unsigned char> bytesOf(const AgcEngineSettings& record)
{
    const auto* p = reinterpret_cast<const unsigned char*>(&record);
    return {p, p + sizeof record};
}

// The record's bytes (its engine writes none of them).
std::vector<unsigned char> storedBytesOf(const AgcEngineSettings& record)
{
    return bytesOf(record);
}

}  // namespace

// Every byte of a shared field arrives from the band; every other byte of the
// tracker's block is the pre-AGC record's, but for the two switches the
// tracker sets. Neither record changes.
TEST(VoiceTracker, RefreshTakesTheSharedFieldsAndKeepsTheRest)
{
    AgcEngineSettings band;
    AgcEngineSettings own;
    std::memset(static_cast<void*>(&band), 0xA5, sizeof band);
    std::memset(static_cast<void*>(&own), 0x3C, sizeof own);
    const std::vector<unsigned char> bandBefore = bytesOf(band);
    const std::vector<unsigned char> ownBefore = bytesOf(own);

    const AgcEngineSettings tracker = steps::voiceTrackerRecord(own, band);
    EXPECT_EQ(bytesOf(band), bandBefore);
    EXPECT_EQ(bytesOf(own), ownBefore);

    std::set<size_t> shared;
    for (const steps::EngineSettingsField& row : steps::kVoiceTrackerSharedFields)
        for (size_t k = 0; k < fieldSize(row); ++k)
            EXPECT_TRUE(shared.insert(fieldOffset(row) + k).second) << "a field is listed twice";
    const size_t extraBands = offsetOf(&AgcEngineSettings::extraBandsOn);
    const size_t lowCpu = offsetOf(&AgcEngineSettings::lowCpu);
    const auto* bytes = reinterpret_cast<const unsigned char*>(&tracker);
    for (size_t i = 0; i < sizeof tracker; ++i) {
        SCOPED_TRACE(i);
        if (i == extraBands)
            EXPECT_EQ(bytes[i], 0);
        else if (i == lowCpu)
            EXPECT_EQ(bytes[i], 1);
        else
            EXPECT_EQ(bytes[i], shared.count(i) ? 0xA5 : 0x3C);
    }
}

// The fields that make the tracker what it is are not taken from the band.
TEST(VoiceTracker, ItsSwitchThresholdSpeedupsAndVariantStayItsOwn)
{
    ChainHarness h;
    AgcEngineSettings& tracker = h.settings->preAgc;
    AgcEngineSettings& band = *h.settings->agcMultiband.bandAgc[1];
    ASSERT_EQ(tracker.subSettings, band.subSettings);  // one detector record
    tracker.preAgcEnabled = 1;
    tracker.preAgcThreshold = 6.0f;
    band.preAgcEnabled = 0;
    band.preAgcThreshold = 1.0f;
    band.lookaheadMs = 7.5f;
    band.maxAttackSpeed = 12.0f;
    band.extraBandsOn = 1;
    band.lowCpu = 0;

    const AgcEngineSettings block = steps::voiceTrackerRecord(tracker, band);

    EXPECT_EQ(block.preAgcEnabled, 1);
    EXPECT_EQ(block.preAgcThreshold, 6.0f);
    EXPECT_EQ(block.preAgcAttackSpeedup, 20.0f);  // its variant's values
    EXPECT_EQ(block.preAgcReleaseSpeedup, 4.0f);
    EXPECT_EQ(block.variantModifier, 1);
    EXPECT_EQ(block.symmetricAgc, 1);
    EXPECT_EQ(block.subSettings, band.subSettings);
    EXPECT_EQ(block.lookaheadMs, 7.5f);
    EXPECT_EQ(block.maxAttackSpeed, 12.0f);
    EXPECT_EQ(block.extraBandsOn, 0);
    EXPECT_EQ(block.lowCpu, 1);
}

namespace {

struct PreAgcRun {
    std::vector<float> lastBlock;
    float gainExponent = -1.0f;
    std::vector<unsigned char> trackerBefore;
    std::vector<unsigned char> trackerAfter;
    std::vector<unsigned char> bandBefore;
    std::vector<unsigned char> bandAfter;
    bool ownBlock = false;  // the engine runs on a block of its own
    AgcEngineSettings engineBlock;
    int32_t freeBuffers = 0;
};

PreAgcRun runPreAgc(bool trackerOn, float threshold)
{
    ChainHarness h;
    h.setGeometry(4096, 2048, 12, 2);
    h.controls().runPreAgc = 1;
    AgcEngineSettings& tracker = h.settings->preAgc;
    tracker.preAgcEnabled = trackerOn ? 1 : 0;
    tracker.preAgcThreshold = threshold;
    const AgcEngineSettings& band = *h.settings->agcMultiband.bandAgc[1];
    h.settings->agcMultiband.bandAgc[1]->lookaheadMs = 7.5f;
    PreAgcRun run;
    run.trackerBefore = bytesOf(tracker);
    run.bandBefore = storedBytesOf(band);
    for (int32_t block = 0; block < 6; ++block) {
        run.lastBlock = loudBlock(block, 20000.0f);
        h.runBlock(run.lastBlock.data());
    }
    run.trackerAfter = bytesOf(tracker);
    run.bandAfter = storedBytesOf(band);
    const AgcEngineSettings* own = h.chain->preAgc->settingsBlock();
    run.ownBlock = own != &tracker && own != &band;
    readRecord(run.engineBlock, *own);
    run.gainExponent = AgcEngineState::inGainExponent(*h.chain->preAgc);
    for (bool used : h.pool->ss_inuse) run.freeBuffers += used ? 0 : 1;
    return run;
}

}  // namespace

TEST(VoiceTracker, RunsAheadOfTheContainerOnlyWhileItsSwitchIsOn)
{
    const PreAgcRun off = runPreAgc(false, 6.0f);
    EXPECT_EQ(off.trackerAfter, off.trackerBefore);  // not refreshed
    EXPECT_EQ(off.gainExponent, 0.0f);
    EXPECT_EQ(off.freeBuffers, max_ss);

    const PreAgcRun on = runPreAgc(true, 6.0f);
    EXPECT_TRUE(on.ownBlock);
    EXPECT_EQ(on.trackerAfter, on.trackerBefore);  // the records stay the walkers'
    EXPECT_EQ(on.bandAfter, on.bandBefore);
    // The relative threshold reaches the engine as the factor its threshold
    // is raised by: the chain-gain base to the gain exponent.
    const float base = AgcEngineSettings{}.chainGainBase;
    EXPECT_NEAR(std::pow(base, on.gainExponent), 6.0f, 1e-3f);
    EXPECT_LT(on.gainExponent, 0.0f);
    EXPECT_EQ(on.engineBlock.lookaheadMs, 7.5f);
    EXPECT_EQ(on.engineBlock.preAgcThreshold, 6.0f);
    EXPECT_EQ(on.engineBlock.lowCpu, 1);
    EXPECT_EQ(on.freeBuffers, max_ss);
    EXPECT_NE(on.lastBlock, off.lastBlock);
    for (float v : on.lastBlock) ASSERT_TRUE(std::isfinite(v));

    // A threshold that is not a number leaves the engine at its factory value.
    const PreAgcRun nan = runPreAgc(true, std::nanf(""));
    EXPECT_NEAR(std::pow(base, nan.gainExponent), 30.0f, 1e-2f);
    for (float v : nan.lastBlock) ASSERT_TRUE(std::isfinite(v));
}

}  // namespace velorin
