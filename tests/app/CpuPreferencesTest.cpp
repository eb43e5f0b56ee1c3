#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "app/CpuPreferences.h"
#include "codec/GpsTime.h"
#include "core/CpuFeatures.h"
#include "model/Model.h"
#include "model/ParSet.h"
#include "params/PInt.h"

namespace velorin {

namespace {

// A parameter tree with the CPU settings as integer parameters.
struct CpuTree {
    CpuTree()
    {
        parSet = new ParSet(&model);
        model.attachParSet(parSet);
        std::vector<int32_t> ids = {
            kCpuPresetsParameter,      kCpuPreferencesParameter, kCpuLatencyParameter,
            kCpuThroughputParameter,   kCpuMultipleParameter,    kCpuThreadCountParameter,
            kAllowMulticoreParameter,  kInputCpuParameter,       kCollectCpuParameter,
            kWebInterfaceCpuParameter, kWebServerCpuParameter};
        for (int k = 0; k < 8; ++k) {
            ids.push_back(kLaneCpuParameter0 + k);
            ids.push_back(kWorkerCpuParameter0 + k);
        }
        int index = 0;
        for (int32_t id : ids)
            parSet->registerParameter(
                new PInt(parSet, ~0ull, id, TYPE_INT, -10000, 10000, 1, 0, "", nullptr, nullptr, "", "%d"),
                index++);
        for (AffinitySetting& a : state.staged) a.cpu = kCpuNotPinned;
    }
    ~CpuTree()
    {
        model.attachParSet(nullptr);
        delete parSet;
    }
    int32_t value(int32_t id) { return static_cast<int32_t>(parSet->parameterById(id)->valueAsFloat()); }
    void set(int32_t id, int32_t v) { parSet->parameterById(id)->setFromFloat(static_cast<float>(v)); }

    Model model;
    ParSet* parSet = nullptr;
    CpuPreferenceState state;
};

}  // namespace

TEST(CpuPreferences, LegacyPresets)
{
    struct Case {
        int32_t legacy;
        int32_t preference;
        int32_t throughput;
        int32_t latency;
    } cases[] = {{12, 1, 12, 0}, {5, 2, 0, 5}, {0, 3, 0, 0}, {1, 0, 0, 0}, {16, 2, 0, 0}, {-3, 2, 0, 0}};
    for (const Case& c : cases) {
        CpuTree t;
        t.set(kCpuPreferencesParameter, 2);
        t.state.throughputChoice = 0;
        t.state.latencyChoice = 0;
        t.set(kCpuPresetsParameter, c.legacy);
        convertLegacyCpuPreset(t.parSet, t.state);
        EXPECT_EQ(t.value(kCpuPreferencesParameter), c.preference) << c.legacy;
        EXPECT_EQ(t.state.throughputChoice, c.throughput) << c.legacy;
        EXPECT_EQ(t.state.latencyChoice, c.latency) << c.legacy;
        EXPECT_EQ(t.value(kCpuThroughputParameter), c.throughput);
        EXPECT_EQ(t.value(kCpuLatencyParameter), c.latency);
    }
}

TEST(CpuPreferences, ChoicePlacesLanesAndWorkers)
{
    fillCpuChoices(8);
    // Latency choice 7 on eight processors: two lanes on CPUs 1 and 3, their
    // workers on 2 and 4.
    CpuTree t;
    t.set(kCpuPreferencesParameter, 2);
    t.set(kCpuLatencyParameter, 7);
    t.set(kCpuMultipleParameter, 1);
    applyCpuPreferences(t.parSet, t.state, true, 4);
    EXPECT_EQ(t.state.stagedLaneCount, 2);
    EXPECT_EQ(t.state.stagedWorkers, 1);
    EXPECT_EQ(t.state.staged[0].cpu, 1);
    EXPECT_EQ(t.state.staged[2].cpu, 3);
    EXPECT_EQ(t.state.staged[1].cpu, 2);
    EXPECT_EQ(t.state.staged[3].cpu, 4);
    EXPECT_EQ(t.state.staged[kPlacementInput].cpu, 0);
    EXPECT_EQ(t.state.staged[kPlacementCollect].cpu, 0);
    EXPECT_EQ(t.value(kCpuPresetsParameter), 7);
    EXPECT_EQ(t.value(kCpuThreadCountParameter), 2);
    EXPECT_EQ(t.value(kAllowMulticoreParameter), 1);
    EXPECT_EQ(t.value(kLaneCpuParameter0 + 1), 3);
    EXPECT_EQ(t.value(kWorkerCpuParameter0 + 1), 4);
    EXPECT_EQ(t.value(kInputCpuParameter), 0);

    // Throughput choice 5 with the sibling offset: workers beside their lanes'
    // siblings (choice 5 shares a core with I/O on eight processors).
    CpuTree u;
    u.set(kCpuPreferencesParameter, 1);
    u.set(kCpuThroughputParameter, 5);
    u.set(kCpuMultipleParameter, 1);
    applyCpuPreferences(u.parSet, u.state, true, 4);
    // Choice 5 is not offered: the default throughput choice is used and
    // written back.
    EXPECT_EQ(u.value(kCpuThroughputParameter), defaultCpuThroughputChoice());
    EXPECT_EQ(u.state.throughputChoice, defaultCpuThroughputChoice());

    // Without pinning every CPU is 1022.
    CpuTree v;
    v.set(kCpuPreferencesParameter, 2);
    v.set(kCpuLatencyParameter, 8);
    applyCpuPreferences(v.parSet, v.state, true, 4);
    EXPECT_EQ(v.state.stagedLaneCount, 3);
    for (int k = 0; k < 6; ++k) EXPECT_EQ(v.state.staged[k].cpu, kCpuNotPinned) << k;
    EXPECT_EQ(v.state.staged[kPlacementInput].cpu, kCpuNotPinned);

    // Preference 0 is choice 1: one lane, no workers, and a choice of 1 in
    // either kind becomes 0.
    CpuTree w;
    w.set(kCpuPreferencesParameter, 0);
    w.set(kCpuLatencyParameter, 1);
    w.set(kCpuMultipleParameter, 1);
    applyCpuPreferences(w.parSet, w.state, true, 4);
    EXPECT_EQ(w.state.stagedLaneCount, 1);
    EXPECT_EQ(w.state.stagedWorkers, 0);
    EXPECT_EQ(w.state.staged[0].cpu, 1);
    EXPECT_EQ(w.value(kCpuLatencyParameter), 0);

    // Preference 3: the legacy preset becomes 0 and nothing else changes.
    CpuTree x;
    x.set(kCpuPreferencesParameter, 3);
    x.set(kCpuPresetsParameter, 9);
    applyCpuPreferences(x.parSet, x.state, true, 4);
    EXPECT_EQ(x.value(kCpuPresetsParameter), 0);
    EXPECT_EQ(x.state.stagedLaneCount, 1);
    fillCpuChoices(processorCount > 0 ? processorCount : 1);
}

TEST(CpuPreferences, UptimeText)
{
    char text[64];
    formatUptime(86400 + 2 * 3600, text, sizeof text);
    EXPECT_STREQ(text, "1 day, 2:00:00");
    formatUptime(2 * 86400, text, sizeof text);
    EXPECT_STREQ(text, "2 days, 0:00:00");
    formatUptime(3 * 3600 + 4 * 60 + 5, text, sizeof text);
    EXPECT_STREQ(text, "0 days, 3:04:05");
}

// The GPS status texts: the pulse time when it matches the NMEA time within
// 5 s across midnight (or NMEA is there and the pulse is at most 4 s into the
// day), else the NMEA time marked unmatched; the stamper's rate scaled by
// the rate ratio, times 5 just under 38.4 kHz, and empty without NMEA.
TEST(CpuPreferences, GpsStatusTexts)
{
    struct Case {
        bool nmea;
        int32_t state;
        uint32_t pulse, nmeaSecond;
        float rate;
        double ratio;
        const char* timeStamp;
        const char* stamperRate;
        uint8_t lock;
    };
    const Case cases[] = {
        {true, 1, 3600, 3602, 48000.0f, 1.0, "1:00:00", "48000.0 samples", 1},
        {true, 2, 1, 86399, 48000.0f, 1.0, "0:00:01", "48000.0 samples", 0},
        {true, 4, 7200, 7300, 24000.0f, 2.0, "2:01:40 (not matched to pulse)", "48000.0 samples", 0},
        {true, 1, 3, 50000, 7680.0f, 5.0, "0:00:03", "192000.0 samples", 1},
        {false, 0, 4000, 9000, 48000.0f, 1.0, "2:30:00 (not matched to pulse)", "", 0},
    };
    for (const Case& c : cases) {
        GpsStatus status;
        status.inSync = c.nmea;
        status.state = c.state;
        status.stampedSecond = c.pulse;
        status.latestNmeaSecond = c.nmeaSecond;
        status.meanOffset = 0.25f;
        status.stamperRate = c.rate;
        GpsStatusTexts texts;
        formatGpsStatus(status, c.ratio, texts);
        EXPECT_STREQ(texts.timeStamp, c.timeStamp) << c.pulse << " " << c.nmeaSecond;
        EXPECT_STREQ(texts.stamperRate, c.stamperRate) << c.rate;
        EXPECT_STREQ(texts.encoderOffset, "0.250 seconds");
        EXPECT_EQ(texts.lock, c.lock);
        EXPECT_EQ(texts.nmea, c.nmea ? 1 : 0);
    }
}

}  // namespace velorin
