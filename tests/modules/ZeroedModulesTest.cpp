// Modules whose band signals, histories and tails are not cleared at
// construction (their storage is, or every value is written before it is
// read): a new module on heap memory that held other values processes
// exactly as one on memory that held something else.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <vector>

#include "ModuleTestSupport.h"
#include "RepairTestSupport.h"
#include "core/AlignedAlloc.h"
#include "dsp/CompositeEncoder.h"
#include "dsp/FftProcessor.h"
#include "modules/fftdynamics/NoiseGate.h"
#include "modules/fftdynamics/OldMultiband.h"
#include "modules/fftdynamics/StereoBoostCore.h"
#include "modules/restoration/Declipper.h"
#include "modules/restoration/Dequantizer.h"
#include "modules/restoration/TrueBass.h"
#include "modules/stages/HardLimiter.h"

namespace velorin {

namespace {

constexpr int32_t kTotal = 6 * 4096;

// Leaves freed heap blocks of each size filled with the byte, so that the
// next objects of those sizes are likely to land on them.
void soilHeap(const std::vector<size_t>& sizes, unsigned char byte)
{
    for (int32_t round = 0; round < 3; ++round) {
        std::vector<void*> blocks;
        for (size_t size : sizes) {
            void* block = allocAligned64(static_cast<int32_t>(size));
            ASSERT_NE(block, nullptr);
            std::memset(block, byte, size);
            blocks.push_back(block);
        }
        for (void* block : blocks) freeAligned(block);
    }
}

std::vector<std::vector<float>> stereoProgramme()
{
    std::vector<float> left = noise(kTotal, 3000.0, 7);
    std::vector<float> right = noise(kTotal, 3000.0, 8);
    const std::vector<float> low = sine(kTotal, 90.0, 9000.0);
    const std::vector<float> mid = sine(kTotal, 1500.0, 6000.0);
    for (int32_t i = 0; i < kTotal; ++i) {
        left[i] += low[i] + mid[i];
        right[i] += 0.5f * low[i] - mid[i];
    }
    return {left, right};
}

// Interleaved stereo sine at 90 % of full scale, clipped at 50 %.
std::vector<float> clippedSine()
{
    return clipped(stereoSine(kTotal, 313.0, 0.9 * 32768.0), 0.5f * 32768.0f);
}

std::vector<float> flatten(const std::vector<std::vector<float>>& channels)
{
    std::vector<float> all;
    for (const std::vector<float>& c : channels) all.insert(all.end(), c.begin(), c.end());
    return all;
}

struct Case {
    const char* name;
    std::vector<size_t> sizes;  // of the objects the module is built from
    std::function<std::vector<float>()> run;
};

std::vector<float> runNoiseGate()
{
    TestLane lane(4096, 2048);
    NoiseGateSettings settings;
    for (int b = 1; b <= 7; ++b) settings.bandThreshold[b] = 40.96f;
    AlignedPtr<NoiseGate> gate = NoiseGate::create(&settings);
    return flatten(lane.run(
        stereoProgramme(), [&](float* block) { gate->process(blockOf(block, 2, lane.layout, &lane.work)); }));
}

std::vector<float> runOldMultiband()
{
    TestLane lane(4096, 2048);
    OldMultibandSettings settings;
    settings.enabled = 1;
    AlignedPtr<OldMultiband> module = OldMultiband::create(&settings);
    module->setStereoBoost(true);
    return flatten(lane.run(stereoProgramme(), [&](float* block) {
        module->process(blockOf(block, 2, lane.layout, &lane.work));
    }));
}

std::vector<float> runStereoBoost()
{
    TestLane lane(4096, 2048);
    StereoBoostParams params;
    AlignedPtr<StereoBoostCore> core = StereoBoostCore::create(&params);
    return flatten(lane.run(
        stereoProgramme(), [&](float* block) { core->process(blockOf(block, 2, lane.layout, &lane.work)); }));
}

std::vector<float> runTrueBass()
{
    TestLane lane(4096, 2048);
    TrueBassSettings settings;
    AlignedPtr<TrueBass> module = makeAligned<TrueBass>(&settings);
    module->prepare(chainBlockSpec());
    std::vector<float> generated(2 * TrueBassStage::kStride + 64);
    uint8_t toggle = 0;
    return flatten(lane.run(stereoProgramme(), [&](float* block) {
        module->stage(0)->process(blockOf(block, 2, lane.layout, &lane.work, &toggle, generated.data()));
        for (int32_t c = 0; c < 2; ++c)
            std::copy_n(generated.data() + c * TrueBassStage::kStride, lane.length(),
                        block + c * kTestStride);
    }));
}

std::vector<float> runDeclipper()
{
    LaneFraming lane(12);
    DeclipperSettings settings;
    settings.enabled = 1;
    AlignedPtr<Declipper> engine = Declipper::create(&settings, 10);
    AlignedPtr<DeclipperStage> stage = DeclipperStage::create(engine.get());
    return runBlocks(lane, clippedSine(), [&](float* block) { stage->process(lane.context(block)); });
}

std::vector<float> runDequantizer()
{
    LaneFraming lane(12);
    DequantizerSettings settings;
    AlignedPtr<Dequantizer> engine = Dequantizer::create(&settings, 50);
    AlignedPtr<DequantizerStage> stage = makeAligned<DequantizerStage>(engine.get());
    std::vector<float> subBlocks(2 * kPlanarStride);
    return runBlocks(lane, clippedSine(), [&](float* block) {
        BlockContext c = lane.context(block);
        c.scratch = subBlocks.data();
        stage->process(c);
    });
}

// The composite of a stand-in encoder: left + right at the 4x rate.
class SumEncoder : public CompositeEncoder {
public:
    void encode(int32_t, float* left, float* right, int32_t n, bool) override
    {
        for (int32_t i = 0; i < 4 * n; ++i) left[i] += right[i];
    }
};

// The hard limiter's 4x upsampled peaks (and, composite, the 16x composite)
// of a programme twice over full scale.
std::vector<float> runHardLimiter(bool composite)
{
    TestLane lane(4096, 2048);
    HardLimitSettings settings;
    AlignedPtr<HardLimiter> limiter = makeAligned<HardLimiter>(&settings);
    AlignedPtr<FftProcessor> upsampler = makePrepared<FftProcessor>(BlockSpec{}, -14, 0, 2, nullptr, false);
    SumEncoder encoder;
    HardLimiterOptions options;
    options.oversamplePeaks = 1;
    options.upsampler = upsampler.get();
    options.composite = composite;
    options.encoder = &encoder;
    limiter->setOptions(options);
    uint8_t toggle = 0;
    return flatten(lane.run(stereoProgramme(), [&](float* block) {
        for (int32_t i = 0; i < 2 * kTestStride; ++i) block[i] *= 2.0f;
        limiter->process(blockOf(block, 2, lane.layout, &lane.work, &toggle));
    }));
}

}  // namespace

TEST(ZeroedModules, ANewModuleOnAReusedHeapProcessesAsOnAnyOther)
{
    const Case cases[] = {
        {"noise gate", {sizeof(NoiseGate)}, runNoiseGate},
        {"old multiband", {sizeof(OldMultiband)}, runOldMultiband},
        {"stereo boost core", {sizeof(StereoBoostCore)}, runStereoBoost},
        {"True Bass", {sizeof(TrueBass), sizeof(TrueBassStage), sizeof(TrueBassStage)}, runTrueBass},
        {"declipper", {sizeof(Declipper), sizeof(DeclipperStage)}, runDeclipper},
        {"dequantizer", {sizeof(Dequantizer)}, runDequantizer},
        {"hard limiter, oversampled", {sizeof(HardLimiter)}, [] { return runHardLimiter(false); }},
        {"hard limiter, composite", {sizeof(HardLimiter)}, [] { return runHardLimiter(true); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        soilHeap(c.sizes, 0x5A);
        const std::vector<float> first = c.run();
        soilHeap(c.sizes, 0xC3);
        const std::vector<float> second = c.run();
        ASSERT_EQ(first.size(), second.size());
        bool finite = true, silent = true;
        for (float v : first) {
            finite = finite && std::isfinite(v);
            silent = silent && v == 0.0f;
        }
        EXPECT_TRUE(finite);
        EXPECT_FALSE(silent);
        EXPECT_EQ(std::memcmp(first.data(), second.data(), first.size() * sizeof(float)), 0);
    }
}

}  // namespace velorin
