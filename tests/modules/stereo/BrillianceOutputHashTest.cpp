// The brilliance module and its stereo processor keep their exact output:
// a hash of every output bit (and the processor's meters) over many blocks
// of music with varied settings, taken when the module landed (the
// brilliance's fast arithmetic: when it came, as its output changed by
// rounding; BrillianceTest holds it to the exact steps' output). Any change of
// arithmetic, order of operations or skipped work shows here. The FFT
// library picks its kernels by processor, so the hashes hold on the machine
// they were taken on: the check runs when VELORIN_OUTPUT_HASHES is set
// (scripts/output-hashes.sh) and is skipped in the plain suite.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <memory>

#include "core/AlignedAlloc.h"
#include "modules/ModuleTestSupport.h"
#include "modules/spectral/FftStereoProcessor.h"
#include "modules/stereo/BrillianceModule.h"

namespace velorin {

template <>
struct ModuleStateAccess<FftStereoProcessor> {
    static auto& inputSideRatio(FftStereoProcessor& m) { return m.inputSideRatio; }
    static auto& outputSideRatio(FftStereoProcessor& m) { return m.outputSideRatio; }
    static auto& inputLevelDifference(FftStereoProcessor& m) { return m.inputLevelDifference; }
    static auto& outputLevelDifference(FftStereoProcessor& m) { return m.outputLevelDifference; }
    static auto& azimuthValid(FftStereoProcessor& m) { return m.azimuthValid; }
    static auto& candidateCount(FftStereoProcessor& m) { return m.candidateCount; }
    static auto& lastEstimate(FftStereoProcessor& m) { return m.lastEstimate; }
    static auto& azimuthState(FftStereoProcessor& m) { return m.azimuthState; }
    static auto& phaseFixState(FftStereoProcessor& m) { return m.phaseFixState; }
    static auto& maxSlope(FftStereoProcessor& m) { return m.maxSlope; }
    static auto& stft(FftStereoProcessor& m) { return m.stft; }
};
using FftStereoProcessorState = ModuleStateAccess<FftStereoProcessor>;

namespace {

struct Fnv {
    uint64_t value = 1469598103934665603ull;
    void add(const void* data, size_t bytes)
    {
        const auto* p = static_cast<const unsigned char*>(data);
        for (size_t i = 0; i < bytes; ++i) value = (value ^ p[i]) * 1099511628211ull;
    }
    void add(float x) { add(&x, sizeof x); }
};

// Every block of the lane's framing over the music, hashed after `step`.
uint64_t hashBlocks(TestLane& lane, int32_t blocks, float gain, const std::function<void(float*)>& step,
                    const std::function<void(Fnv&)>& extra = {})
{
    size_t frames = 0;
    const auto in = planarMusic(lane.hop() * blocks + lane.length(), gain, &frames);
    Fnv hash;
    lane.run(in, [&](float* block) {
        step(block);
        for (int32_t c = 0; c < 2; ++c)
            hash.add(block + c * kTestStride, sizeof(float) * static_cast<size_t>(lane.length()));
        if (extra) extra(hash);
    });
    return hash.value;
}

bool hashChecksRequested()
{
    const char* flag = std::getenv("VELORIN_OUTPUT_HASHES");
    return flag != nullptr && flag[0] != '\0' && flag[0] != '0';
}

}  // namespace

TEST(OutputHash, StereoProcessorSettings)
{
    if (!hashChecksRequested()) GTEST_SKIP() << "output hashes hold on the machine they were taken on";
    struct Case {
        const char* name;
        int32_t mode;
        int32_t length;
        std::function<void(StereoProcessorSettings&)> set;
        uint64_t expected[2];  // analyze alone, the whole path
    };
    const Case cases[] = {
        {"mode 0", 0, 4096, [](StereoProcessorSettings&) {}, {0x94f139ac1059054bull, 0xa3c5fcee5f73a0e1ull}},
        {"mode 1", 1, 4096, [](StereoProcessorSettings&) {}, {0x5af01710af6e680aull, 0xe235438464c2c707ull}},
        {"mode 2", 2, 2048, [](StereoProcessorSettings&) {}, {0x5c61f3f08363433bull, 0x369175d105d82fb6ull}},
        {"mode 3 ramp",
         3,
         4096,
         [](StereoProcessorSettings&) {},
         {0x50bd907857896e38ull, 0xd65e200f7b2a9156ull}},
        {"centre bass",
         2,
         4096,
         [](StereoProcessorSettings& s) {
             s.centerBass = 1;
             s.centerBassFrequency = 150.0f;
         },
         {0xe3e0ce70f48ac301ull, 0x967ee9af8517c663ull}},
        {"centre bass phase",
         3,
         1024,
         [](StereoProcessorSettings& s) {
             s.centerBassPhase = 1;
             s.phaseMultiplier = 1.6f;
         },
         {0x99440352a7749b02ull, 0xaa1d36f5ff0aa72aull}},
        {"wider, stereo only",
         0,
         4096,
         [](StereoProcessorSettings& s) {
             s.separationMultiplier = 1.7f;
             s.phaseMultiplier = 1.3f;
             s.stereoOnly = 0.6f;
         },
         {0xa076dfadea0e543full, 0xe62c7e740c82f334ull}},
        {"mono leaning",
         0,
         2048,
         [](StereoProcessorSettings& s) {
             s.stereoOnly = -0.4f;
             s.equalizeMagnitudes = 1;
             s.phaseShift = 0.3f;
         },
         {0x6fd494bf2c7916d1ull, 0xc26dde75181272e0ull}},
        {"limited angle",
         0,
         4096,
         [](StereoProcessorSettings& s) {
             s.enabled = 1;
             s.maxAngle = 0.6f;
             s.centerAngle = 0.7f;
         },
         {0xd459249365f9d552ull, 0xb63e3762cac06d62ull}},
        {"azimuth and fix",
         2,
         4096,
         [](StereoProcessorSettings& s) {
             s.azimuthEnabled = 1;
             s.azimuthLimit = 40.0f;
             s.azimuthSpeed = 20.0f;
             s.phaseFixEnabled = 1;
             s.phaseFixBadThreshold = 10.0f;
             s.phaseFixTriggerSeconds = 0.2f;
             s.phaseFixStep = 0.1f;
             s.phaseFixGoodThreshold = 0.9f;
         },
         {0x8f9d24fd9f438d97ull, 0xd21be26ec801ebe4ull}},
    };
    for (const Case& c : cases) {
        for (const bool whole : {false, true}) {
            StereoProcessorSettings settings;
            settings.mode = c.mode;
            settings.applyMode();
            c.set(settings);
            auto processor = std::make_unique<FftStereoProcessor>(&settings);
            ASSERT_TRUE(processor->prepare(chainBlockSpec()));
            TestLane lane(c.length, c.length / 2);
            uint8_t toggle = 0;
            const uint64_t hash = hashBlocks(
                lane, 150, 1.0f,
                [&](float* block) {
                    processor->setAnalysisOnly(!whole);
                    processor->setWideEnvelope(c.mode == 3);
                    processor->process(blockOf(block, 2, lane.layout, &lane.work, &toggle));
                },
                [&](Fnv& h) {
                    h.add(FftStereoProcessorState::inputSideRatio(*processor));
                    h.add(FftStereoProcessorState::outputSideRatio(*processor));
                    h.add(FftStereoProcessorState::inputLevelDifference(*processor));
                    h.add(FftStereoProcessorState::outputLevelDifference(*processor));
                    h.add(FftStereoProcessorState::azimuthState(*processor));
                    h.add(FftStereoProcessorState::phaseFixState(*processor));
                });
            EXPECT_EQ(hash, c.expected[whole ? 1 : 0]) << c.name << (whole ? ", whole path" : ", analyze");
        }
    }
}

TEST(OutputHash, Brilliance)
{
    if (!hashChecksRequested()) GTEST_SKIP() << "output hashes hold on the machine they were taken on";
    struct Case {
        const char* name;
        int32_t length;
        std::function<void(BrillianceSettings&, BrillianceModule&)> set;
        uint64_t expected;      // every step exact
        uint64_t expectedFast;  // the fast arithmetic
    };
    const Case cases[] = {
        {"defaults", 4096, [](BrillianceSettings&, BrillianceModule&) {}, 0xbed1f825813c0e29ull,
         0xb79cee7183a00f05ull},
        {"frames of 64", 4096,
         [](BrillianceSettings& s, BrillianceModule&) {
             s.frameOrder = 6;
             s.filterStrength = 0.0f;
         },
         0xde40c932bc739607ull, 0x0360a3b5ecc42a07ull},
        {"frames of 1024, wide band", 4096,
         [](BrillianceSettings& s, BrillianceModule&) {
             s.frameOrder = 10;
             s.hpfStartHz = 900.0f;
             s.hpfEndHz = 5000.0f;
             s.stopAboveHz = 9000.0f;
         },
         0x7461e370e5bc8e8bull, 0xfd280b34e36f8ce2ull},
        {"short blocks, AM low-pass", 2048,
         [](BrillianceSettings& s, BrillianceModule& m) {
             s.frameOrder = 7;
             s.effectStrength = 2.0f;
             m.setLowPass(4000.0f);
             m.setLowPassAllowed(false);
         },
         0x869ee4ebbc546454ull, 0x0420686e639a71b6ull},
        {"order 11 frames 9", 2048,
         [](BrillianceSettings& s, BrillianceModule& m) {
             s.frameOrder = 9;
             s.filterLevel = 0.5f;
             m.setLowPass(3000.0f);
         },
         0x2db5d85caa8e04c2ull, 0x6cfc12fbef5b02a2ull},
    };
    for (const Case& c : cases) {
        for (const bool fast : {false, true}) {
            BrillianceSettings settings;
            auto module = makeAligned<BrillianceModule>("test", &settings);
            ASSERT_TRUE(module->prepare(chainBlockSpec()));
            c.set(settings, *module);
            module->setFastArithmetic(fast ? 1 : 0);
            TestLane lane(c.length, c.length / 2);
            std::vector<float> common(2 * kTestStride + 64, 0.0f);
            uint8_t toggle = 0;
            const uint64_t hash = hashBlocks(lane, c.length == 4096 ? 60 : 100, 1.0f, [&](float* block) {
                module->process(
                    withScratch(blockOf(block, 2, lane.layout, &lane.work, &toggle), common.data()));
            });
            EXPECT_EQ(hash, fast ? c.expectedFast : c.expected) << c.name << (fast ? ", fast" : "");
        }
    }
}

}  // namespace velorin
