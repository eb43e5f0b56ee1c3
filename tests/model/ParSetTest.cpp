#include <gtest/gtest.h>

#include <pthread.h>

#include <atomic>
#include <cstring>
#include <memory>
#include <string>
#include <thread>

#include "ModelTestSupport.h"
#include "model/ParSet.h"
#include "model/ParameterIds.h"

namespace velorin {

using namespace modeltest;

namespace {

int destroyedParameters = 0;

class CountedParameter : public Parameter {
public:
    CountedParameter(ParameterOwner* owner, int id) : Parameter(owner, kViewMask, id, TYPE_HR, "counted") {}
    ~CountedParameter() override { ++destroyedParameters; }
};

}  // namespace

TEST(ParSetRegistry, LooksUpIdsAndKeepsTheFirstRegistration)
{
    auto owned = std::make_unique<ParSet>(nullptr);
    ParSet& parSet = *owned;
    TreeBuilder build(parSet);
    Parameter* first = build.marker(0);
    Parameter* last = build.marker(ID_IDCOUNT - 1);
    Parameter* original = build.marker(500);
    Parameter* duplicate = build.marker(500);
    Parameter* above = build.marker(ID_IDCOUNT);
    Parameter* negative = build.marker(-5);

    EXPECT_EQ(parSet.parameterById(0), first);
    EXPECT_EQ(parSet.parameterById(15065), last);
    EXPECT_EQ(parSet.parameterById(500), original);
    EXPECT_EQ(parSet.indexOfId(500), 2);
    EXPECT_EQ(parSet.indexOfId(15065), 1);
    EXPECT_EQ(parSet.indexOfId(1234), -1);

    // Ids outside 0..15,065 are never found, though the entries are listed.
    for (int id : {15066, 15067, -1, -5, INT32_MIN, INT32_MAX})
        EXPECT_EQ(parSet.parameterById(id), nullptr) << id;
    ASSERT_EQ(parSet.creationOrder.size(), 6u);
    EXPECT_EQ(parSet.creationOrder[3], duplicate);
    EXPECT_EQ(parSet.creationOrder[4], above);
    EXPECT_EQ(parSet.creationOrder[5], negative);
    EXPECT_EQ(parSet.parameterById(1), nullptr);
}

TEST(ParSetRegistry, OwnsItsParametersAndDeletesThemWithIt)
{
    destroyedParameters = 0;
    {
        auto owned = std::make_unique<ParSet>(nullptr);
        ParSet& parSet = *owned;
        TreeBuilder build(parSet);
        build.add(new CountedParameter(&parSet, 10));
        build.add(new CountedParameter(&parSet, 10));  // listed only
        build.add(new CountedParameter(&parSet, -1));  // listed only
    }
    EXPECT_EQ(destroyedParameters, 3);
}

// Parameters built in the tree's own storage (over several of its blocks)
// and ones made with new, mixed: each is destroyed once, with the tree.
TEST(ParSetRegistry, DestroysParametersOfItsStorageAndOfTheHeapAlike)
{
    constexpr int kStored = 2 * static_cast<int>(ParameterArena::kBlockBytes / sizeof(CountedParameter)) + 5;
    destroyedParameters = 0;
    {
        auto owned = std::make_unique<ParSet>(nullptr);
        ParSet& parSet = *owned;
        TreeBuilder build(parSet);
        // Ids beyond the id table are listed only (small parameters need
        // more of them than there are ids to fill two blocks).
        constexpr int kLastId = (kStored < ID_IDCOUNT ? kStored : ID_IDCOUNT) - 1;
        for (int i = 0; i < kStored; ++i) {
            auto* p = parSet.makeParameter<CountedParameter>(&parSet, i <= kLastId ? i : -1);
            ASSERT_EQ(reinterpret_cast<uintptr_t>(p) % alignof(CountedParameter), 0u);
            build.add(p);
            if (i % 100 == 0) build.add(new CountedParameter(&parSet, -1));
        }
        ASSERT_NE(parSet.parameterById(kLastId), nullptr);
        EXPECT_EQ(parSet.parameterById(kLastId)->id, kLastId);
        EXPECT_EQ(parSet.creationOrder.size(), static_cast<size_t>(kStored + (kStored + 99) / 100));
        EXPECT_EQ(destroyedParameters, 0);
    }
    EXPECT_EQ(destroyedParameters, kStored + (kStored + 99) / 100);
}

TEST(ParSetRegistry, IdNamesCoverTheEndsOfTheTable)
{
    EXPECT_STREQ(parameterIdName(-1), "ID_NONE");
    EXPECT_STREQ(parameterIdName(ID_IDCOUNT), "ID_IDCOUNT");
    EXPECT_STREQ(parameterIdName(ID_IDCOUNT + 1), "Unknown ID");
    EXPECT_STREQ(parameterIdName(-2), "Unknown ID");
    EXPECT_STREQ(parameterIdName(ID_SAVE_TOTALINI), "ID_SAVE_TOTALINI");
    EXPECT_STREQ(parameterIdName(10387), "ID_SAVE_TOTALINI");
    EXPECT_STREQ(parameterIdName(PARAM_Multiband3_Bands), "PARAM_Multiband3_Bands");
    EXPECT_EQ(PARAM_Multiband3_Freq_band0, 833);
    EXPECT_EQ(PARAM_WARNING_AUTODEP, 13202);
}

TEST(ParSetRegistry, FormatBuffersRotateOverEight)
{
    auto owned = std::make_unique<ParSet>(nullptr);
    ParSet& parSet = *owned;
    char* texts[9];
    for (int i = 0; i < 9; ++i) texts[i] = parSet.formatString("Band %d upspeed", i);
    EXPECT_STREQ(texts[7], "Band 7 upspeed");
    EXPECT_EQ(texts[8], texts[0]);  // the ninth call reuses the first buffer
    EXPECT_STREQ(texts[0], "Band 8 upspeed");
    EXPECT_STREQ(parSet.formatFloat("%.0f Hz", 860.4), "860 Hz");
    EXPECT_STREQ(parSet.formatInt("%lld ms", static_cast<long long>(40)), "40 ms");
}

// The indexed form is formatString's text: one "%d" put together directly,
// other formats (widths, "%%", another conversion, none) through vsnprintf,
// texts cut at the buffer's size alike.
TEST(ParSetRegistry, IndexedTextsAreTheFormattedOnes)
{
    auto owned = std::make_unique<ParSet>(nullptr);
    ParSet& parSet = *owned;
    const std::string longText(ParSet::kViewTextSize + 40, 'x');
    const std::string longPrefix = longText + "%d";
    const std::string cutNumber = std::string(ParSet::kViewTextSize - 3, 'y') + "%d tail";
    const char* formats[] = {"Band %d upspeed",
                             "%d",
                             "%d Hz",
                             "AF %d",
                             "Band %02d",
                             "%5d",
                             "%d%%",
                             "%x",
                             "",
                             "No number",
                             longPrefix.c_str(),
                             cutNumber.c_str()};
    for (const char* format : formats) {
        for (const int value : {0, 1, 9, 10, -1, -123, 2147483647, -2147483647 - 1}) {
            SCOPED_TRACE(testing::Message() << std::string(format).substr(0, 20) << " " << value);
            const std::string expected = parSet.formatString(format, value);
            EXPECT_EQ(std::string(parSet.formatIndexed(format, value)), expected);
        }
    }
}

TEST(ParSetRegistry, ViewFlagsFollowTheMasks)
{
    auto owned = std::make_unique<ParSet>(nullptr);
    ParSet& parSet = *owned;
    TreeBuilder build(parSet);
    PFloatBase* value = build.floatValue(100, "Value", 1.0f);
    parSet.showMasks[2] = 0;  // view 2 shows no category
    parSet.editMasks[4] = 0;  // view 4 edits none
    build.finish();
    EXPECT_EQ(value->shownInView[0], 1);
    EXPECT_EQ(value->shownInView[2], 0);
    EXPECT_TRUE(value->isEditableInView(0));
    EXPECT_FALSE(value->isEditableInView(4));
    EXPECT_TRUE(value->isEditableInView(-1));
}

// A time-out of the preset-load lock holds nothing: the holder still owns the
// mutex and releases it itself.
TEST(ParSetLocks, PresetLoadTimeOutTakesNothing)
{
    auto owned = std::make_unique<ParSet>(nullptr);
    ParSet& parSet = *owned;
    parSet.presetLoadLockMs = 50;
    std::atomic<bool> held{false};
    std::atomic<bool> release{false};
    std::atomic<int> unlockResult{-1};
    std::thread holder([&] {
        pthread_mutex_lock(&parSet.presetLoadMutex);
        held = true;
        while (!release) std::this_thread::yield();
        unlockResult = pthread_mutex_unlock(&parSet.presetLoadMutex);
    });
    while (!held) std::this_thread::yield();
    EXPECT_FALSE(parSet.lockPresetLoad());
    EXPECT_EQ(pthread_mutex_trylock(&parSet.presetLoadMutex), EBUSY);
    release = true;
    holder.join();
    EXPECT_EQ(unlockResult.load(), 0);
    ASSERT_TRUE(parSet.lockPresetLoad());
    ASSERT_TRUE(parSet.lockPresetLoad());  // recursive
    parSet.unlockPresetLoad();
    parSet.unlockPresetLoad();
}

}  // namespace velorin

namespace velorin {

// A tree made where a used one lay starts with empty tables and texts: its
// storage is zeroed, not cleared by its constructor.
TEST(ParSetRegistry, ANewTreeOnAReusedHeapStartsEmpty)
{
    for (int round = 0; round < 2; ++round) {
        void* dirty = std::malloc(sizeof(ParSet));
        ASSERT_NE(dirty, nullptr);
        std::memset(dirty, round == 0 ? 0x5A : 0xFF, sizeof(ParSet));
        std::free(dirty);
        auto fresh = std::make_unique<ParSet>(nullptr);
        for (int id = 0; id < ID_IDCOUNT; ++id) {
            ASSERT_EQ(fresh->parameterById(id), nullptr) << id;
        }
        for (int v = 0; v < ParSet::kViews; ++v) {
            ASSERT_EQ(fresh->viewTexts[v][0], '\0');
            ASSERT_EQ(fresh->viewTexts[v][ParameterOwner::kViewTextSize - 1], '\0');
        }
        for (const auto& buffer : fresh->textBuffers) {
            ASSERT_EQ(buffer[0], '\0');
        }
        EXPECT_EQ(fresh->viewShowMask(0), 0xFFFFFFFFu);
        EXPECT_STREQ(fresh->formatInt("%d", 7), "7");
    }
}

}  // namespace velorin
