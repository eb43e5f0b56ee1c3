// The processor's per-frame publication reaching the chain stages: the rows
// of the publication table, the values a table of settings cases publishes,
// and a processor on the real chain with every stage off.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <vector>

#include "app/Processor.h"
#include "chain/ProcessingChain.h"
#include "chain/ProcessorSettings.h"
#include "core/AffinitySetting.h"
#include "core/FftSpecs.h"
#include "engine/ChainConstruction.h"
#include "engine/FrameWork.h"
#include "engine/ProcessingThread.h"
#include "engine/ProcessorTeardown.h"
#include "modules/input/AnalFmDeModule.h"
#include "support/SettingsFixture.h"
#include "tests/app/FramedProcessor.h"

namespace velorin {

namespace {

struct ChainDeleter {
    void operator()(ProcessingChain* c) const { destroyProcessingChain(c); }
};
using ChainPtr = std::unique_ptr<ProcessingChain, ChainDeleter>;

struct AffinityTable {
    AffinityTable()
    {
        for (AffinitySetting& a : entries) a.cpu = kAffinityAllCpus;
    }
    AffinitySetting entries[25];
};

// Byte position and width of a row's field inside its record of the chain.
struct FieldPlace {
    size_t offset;
    size_t width;
};

FieldPlace fieldPlace(const ChainFlagRow& row, ProcessingChain& chain)
{
    const char* const records[3] = {reinterpret_cast<const char*>(&chain.snapshot),
                                    reinterpret_cast<const char*>(&chain.control),
                                    reinterpret_cast<const char*>(&chain.stageControls)};
    return std::visit(
        [&](const auto& rule) {
            auto& field = rule.field(chain);
            return FieldPlace{
                static_cast<size_t>(reinterpret_cast<const char*>(&field) - records[row.target]),
                sizeof field};
        },
        row.rule);
}

}  // namespace

TEST(ChainControlWiring, RowsWriteDistinctFieldsInsideTheirRecords)
{
    const size_t sizes[3] = {sizeof(ChainSnapshot), sizeof(ChainControl), sizeof(StageControls)};
    auto chain = std::make_unique<ProcessingChain>(nullptr, false, nullptr, nullptr);
    std::set<size_t> seen[3];
    for (size_t r = 0; r < kChainFlagRowCount; ++r) {
        const ChainFlagRow& row = kChainFlagRows[r];
        ASSERT_LT(row.target, 3) << row.name;
        const FieldPlace place = fieldPlace(row, *chain);
        EXPECT_LE(place.offset + place.width, sizes[row.target]) << row.name;
        EXPECT_TRUE(seen[row.target].insert(place.offset).second) << row.name;
    }
    // The stage values the processor decides; the stages write the AM
    // stereo gain themselves, and the rest keep their construction values.
    const std::set<size_t> published = {offsetof(StageControls, processingMode),
                                        offsetof(StageControls, drive),
                                        offsetof(StageControls, fmPath),
                                        offsetof(StageControls, runMultipathStereo),
                                        offsetof(StageControls, runStreamingStereo),
                                        offsetof(StageControls, compositeOn),
                                        offsetof(StageControls, keepLevel),
                                        offsetof(StageControls, compositeGate),
                                        offsetof(StageControls, secondLowPass),
                                        offsetof(StageControls, thirdLowPass),
                                        offsetof(StageControls, exactHighPass),
                                        offsetof(StageControls, brickWall),
                                        offsetof(StageControls, runHardLimit),
                                        offsetof(StageControls, hardLimiterMode),
                                        offsetof(StageControls, outputLevels),
                                        offsetof(StageControls, outputLevels) + sizeof(float),
                                        offsetof(StageControls, lowCutCorrection),
                                        offsetof(StageControls, lowCutCorrection) + 1,
                                        offsetof(StageControls, lowCutCorrection) + 2,
                                        offsetof(StageControls, lowCutCorrection) + 3,
                                        offsetof(StageControls, lowCutA),
                                        offsetof(StageControls, lowCutB)};
    EXPECT_EQ(seen[ChainFlagRow::Stage], published);
}

namespace {

// What one settings case publishes.
struct Published {
    int32_t processingMode;
    float drive;
    uint8_t multipath;
    uint8_t streaming;
    uint8_t compositeOn;
};

struct WiringCase {
    const char* name;
    std::function<void(ProcessorSettings&, ProcessorSwitches&)> setup;
    Published expected;
    std::function<void(const ProcessingChain&)> further;  // may be empty
};

// Marks the published stage values so that a row left unwritten shows.
void poisonPublished(StageControls& s)
{
    s.processingMode = -7;
    s.drive = -7.0f;
    s.runMultipathStereo = 0xA5;
    s.runStreamingStereo = 0xA5;
    s.compositeOn = 0xA5;
}

void fmOut(ProcessorSettings& s, ProcessorSwitches& sw)
{
    sw.mpxAvailable = 1;
    s.fm.enabled = 1;
}

}  // namespace

TEST(ChainControlWiring, PublishedStageValuesForATableOfSettingsCases)
{
    initFftSpecs();
    AffinityTable table;
    ChainPtr chain(createProcessingChain(table.entries, false, nullptr, nullptr));
    ASSERT_NE(chain, nullptr);

    const float pilotShare = 1.0f - 0.01f * 9.0f;  // the pilot's 9 % at 44.1 kHz
    const WiringCase cases[] = {
        {"factory settings",
         [](ProcessorSettings&, ProcessorSwitches&) {},
         {1, 1.0f, 0, 0, 0},
         [](const ProcessingChain& c) {
             EXPECT_EQ(c.snapshot.cpuMode, 1);
             EXPECT_EQ(c.control.runFakeStereo, 0);
         }},
        {"multipath stereo switch",
         [](ProcessorSettings& s, ProcessorSwitches&) { s.stereo[2].enabled = 1; },
         {1, 1.0f, 1, 0, 0},
         {}},
        {"streaming stereo switch",
         [](ProcessorSettings& s, ProcessorSwitches&) { s.stereo[3].enabled = 1; },
         {1, 1.0f, 0, 1, 0},
         {}},
        {"stereo image switches are not the output stereo steps",
         [](ProcessorSettings& s, ProcessorSwitches&) { s.stereo[0].enabled = s.stereo[1].enabled = 1; },
         {1, 1.0f, 0, 0, 0},
         {}},
        {"FM output with its pre-emphasis",
         fmOut,
         {1, 1.0f, 0, 0, 1},
         [](const ProcessingChain& c) { EXPECT_EQ(c.snapshot.fmPreemphasisActive, 1); }},
        {"FM stereo leaves the pilot's share as drive",
         [](ProcessorSettings& s, ProcessorSwitches& sw) {
             fmOut(s, sw);
             s.fm.stereoEncoder = 1;
         },
         {1, pilotShare, 0, 0, 1},
         [pilotShare](const ProcessingChain& c) {
             EXPECT_FLOAT_EQ(c.snapshot.compositeAudioShare, pilotShare);
         }},
        {"FM without pre-emphasis, RF mask limiter on",
         [](ProcessorSettings& s, ProcessorSwitches& sw) {
             fmOut(s, sw);
             s.fm.preemphasisOn = 0;
             sw.zezararoze = 1;
         },
         {1, 1.0f, 0, 0, 1},
         [](const ProcessingChain& c) { EXPECT_EQ(c.control.zezararozeOn, 1); }},
        {"FM without pre-emphasis and without the RF mask limiter",
         [](ProcessorSettings& s, ProcessorSwitches& sw) {
             fmOut(s, sw);
             s.fm.preemphasisOn = 0;
         },
         {1, 1.0f, 0, 0, 0},
         {}},
        {"FM with an emphasis mode that means none",
         [](ProcessorSettings& s, ProcessorSwitches& sw) {
             fmOut(s, sw);
             s.outputEmphasis.mode = 2;
         },
         {1, 1.0f, 0, 0, 0},
         {}},
        {"RF mask limiter switch without the FM output",
         [](ProcessorSettings&, ProcessorSwitches& sw) {
             sw.mpxAvailable = 1;
             sw.zezararoze = 1;
         },
         {1, 1.0f, 0, 0, 0},
         {}},
        {"FM output switch without FM/MPX availability",
         [](ProcessorSettings& s, ProcessorSwitches&) { s.fm.enabled = 1; },
         {1, 1.0f, 0, 0, 0},
         {}},
        {"CPU override with the FM output",
         [](ProcessorSettings& s, ProcessorSwitches& sw) {
             fmOut(s, sw);
             sw.cpuOverride = 1;
             sw.cpuOverrideValue = 4;
         },
         {4, 1.0f, 0, 0, 1},
         [](const ProcessingChain& c) { EXPECT_EQ(c.snapshot.cpuMode, 4); }},
        {"CPU override in the AM mode",
         [](ProcessorSettings&, ProcessorSwitches& sw) {
             sw.mpxAvailable = 1;
             sw.amSignal = 1;
             sw.cpuOverride = 1;
             sw.cpuOverrideValue = 6;
         },
         {6, 1.0f, 0, 0, 0},
         {}},
        {"CPU override without an output path",
         [](ProcessorSettings&, ProcessorSwitches& sw) {
             sw.cpuOverride = 1;
             sw.cpuOverrideValue = 5;
         },
         {1, 1.0f, 0, 0, 0},
         {}},
        {"sample ring delay from the settings",
         [](ProcessorSettings& s, ProcessorSwitches&) {
             s.sampleRing.enabled = 1;
             s.sampleRing.delaySeconds = -1e-4f;
         },
         {1, 1.0f, 0, 0, 0},
         [](const ProcessingChain& c) { EXPECT_EQ(c.control.runFakeStereo, 1); }},
        {"sample ring delay below the threshold",
         [](ProcessorSettings& s, ProcessorSwitches&) {
             s.sampleRing.enabled = 1;
             s.sampleRing.delaySeconds = 1e-5f;
         },
         {1, 1.0f, 0, 0, 0},
         [](const ProcessingChain& c) { EXPECT_EQ(c.control.runFakeStereo, 0); }},
    };

    for (const WiringCase& wc : cases) {
        SCOPED_TRACE(wc.name);
        SettingsPtr settings = makeSettings();
        ASSERT_NE(settings, nullptr);
        std::unique_ptr<Processor> p(new Processor());
        p->settings = settings.get();
        p->chains[0] = chain.get();
        wc.setup(*settings, p->sw);
        poisonPublished(chain->stageControls);

        float sample = 0.0f;
        p->processSampleForcing(sample, true, 0, 44100.0f);

        const StageControls& sc = chain->stageControls;
        EXPECT_EQ(sc.processingMode, wc.expected.processingMode);
        EXPECT_FLOAT_EQ(sc.drive, wc.expected.drive);
        EXPECT_EQ(sc.runMultipathStereo, wc.expected.multipath);
        EXPECT_EQ(sc.runStreamingStereo, wc.expected.streaming);
        EXPECT_EQ(sc.compositeOn, wc.expected.compositeOn);
        // The lanes see one processing mode and one audio share.
        EXPECT_EQ(sc.processingMode, chain->snapshot.cpuMode);
        EXPECT_EQ(sc.drive, chain->snapshot.compositeAudioShare);
        if (wc.further) wc.further(*chain);
    }
}

// The transmitter low-pass flags, the band-limit bytes, the hard limit
// switch and the output level values A and B.
TEST(ChainControlWiring, PublishedLowPassLimiterAndLevelValues)
{
    initFftSpecs();
    AffinityTable table;
    ChainPtr chain(createProcessingChain(table.entries, false, nullptr, nullptr));
    ASSERT_NE(chain, nullptr);

    struct Expected {
        uint8_t second, third, exact, brickWall, hardLimit;
        float a, b;
    };
    auto amOut = [](ProcessorSwitches& sw) {
        sw.mpxAvailable = 1;
        sw.amSignal = 1;
    };
    struct Case {
        const char* name;
        std::function<void(ProcessorSettings&, ProcessorSwitches&)> setup;
        Expected expected;
    };
    const Case cases[] = {
        {"factory settings", [](ProcessorSettings&, ProcessorSwitches&) {}, {0, 0, 0, 0, 0, 1.0f, 1.0f}},
        {"FM output: the second low-pass", fmOut, {1, 0, 0, 0, 0, 1.0f, 1.0f}},
        {"AM output: the third low-pass",
         [&](ProcessorSettings&, ProcessorSwitches& sw) { amOut(sw); },
         {0, 1, 0, 0, 0, 1.0f, 1.0f}},
        {"band-limit record's exact and brick-wall bytes",
         [](ProcessorSettings& s, ProcessorSwitches&) {
             s.bandpass.filter[0].highPassExact = true;
             s.bandpass.filter[0].lowPassBrickWall = true;
         },
         {0, 0, 1, 1, 0, 1.0f, 1.0f}},
        {"hard limit switch",
         [](ProcessorSettings& s, ProcessorSwitches&) { s.hardLimit.enabled = 1; },
         {0, 0, 0, 0, 1, 1.0f, 1.0f}},
        {"AM asymmetry upwards",
         [&](ProcessorSettings&, ProcessorSwitches& sw) {
             amOut(sw);
             sw.amAsymmetry = 1;
             sw.amAsymmetryStrength = 1.4f;
         },
         {0, 1, 0, 0, 0, 1.4f, 1.0f}},
        {"AM asymmetry downwards",
         [&](ProcessorSettings&, ProcessorSwitches& sw) {
             amOut(sw);
             sw.amAsymmetry = 1;
             sw.amAsymmetryStrength = 1.4f;
             sw.amAsymmetryDirection = 1;
         },
         {0, 1, 0, 0, 0, 1.0f, 1.4f}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SettingsPtr settings = makeSettings();
        ASSERT_NE(settings, nullptr);
        std::unique_ptr<Processor> p(new Processor());
        p->settings = settings.get();
        p->chains[0] = chain.get();
        c.setup(*settings, p->sw);
        StageControls& sc = chain->stageControls;
        sc.secondLowPass = sc.thirdLowPass = sc.exactHighPass = sc.brickWall = sc.runHardLimit = 0xA5;
        sc.outputLevels[0] = sc.outputLevels[1] = -7.0f;

        float sample = 0.0f;
        p->processSampleForcing(sample, true, 0, 44100.0f);
        EXPECT_EQ(sc.secondLowPass, c.expected.second);
        EXPECT_EQ(sc.thirdLowPass, c.expected.third);
        EXPECT_EQ(sc.exactHighPass, c.expected.exact);
        EXPECT_EQ(sc.brickWall, c.expected.brickWall);
        EXPECT_EQ(sc.runHardLimit, c.expected.hardLimit);
        EXPECT_FLOAT_EQ(sc.outputLevels[0], c.expected.a);
        EXPECT_FLOAT_EQ(sc.outputLevels[1], c.expected.b);
    }
}

// ---- The real chain in the frame path, every stage off ----

namespace {

// Records each lane's chain block when the input conversion has filled it
// and measures how far the main chain's result lies from it, sample by
// sample.
struct ChainBlockProbe {
    static constexpr int32_t kStride = 4224;
    static float saved[kMaxLanes][2 * kStride];
    static int32_t length[kMaxLanes];
    static int32_t channels[kMaxLanes];
    static double worst[kMaxLanes];
    static std::atomic<int64_t> blocks;

    static void probe(ProcessingThread* lane, int32_t point)
    {
        const int32_t i = lane->lane;
        if (point == 0)  // the block's start, before its input conversion
            return;
        if (point == 1) {
            length[i] = lane->params.processingLength;
            channels[i] = lane->params.channels;
            for (int32_t c = 0; c < channels[i]; ++c)
                std::memcpy(saved[i] + c * kStride, lane->chainBlock + c * kStride,
                            sizeof(float) * length[i]);
            return;
        }
        blocks.fetch_add(1);
        for (int32_t c = 0; c < channels[i]; ++c) {
            for (int32_t k = 0; k < length[i]; ++k) {
                const double d = std::fabs(static_cast<double>(lane->chainBlock[c * kStride + k]) -
                                           saved[i][c * kStride + k]);
                if (!(d <= worst[i])) worst[i] = d;
            }
        }
    }

    static double worstOfAll()
    {
        double w = 0.0;
        for (double v : worst) w = std::max(w, v);
        return w;
    }
};

float ChainBlockProbe::saved[kMaxLanes][2 * kStride];
int32_t ChainBlockProbe::length[kMaxLanes];
int32_t ChainBlockProbe::channels[kMaxLanes];
double ChainBlockProbe::worst[kMaxLanes];
std::atomic<int64_t> ChainBlockProbe::blocks{0};

struct ProbeInstalled {
    ProbeInstalled()
    {
        ChainBlockProbe::blocks = 0;
        std::fill(std::begin(ChainBlockProbe::worst), std::end(ChainBlockProbe::worst), 0.0);
        ProcessingThread::blockProbe.store(&ChainBlockProbe::probe);
    }
    ~ProbeInstalled() { ProcessingThread::blockProbe.store(nullptr); }
};

float testSignal(int64_t t, int c)
{
    uint32_t s = static_cast<uint32_t>(t) * 2654435761u + (c ? 0x9e3779b9u : 0x7f4a7c15u);
    s ^= s >> 15;
    s *= 2246822519u;
    s ^= s >> 13;
    return 30000.0f * (static_cast<float>(s >> 8) / 8388608.0f - 1.0f);
}

}  // namespace

TEST(ChainControlWiring, EveryStageOffPassesTheInputThroughTheRealChain)
{
    const int64_t frames = 24 * 2048;
    std::map<int32_t, std::vector<float>> outputs;
    std::map<int32_t, int32_t> delays;
    for (int32_t lanes : {0, 1, 4}) {
        SCOPED_TRACE(lanes);
        ProbeInstalled probe;
        FramedProcessor rig(lanes);
        ASSERT_TRUE(rig.framework && rig.chain);
        Processor& p = *rig.p;
        // The FM stereo-noise detector runs: it only reads the blocks.
        p.settings->analFmDe.on = 1;

        std::vector<float> in(2 * frames);
        std::vector<float>& out = outputs[lanes];
        out.resize(2 * frames);
        for (int64_t t = 0; t < frames; ++t) {
            for (int c = 0; c < 2; ++c) {
                float s = testSignal(t, c);
                // What the input guard makes of it: plus the frame's tiny noise.
                in[2 * t + c] = s + p.tinyNoise[t & (kTinyNoiseSize - 1)];
                p.processSample(s, c, 44100.0f);
                out[2 * t + c] = s;
            }
        }
        const int32_t delay = p.latencyTotal / 2;
        delays[lanes] = delay;
        EXPECT_EQ(delay, 4096 + std::max(lanes - 1, 0) * 2048);
        // Stopping the lanes makes their counts final (and theirs to read).
        stopFramePath(rig.framework);
        EXPECT_EQ(rig.chain->stageControls.processingMode, 1);
        EXPECT_GT(rig.chain->analFmDe->ringReadPosition(), 0) << "the detector analysed frames";
        tearDownFramePath(rig.framework, rig.chain);

        // The chain leaves every block as it came, but for the noise floor
        // its first main stage always adds (below 1e-9, plus the rounding
        // of that addition).
        EXPECT_GE(ChainBlockProbe::blocks.load(), 20);
        EXPECT_LE(ChainBlockProbe::worstOfAll(), 2e-9);

        // Before the latency only that noise floor comes out; after it the
        // input, within the rounding of the frame path's windowed
        // overlap-add: the block goes into the chain times the synthesis
        // window and leaves it times the analysis ratio, and the two window
        // weights of a sample add up to 1 only to a few parts in 10^7 in
        // single precision.
        double worst = 0.0;
        for (int64_t t = 0; t < frames; ++t) {
            for (int c = 0; c < 2; ++c) {
                const float got = out[2 * t + c];
                if (t < delay) {
                    ASSERT_LE(std::fabs(got), 2e-9f) << t;
                    continue;
                }
                const float want = in[2 * (t - delay) + c];
                const double rel = std::fabs(static_cast<double>(got) - want) /
                                   std::max(std::fabs(want), 1.0f);
                worst = std::max(worst, rel);
            }
        }
        EXPECT_LT(worst, 1e-6);
    }

    // The lane count changes the latency, not a single bit of the output.
    for (int32_t lanes : {1, 4}) {
        SCOPED_TRACE(lanes);
        const std::vector<float>& a = outputs[0];
        const std::vector<float>& b = outputs[lanes];
        const int64_t d0 = delays[0];
        const int64_t d = delays[lanes];
        int64_t differing = 0;
        for (int64_t t = 0; t + d < frames; ++t) {
            if (std::memcmp(&a[2 * (t + d0)], &b[2 * (t + d)], 2 * sizeof(float)) != 0) ++differing;
        }
        EXPECT_EQ(differing, 0);
    }
}

}  // namespace velorin
