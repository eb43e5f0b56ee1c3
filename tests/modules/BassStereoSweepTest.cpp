// The phase delay, stereo reverb and highs exciter with each settings field
// at values a settings file or a request can hold (0, -1, 1e30, not a
// number, both infinities, the integer extremes), one field at a time, on
// noise: every output sample stays finite, and back at the defaults too.
#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <memory>

#include "ModuleTestSupport.h"
#include "core/AlignedAlloc.h"
#include "modules/bass/BassBoost.h"
#include "modules/bass/BassClipper.h"
#include "modules/bass/BassExciter.h"
#include "modules/bass/Basstardizer.h"
#include "modules/phase/ConvolverState.h"
#include "modules/phase/PhaseDelay.h"
#include "modules/restoration/TrueBass.h"
#include "modules/stereo/BrillianceModule.h"
#include "modules/stereo/HighsExciter.h"
#include "modules/stereo/StereoDelay.h"
#include "modules/stereo/StereoReverb.h"

namespace velorin {

template <>
struct ModuleStateAccess<PhaseDelay> {
    static auto& core(PhaseDelay& m) { return m.core; }
};
using PhaseDelayState = ModuleStateAccess<PhaseDelay>;

namespace {

constexpr const auto& kBadValues = kHostileSettingValues;

// One field of a block set to a value (converted as a settings file would).
template <class Block>
using Setter = std::function<void(Block&, double)>;

template <class Block, class T>
Setter<Block> set(T Block::*field)
{
    return [field](Block& b, double v) {
        if constexpr (std::is_floating_point_v<T>)
            b.*field = static_cast<T>(v);
        else
            b.*field = std::isfinite(v) ? static_cast<T>(std::clamp(v, -2147483648.0, 2147483647.0)) : T{};
    };
}

// Each setter at each bad value for two blocks, then two blocks at the
// defaults: all finite.
template <class Block>
void sweep(const char* name, Block& live, const std::vector<Setter<Block>>& setters,
           const std::function<void(float*)>& process)
{
    const Block defaults = live;
    std::vector<float> block(2 * kTestStride);
    auto run = [&](const char* what, double value) {
        for (int32_t b = 0; b < 2; ++b) {
            const auto x = noise(4096, 6000.0, 3 + b);
            const auto y = noise(4096, 6000.0, 9 + b);
            std::copy(x.begin(), x.end(), block.begin());
            std::copy(y.begin(), y.end(), block.begin() + kTestStride);
            process(block.data());
            for (int32_t c = 0; c < 2; ++c)
                for (int32_t i = 0; i < 4096; ++i)
                    ASSERT_TRUE(std::isfinite(block[c * kTestStride + i]))
                        << name << " " << what << " " << value;
        }
    };
    for (size_t f = 0; f < setters.size(); ++f) {
        for (double v : kBadValues) {
            live = defaults;
            setters[f](live, v);
            run("field", static_cast<double>(f));
            live = defaults;
            run("defaults after field", static_cast<double>(f));
        }
    }
}

}  // namespace

TEST(BassStereoSweep, PhaseDelayReverbAndExciter)
{
    TestLane lane(4096, 2048);
    uint8_t toggle = 0;
    {
        auto s = std::make_unique<PhaseDelaySettings>();
        s->curve.setDefaults();
        auto m = makeAligned<PhaseDelay>(s.get());
        ASSERT_TRUE(m->prepare(chainBlockSpec()));
        sweep<PhaseDelaySettings>(
            "phase delay", *s,
            {set(&PhaseDelaySettings::lookahead), set(&PhaseDelaySettings::lookaheadSlope),
             set(&PhaseDelaySettings::slowFir)},
            [&](float* b) { m->process(blockOf(b, 2, lane.layout, &lane.work, &toggle)); });
    }
    {
        auto s = std::make_unique<StereoReverbSettings>();
        auto eq = std::make_unique<EqualizerSettings>();
        eq->setDefaults();
        eq->enabled = 1;
        auto m = makeAligned<StereoReverb>(s.get(), eq.get(), 0);
        ASSERT_TRUE(m->prepare(chainBlockSpec()));
        std::vector<Setter<StereoReverbSettings>> setters = {
            set(&StereoReverbSettings::microphoneDistance), set(&StereoReverbSettings::type),
            set(&StereoReverbSettings::reflectiveness), set(&StereoReverbSettings::roughness),
            set(&StereoReverbSettings::wet)};
        for (int32_t a = 0; a < 3; ++a) {
            setters.push_back([a](StereoReverbSettings& b, double v) { b.size[a] = static_cast<float>(v); });
            setters.push_back(
                [a](StereoReverbSettings& b, double v) { b.source[a] = static_cast<float>(v); });
            setters.push_back(
                [a](StereoReverbSettings& b, double v) { b.microphone[a] = static_cast<float>(v); });
        }
        sweep<StereoReverbSettings>("stereo reverb", *s, setters, [&](float* b) {
            m->process(blockOf(b, 2, lane.layout, &lane.work, &toggle));
        });
    }
    {
        auto s = std::make_unique<HighsExciterSettings>();
        auto m = makeAligned<HighsExciter>(s.get());
        sweep<HighsExciterSettings>(
            "highs exciter", *s,
            {set(&HighsExciterSettings::startHz), set(&HighsExciterSettings::fullHz),
             set(&HighsExciterSettings::invert), set(&HighsExciterSettings::swapChannels),
             set(&HighsExciterSettings::strength), set(&HighsExciterSettings::roughness),
             set(&HighsExciterSettings::tightness), set(&HighsExciterSettings::climbingOffset),
             set(&HighsExciterSettings::oversampling)},
            [&](float* b) { m->process(blockOf(b, 2, lane.layout, &lane.work, &toggle)); });
    }
}

}  // namespace velorin

namespace velorin {

TEST(BassStereoSweep, TrueBassBassBoostAndBassProtection)
{
    TestLane lane(4096, 2048);
    uint8_t toggle = 0;
    {
        auto s = std::make_unique<TrueBassSettings>();
        auto m = makeAligned<TrueBass>(s.get());
        m->prepare(chainBlockSpec());
        std::vector<float> out(2 * kTestStride);
        std::vector<Setter<TrueBassSettings>> setters = {
            [](TrueBassSettings& b, double v) { b.speechReduction = static_cast<float>(v); }};
        const std::vector<float TrueBassBand::*> fields = {&TrueBassBand::strength,
                                                           &TrueBassBand::dropSteepness,
                                                           &TrueBassBand::peakFrequency,
                                                           &TrueBassBand::upperSlope,
                                                           &TrueBassBand::lookUpTo,
                                                           &TrueBassBand::preRingLevel,
                                                           &TrueBassBand::voiceStartFrequency,
                                                           &TrueBassBand::voiceRumble,
                                                           &TrueBassBand::outputScale};
        for (auto field : fields)
            setters.push_back(
                [field](TrueBassSettings& b, double v) { b.bands[0].*field = static_cast<float>(v); });
        sweep<TrueBassSettings>("true bass", *s, setters, [&](float* b) {
            m->stage(0)->setSpeechReduction(s->speechReduction);
            m->stage(0)->setVoiceLevel(0.5f);
            m->stage(0)->process(blockOf(b, 2, lane.layout, &lane.work, &toggle, out.data()));
            std::copy(out.begin(), out.end(), b);
        });
    }
    std::vector<float> pairs(2 * kTestStride), out(2 * kTestStride);
    auto interleaved = [&](float* b, const std::function<void()>& process) {
        for (int32_t i = 0; i < 4096; ++i) {
            pairs[2 * i] = b[i];
            pairs[2 * i + 1] = b[kTestStride + i];
        }
        process();
        for (int32_t i = 0; i < 4096; ++i) {
            b[i] = out[2 * i];
            b[kTestStride + i] = out[2 * i + 1];
        }
    };
    {
        auto s = std::make_unique<BassBoostSettings>();
        auto m = makeAligned<BassBoost>(s.get());
        m->prepare(chainBlockSpec());
        m->setBlockFlag(1);
        sweep<BassBoostSettings>(
            "bass boost", *s,
            {set(&BassBoostSettings::amount), set(&BassBoostSettings::drive),
             set(&BassBoostSettings::boostFullHz), set(&BassBoostSettings::boostEndHz),
             set(&BassBoostSettings::harmonicsFullHz), set(&BassBoostSettings::harmonicsEndHz),
             set(&BassBoostSettings::preserveLouderPeaks), set(&BassBoostSettings::legacyDifference),
             set(&BassBoostSettings::strengthScale)},
            [&](float* b) {
                interleaved(b, [&] {
                    {
                        BlockContext c = blockOf(pairs.data(), 2, lane.layout, &lane.work);
                        c.interleaved = true;
                        m->process(c);
                    }
                    out = pairs;
                });
            });
    }
    {
        auto s = std::make_unique<BassExciterSettings>();
        auto m = makeAligned<BassExciter>(s.get());
        m->prepare(chainBlockSpec());
        sweep<BassExciterSettings>(
            "bass protection", *s,
            {set(&BassExciterSettings::twoSteps), set(&BassExciterSettings::drive),
             set(&BassExciterSettings::amount)},
            [&](float* b) {
                interleaved(b, [&] {
                    m->process(interleavedOf(
                        blockOf(pairs.data(), 2, lane.layout, &lane.work, nullptr, out.data())));
                });
            });
    }
}

TEST(BassStereoSweep, BassClipperBasstardizerAndBrilliance)
{
    TestLane lane(4096, 2048);
    uint8_t toggle = 0;
    {
        BassClipperSettings s;
        s.removeHarmonics = 0.5f;
        s.postClip = 1;
        auto m = makeAligned<BassClipper>(&s);
        std::vector<Setter<BassClipperSettings>> setters = {
            set(&BassClipperSettings::threshold),
            set(&BassClipperSettings::inLowpassHz),
            set(&BassClipperSettings::inLowpassSlope),
            set(&BassClipperSettings::outLowpassHz),
            set(&BassClipperSettings::outLowpassSlope),
            set(&BassClipperSettings::shape),
            set(&BassClipperSettings::drive),
            set(&BassClipperSettings::overshootSoftness),
            set(&BassClipperSettings::postClipLevel),
            set(&BassClipperSettings::deformFactor),
            set(&BassClipperSettings::removeHarmonics),
            set(&BassClipperSettings::harmonicsType),
            set(&BassClipperSettings::harmonicOffset),
            set(&BassClipperSettings::postClipAfterFilter),
            set(&BassClipperSettings::bypassCleanup),
            [](BassClipperSettings& b, double v) { b.harmonicMaxLevel[3] = static_cast<float>(v); }};
        sweep<BassClipperSettings>("bass clipper", s, setters, [&](float* b) {
            lane.pool->reset();
            m->process(blockOf(b, 2, lane.layout, &lane.work, &toggle));
        });
    }
    for (bool immersive : {true, false}) {
        BasstardizerSettings s;
        s.cleanupAmount = 0.5f;
        auto m = makeAligned<Basstardizer>(immersive, &s);
        std::vector<Setter<BasstardizerSettings>> setters = {
            set(&BasstardizerSettings::lookaheadMs),
            set(&BasstardizerSettings::softness),
            set(&BasstardizerSettings::inLowpassHz),
            set(&BasstardizerSettings::inLowpassSlope),
            set(&BasstardizerSettings::outHighpassHz),
            set(&BasstardizerSettings::outHighpassSlope),
            set(&BasstardizerSettings::outLowpassHz),
            set(&BasstardizerSettings::outLowpassSlope),
            set(&BasstardizerSettings::multiplyEffect),
            set(&BasstardizerSettings::evenMinAmp),
            set(&BasstardizerSettings::evenMaxAmp),
            set(&BasstardizerSettings::effectScale),
            set(&BasstardizerSettings::cleanupAmount),
            set(&BasstardizerSettings::cleanupOffsetDb),
            set(&BasstardizerSettings::bypassCleanupFilter),
            [](BasstardizerSettings& b, double v) { b.harmonicLevelDb[1] = static_cast<float>(v); }};
        sweep<BasstardizerSettings>(immersive ? "immersive bass" : "legacy bass boost", s, setters,
                                    [&](float* b) {
                                        lane.pool->reset();
                                        m->setGainFactor(0.0f);
                                        m->process(blockOf(b, 2, lane.layout, &lane.work, &toggle));
                                    });
    }
    {
        BrillianceSettings s;
        auto m = makeAligned<BrillianceModule>(&s);
        m->prepare(chainBlockSpec());
        std::vector<float> common(2 * kTestStride + 64, 0.0f);
        m->setLowPass(3000.0f);
        sweep<BrillianceSettings>(
            "brilliance", s,
            {set(&BrillianceSettings::hpfStartHz), set(&BrillianceSettings::hpfEndHz),
             set(&BrillianceSettings::measureStartHz), set(&BrillianceSettings::measureEndHz),
             set(&BrillianceSettings::filterLevel), set(&BrillianceSettings::effectStrength),
             set(&BrillianceSettings::filterStrength), set(&BrillianceSettings::stopAboveHz),
             set(&BrillianceSettings::frameOrder)},
            [&](float* b) {
                lane.pool->reset();
                m->process(withScratch(blockOf(b, 2, lane.layout, &lane.work, &toggle), common.data()));
            });
    }
}

// With fewer scratch buffers free than it needs, each module leaves the
// block as it came and gives back whatever it had claimed.
TEST(BassStereoSweep, EmptyScratchPoolPassesTheBlock)
{
    TestLane lane(4096, 1024);
    uint8_t toggle = 0;
    auto phase = std::make_unique<PhaseDelaySettings>();
    phase->curve.setDefaults();
    auto phaseDelay = makeAligned<PhaseDelay>(phase.get());
    ASSERT_TRUE(phaseDelay->prepare(chainBlockSpec()));
    ConvolverState::trailingTaps(
        *PhaseDelayState::core(*phaseDelay)) = 4000;  // a rebuild with a dry countdown, which needs a buffer
    StereoDelaySettings delay;
    auto stereoDelay = makeAligned<StereoDelay>(&delay);
    auto reverb = std::make_unique<StereoReverbSettings>();
    auto eq = std::make_unique<EqualizerSettings>();
    eq->setDefaults();
    auto stereoReverb = makeAligned<StereoReverb>(reverb.get(), eq.get(), 0);
    ASSERT_TRUE(stereoReverb->prepare(chainBlockSpec()));
    HighsExciterSettings highs;
    auto exciter = makeAligned<HighsExciter>(&highs);
    BrillianceSettings brillianceBlock;
    auto brilliance = makeAligned<BrillianceModule>(&brillianceBlock);
    brilliance->prepare(chainBlockSpec());
    std::vector<float> common(2 * kTestStride + 64, 0.0f);
    const int32_t needed[] = {1, 2, 1, 1, 7};
    const std::vector<std::function<void(float*)>> modules = {
        [&](float* b) {
            auto& core = *PhaseDelayState::core(*phaseDelay);
            core.setDesign(0.0f, false);
            core.process(blockOf(b, 2, lane.layout, &lane.work, &toggle));
        },
        [&](float* b) { stereoDelay->process(blockOf(b, 2, lane.layout, &lane.work)); },
        [&](float* b) { stereoReverb->process(blockOf(b, 2, lane.layout, &lane.work, &toggle)); },
        [&](float* b) { exciter->process(blockOf(b, 2, lane.layout, &lane.work, &toggle)); },
        [&](float* b) {
            brilliance->process(withScratch(blockOf(b, 2, lane.layout, &lane.work, &toggle), common.data()));
        },
    };
    std::vector<float> in(2 * kTestStride, 0.0f);
    const auto x = noise(4096, 6000.0, 1);
    const auto y = noise(4096, 6000.0, 2);
    std::copy(x.begin(), x.end(), in.begin());
    std::copy(y.begin(), y.end(), in.begin() + kTestStride);
    for (size_t m = 0; m < modules.size(); ++m) {
        lane.pool->reset();
        const int32_t left = needed[m] - 1;
        for (int i = 0; i < max_ss - left; ++i) claim_ss(lane.pool);
        std::vector<float> block = in;
        modules[m](block.data());
        EXPECT_EQ(block, in) << m;
        // The buffers left are free again.
        for (int i = 0; i < left; ++i) EXPECT_NE(claim_ss(lane.pool), nullptr) << m;
    }
}

}  // namespace velorin
