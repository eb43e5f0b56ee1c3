// Module meters the audio pages read by entry number reach the processor's
// meter histories: one step per metered hop, taken from the first lane's
// modules as they published their values.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "app/Application.h"
#include "app/LevelMeters.h"
#include "app/Processor.h"
#include "app/StaticSetup.h"
#include "chain/ProcessingChain.h"
#include "chain/ProcessorSettings.h"
#include "dsp/DisplayRecord.h"
#include "engine/FrameWork.h"
#include "engine/ProcessorTeardown.h"
#include "model/Model.h"
#include "model/ParSet.h"
#include "model/ParameterIds.h"
#include "modules/bs412/LevelHistory.h"
#include "params/PDisplayMeters.h"
#include "support/InlineApplication.h"
#include "support/MusicFiles.h"

namespace velorin {

namespace {

constexpr int32_t kView = 3;
constexpr float kRate = 44100.0f;

std::vector<float> music(double seconds)
{
    std::vector<float> x = readStereoWave(std::string(VELORIN_TEST_DATA) + "/music-a.wav");
    x.resize(std::min(x.size(), static_cast<size_t>(2 * seconds * kRate)));
    return x;
}

// The meter history a page's single meter reads, as the page reads it:
// through the source the display parameter was given.
MeterHistoryRecord* pageSource(const InlineApplication& app, int32_t id)
{
    auto* one = dynamic_cast<PDisplayOne*>(app.model->parSet()->parameterById(id));
    return one ? const_cast<MeterHistoryRecord*>(static_cast<const MeterHistoryRecord*>(one->source))
               : nullptr;
}

}  // namespace

// FM output with the BS.412 limiter: the interval-level meters, their
// weighted forms and the two weighted peaks carry the level history's values
// after the last block; without the limiter nothing is written.
TEST(ModuleMeterEntries, Bs412MetersCarryTheLevelHistorysLevels)
{
    for (const uint8_t on : {uint8_t{1}, uint8_t{0}}) {
        SCOPED_TRACE(static_cast<int>(on));
        InlineApplication app;
        ASSERT_TRUE(app.p && app.p->displayRecord);
        app.p->settings->fm.enabled = 1;
        app.p->settings->fm.bs412On = on;
        app.run(music(3.0));
        const LevelHistory* bs412 = app.p->chains[0]->levelHistory.get();
        struct Entry {
            int32_t id;
            float published;
        };
        std::vector<Entry> entries;
        for (int k = 0; k < kBs412Intervals; ++k) {
            entries.push_back(
                {familyMemberId(ID_bs412_interval_level_band0, k, 1), bs412 ? bs412->windowLevel(k) : 0});
            entries.push_back({familyMemberId(ID_bs412_interval_level_multiplied_band0, k, 1),
                               bs412 ? bs412->weightedWindowLevel(k) : 0});
        }
        entries.push_back({ID_bs412_interval_level_multiplied_total, bs412 ? bs412->weightedPeak() : 0});
        entries.push_back(
            {ID_bs412_interval_level_multiplied_total_out, bs412 ? bs412->weightedPeakOut() : 0});
        bool someLevel = false;
        for (const Entry& e : entries) {
            MeterHistoryRecord* source = pageSource(app, e.id);
            ASSERT_NE(source, nullptr) << e.id;
            const NewestStep n = newestStep(source, kView);
            if (!on || !bs412) {
                EXPECT_EQ(n.steps, 0) << e.id;
                continue;
            }
            EXPECT_GT(n.steps, 10) << e.id;
            EXPECT_EQ(n.value, e.published) << e.id;
            EXPECT_GE(n.value, 0.0f) << e.id;
            someLevel = someLevel || n.value > 0.0f;
        }
        if (on) {
            ASSERT_NE(bs412, nullptr);
            EXPECT_TRUE(someLevel);
            // The weighted peak is the largest weighted interval level.
            float largest = 0.0f;
            for (int k = 0; k < kBs412Intervals; ++k)
                largest = std::max(largest, bs412->weightedWindowLevel(k));
            EXPECT_EQ(bs412->weightedPeak(), largest);
        }
    }
}

}  // namespace velorin
