// What the lane clipper's composite route hands its composite part: a part
// that only records its calls stands in for the composite clipper, so each
// argument of the route's entry calls is seen as the route passes it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <vector>

#include "ClipTestSupport.h"
#include "clipping/ClipStage.h"
#include "clipping/CompositeStage.h"

namespace velorin {

namespace {

using cliptest::ClipperRig;
using cliptest::kStride;

constexpr int32_t kOrder = 10;
constexpr int32_t kN = 1 << kOrder;
constexpr float kRate = 48000.0f;

struct EntryCallSeen {
    char entry = 0;  // 'A' or 'B'
    uint8_t oversampled = 0;
    int32_t passCount = 0;
    int32_t mode = 0;  // entry B's last argument
    uint8_t limitToMask = 0;
    uint8_t limitToMaskStrict2 = 0;
    uint8_t encoderFlag = 0;
};

class RecordingPart : public CompositeStage {
public:
    RecordingPart() : signals(4 * (kStride + 64), 0.0f) {}
    void setOrder(int32_t) override {}
    void bind(const CompositeBinding&) override {}
    int32_t processA(float*, uint8_t oversampled, int32_t, int32_t, int32_t passCount, float, float, int32_t,
                     int32_t, uint8_t limitToMask, uint8_t limitToMaskStrict2, uint8_t,
                     uint8_t encoderFlag) override
    {
        calls.push_back({'A', oversampled, passCount, 0, limitToMask, limitToMaskStrict2, encoderFlag});
        return 0;
    }
    int32_t processB(float*, uint8_t oversampled, int32_t, int32_t, int32_t passCount,
                     int32_t twoXPassCount) override
    {
        calls.push_back({'B', oversampled, passCount, twoXPassCount, 0, 0, 0});
        return 0;
    }
    void processC(int32_t, uint8_t) override {}
    void analyzeChannels(float*, const float*, const float*, int32_t) override {}
    void clipChannelsToEnvelope(int32_t, float, const float*, const float*, uint8_t) override {}
    void dispatch() override {}
    float* workingSignal(int32_t channel) override { return signals.data() + channel * (kStride + 64); }
    float* keepSignal(int32_t channel) override { return signals.data() + (2 + channel) * (kStride + 64); }
    float frameFactor() const override { return 1.0f; }
    bool parallel() const override { return false; }

    std::vector<EntryCallSeen> calls;
    std::vector<float> signals;
};

// Loud music through a clipper whose composite part records; returns the
// calls of every block that took the composite route.
std::vector<EntryCallSeen> routeCalls(ClipperRig& rig, RecordingPart& part, const ClipperOptions& o)
{
    const cliptest::Stereo music = cliptest::music("music-a.wav", 12.0f, 48000);
    for (int32_t b = 0; b < 12 && (b + 2) * kN / 2 <= static_cast<int32_t>(music.size()); ++b) {
        for (int c = 0; c < 2; ++c)
            for (int32_t i = 0; i < kN; ++i)
                rig.in[c * kStride + i] = music.channel[c][b * kN / 2 + i] * rig.window[i];
        rig.runBlock(o);
    }
    return part.calls;
}

}  // namespace

// The pass loop's two entry-B runs: the mode-0 run is never oversampled;
// the mode-1 run takes the strict flag (the strict filter asked for, clip
// mode 1, quality 0), not the stages' oversampling byte.
TEST(CompositeRouteCalls, TheModeOneRunAloneTakesTheStrictFlag)
{
    struct Case {
        uint8_t strictFilter;
        int32_t clipMode;
        int32_t quality;
        uint8_t stageFlag;
        uint8_t expected;
    };
    const Case cases[] = {
        {1, 1, 0, 0, 1}, {1, 1, 0, 1, 1}, {0, 1, 0, 1, 0}, {1, 0, 0, 1, 0}, {1, 1, 1, 1, 0},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(testing::Message() << "strict " << int(k.strictFilter) << " clip mode " << k.clipMode
                                        << " quality " << k.quality << " stage flag " << int(k.stageFlag));
        ClipperRig rig(kOrder, false, kRate);
        rig.settings.highsGapStages = 0;  // the pass loop (one pass)
        rig.settings.highsGapAlways = 1;
        rig.settings.strictPostFilter = k.strictFilter;
        rig.settings.clipMode = k.clipMode;
        auto owned = std::make_unique<RecordingPart>();
        RecordingPart& part = *owned;
        rig.clipper->setComposite(std::move(owned));
        ClipperOptions o = rig.call();
        o.compositeRequest = true;
        o.qualityLevel = k.quality;
        o.stageFlag = k.stageFlag;
        const std::vector<EntryCallSeen> calls = routeCalls(rig, part, o);
        int32_t modeZero = 0;
        int32_t modeOne = 0;
        for (const EntryCallSeen& c : calls) {
            if (c.entry != 'B') continue;
            if (c.mode == 0) {
                ++modeZero;
                EXPECT_EQ(c.oversampled, 0);
            } else {
                ++modeOne;
                EXPECT_EQ(c.oversampled, k.expected);
            }
        }
        EXPECT_GT(modeZero, 0);
        EXPECT_EQ(modeZero, modeOne);
    }
}

// The alternate route's two passes hand A through: the frame pass leaves B
// equal to A, the ceiling pass P1's spectrum equal to A's, whatever P1
// held.
TEST(CompositeRouteCalls, TheAlternatePassesHandTheBlockThrough)
{
    ClipperRig rig(kOrder, false, kRate);
    ClipStage& st = *rig.clipper->stage(0);
    std::vector<float> a(kN + 2), b(kN + 2, 0.0f), p1(kN + 2);
    for (int32_t i = 0; i < kN + 2; ++i) {
        a[i] = 20000.0f * std::sin(0.37f * static_cast<float>(i));
        p1[i] = 0.001f * a[i];
    }
    st.frameEnergyPass(kN, a.data(), b.data());
    EXPECT_TRUE(std::equal(a.begin(), a.begin() + kN, b.begin()));
    st.spectralCeilingPass(p1.data(), a.data(), kN);
    EXPECT_TRUE(p1 == a);
}

}  // namespace velorin
