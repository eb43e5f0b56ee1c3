// The four walkers over the builders' row record: lockstep with the
// builders in every tree shape, settling, values through the settings and
// back, and the rules of the I/O, codec and buttons pages.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstring>
#include <map>
#include <stdexcept>
#include <thread>

#include "WalkersTestSupport.h"
#include "model/GlobalModelRecord.h"
#include "pages/PageRules.h"
#include "params/PDisplayText.h"
#include "params/PHeading.h"
#include "params/PListManager.h"
#include "params/PString.h"
#include "params/PWave.h"
#include "support/AllocationCounter.h"

namespace velorin {

namespace {

struct Visit {
    int32_t counter;
    const Parameter* parameter;
    RowPosition position;
    WalkSection section;
};

void recordVisit(void* user, Walker, int32_t counter, const Parameter& parameter, const RowPosition& position,
                 WalkSection section)
{
    static_cast<std::vector<Visit>*>(user)->push_back({counter, &parameter, position, section});
}

int32_t rowId(const RowPosition& position)
{
    const ParameterRow& row = *position.row;
    return velorin::rowId(row, position.index);
}

// Every walker visits every parameter once, in creation order, with the row
// that made it; each section holds its builder's parameters.
TEST(Walkers, LockstepWithTheBuildersInEveryTreeShape)
{
    struct Shape {
        const char* name;
        TreeOptions options;
    };
    const Shape shapes[] = {
        {"plain", {}},
        {"wix", {.wix = true}},
        {"vop", {.vop = true}},
    };
    for (const Shape& shape : shapes) {
        for (bool gui : {false, true}) {
            for (bool codec : {false, true}) {
                TreeOptions options = shape.options;
                options.standalone = gui;
                options.fm = codec;
                SCOPED_TRACE(std::string(shape.name) + (gui ? " gui" : " no gui") +
                             (codec ? " codec" : " no codec"));
                WalkedTree t(options);
                const auto& order = t.parSet().creationOrder;
                for (Walker walker : {Walker::Load, Walker::Store, Walker::Visibility, Walker::Greying}) {
                    std::vector<Visit> visits;
                    t.walkers.observer = recordVisit;
                    t.walkers.observerUser = &visits;
                    switch (walker) {
                    case Walker::Load: t.walkers.setParametersFromSettings(); break;
                    case Walker::Store: t.walkers.storeParametersInSettings(); break;
                    case Walker::Visibility: t.walkers.updateVisibility(); break;
                    case Walker::Greying: t.walkers.updateGreying(false); break;
                    }
                    t.walkers.observer = nullptr;
                    // Walker 1 ends with walker 3: two full passes.
                    const size_t passes = walker == Walker::Load ? 2 : 1;
                    ASSERT_EQ(visits.size(), passes * order.size());
                    for (size_t i = 0; i < visits.size(); ++i) {
                        const size_t at = i % order.size();
                        const Visit& v = visits[i];
                        ASSERT_EQ(v.counter, static_cast<int32_t>(at));
                        ASSERT_EQ(v.parameter, order[at]);
                        ASSERT_EQ(rowId(v.position), v.parameter->id) << at;
                        const int32_t kind = rowClassKind(v.position.row->cls);
                        ASSERT_TRUE(kind == v.parameter->kind ||
                                    (kind == TYPE_WARNING && v.parameter->kind == TYPE_WARNINGMINI))
                            << at;
                    }
                }
                const bool standard = shape.options.vop == false && shape.options.wix == false;
                EXPECT_EQ(t.walkers.sectionSize(WalkSection::Overview), gui ? 62 : 60);
                EXPECT_EQ(t.walkers.sectionSize(WalkSection::Buttons), gui ? 134 : 133);
                EXPECT_EQ(t.walkers.sectionSize(WalkSection::Markers), 4);
                if (standard && gui) {
                    EXPECT_EQ(t.walkers.sectionSize(WalkSection::Global), 214);
                }
                if (standard && gui && codec) {
                    EXPECT_EQ(t.walkers.sectionSize(WalkSection::Io), 903);
                }
                if (standard) {
                    EXPECT_EQ(t.walkers.sectionSize(WalkSection::Repair), 321);
                    EXPECT_EQ(t.walkers.sectionSize(WalkSection::BassHighs), 838);
                }
                int total = 0;
                for (int s = 0; s < kWalkSections; ++s)
                    total += t.walkers.sectionSize(static_cast<WalkSection>(s));
                EXPECT_EQ(total, static_cast<int>(order.size()));
            }
        }
    }
}

TEST(Walkers, AParameterWithoutARowIsRefusedWithItsIdAndPosition)
{
    BuiltTree tree;
    const int position = tree.size();
    tree.parSet->registerParameter(new PHr(tree.parSet, 0x200000002ull, ID_OPEN_BUTTONS + 0, "stray"),
                                   position);
    try {
        ParameterWalkers walkers(*tree.parSet);
        FAIL() << "accepted";
    } catch (const std::runtime_error& error) {
        const std::string text = error.what();
        EXPECT_NE(text.find(parameterIdName(ID_OPEN_BUTTONS)), std::string::npos) << text;
        EXPECT_NE(text.find("position " + std::to_string(position)), std::string::npos) << text;
    }
}

// After two updates without a change a third changes nothing and asks the
// codec for nothing.
TEST(Walkers, SettleAfterTwoUpdates)
{
    for (unsigned seed : {1u, 2u}) {
        SCOPED_TRACE(seed);
        WalkedTree t;
        std::mt19937 random(seed);
        for (Parameter* p : t.parSet().creationOrder) {
            const std::string text = randomValueText(p, random);
            if (!text.empty()) p->setFromSettingsText(0, text.c_str());
        }
        t.update();
        t.update();
        const Snapshot before = snapshotOf(t.parSet());
        const int randomized = t.codec.randomized;
        const size_t keys = t.codec.keys.size();
        t.update();
        EXPECT_TRUE(snapshotOf(t.parSet()) == before);
        EXPECT_EQ(t.codec.randomized, randomized);
        EXPECT_EQ(t.codec.keys.size(), keys);
    }
}

// Rows whose load rule is not the bound field's value: the unsaved secrets
// (never shown back), the dummy TTL (always 0) and list counts (bounded by
// the entries in use).
bool convertingRow(const ParameterRow& row, int32_t id)
{
    return id == NOSAVEPARAM_CRVX_Password || id == NOSAVEPARAM_CRVX_Hash ||
           id == PARAM_CRVX_MulticastTTL_dummy || row.cls == RowClass::ListManager;
}

// Rows the walkers keep in order with another row (a gate slowdown never
// below its freeze level): a random pair may be moved on loading.
bool orderedRow(int32_t id)
{
    for (int32_t first :
         {PARAM_AGC2A_ADAPTIVE_gate_threshold_soft_band0, PARAM_AGC2A_ADAPTIVE_green_line_soft_gate_band0,
          PARAM_AGC2_sdp_threshold_end_band0}) {
        if (familyMemberIndex(first, id, 4) >= 0) return true;
    }
    for (int32_t first : {PARAM_Multiband5_gate_threshold_soft_band0,
                          PARAM_Multiband5A_ADAPTIVE_green_line_soft_gate_band0}) {
        if (familyMemberIndex(first, id, kMultibandMaxBands) >= 0) return true;
    }
    return id == PARAM_Llb_gate || id == PARAM_AGC2_gate || id == PARAM_Multiband4_gate ||
           id == PARAM_Multiband5_gate || id == PARAM_AGC2_sudden_jump_full_detection_threshold ||
           id == PARAM_Singleband2_gate || id == PARAM_Singleband3A_ADAPTIVE_green_line_soft_gate;
}

// The FM output on with its stereo encoder, in the settings and on the
// signal page: the codec encoder is offered.
void fmWithEncoder(WalkedTree& t)
{
    t.tree.settings->fm.enabled = 1;
    t.tree.settings->fm.stereoEncoder = 1;
    setParameterValue(t.byId(PARAM_FM_Enabled), 1);
    setParameterValue(t.byId(PARAM_FM_StereoEncoder), 1);
}

// A random value of every bound row goes into the settings and comes back
// (not where two rows stand for one setting, such as the two "Collect Data"
// switches of the dehummer: which of them stores is their page's rule).
TEST(Walkers, BoundValuesSurviveStoreClearAndLoad)
{
    WalkedTree t;
    std::mt19937 random(7);
    std::vector<std::pair<Parameter*, std::string>> moved;
    ParSet& parSet = t.parSet();
    std::map<const void*, int> rowsOfField;
    for (size_t i = 0; i < parSet.creationOrder.size(); ++i) {
        const RowPosition& position = parSet.rowPositions[i];
        const RowContext context{parSet,         t.tree.sources,      parSet.conditions,
                                 position.index, position.outerIndex, parSet.creationOrder[i]};
        if (const void* field = fieldAddress(position.row->bound, context)) ++rowsOfField[field];
    }
    for (size_t i = 0; i < parSet.creationOrder.size(); ++i) {
        Parameter* p = parSet.creationOrder[i];
        const RowPosition& position = parSet.rowPositions[i];
        const RowContext context{parSet,         t.tree.sources,      parSet.conditions,
                                 position.index, position.outerIndex, p};
        const void* field = fieldAddress(position.row->bound, context);
        if (!field || convertingRow(*position.row, p->id) || orderedRow(p->id)) continue;
        if (rowsOfField[field] > 1) continue;
        const std::string text = randomValueText(p, random);
        if (text.empty()) continue;
        p->setFromSettingsText(0, text.c_str());
        moved.emplace_back(p, "");
    }
    ASSERT_GT(moved.size(), 400u);
    t.walkers.storeParametersInSettings();
    // The texts as the walkers show them (display factors that follow other
    // values are brought up to date by the store and visibility walks).
    t.walkers.updateVisibility();
    for (auto& [p, text] : moved) text = p->valueText(-1, ValueCopy::Current);
    for (auto& [p, text] : moved) p->resetTo(-1, ValueCopy::Default, false);
    t.walkers.setParametersFromSettings();
    for (auto& [p, text] : moved)
        EXPECT_EQ(p->valueText(-1, ValueCopy::Current), text) << parameterIdName(p->id);
}

PDisplayText* displayText(WalkedTree& t, int32_t id)
{
    return dynamic_cast<PDisplayText*>(t.byId(id));
}

TEST(Walkers, ErrorCorrectionInformation)
{
    struct Case {
        int delay;
        int overhead;
        bool encoder;
        const char* text;
    } cases[] = {
        {100, 1, true, "Minimum required decoder latency for error correction: 1.2 seconds"},
        {100, 0, true, ""},
        {100, 1, false, ""},
    };
    WalkedTree t;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.delay);
        setParameterValue(t.byId(PARAM_CRVX_RedundancyPacketDelay), c.delay);
        setParameterValue(t.byId(PARAM_CRVX_RedundancyPacketOverhead), c.overhead);
        setParameterValue(t.byId(PARAM_CRVX_Encoder_Enabled), c.encoder);
        t.walkers.storeParametersInSettings();
        EXPECT_STREQ(displayText(t, NOSAVEPARAM_CRVX_FEC_INFO)->text(), c.text);
        EXPECT_EQ(t.tree.settings->codec.redundancyDelay, c.delay);
    }
}

TEST(Walkers, BitRateTexts)
{
    struct Case {
        bool measured;
        double rate;
        const char* text;
    } cases[] = {
        {true, 128499.0, "128 kbit/s"},
        {true, 128500.0, "129 kbit/s"},
        {false, 128500.0, ""},
    };
    WalkedTree t;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rate);
        t.codec.measured = c.measured;
        t.codec.averageRate = c.rate;
        t.codec.totalRate = c.rate;
        t.walkers.setParametersFromSettings();
        EXPECT_STREQ(dynamic_cast<PString*>(t.byId(NOSAVEPARAM_CRVX_STATS_AVG_BITRATE))->text(), c.text);
        EXPECT_STREQ(dynamic_cast<PString*>(t.byId(NOSAVEPARAM_CRVX_STATS_TTL_BITRATE))->text(), c.text);
    }
}

// A key reaches the codec once per change, cut to 32 characters, and never
// from the load walk.
TEST(Walkers, StreamKeyIsCutAndHandedOverOnce)
{
    WalkedTree t;
    const std::string forty = "0123456789abcdef0123456789ABCDEF01234567";
    auto* key = dynamic_cast<PString*>(t.byId(PARAM_CRVX_Key));
    key->setText(forty.c_str());
    t.walkers.storeParametersInSettings();
    t.walkers.storeParametersInSettings();
    ASSERT_EQ(t.codec.keys.size(), 1u);
    EXPECT_EQ(t.codec.keys[0], forty.substr(0, 32));
    EXPECT_EQ(std::string(t.tree.settings->codec.streamKey), forty.substr(0, 32));
    // A stored key without its terminator is cut by the load walk, which
    // never calls the codec.
    std::memset(t.tree.settings->codec.streamKey, 'k', sizeof t.tree.settings->codec.streamKey);
    t.walkers.setParametersFromSettings();
    EXPECT_EQ(std::string(key->text()), std::string(32, 'k'));
    EXPECT_EQ(t.codec.keys.size(), 1u);
    // The unsaved password and hash are never shown back.
    std::strcpy(t.tree.settings->codec.password, "secret");
    std::strcpy(t.tree.settings->codec.hash, "0123");
    t.walkers.setParametersFromSettings();
    EXPECT_STREQ(dynamic_cast<PString*>(t.byId(NOSAVEPARAM_CRVX_Password))->text(), "");
    EXPECT_STREQ(dynamic_cast<PString*>(t.byId(NOSAVEPARAM_CRVX_Hash))->text(), "");
}

TEST(Walkers, EncoderSwitchRandomisesTheFrameCounterOncePerChange)
{
    WalkedTree t;
    fmWithEncoder(t);
    const int before = t.codec.randomized;
    t.tree.settings->codec.enabled = 1;
    t.walkers.setParametersFromSettings();
    t.walkers.setParametersFromSettings();
    EXPECT_EQ(t.codec.randomized, before + 1);
    setParameterValue(t.byId(PARAM_CRVX_Encoder_Enabled), 0);
    t.update();
    t.update();
    EXPECT_EQ(t.codec.randomized, before + 2);
    EXPECT_EQ(t.tree.settings->codec.enabled, 0);
}

TEST(Walkers, DestinationChangesMarkTheSlotAndNameTheInterface)
{
    WalkedTree t;
    std::strcpy(t.tree.settings->codec.interfaceName[3], "eth9");
    auto* choice = dynamic_cast<PEnum*>(t.byId(PARAM_CRVX_Interface_0 + 3));
    ASSERT_NE(choice, nullptr);
    choice->setValue(-1);  // a value no interface has
    choice->setValue(0);   // "Automatic"
    t.walkers.storeParametersInSettings();
    EXPECT_STREQ(t.tree.settings->codec.interfaceName[3], "");
    auto* list = dynamic_cast<PListManager*>(t.byId(PARAM_CRVX_OUTPUTCOUNT));
    EXPECT_TRUE(list->isUsed(3));
    EXPECT_FALSE(list->isUsed(4));
}

// While a settings text is applied the unforced greying walk changes
// nothing; forced, it runs.
TEST(Walkers, GreyingWaitsForASettingsLoadUnlessForced)
{
    WalkedTree t;
    t.update();
    Parameter* plusRate = t.byId(PARAM_CRVX_Bitrate_V4PLUS);
    const uint8_t before = plusRate->active;
    setParameterValue(t.byId(PARAM_CRVX_PlusEnabled), before == 0 ? 1 : 0);
    t.parSet().busy = 1;
    t.walkers.updateGreying(false);
    EXPECT_EQ(plusRate->active, before);
    EXPECT_EQ(t.parSet().greyingActive, 0);
    t.walkers.updateGreying(true);
    EXPECT_NE(plusRate->active, before);
    EXPECT_EQ(t.parSet().greyingActive, 0);
    t.parSet().busy = 0;
}

// A greying walk that outlasts the loader's wait still holds the global
// model mutex: the settings text is applied only after it ends.
TEST(Walkers, ASettingsLoadNeverOverlapsAGreyingWalk)
{
    WalkedTree t;
    {
        std::FILE* f = std::fopen("walk-overlap.vnx", "w");
        ASSERT_NE(f, nullptr);
        std::fputs("[Velorin Configuration]\nBypass Velorin=1\n", f);
        std::fclose(f);
    }
    Parameter* bypass = t.byId(PARAM_Bypass);
    ASSERT_EQ(parameterValue(bypass), 0.0);
    std::atomic<bool> holding{false};
    double seenAtEnd = -1.0;
    std::thread walk([&] {
        ASSERT_TRUE(lockGlobalModel());
        t.parSet().greyingActive = 1;
        holding = true;
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        seenAtEnd = parameterValue(bypass);
        t.parSet().greyingActive = 0;
        unlockGlobalModel();
    });
    while (!holding) std::this_thread::yield();
    testing::internal::CaptureStderr();
    const bool loaded = t.parSet().loadSettingsFile(0, "walk-overlap.vnx", ID_SAVE_TOTALINI, false, -1);
    testing::internal::GetCapturedStderr();
    walk.join();
    EXPECT_TRUE(loaded);
    EXPECT_EQ(seenAtEnd, 0.0);
    EXPECT_EQ(parameterValue(bypass), 1.0);
}

// What the codec pages show follows the encoder, the destination's switches
// and the error recovery values.
TEST(Walkers, CodecPageVisibility)
{
    WalkedTree t;
    t.codec.shown.ristAvailable = 1;
    auto shown = [&](int32_t id) { return t.byId(id)->enabled; };
    // The encoder is offered only with the FM output and one of its encoders.
    setParameterValue(t.byId(PARAM_CRVX_Encoder_Enabled), 1);
    t.walkers.updateVisibility();
    EXPECT_EQ(shown(PARAM_CRVX_Encoder_Enabled), 0);
    EXPECT_EQ(shown(PARAM_CRVX_Version), 0);
    setParameterValue(t.byId(PARAM_CRVX_Encoder_Enabled), 0);
    fmWithEncoder(t);
    // The signal pages come after the codec page: their switches reach it
    // one walk late.
    t.walkers.updateVisibility();
    t.walkers.updateVisibility();
    EXPECT_EQ(shown(PARAM_CRVX_Encoder_Enabled), 1);
    EXPECT_EQ(shown(PARAM_CRVX_Version), 0);
    EXPECT_EQ(shown(PARAM_CRVX_IP_0), 0);
    setParameterValue(t.byId(PARAM_CRVX_Encoder_Enabled), 1);
    setParameterValue(t.byId(PARAM_CRVX_Enabled_0), 1);
    setParameterValue(t.byId(PARAM_CRVX_RedundancyPacketDelay), 10);
    setParameterValue(t.byId(PARAM_CRVX_RedundancyPacketOverhead), 2);
    t.walkers.updateVisibility();
    struct Case {
        int32_t id;
        uint8_t shown;
    } plain[] = {
        {PARAM_CRVX_Version, 1},
        {PARAM_CRVX_IP_0, 1},
        {PARAM_CRVX_Port_0, 1},
        {PARAM_CRVX_MulticastTTL_0, 1},
        {PARAM_CRVX_Interface_0, 1},
        {PARAM_CRVX_RIST_0, 1},
        {PARAM_CRVX_Decoder_Port_RistMode_0, 0},
        {PARAM_EncoderDecoder_RIST_AdvancedURL_0, 0},
        {PARAM_CRVX_IP_0 + 1, 0},
        {NOSAVEPARAM_CRVX_FEC_INFO, 1},
        {PARAM_CRVX_MulticastTTL_dummy, 0},
    };
    for (const Case& c : plain) EXPECT_EQ(shown(c.id), c.shown) << parameterIdName(c.id);
    // The stream key is offered only while password protection is on (and
    // protection is offered only where the codec can give it).
    EXPECT_EQ(shown(PARAM_CRVX_Key), 0);
    EXPECT_EQ(shown(PARAM_CRVX_PasswordProtectStream), 0);  // the codec has no key
    t.codec.shown.protectionPossible = 1;
    setParameterValue(t.byId(PARAM_CRVX_PasswordProtectStream), 1);
    t.walkers.updateVisibility();
    EXPECT_EQ(shown(PARAM_CRVX_PasswordProtectStream), 1);
    EXPECT_EQ(shown(PARAM_CRVX_Key), 1);
    setParameterValue(t.byId(PARAM_CRVX_PasswordProtectStream), 0);
    t.walkers.updateVisibility();
    EXPECT_EQ(shown(PARAM_CRVX_Key), 0);
    // RIST in its advanced mode: the URL replaces address, TTL and interface;
    // with no plain destination left the recovery values go.
    setParameterValue(t.byId(PARAM_CRVX_RIST_0), 1);
    setParameterValue(t.byId(PARAM_CRVX_Decoder_Port_RistMode_0), 23);
    t.walkers.updateVisibility();
    Case advanced[] = {
        {PARAM_EncoderDecoder_RIST_AdvancedURL_0, 1},
        {PARAM_CRVX_IP_0, 0},
        {PARAM_CRVX_Port_0, 0},
        {PARAM_CRVX_MulticastTTL_0, 0},
        {PARAM_CRVX_Interface_0, 0},
        {NOSAVEPARAM_CRVX_FEC_INFO, 0},
    };
    ASSERT_EQ(parameterValue(t.byId(PARAM_CRVX_Decoder_Port_RistMode_0)), 23.0);
    for (const Case& c : advanced) EXPECT_EQ(shown(c.id), c.shown) << parameterIdName(c.id);
    // A codec that found no RIST offers none: the slot is a plain one again.
    t.codec.shown.ristAvailable = 0;
    t.walkers.updateVisibility();
    for (const Case& c : {Case{PARAM_CRVX_RIST_0, 0}, Case{PARAM_EncoderDecoder_RIST_AdvancedURL_0, 0},
                          Case{PARAM_CRVX_IP_0, 1}, Case{PARAM_CRVX_Port_0, 1}})
        EXPECT_EQ(shown(c.id), c.shown) << parameterIdName(c.id);
}

// The rate limit is shown on top of the total bit rate the codec output
// reports (0 without a codec output).
TEST(Walkers, CodecRateLimitShowsOnTheTotalBitRate)
{
    WalkedTree t;
    auto* limit = dynamic_cast<PInt*>(t.byId(PARAM_CRVX_TRPMaxBytesPerSecond));
    ASSERT_NE(limit, nullptr);
    t.codec.shown.totalBitrate = 340;
    t.walkers.setParametersFromSettings();
    EXPECT_EQ(limit->displayOffset, 340);
    t.tree.sources.codec = nullptr;
    t.walkers.setParametersFromSettings();
    EXPECT_EQ(limit->displayOffset, 0);
}

// The CPU preference falls back to user defined when its option leaves no
// choice, and turns per-thread when a thread setting changes.
TEST(Walkers, CpuPreferenceFollowsItsOptions)
{
    struct Case {
        const char* name;
        int32_t changed;
        double value;
        double preferenceBefore;
        double preferenceAfter;
    } cases[] = {
        {"throughput option 1 with preference 1", PARAM_CPU_OPT_THRGHPT, 1, 1, 0},
        {"latency option 1 with preference 2", PARAM_CPU_OPT_LATENCY, 1, 2, 0},
        {"latency option 1 with preference 1", PARAM_CPU_OPT_LATENCY, 1, 1, 1},
        {"thread count", PARAM_cpu_nof_threads, 2, 1, 3},
        {"a lane's mask", PARAM_CPU_AFFINITY_NORM_1_NEW_0 + 2, 5, 2, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WalkedTree t;
        Parameter* preference = t.byId(PARAM_CPU_PREFERENCES);
        Parameter* changed = t.byId(c.changed);
        ASSERT_NE(changed, nullptr);
        // The option away from the value first, so that setting it is a change.
        setParameterValue(changed, c.value == 1 ? 2 : 1);
        t.update();
        setParameterValue(preference, c.preferenceBefore);
        t.update();
        ASSERT_EQ(parameterValue(preference), c.preferenceBefore);
        setParameterValue(changed, c.value);
        t.update();
        EXPECT_EQ(parameterValue(preference), c.preferenceAfter);
    }
}

TEST(Walkers, ASwitchedOnScheduleTestIsTheOnlyOne)
{
    WalkedTree t;
    auto* list = dynamic_cast<PListManager*>(t.byId(PARAM_LISTMANAGER_TIMESCHEDULE));
    ASSERT_NE(list, nullptr);
    ASSERT_GE(list->maximum(), 4);
    for (int i : {0, 1}) setParameterValue(t.byId(NOSAVEPARAM_PollVnxTimeSchedule_Test_0 + i), 1);
    t.update();
    t.parSet().scheduleChanged = 0;
    setParameterValue(t.byId(NOSAVEPARAM_PollVnxTimeSchedule_Test_0 + 3), 1);
    t.update();
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(parameterValue(t.byId(NOSAVEPARAM_PollVnxTimeSchedule_Test_0 + i)), i == 3 ? 1.0 : 0.0)
            << i;
    EXPECT_TRUE(list->isUsed(3));
    EXPECT_EQ(t.parSet().scheduleChanged, 1);
}

TEST(Walkers, ButtonsPageVisibility)
{
    WalkedTree t;
    auto* input = dynamic_cast<PWave*>(t.byId(PARAM_INPUT_WAVE));
    ASSERT_NE(input, nullptr);
    struct Case {
        float interval;
        uint8_t shown;
    } cases[] = {{0.0025f, 0}, {0.0125f, 1}, {NAN, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.interval);
        input->setValue(c.interval);
        t.walkers.updateVisibility();
        EXPECT_EQ(t.byId(OUTPUT_NORMAL_WAVE)->enabled, c.shown);
    }
    // A module's meter follows its switch; the filler is never shown.
    EXPECT_EQ(t.byId(PARAM_FM_Display_DummyFillerShouldBeRemoved)->enabled, 0);
    EXPECT_EQ(t.byId(ID_OPEN_BUTTONS)->enabled, 1);
}

TEST(Walkers, AWalkAllocatesNothing)
{
    WalkedTree t;
    t.update();
    t.walkers.setParametersFromSettings();
    auto allocations = [](auto&& walk) {
        testsupport::resetCountedThreadAllocations();
        testsupport::countThisThread(true);
        walk();
        testsupport::countThisThread(false);
        return testsupport::countedThreadAllocations();
    };
    EXPECT_EQ(allocations([&] { t.walkers.updateVisibility(); }), 0);
    EXPECT_EQ(allocations([&] { t.walkers.updateGreying(false); }), 0);
    EXPECT_EQ(allocations([&] { t.walkers.storeParametersInSettings(); }), 0);
    EXPECT_EQ(allocations([&] { t.walkers.setParametersFromSettings(); }), 0);
}

}  // namespace

}  // namespace velorin
