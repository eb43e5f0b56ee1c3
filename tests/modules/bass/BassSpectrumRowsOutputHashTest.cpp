// The bass modules and the block convolver keep their exact output bits
// whichever rows their transforms run through: a hash of every output bit
// over blocks of music, taken with the in-place transforms the FFT kit
// staged. The paths covered are those whose spectra moved to rows of their
// own: the bass boost's band limits (a long block and a short, extended
// one), the bass exciter's three low-passes (deep bass and the second
// step), the Basstardizer's output filters, mix and cleanup (the mix with
// the inverse's 1/N folded in) and its legacy form, and the convolver below
// 2^15 points and from there on (where an in-place plan of other bits must
// stay). The FFT library picks its kernels by processor, so the hashes hold
// on the machine they were taken on: the check runs when
// VELORIN_OUTPUT_HASHES is set and is skipped in the plain suite.
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>

#include "core/AlignedAlloc.h"
#include "modules/ModuleTestSupport.h"
#include "modules/bass/BassBoost.h"
#include "modules/bass/BassExciter.h"
#include "modules/bass/Basstardizer.h"
#include "modules/phase/BlockFirConvolver.h"

namespace velorin {
namespace {

bool hashChecksRequested()
{
    const char* flag = std::getenv("VELORIN_OUTPUT_HASHES");
    return flag != nullptr && flag[0] != '\0' && flag[0] != '0';
}

uint64_t hashOf(const std::vector<std::vector<float>>& out)
{
    uint64_t value = 1469598103934665603ull;
    for (const auto& channel : out) {
        const auto* p = reinterpret_cast<const unsigned char*>(channel.data());
        for (size_t i = 0; i < channel.size() * sizeof(float); ++i) value = (value ^ p[i]) * 1099511628211ull;
    }
    return value;
}

std::vector<std::vector<float>> music(TestLane& lane, int32_t blocks)
{
    size_t frames = 0;
    return planarMusic(lane.hop() * blocks + lane.length(), 1.5f, &frames);
}

// A module that works on interleaved pairs, run over the lane's planar
// blocks: `step` gets the pairs and a row for its output.
std::vector<std::vector<float>> runInterleaved(TestLane& lane, const std::vector<std::vector<float>>& in,
                                               const std::function<void(float*, float*)>& step)
{
    std::vector<float> pairs(2 * kTestStride + 64), out(2 * kTestStride + 64);
    const int32_t n = lane.length();
    return lane.run(in, [&](float* b) {
        for (int32_t i = 0; i < n; ++i) {
            pairs[2 * i] = b[i];
            pairs[2 * i + 1] = b[kTestStride + i];
        }
        step(pairs.data(), out.data());
        for (int32_t i = 0; i < n; ++i) {
            b[i] = pairs[2 * i];
            b[kTestStride + i] = pairs[2 * i + 1];
        }
    });
}

uint64_t boostHash(int32_t length, int32_t overlap, uint8_t preserveLouderPeaks)
{
    TestLane lane(length, overlap);
    BassBoostSettings s;
    s.preserveLouderPeaks = preserveLouderPeaks;
    auto m = makeAligned<BassBoost>(&s);
    EXPECT_TRUE(m->prepare(chainBlockSpec()));
    return hashOf(runInterleaved(lane, music(lane, 24), [&](float* pairs, float*) {
        BlockContext c = blockOf(pairs, 2, lane.layout, &lane.work);
        c.interleaved = true;
        m->process(c);
    }));
}

uint64_t exciterHash(float deep, uint8_t twoSteps)
{
    TestLane lane(4096, 2048);
    BassExciterSettings s;
    s.amount = deep;
    s.twoSteps = twoSteps;
    auto m = makeAligned<BassExciter>(&s);
    EXPECT_TRUE(m->prepare(chainBlockSpec()));
    return hashOf(runInterleaved(lane, music(lane, 24), [&](float* pairs, float* out) {
        m->process(interleavedOf(blockOf(pairs, 2, lane.layout, &lane.work, nullptr, out)));
        std::copy(out, out + 2 * lane.length(), pairs);
    }));
}

uint64_t basstardizerHash(bool immersive, float cleanup)
{
    TestLane lane(4096, 2048);
    ImmersiveBassSettings immersiveBlock;
    LegacyBassBoostSettings legacyBlock;
    BasstardizerSettings& s = immersive ? static_cast<BasstardizerSettings&>(immersiveBlock) : legacyBlock;
    s.cleanupAmount = cleanup;
    auto m = makeAligned<Basstardizer>(immersive, &s);
    uint8_t toggle = 0;
    return hashOf(lane.run(music(lane, 24), [&](float* block) {
        m->process(blockOf(block, 2, lane.layout, &lane.work, &toggle));
    }));
}

template <class Core>
uint64_t convolverHash(int32_t length, int32_t overlap, int32_t taps)
{
    TestLane lane(length, overlap);
    AlignedPtr<Core> core = makeAligned<Core>();
    core->prepare(chainBlockSpec());
    const std::vector<float> values = noise(taps, 1.0, 11);
    float* storage = core->tapStorage();
    for (int32_t j = 0; j < taps; ++j)
        storage[j] = values[j] * static_cast<float>(std::exp(-4.0 * (taps - 1 - j) / taps));
    core->setTapCounts(0, taps);
    uint8_t toggle = 0;
    return hashOf(lane.run(music(lane, 40), [&](float* block) {
        core->setDesign(0.0f, false);
        core->process(blockOf(block, 2, lane.layout, &lane.work, &toggle));
    }));
}

}  // namespace

TEST(OutputHash, BassSpectrumRows)
{
    if (!hashChecksRequested()) GTEST_SKIP() << "output hashes hold on the machine they were taken on";
    struct Case {
        const char* name;
        std::function<uint64_t()> hash;
        uint64_t expected;
    };
    const Case cases[] = {
        {"boost, peaks kept", [] { return boostHash(4096, 2048, 1); }, 0xd8bbd0d7f72bfc3aull},
        {"boost, short blocks", [] { return boostHash(512, 256, 1); }, 0x98ef1ff1a99b8b3aull},
        {"boost, soft clip alone", [] { return boostHash(2048, 1024, 0); }, 0x533abd3bf8f181c9ull},
        {"exciter, deep bass", [] { return exciterHash(50.0f, 0); }, 0xe1dd71c24285c50dull},
        {"exciter, two steps", [] { return exciterHash(0.0f, 1); }, 0xe4f7bc109366470cull},
        {"exciter, deep bass and two steps", [] { return exciterHash(80.0f, 1); }, 0xad2cb0dfd7b4f0efull},
        {"immersive", [] { return basstardizerHash(true, 0.0f); }, 0xb5abaaa6803dd963ull},
        {"immersive, cleanup", [] { return basstardizerHash(true, 0.6f); }, 0x14f25374a0da0a2eull},
        {"legacy", [] { return basstardizerHash(false, 0.0f); }, 0x5be59e456c502e8bull},
        {"convolver, 2^13 points", [] { return convolverHash<PhaseDelayCore>(4096, 1024, 700); },
         0x5c4d0297c2da2854ull},
        {"convolver, 2^14 points, full overlap",
         [] { return convolverHash<PhaseDelayCore>(4096, 3072, 9000); }, 0x1a65fe0014955e5eull},
        {"convolver, 2^16 points", [] { return convolverHash<StereoReverbCore>(4096, 3072, 30000); },
         0xf9796d9aeda1c28dull},
    };
    for (const Case& c : cases) EXPECT_EQ(c.hash(), c.expected) << c.name;
}

}  // namespace velorin
