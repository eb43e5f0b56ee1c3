// The L-R stereo reverb: its room model and the stage on real framing.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "core/AlignedAlloc.h"
#include "modules/ModuleTestSupport.h"
#include "modules/stereo/StereoReverb.h"

namespace velorin {

template <>
struct ModuleStateAccess<StereoReverb> {
    static auto& chunksDone(StereoReverb& m) { return m.chunksDone; }
    static auto& chunkCount(StereoReverb& m) { return m.chunkCount; }
    static auto& modelsStarted(StereoReverb& m) { return m.modelsStarted; }
    static auto& imageBound(StereoReverb& m) { return m.imageBound; }
    static auto& cached(StereoReverb& m) { return m.cached; }
};
using StereoReverbState = ModuleStateAccess<StereoReverb>;

namespace {

struct ReverbRig {
    explicit ReverbRig(int32_t overlap = 3072) : lane(4096, overlap)
    {
        eq->setDefaults();
        module = makeAligned<StereoReverb>(settings.get(), eq.get(), 0);
        module->prepare(chainBlockSpec());
    }

    std::vector<std::vector<float>> run(const std::vector<std::vector<float>>& in)
    {
        uint8_t toggle = 0;
        return lane.run(
            in, [&](float* block) { module->process(blockOf(block, 2, lane.layout, &lane.work, &toggle)); });
    }

    TestLane lane;
    std::unique_ptr<StereoReverbSettings> settings = std::make_unique<StereoReverbSettings>();
    std::unique_ptr<EqualizerSettings> eq = std::make_unique<EqualizerSettings>();
    AlignedPtr<StereoReverb> module;
};

}  // namespace

// L = R passes unchanged; an impulse on one side gets a tail on L - R while
// L + R stays as it was; reflectiveness 0 is silent.
TEST(StereoReverb, SideOnlyTailAndSilentWalls)
{
    const int32_t n = 40000;
    {
        ReverbRig rig;
        rig.settings->blocking = 1;
        const auto m = noise(n, 6000.0, 3);
        const auto out = rig.run({m, m});
        for (int32_t c = 0; c < 2; ++c)
            for (int32_t i = 4096; i < n - 4096; ++i) ASSERT_NEAR(out[c][i], m[i], 0.01) << i;
        ASSERT_TRUE(rig.module->ready());
        EXPECT_EQ(StereoReverbState::chunksDone(*rig.module), StereoReverbState::chunkCount(*rig.module));
    }
    std::vector<float> impulse(n, 0.0f), zero(n, 0.0f);
    impulse[5000] = 10000.0f;
    {
        ReverbRig rig;
        rig.settings->blocking = 1;
        const auto out = rig.run({impulse, zero});
        std::vector<float> tail(n);
        for (int32_t i = 4096; i < n - 4096; ++i) {
            ASSERT_NEAR(out[0][i] + out[1][i], impulse[i], 0.02) << i;
            tail[i] = out[0][i] - out[1][i];
        }
        EXPECT_GT(rms(tail, 5100, 30000), 1.0);
    }
    {
        ReverbRig rig;
        rig.settings->blocking = 1;
        rig.settings->reflectiveness = 0.0f;
        const auto out = rig.run({impulse, zero});
        for (int32_t i = 4096; i < n - 4096; ++i) {
            ASSERT_NEAR(out[0][i], impulse[i], 1e-3) << i;
            ASSERT_NEAR(out[1][i], 0.0f, 1e-3) << i;
        }
    }
}

// The model: a room of 0.5 m gives 511 images each way; without blocking it
// grows chunk by chunk, nearest first; the wet gain or the equaliser leave it
// alone, a size change starts it again; hostile values stay finite.
TEST(StereoReverb, ModelBoundsGrowthAndRestarts)
{
    ReverbRig rig(1024);
    rig.settings->size[0] = 0.5f;
    std::vector<float> block(2 * kTestStride, 0.0f);
    const auto x = noise(4096, 3000.0, 7);
    uint8_t toggle = 0;
    auto step = [&] {
        std::copy(x.begin(), x.end(), block.begin());
        rig.module->process(blockOf(block.data(), 2, rig.lane.layout, &rig.lane.work, &toggle));
        for (int32_t i = 0; i < 4096; ++i)
            ASSERT_TRUE(std::isfinite(block[i]) && std::isfinite(block[kTestStride + i]));
    };
    step();
    StereoReverb& r = *rig.module;
    EXPECT_EQ(StereoReverbState::imageBound(r)[0], 511);
    EXPECT_EQ(StereoReverbState::modelsStarted(r), 1);
    EXPECT_GT(StereoReverbState::chunkCount(r), 1);
    EXPECT_EQ(StereoReverbState::chunksDone(r), 1);
    step();
    EXPECT_EQ(StereoReverbState::chunksDone(r), 2);
    rig.settings->wet = 0.25f;
    rig.eq->enabled = 1;
    step();
    EXPECT_EQ(StereoReverbState::modelsStarted(r), 1);
    rig.settings->size[2] = 3.0f;
    step();
    EXPECT_EQ(StereoReverbState::modelsStarted(r), 2);
    EXPECT_EQ(StereoReverbState::chunksDone(r), 1);

    rig.settings->size[0] = std::numeric_limits<float>::quiet_NaN();
    rig.settings->source[1] = 1e30f;
    rig.settings->roughness = -std::numeric_limits<float>::infinity();
    rig.settings->type = -7;
    rig.settings->wet = std::numeric_limits<float>::infinity();
    step();
    EXPECT_EQ(StereoReverbState::cached(r).size[0], 15.0f);
    EXPECT_EQ(StereoReverbState::cached(r).source[1], 1.0f);
    // A plate has no height reflections.
    rig.settings->type = 1;
    step();
    EXPECT_EQ(StereoReverbState::imageBound(r)[2], 0);
}

namespace {

// The room's response from the image sources, in double precision, with
// smooth walls: impulse[round((r - d) fs / 343)] += K^order G v per image.
struct ReferenceRoom {
    std::vector<double> response = std::vector<double>(StereoReverb::kResponseLength, 0.0);
    double lastDistance = 0.0;  // the image of the highest X, Y and Z index
};

ReferenceRoom referenceRoom(const StereoReverbSettings& s, double fs)
{
    const bool plate = s.type == 1;
    double src[3], mic[3];
    int32_t bound[3];
    for (int32_t a = 0; a < 3; ++a) {
        src[a] = double{s.size[a]} * s.source[a];
        mic[a] = double{s.size[a]} * s.microphone[a];
        bound[a] = std::min(static_cast<int32_t>(343.0 / s.size[a]), 511) + 1;
    }
    if (plate) bound[2] = 0;
    const double inverse = 1.0 / s.size[0] + 1.0 / s.size[1] + (plate ? 0.0 : 1.0 / s.size[2]);
    const double d = (plate ? 2.0 : 3.0) * s.microphoneDistance / inverse;
    const double G = plate ? d : d * d;
    auto axis = [&](int32_t a, int32_t i) {
        return i * double{s.size[a]} + ((i % 2 != 0) ? s.size[a] - mic[a] : mic[a]) - src[a];
    };
    ReferenceRoom room;
    for (int32_t i = -bound[2]; i <= bound[2]; ++i)
        for (int32_t j = -bound[1]; j <= bound[1]; ++j)
            for (int32_t k = -bound[0]; k <= bound[0]; ++k) {
                if (i == 0 && j == 0 && k == 0) continue;
                const double r = std::sqrt(std::pow(axis(0, k), 2) + std::pow(axis(1, j), 2) +
                                           std::pow(axis(2, i), 2));
                room.lastDistance = r;
                const double t = (r - d) * fs / 343.0;
                const int64_t at = static_cast<int64_t>(t + 0.5);
                if (t > 0.0 && at < StereoReverb::kResponseLength)
                    room.response[at] += std::pow(double{s.reflectiveness},
                                                  std::abs(i) + std::abs(j) + std::abs(k)) *
                                         G * (plate ? 1.0 / r : 1.0 / (r * r));
            }
    return room;
}

// First non-zero index, sum and sum-weighted mean index of a response.
struct Moments {
    int32_t first = -1;
    double sum = 0.0;
    double meanIndex = 0.0;
};

template <typename T>
Moments momentsOf(const T* x, int32_t n)
{
    Moments m;
    double weighted = 0.0;
    for (int32_t i = 0; i < n; ++i) {
        if (x[i] != 0 && m.first < 0) m.first = i;
        m.sum += x[i];
        weighted += double{x[i]} * i;
    }
    m.meanIndex = m.sum != 0.0 ? weighted / m.sum : 0.0;
    return m;
}

}  // namespace

// The model against the image sources computed in double precision: a room,
// a plate whose source and microphone sit at the same height and one whose
// heights differ (the height still parts them, with no height reflections).
// The published mirror distance is 0 until a model ran, then the distance of
// the last image source computed.
TEST(StereoReverb, ModelEqualsTheImageSources)
{
    struct Case {
        const char* name;
        int32_t type;
        float size[3];
        float sourceZ;
        float microphoneZ;
    };
    const Case cases[] = {
        {"room", 0, {31.0f, 23.0f, 17.0f}, 0.5f, 0.3f},
        {"plate, one height", 1, {9.0f, 7.0f, 2.5f}, 0.5f, 0.5f},
        {"plate, two heights", 1, {9.0f, 7.0f, 2.5f}, 0.9f, 0.1f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ReverbRig rig;
        StereoReverbSettings& s = *rig.settings;
        s.blocking = 1;
        s.roughness = 0.0f;
        s.type = c.type;
        std::copy(std::begin(c.size), std::end(c.size), s.size);
        s.source[2] = c.sourceZ;
        s.microphone[2] = c.microphoneZ;
        EXPECT_EQ(rig.module->mirrorDistance(), 0.0f);
        rig.module->update(44100.0f);
        const ReferenceRoom ref = referenceRoom(s, 44100.0);
        const Moments want = momentsOf(ref.response.data(), StereoReverb::kResponseLength);
        const Moments got = momentsOf(rig.module->roomResponse(), StereoReverb::kResponseLength);
        ASSERT_GT(want.sum, 0.0);
        EXPECT_NEAR(got.first, want.first, 1);
        EXPECT_NEAR(got.sum, want.sum, 1e-4 * want.sum);
        EXPECT_NEAR(got.meanIndex, want.meanIndex, 0.05);
        EXPECT_NEAR(rig.module->mirrorDistance(), ref.lastDistance, 1e-5 * ref.lastDistance);
    }
}

// Blocking switched on while a model grows finishes the chunks not done yet,
// once each: the response equals the one computed in a single block, and the
// published distance is that of the last image source.
TEST(StereoReverb, BlockingFinishesAGrowingModel)
{
    ReverbRig whole, grown;
    for (ReverbRig* rig : {&whole, &grown}) {
        rig->settings->roughness = 0.0f;
        rig->settings->size[0] = 4.0f;
    }
    whole.settings->blocking = 1;
    whole.module->update(44100.0f);
    for (int32_t i = 0; i < 3; ++i) grown.module->update(44100.0f);
    ASSERT_GT(StereoReverbState::chunksDone(*grown.module), 1);
    ASSERT_LT(StereoReverbState::chunksDone(*grown.module), StereoReverbState::chunkCount(*grown.module));
    const float growing = grown.module->mirrorDistance();
    EXPECT_GT(growing, 0.0f);
    grown.settings->blocking = 1;
    grown.module->update(44100.0f);
    EXPECT_EQ(StereoReverbState::chunksDone(*grown.module), StereoReverbState::chunkCount(*grown.module));
    EXPECT_EQ(StereoReverbState::modelsStarted(*grown.module), 1);
    const Moments a = momentsOf(whole.module->roomResponse(), StereoReverb::kResponseLength);
    const Moments b = momentsOf(grown.module->roomResponse(), StereoReverb::kResponseLength);
    EXPECT_EQ(a.first, b.first);
    EXPECT_NEAR(b.sum, a.sum, 1e-5 * a.sum);
    EXPECT_NEAR(b.meanIndex, a.meanIndex, 1e-3);
    EXPECT_FLOAT_EQ(grown.module->mirrorDistance(), whole.module->mirrorDistance());
    EXPECT_NE(grown.module->mirrorDistance(), growing);
}

}  // namespace velorin
