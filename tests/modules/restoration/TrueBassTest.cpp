// True Bass on tones with and without their fundamental, on speech-reduced
// and silent input, and on music through the lanes' framing.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "core/AlignedAlloc.h"
#include "modules/ModuleTestSupport.h"
#include "modules/restoration/TrueBass.h"
#include "support/MusicData.h"

namespace velorin {

template <>
struct ModuleStateAccess<TrueBassStage> {
    static auto& levelRestart(TrueBassStage& m) { return m.levelRestart; }
    static auto& level(TrueBassStage& m) { return m.level; }
    static auto& directDropLimit(TrueBassStage& m) { return m.directDropLimit; }
    static bool dropFallsKept(const TrueBassStage& m) { return m.dropFalls.fits; }
};
using TrueBassStageState = ModuleStateAccess<TrueBassStage>;

namespace {

constexpr int32_t kTotal = 1 << 16;
constexpr int32_t kSettle = 12288;  // the envelopes and tails have settled

// 50 Hz square wave without its fundamental: 150, 250, 350 and 450 Hz at
// the amplitudes 1/k of a square.
std::vector<float> missingFundamental(double amplitude)
{
    std::vector<float> x(kTotal, 0.0f);
    for (int32_t k : {3, 5, 7, 9}) {
        const auto h = sine(kTotal, 50.0 * k, amplitude / k);
        for (int32_t i = 0; i < kTotal; ++i) x[i] += h[i];
    }
    return x;
}

struct Band1 {
    TrueBassSettings settings;
    AlignedPtr<TrueBass> module = makeAligned<TrueBass>(&settings);
    Band1() { module->prepare(chainBlockSpec()); }
};

// The generated part of band 1 over the signal (per channel).
std::vector<std::vector<float>> generated(TestLane& lane, Band1& tb,
                                          const std::vector<std::vector<float>>& in, float voice = 0.0f,
                                          bool flipToggle = false)
{
    std::vector<float> out(2 * TrueBassStage::kStride + 64);
    uint8_t toggle = 0;
    TrueBassStage* stage = tb.module->stage(0);
    stage->setSpeechReduction(tb.settings.speechReduction);
    stage->setVoiceLevel(voice);
    const int32_t channels = static_cast<int32_t>(in.size());
    return lane.run(in, [&](float* block) {
        if (flipToggle) toggle = !toggle;
        stage->process(blockOf(block, channels, lane.layout, &lane.work, &toggle, out.data()));
        for (int32_t c = 0; c < channels; ++c)
            std::copy_n(out.data() + c * TrueBassStage::kStride, lane.length(),
                        block + c * TrueBassStage::kStride);
    });
}

}  // namespace

// The fundamental of a square whose fundamental was filtered out comes back,
// in light and heavy framing; a pure 150 Hz sine gets nothing below it but
// the small ripple of the block edges (deeper with longer blocks).
TEST(TrueBass, RecreatesAMissingFundamentalOnly)
{
    struct Framing {
        int32_t length, overlap;
        double floorDb;
    };
    for (const Framing fr :
         {Framing{4096, 2048, -72.0}, Framing{4096, 3072, -80.0}, Framing{2048, 1024, -50.0}}) {
        TestLane lane(fr.length, fr.overlap);
        Band1 tb;
        const auto square = generated(lane, tb, {missingFundamental(8000.0)})[0];
        const double fundamental = windowedAmplitude(square, kSettle, 32768, 50.0);
        EXPECT_GT(fundamental, 80.0) << fr.overlap;  // above -52 dBFS

        Band1 fresh;
        const auto tone = generated(lane, fresh, {sine(kTotal, 150.0, 8000.0)})[0];
        double worst = 0.0;
        for (double hz = 20.0; hz <= 140.0; hz += 2.5)
            worst = std::max(worst, windowedAmplitude(tone, kSettle, 32768, hz));
        EXPECT_LT(db(worst / 8000.0), fr.floorDb) << fr.overlap;
    }
}

// Full speech reduction at voice 1 silences the band; a zero frame gives no
// generated part and the level of the +1 guard alone.
TEST(TrueBass, SpeechReductionAndSilence)
{
    TestLane lane(4096, 2048);
    Band1 tb;
    tb.settings.speechReduction = 1.0f;
    const auto reduced = generated(lane, tb, {missingFundamental(8000.0)}, 1.0f);
    for (float v : reduced[0]) ASSERT_EQ(v, 0.0f);

    Band1 quiet;
    TrueBassStageState::levelRestart(*quiet.module->stage(0))[0] = 1;
    std::vector<float> frame(2 * TrueBassStage::kStride, 0.0f), out(frame.size(), 1.0f);
    uint8_t toggle = 0;
    quiet.module->stage(0)->process(blockOf(frame.data(), 1, lane.layout, &lane.work, &toggle, out.data()));
    for (int32_t i = 0; i < lane.length(); ++i) ASSERT_EQ(out[i], 0.0f) << i;
    double w2 = 0.0;
    for (int32_t i = 0; i < lane.length(); ++i)
        w2 += static_cast<double>(lane.tables->synthesisWindow[i]) * lane.tables->synthesisWindow[i];
    EXPECT_NEAR(TrueBassStageState::level(*quiet.module->stage(0))[0], std::sqrt(1.0 / w2) / 32768.0, 1e-9);
}

// The level guard's weight energy follows the framing's window: one stage
// on zero frames from two framings in turn (other weights, the same
// length) shows each framing's own guard level.
TEST(TrueBass, LevelGuardFollowsTheFramingsWeights)
{
    TestLane light(4096, 2048), heavy(4096, 3072);
    Band1 tb;
    TrueBassStage* stage = tb.module->stage(0);
    std::vector<float> frame(2 * TrueBassStage::kStride, 0.0f), out(frame.size());
    uint8_t toggle = 0;
    for (TestLane* lane : {&light, &heavy, &light, &heavy}) {
        TrueBassStageState::levelRestart(*stage)[0] = 1;
        stage->process(blockOf(frame.data(), 1, lane->layout, &lane->work, &toggle, out.data()));
        double w2 = 0.0;
        for (int32_t i = 0; i < lane->length(); ++i)
            w2 += static_cast<double>(lane->tables->synthesisWindow[i]) * lane->tables->synthesisWindow[i];
        EXPECT_EQ(TrueBassStageState::level(*stage)[0],
                  static_cast<float>(std::sqrt(1.0 / w2)) / 32768.0f * tb.settings.bands[0].strength)
            << lane->layout.overlap;
    }
}

// Minutes of exact digital silence decay the envelopes to zero: the output
// stays finite (and silent), and music afterwards is handled normally.
TEST(TrueBass, LongSilenceKeepsTheOutputFinite)
{
    TestLane lane(4096, 2048);
    Band1 tb;
    std::vector<float> signal(2048 * 400, 0.0f);
    const auto tail = missingFundamental(8000.0);
    signal.insert(signal.end(), tail.begin(), tail.begin() + 16384);
    const auto out = generated(lane, tb, {signal})[0];
    for (size_t i = 0; i < out.size(); ++i) ASSERT_TRUE(std::isfinite(out[i])) << i;
    EXPECT_EQ(rms(out, 0, 2048 * 390), 0.0);
    EXPECT_GT(rms(out, out.size() - 8192, out.size()), 1.0);
}

// Each channel keeps its own state: swapping the channel order at every
// block changes nothing; the drop limit only lowers the low bins of music.
TEST(TrueBass, ChannelOrderAndDropLimitOnMusic)
{
    const auto music = musicFrames();
    const size_t frames = std::min<size_t>(music.size() / 2, kTotal);
    std::vector<std::vector<float>> in(2, std::vector<float>(frames));
    for (size_t i = 0; i < frames; ++i) {
        in[0][i] = music[2 * i];
        in[1][i] = music[2 * i + 1];
    }
    TestLane lane(4096, 2048);
    Band1 a, b;
    const auto fixed = generated(lane, a, in);
    const auto flipped = generated(lane, b, in, 0.0f, true);
    ASSERT_EQ(fixed, flipped);
    EXPECT_GT(rms(fixed[0], kSettle, frames), 0.1);

    Band1 off;
    off.settings.bands[0].dropSteepness = 0.0f;
    const auto unlimited = generated(lane, off, in);
    EXPECT_NE(unlimited, fixed);
    EXPECT_GE(rms(unlimited[0], kSettle, frames) * 1.001, rms(fixed[0], kSettle, frames));
}

// The second band takes the first band's spectrum and lows of a block only
// when they are of the same samples: band 2 after band 1 on every block,
// band 2 alone, and band 2 one block behind band 1 (whose rows then hold
// the block before) give the same bits; with another voice frequency
// band 2 computes its own lows.
TEST(TrueBass, SecondBandSharesTheFirstBandsTransformsBitForBit)
{
    const auto music = musicFrames();
    const int32_t frames = std::min<int32_t>(static_cast<int32_t>(music.size() / 2), 8 * 2048);
    std::vector<std::vector<float>> in(2, std::vector<float>(static_cast<size_t>(frames)));
    for (int32_t i = 0; i < frames; ++i) {
        in[0][i] = music[2 * i];
        in[1][i] = music[2 * i + 1];
    }
    TestLane lane(4096, 2048);
    for (float voiceHz : {160.0f, 220.0f}) {
        SCOPED_TRACE(voiceHz);
        // Band 2 of each module after what the mode runs of band 1.
        auto band2 = [&](int32_t mode) {
            Band1 tb;
            tb.settings.bands[1].voiceStartFrequency = voiceHz;
            std::vector<float> out(2 * TrueBassStage::kStride + 64), first(out.size());
            std::vector<float> previous(2 * TrueBassStage::kStride, 0.0f);
            uint8_t toggle = 0;
            std::vector<float> result;
            lane.run(in, [&](float* block) {
                if (mode == 1)
                    tb.module->stage(0)->process(
                        blockOf(block, 2, lane.layout, &lane.work, &toggle, first.data()));
                if (mode == 2) {
                    tb.module->stage(0)->process(
                        blockOf(previous.data(), 2, lane.layout, &lane.work, &toggle, first.data()));
                    std::copy_n(block, previous.size(), previous.data());
                }
                tb.module->stage(1)->process(blockOf(block, 2, lane.layout, &lane.work, &toggle, out.data()));
                result.insert(result.end(), out.begin(), out.begin() + 2 * TrueBassStage::kStride);
            });
            return result;
        };
        const auto alone = band2(0);
        ASSERT_EQ(band2(1), alone);
        ASSERT_EQ(band2(2), alone);
        EXPECT_GT(rms(alone, 0, alone.size()), 0.01);
    }
}

// The drop limit with its kept falls gives the direct form's bits on a
// square without its fundamental (whose generated fundamental the limit
// holds) and on music: the settings change every three blocks (steepness,
// peak and look-up, among them the widest the controls give and one whose
// falls do not fit), so the falls are made again (the steepness alone
// changes too) and the direct form runs in between.
TEST(TrueBass, DropLimitWithKeptFallsIsTheDirectFormBitForBit)
{
    struct Row {
        float steepness, peak, look;
    };
    const Row rows[] = {{5.0f, 50.0f, 6.0f}, {0.3f, 50.0f, 6.0f},   {5.0f, 150.0f, 10.0f},
                        {0.3f, 20.0f, 1.0f}, {1.5f, 150.0f, 20.0f}, {1.5f, 85.0f, 4.0f}};
    const auto music = musicFrames();
    const int32_t frames = std::min<int32_t>(static_cast<int32_t>(music.size() / 2), 36 * 2048);
    std::vector<std::vector<float>> in(2, missingFundamental(8000.0));
    in[0].resize(static_cast<size_t>(frames));
    in[1].resize(static_cast<size_t>(frames));
    for (int32_t i = 0; i < frames; ++i) in[1][i] = music[2 * i];
    TestLane lane(4096, 2048);
    int32_t kept = 0, direct = 0;
    auto run = [&](bool directForm) {
        Band1 tb;
        TrueBassStage* stage = tb.module->stage(0);
        TrueBassStageState::directDropLimit(*stage) = directForm ? 1 : 0;
        std::vector<float> out(2 * TrueBassStage::kStride + 64);
        std::vector<float> result;
        uint8_t toggle = 0;
        int32_t block = 0;
        lane.run(in, [&](float* b) {
            const Row& r = rows[(block++ / 3) % std::size(rows)];
            tb.settings.bands[0].dropSteepness = r.steepness;
            tb.settings.bands[0].peakFrequency = r.peak;
            tb.settings.bands[0].lookUpTo = r.look;
            stage->process(blockOf(b, 2, lane.layout, &lane.work, &toggle, out.data()));
            if (!directForm) ++(TrueBassStageState::dropFallsKept(*stage) ? kept : direct);
            result.insert(result.end(), out.begin(), out.begin() + 2 * TrueBassStage::kStride);
        });
        return result;
    };
    const auto reference = run(true);
    ASSERT_EQ(run(false), reference);
    EXPECT_GT(kept, 20);
    EXPECT_GT(direct, 2);
    EXPECT_GT(rms(reference, 0, reference.size()), 0.01);
}

}  // namespace velorin
