// The brilliance module and its stereo processor keep their exact output:
// a hash of every output bit (and the processor's meters) over many blocks
// of music with varied settings, taken when the module landed (the
// brilliance's fast arithmetic: when it came, as its output changed by
// rounding; BrillianceTest holds it to the exact steps' output; all taken
// again when the FFT kit took its fixed plans). Any change of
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
        {"mode 0", 0, 4096, [](StereoProcessorSettings&) {}, {0xbf5f2c8e0ba19925ull, 0x1472d7297f4aadbbull}},
        {"mode 1", 1, 4096, [](StereoProcessorSettings&) {}, {0x77df25986983b5b3ull, 0x35016bc00618db30ull}},
        {"mode 2", 2, 2048, [](StereoProcessorSettings&) {}, {0x7c904a0859850d27ull, 0xd4f1b1c874108978ull}},
        {"mode 3 ramp",
         3,
         4096,
         [](StereoProcessorSettings&) {},
         {0x6337fd53d9823ae9ull, 0xd68d2fb3d9cfd533ull}},
        {"centre bass",
         2,
         4096,
         [](StereoProcessorSettings& s) {
             s.centerBass = 1;
             s.centerBassFrequency = 150.0f;
         },
         {0x7f6cf6ab4ac467c0ull, 0x10ced755670bf344ull}},
        {"centre bass phase",
         3,
         1024,
         [](StereoProcessorSettings& s) {
             s.centerBassPhase = 1;
             s.phaseMultiplier = 1.6f;
         },
         {0x16de722157fdb1a4ull, 0xf0a1122d1169ed67ull}},
        {"wider, stereo only",
         0,
         4096,
         [](StereoProcessorSettings& s) {
             s.separationMultiplier = 1.7f;
             s.phaseMultiplier = 1.3f;
             s.stereoOnly = 0.6f;
         },
         {0x5760c4d223754719ull, 0x4751a343a944acdbull}},
        {"mono leaning",
         0,
         2048,
         [](StereoProcessorSettings& s) {
             s.stereoOnly = -0.4f;
             s.equalizeMagnitudes = 1;
             s.phaseShift = 0.3f;
         },
         {0x8043d05ab6a527feull, 0xb9c9f0b85b5271dcull}},
        {"limited angle",
         0,
         4096,
         [](StereoProcessorSettings& s) {
             s.enabled = 1;
             s.maxAngle = 0.6f;
             s.centerAngle = 0.7f;
         },
         {0xd85011e094d04afdull, 0x1f381d0f17e5704dull}},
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
         {0x1eac592326fa3669ull, 0x8f1b3fbe12ac9eb2ull}},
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
        {"defaults", 4096, [](BrillianceSettings&, BrillianceModule&) {}, 0x11c3f7e9b500dbull,
         0x48be8a2b36c3e0f4ull},
        {"frames of 64", 4096,
         [](BrillianceSettings& s, BrillianceModule&) {
             s.frameOrder = 6;
             s.filterStrength = 0.0f;
         },
         0x81b4e9660ace06eaull, 0xfbc6c5d320184c53ull},
        {"frames of 1024, wide band", 4096,
         [](BrillianceSettings& s, BrillianceModule&) {
             s.frameOrder = 10;
             s.hpfStartHz = 900.0f;
             s.hpfEndHz = 5000.0f;
             s.stopAboveHz = 9000.0f;
         },
         0xabdbb0bd3a4df4f2ull, 0x19ace40364145869ull},
        {"short blocks, AM low-pass", 2048,
         [](BrillianceSettings& s, BrillianceModule& m) {
             s.frameOrder = 7;
             s.effectStrength = 2.0f;
             m.setLowPass(4000.0f);
             m.setLowPassAllowed(false);
         },
         0x67b838898825918eull, 0xb8f01356a12187e3ull},
        {"order 11 frames 9", 2048,
         [](BrillianceSettings& s, BrillianceModule& m) {
             s.frameOrder = 9;
             s.filterLevel = 0.5f;
             m.setLowPass(3000.0f);
         },
         0x3425bf580cce5fc0ull, 0x524e98aa5000266eull},
    };
    for (const Case& c : cases) {
        for (const bool fast : {false, true}) {
            BrillianceSettings settings;
            auto module = makeAligned<BrillianceModule>(&settings);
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
