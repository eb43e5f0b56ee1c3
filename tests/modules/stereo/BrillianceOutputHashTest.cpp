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
        {"mode 0", 0, 4096, [](StereoProcessorSettings&) {}, {0x13360b9b6bf5d714ull, 0x1b77f21f91a78e0dull}},
        {"mode 1", 1, 4096, [](StereoProcessorSettings&) {}, {0x86f2815d272642efull, 0x80ec52ea5f66946bull}},
        {"mode 2", 2, 2048, [](StereoProcessorSettings&) {}, {0x7caccff9cf1f457dull, 0x774051b7de03c136ull}},
        {"mode 3 ramp",
         3,
         4096,
         [](StereoProcessorSettings&) {},
         {0xf47d53227212b5dull, 0x69cc870c49b8fa35ull}},
        {"centre bass",
         2,
         4096,
         [](StereoProcessorSettings& s) {
             s.centerBass = 1;
             s.centerBassFrequency = 150.0f;
         },
         {0xca3ff3409397a752ull, 0xa04153926a1bb4efull}},
        {"centre bass phase",
         3,
         1024,
         [](StereoProcessorSettings& s) {
             s.centerBassPhase = 1;
             s.phaseMultiplier = 1.6f;
         },
         {0x4eac27fd5c42fdb7ull, 0xf105b004942b6effull}},
        {"wider, stereo only",
         0,
         4096,
         [](StereoProcessorSettings& s) {
             s.separationMultiplier = 1.7f;
             s.phaseMultiplier = 1.3f;
             s.stereoOnly = 0.6f;
         },
         {0xbce2f495420690f0ull, 0x537f8156994da8feull}},
        {"mono leaning",
         0,
         2048,
         [](StereoProcessorSettings& s) {
             s.stereoOnly = -0.4f;
             s.equalizeMagnitudes = 1;
             s.phaseShift = 0.3f;
         },
         {0xb3f97c0998549a21ull, 0xfe495679016f7c9eull}},
        {"limited angle",
         0,
         4096,
         [](StereoProcessorSettings& s) {
             s.enabled = 1;
             s.maxAngle = 0.6f;
             s.centerAngle = 0.7f;
         },
         {0x2bdf9c04de51ad75ull, 0xb0bc5e7d22309b5cull}},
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
         {0x303860a1b8e8747cull, 0x112500590e3a747cull}},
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
        {"defaults", 4096, [](BrillianceSettings&, BrillianceModule&) {}, 0xd6e22165823419f2ull,
         0x2043cf257145e759ull},
        {"frames of 64", 4096,
         [](BrillianceSettings& s, BrillianceModule&) {
             s.frameOrder = 6;
             s.filterStrength = 0.0f;
         },
         0xae0d9a096b935d00ull, 0xbc5345fa6d41f491ull},
        {"frames of 1024, wide band", 4096,
         [](BrillianceSettings& s, BrillianceModule&) {
             s.frameOrder = 10;
             s.hpfStartHz = 900.0f;
             s.hpfEndHz = 5000.0f;
             s.stopAboveHz = 9000.0f;
         },
         0x456eeade18ce4748ull, 0x4ff8361dc3de7abbull},
        {"short blocks, AM low-pass", 2048,
         [](BrillianceSettings& s, BrillianceModule& m) {
             s.frameOrder = 7;
             s.effectStrength = 2.0f;
             m.setLowPass(4000.0f);
             m.setLowPassAllowed(false);
         },
         0x2e6fb0c647319a93ull, 0xcef9504155d10c6full},
        {"order 11 frames 9", 2048,
         [](BrillianceSettings& s, BrillianceModule& m) {
             s.frameOrder = 9;
             s.filterLevel = 0.5f;
             m.setLowPass(3000.0f);
         },
         0xd2d2414dc3852ebcull, 0x465589bd12bc8b82ull},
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
