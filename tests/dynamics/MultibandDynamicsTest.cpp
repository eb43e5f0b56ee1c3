// The multiband container and the stand-alone band engine on whole blocks:
// the band split sums back to the input, channel 1 on a worker gives the
// same output as inline, a tone over a band's threshold is compressed by the
// ratio, and the single-band engine holds its output at the static curve.
#include <gtest/gtest.h>

#include <semaphore.h>

#include <bit>
#include <cmath>
#include <limits>
#include <memory>
#include <numbers>
#include <thread>
#include <vector>

#include "core/ChainJobSlot.h"
#include "dsp/FftWorkMemory.h"
#include "dynamics/ContainerWorker.h"
#include "dynamics/MultibandDynamics.h"
#include "support/TestSupport.h"

namespace velorin {
namespace {

constexpr int32_t kRow = MultibandDynamics::kRow;

struct Container {
    std::unique_ptr<MultibandSettings> settings = std::make_unique<MultibandSettings>();
    AlignedPtr<MultibandDynamics> module;
    FftWorkMemory work[2];
    BlockInfo info;

    Container(int32_t bands, float rate, int32_t kindFlags = MultibandSettings::kCompressorBands)
    {
        ensureFftSpecs();
        EXPECT_TRUE(settings->init(0, 1, kindFlags, 0, 0, 0, 0, 0));
        settings->engineKind = 1;
        settings->bandCount = bands;
        for (int32_t b = 0; b < kMultibandMaxBands; ++b) {
            AgcEngineSubSettings& sub = *settings->bandEngine[b];
            sub.feedback = 0.0f;
            sub.ratio = 1.0f;
            sub.knee = 0.0f;
        }
        module = makeMultibandDynamics(settings.get(), 30, false, false);
        for (FftWorkMemory& w : work) EXPECT_TRUE(w.allocate(false));
        info.frameLength = 4096;
        info.overlap = 1024;
        info.fftOrder = 12;
        info.sampleRate = rate;
    }
    ~Container()
    {
        for (FftWorkMemory& w : work) w.release();
    }
    void run(std::vector<float>& block, ChainJobSlot* slot = nullptr)
    {
        BlockContext c = blockOf(block.data(), 2, info, work);
        c.worker = slot;
        module->process(c);
    }
};

// Two channels of music, channel-planar at stride kRow.
std::vector<float> musicBlock(int32_t offset, int32_t n)
{
    static const std::vector<float> music = waveSamples(std::string(VELORIN_TEST_DATA) + "/music-a.wav");
    std::vector<float> block(2 * kRow, 0.0f);
    for (int32_t c = 0; c < 2; ++c)
        for (int32_t i = 0; i < n; ++i) block[c * kRow + i] = music[(2 * (offset + i) + c) % music.size()];
    return block;
}

// Natural Dynamics' layout: nine bands of band engines with the expansion
// at strength 2, the rest as `adjust` sets it, on 4,096-sample frames at
// 44.1 kHz with two FFT work areas.
struct ExpansionContainer {
    std::unique_ptr<MultibandSettings> settings = std::make_unique<MultibandSettings>();
    AlignedPtr<MultibandDynamics> module;
    FftWorkMemory work[2];
    BlockInfo info;

    template <class Adjust>
    explicit ExpansionContainer(Adjust adjust)
    {
        ensureFftSpecs();
        EXPECT_TRUE(settings->init(1, 1, MultibandSettings::kCompressorBands, 0, 0, 0, 0, 0));
        settings->expansionStrength = 2.0f;
        adjust(*settings);
        module = makeMultibandDynamics(settings.get(), 20, false, false);
        for (FftWorkMemory& w : work) EXPECT_TRUE(w.allocate(false));
        info.frameLength = 4096;
        info.overlap = 1024;
        info.fftOrder = 12;
        info.sampleRate = 44100.0f;
    }
    ~ExpansionContainer()
    {
        for (FftWorkMemory& w : work) w.release();
    }
};

TEST(MultibandDynamics, BandsSumBackToTheInput)
{
    for (float rate : {44100.0f, 48000.0f, 96000.0f}) {
        for (int32_t bands : {1, 2, 5, 7, 9}) {
            Container box(bands, rate);
            ASSERT_TRUE(box.module);
            // Every band at half its output: the output is half the input
            // exactly when the bands add up to the input.
            for (int32_t b = 0; b < kMultibandMaxBands; ++b)
                box.settings->bandEngine[b]->bandOutputLevel = 0.5f;
            std::vector<float> block = musicBlock(20000, 4096);
            const std::vector<float> input = block;
            box.run(block);
            float peak = 0.0f;
            float worst = 0.0f;
            for (int32_t c = 0; c < 2; ++c)
                for (int32_t i = 0; i < 4096; ++i) {
                    peak = std::max(peak, std::fabs(input[c * kRow + i]));
                    worst = std::max(worst, std::fabs(block[c * kRow + i] - 0.5f * input[c * kRow + i]));
                }
            EXPECT_LT(worst, 1e-5f * std::max(peak, 1.0f) * 4.0f) << bands << " bands at " << rate;
            // The two curve sets make every bin's weights sum to 1.
            const MultibandDynamics& m = *box.module;
            for (int32_t k = 0; k <= m.curveSize() / 2; ++k) {
                float sum = 0.0f;
                for (int32_t b = 0; b < bands; ++b)
                    sum += m.firstCurveSet()[b * MultibandDynamics::kMaxBins + k] *
                           m.secondCurveSet()[b * MultibandDynamics::kMaxBins + k];
                ASSERT_NEAR(sum, 1.0f, 1e-6f) << k;
            }
        }
    }
}

TEST(MultibandDynamics, BadSettingsGiveFiniteAudio)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    for (int32_t count : {0, 3, 20}) {
        Container box(9, 48000.0f);
        MultibandSettings& s = *box.settings;
        s.bandCount = count;
        const float edges[] = {nan, -5.0f, 1e9f, 300.0f, 200.0f, inf, 0.0f, 12000.0f};
        for (int32_t b = 0; b < 8; ++b) s.lowerEdge[b + 1] = edges[b];
        s.drive = nan;
        // The container's own values at anything; the band records at the
        // ends of their pages' ranges (the walkers hold them there), even
        // bands at the low ends and odd bands at the high ends.
        for (int32_t b = 0; b < kMultibandMaxBands; ++b) {
            s.leftSlope[b] = b % 2 ? nan : -3.0f;
            AgcEngineSubSettings& sub = *s.bandEngine[b];
            CompressorTypeSettings& c = *s.bandCompressor[b];
            const bool high = b % 2 != 0;
            sub.ratio = high ? 1000.0f : 1.0f;
            sub.threshold = high ? 65536.0f : 1024.0f;
            sub.attackMs = high ? 5000.0f : 0.5f;
            sub.releaseMs = high ? 20000.0f : 0.3125f;
            sub.knee = high ? 12.0f : 0.0f;
            sub.limitLevel = high ? 2050000.0f : 4096.0f;
            sub.gateLevel = high ? 32768.0f : 0.0f;
            sub.feedback = b % 3 == 2 ? 0.5f : (high ? 1.0f : 0.0f);
            c.lookaheadMs = b % 2 ? -3.0f : 1e9f;  // held by the engine itself
            c.continuousRelease = high ? 1.0f : 0.0f;
            c.attackGamma = high ? 5.0f : 0.5f;
            c.releaseGamma = high ? 10.0f : 0.5f;
            c.releaseInertia = high ? 2.0f : 0.0f;
            c.fastAttackOn = b % 4 != 3;
            c.fastAttackRatio = high ? 8.0f : 1.1f;
            c.fastAttackMs = high ? 1000.0f : 0.0f;
            c.fastMinimumDrop = high ? 16.0f : 1.0f;
            c.fastReleaseSpeedup = high ? 500.0f : 1.0f;
            c.clipReleaseMs = high ? 500.0f : 0.001f;
            c.releaseHoldMs = high ? 1000.0f : 0.0f;
            c.releaseCurveWeight = high ? 1.0f : 0.0f;
            c.releaseTargetBlend = high ? 1.0f : 0.0f;
            c.limiterAttackDistortion = high ? 0.2f : 0.002f;
        }
        for (int32_t k = 0; k < 3; ++k) {
            std::vector<float> block = musicBlock(4096 * k, 4096);
            box.run(block);
            for (int32_t c = 0; c < 2; ++c)
                for (int32_t i = 0; i < 4096; ++i)
                    ASSERT_TRUE(std::isfinite(block[c * kRow + i])) << count << " " << i;
        }
    }
}

TEST(MultibandDynamics, LimitedBandsStayUnderTheirLimitOnLoudMusic)
{
    // Music 12 dB up, peak detection; band 2 limited to -6 dBFS, then all
    // five bands to -20 dBFS: no band's output (band x gain) exceeds its
    // limit by 0.1 dB, so their sum stays under the sum of the limits.
    static const std::vector<float> musicB = waveSamples(std::string(VELORIN_TEST_DATA) + "/music-b.wav");
    static const std::vector<float> musicA = waveSamples(std::string(VELORIN_TEST_DATA) + "/music-a.wav");
    ASSERT_FALSE(musicA.empty() || musicB.empty());
    const float over = std::pow(10.0f, 0.1f / 20.0f);
    // Passes 2 and 3 (music-b, music-a): full feedback, burst protection,
    // 2 ms look-ahead.
    for (int32_t pass = 0; pass < 4; ++pass) {
        const bool allBands = pass > 0;
        const bool feedback = pass >= 2;
        const std::vector<float>& music = pass == 3 ? musicA : musicB;
        Container box(5, 44100.0f);
        box.info.overlap = 1024;
        const float limit = 32768.0f * std::pow(10.0f, (allBands ? -20.0f : -6.0f) / 20.0f);
        for (int32_t b = 0; b < kMultibandMaxBands; ++b) {
            AgcEngineSubSettings& sub = *box.settings->bandEngine[b];
            sub.ratio = 3.0f;
            sub.threshold = 3000.0f;
            sub.detectionType = 0;
            sub.limitLevel = (allBands || b == 2) ? limit : 1e9f;
            if (feedback) {
                sub.feedback = 1.0f;
                box.settings->bandCompressor[b]->fastAttackOn = 1;
                box.settings->bandCompressor[b]->lookaheadMs = 2.0f;
            }
        }
        float worst = 0.0f;
        const int32_t hop = 4096 - 1024;
        for (int32_t k = 0; k < 40; ++k) {
            std::vector<float> block(2 * kRow, 0.0f);
            for (int32_t c = 0; c < 2; ++c)
                for (int32_t i = 0; i < 4096; ++i)
                    block[c * kRow + i] = 4.0f * music[(2 * (k * hop + i) + c) % music.size()];
            box.run(block);
            for (int32_t b = 0; b < 5; ++b) {
                if (!allBands && b != 2) continue;
                for (int32_t c = 0; c < 2; ++c) {
                    const float* x = box.module->bandAudioRow(b, c);
                    const float* g = box.module->bandGainRow(b, c);
                    for (int32_t i = 0; i < 4096; ++i)
                        worst = std::max(worst, std::fabs(x[i] * g[i]) / limit);
                }
            }
        }
        if (feedback) {
            const int32_t label = box.module->bandEngine(2)->memberLabel();
            EXPECT_TRUE(label >= 41 && label <= 44) << label;  // look-ahead members with burst protection
        }
        EXPECT_LE(worst, over) << (allBands ? "five bands" : "band 2") << " pass " << pass;
        EXPECT_GT(worst, 0.5f);  // the limit was reached
    }
}

TEST(MultibandDynamics, ChannelOneOnTheWorkerGivesTheSameOutput)
{
    Container inline_(5, 48000.0f);
    Container threaded(5, 48000.0f);
    for (Container* box : {&inline_, &threaded}) {
        for (int32_t b = 0; b < kMultibandMaxBands; ++b) {
            AgcEngineSubSettings& sub = *box->settings->bandEngine[b];
            sub.ratio = 4.0f;
            sub.threshold = 2000.0f;
            sub.attackMs = 5.0f;
        }
    }
    RecordingWorker worker(threaded.module.get());
    for (int32_t blockIndex = 0; blockIndex < 6; ++blockIndex) {
        std::vector<float> a = musicBlock(3072 * blockIndex, 4096);
        std::vector<float> b = a;
        inline_.run(a);
        threaded.run(b, &worker.slot);
        for (int32_t i = 0; i < 2 * kRow; ++i) ASSERT_EQ(a[i], b[i]) << blockIndex << " " << i;
    }
    ASSERT_EQ(worker.codes.size(), 12u);
    EXPECT_EQ(worker.codes[0], 31);
    EXPECT_EQ(worker.codes[1], 32);
}

// Natural Dynamics' layout (nine bands of band engines with the
// expansion). Each block is split ahead on one of two lanes, processed with
// its synthesis deferred, and finished only after the next block has been
// processed (the chain's order with the early post of 16): the outputs are
// the bytes of a plain process, with the expansion's coupling and the flat
// response off and on and a soft-clipped band. Before its finish a block
// still differs from the plain output, so the gain stages and the synthesis
// did wait; the engines' detector levels (measured with the lane's split)
// are the plain process's.
TEST(MultibandDynamics, DeferredGainStagesOverTwoLanesGiveTheBytesOfProcess)
{
    struct Case {
        float coupling;
        float flatness;
        float softClipLevel;  // band 4's clip level (0: none)
    };
    for (const Case& k : {Case{0.0f, 0.0f, 0.0f}, Case{0.6f, 0.0f, 0.0f}, Case{0.0f, 0.4f, 0.0f},
                          Case{0.3f, 0.2f, 2000.0f}}) {
        auto adjust = [&](MultibandSettings& s) {
            s.expansionCoupling = k.coupling;
            s.flatness = k.flatness;
            if (k.softClipLevel > 0.0f) {
                s.bandClipLevel[4] = k.softClipLevel;
                s.bandSoftClip[4] = 1;
            }
        };
        ExpansionContainer plain(adjust);
        ExpansionContainer split(adjust);
        ASSERT_FALSE(HasFailure());
        ASSERT_TRUE(plain.module);
        ASSERT_TRUE(split.module);
        FftWorkMemory(&work)[2] = plain.work;
        const BlockInfo& info = plain.info;
        std::vector<float> pending;  // the split box's block awaiting its finish
        std::vector<float> pendingPlain;
        int32_t waited = 0;
        for (int32_t blockIndex = 0; blockIndex < 8; ++blockIndex) {
            std::vector<float> a = musicBlock(100000 + 3072 * blockIndex, 4096);
            std::vector<float> b = a;
            plain.module->process(blockOf(a.data(), 2, info, work));
            const int32_t lane = blockIndex % 2;
            split.module->splitAhead(lane, work, info, b.data(), 2);
            BlockContext c = blockOf(b.data(), 2, info, work);
            c.lane = lane;
            split.module->setDeferSynthesis(true);
            split.module->process(c);
            // The engines took the same detector levels (those the lane's
            // split measured).
            for (int32_t band = 0; band < split.module->runningBandCount(); ++band)
                for (int32_t ch = 0; ch < 2; ++ch) {
                    const float* x = plain.module->bandEngine(band)->detectorRow(ch);
                    const float* y = split.module->bandEngine(band)->detectorRow(ch);
                    for (int32_t i = 0; i < 4096; ++i)
                        ASSERT_EQ(x[i], y[i]) << blockIndex << " band " << band << " " << ch << " " << i;
                }
            if (!pending.empty()) {
                split.module->finishLaneBlock(1 - lane);
                for (int32_t i = 0; i < 2 * kRow; ++i)
                    ASSERT_EQ(pending[i], pendingPlain[i]) << blockIndex - 1 << " " << i;
            }
            for (int32_t i = 0; i < 2 * kRow; ++i)
                if (a[i] != b[i]) {
                    ++waited;
                    break;
                }
            // The finish writes into b: keep the vector where it is.
            pending.swap(b);
            pendingPlain.swap(a);
        }
        split.module->finishLaneBlock(1);
        for (int32_t i = 0; i < 2 * kRow; ++i) ASSERT_EQ(pending[i], pendingPlain[i]) << "last " << i;
        EXPECT_GE(waited, 7);  // all but the first block, whose gains start at 1
    }
}

// Natural Dynamics' expansion on linked stereo: where channel 1's row
// would repeat channel 0's (the levels are linked), it takes channel 0's
// boosts, with the coupling off and on and with a punch band; the outputs
// are the bytes of every row run on its own. After mono blocks channel 1's
// expansion starts afresh, so its state differs from channel 0's and its
// row runs on its own (and keeps apart).
TEST(MultibandDynamics, LinkedChannelsShareTheExpansionRowWithTheBytesOfOwnRows)
{
    struct Case {
        float coupling;
        int32_t punchBand;   // -1: none
        int32_t monoBlocks;  // leading one-channel blocks
    };
    for (const Case& k : {Case{0.0f, -1, 0}, Case{0.5f, -1, 0}, Case{0.0f, 3, 0}, Case{0.0f, -1, 2}}) {
        auto adjust = [&](MultibandSettings& s) {
            s.expansionCoupling = k.coupling;
            if (k.punchBand >= 0) s.punchOn[k.punchBand] = 1;
        };
        ExpansionContainer shared(adjust);
        ExpansionContainer own(adjust);
        ASSERT_FALSE(HasFailure());
        ASSERT_TRUE(shared.module);
        ASSERT_TRUE(own.module);
        FftWorkMemory(&work)[2] = shared.work;
        const BlockInfo& info = shared.info;
        for (int32_t blockIndex = 0; blockIndex < 6; ++blockIndex) {
            const int32_t channels = blockIndex < k.monoBlocks ? 1 : 2;
            std::vector<float> a = musicBlock(50000 + 3072 * blockIndex, 4096);
            std::vector<float> b = a;
            shared.module->process(blockOf(a.data(), channels, info, work));
            const bool before = MultibandDynamics::shareLinkedBoosts(false);
            own.module->process(blockOf(b.data(), channels, info, work));
            MultibandDynamics::shareLinkedBoosts(before);
            for (int32_t i = 0; i < channels * kRow; ++i)
                ASSERT_EQ(std::bit_cast<uint32_t>(a[i]), std::bit_cast<uint32_t>(b[i]))
                    << k.coupling << " " << k.punchBand << " block " << blockIndex << " " << i;
            EXPECT_EQ(own.module->sharedBoostRows(), 0);
            if (channels == 1) continue;
            // After mono blocks the states stay apart.
            EXPECT_EQ(shared.module->sharedBoostRows(), k.monoBlocks > 0 ? 0 : 9) << "block " << blockIndex;
        }
    }
}

// The boosts' gains into one or two gain rows give the sample loop's bits:
// runs of 0 dB (both signs), boosts held over four and more, changes
// inside four, a NaN, a held run that starts mid-four, and a tail.
TEST(MultibandDynamics, BoostGainsGiveTheSampleLoopsBits)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    std::vector<float> boost = {0.0f, 0.0f, 0.0f, 0.0f, 1.5f, 1.5f, 1.5f, 1.5f, 1.5f, 1.5f,  1.5f,
                                1.5f, 1.5f, 2.0f, 2.0f, 2.0f, 2.0f, 2.0f, 2.0f, 2.0f, -0.0f, 0.0f,
                                2.0f, 2.0f, 2.0f, 2.0f, nan,  nan,  nan,  nan,  3.0f, 0.0f,  3.0f,
                                3.0f, 3.0f, 3.0f, 3.0f, 3.0f, 3.0f, 3.0f, 0.5f, 0.5f, 0.5f};
    const int32_t n = static_cast<int32_t>(boost.size());
    for (const int32_t rows : {1, 2}) {
        std::vector<float> g(2 * kRow), want(2 * kRow);
        for (int32_t i = 0; i < 2 * kRow; ++i) g[i] = want[i] = 0.5f + 0.001f * static_cast<float>(i % 977);
        float lastBoost = 0.0f;
        float lastGain = 1.0f;
        for (int32_t i = 0; i < n; ++i) {
            if (boost[i] == 0.0f) continue;
            if (boost[i] != lastBoost) {
                lastBoost = boost[i];
                lastGain = std::exp2(boost[i] * (1.0f / 6.0205999f));
            }
            for (int32_t r = 0; r < rows; ++r) want[r * kRow + i] *= lastGain;
        }
        MultibandDynamics::multiplyByBoostGains(boost.data(), g.data(), rows, n);
        for (int32_t i = 0; i < 2 * kRow; ++i)
            ASSERT_EQ(std::bit_cast<uint32_t>(want[i]), std::bit_cast<uint32_t>(g[i])) << rows << " " << i;
    }
}

// One block after another of a sine at `amplitude`, both channels.
template <class Run>
void feedSine(float rate, float hz, float amplitude, int32_t blocks, int32_t n, Run run)
{
    std::vector<float> block(2 * kRow);
    int64_t t = 0;
    for (int32_t k = 0; k < blocks; ++k) {
        for (int32_t i = 0; i < n; ++i) {
            const float v = amplitude *
                            static_cast<float>(std::sin(2.0 * std::numbers::pi * hz * (t + i) / rate));
            block[i] = block[kRow + i] = v;
        }
        t += n;
        run(block);
    }
}

TEST(MultibandDynamics, ToneOverABandsThresholdIsCompressedByTheRatio)
{
    // Four edges, ratio 4, a tone at band 4's centre 12 dB over its
    // threshold: about 9 dB of gain reduction after a second; with full
    // feedback the detector sees the output, 12 - 0.75 x = x gives 6.86 dB
    // over, 5.14 dB of reduction. The factory rise limiting makes every
    // band a look-ahead member.
    struct Case {
        float feedback, reduction, tolerance;
    };
    const Case cases[] = {{0.0f, -9.0f, 0.5f}, {1.0f, -5.14f, 1.0f}};
    for (const Case& c : cases) {
        Container box(5, 48000.0f);
        MultibandSettings& s = *box.settings;
        const float edges[] = {150.0f, 500.0f, 1500.0f, 5000.0f};
        for (int32_t b = 0; b < 4; ++b) s.lowerEdge[b + 1] = edges[b];
        for (int32_t b = 0; b < kMultibandMaxBands; ++b) {
            s.leftSlope[b] = s.rightSlope[b] = 60.0f;
            AgcEngineSubSettings& sub = *s.bandEngine[b];
            sub.ratio = 4.0f;
            sub.threshold = 2000.0f;
            sub.feedback = c.feedback;
        }
        box.info.overlap = 0;
        feedSine(48000.0f, std::sqrt(1500.0f * 5000.0f), 8000.0f, 12, 4096,
                 [&](std::vector<float>& block) { box.run(block); });
        const float g = box.module->bandEngine(3)->channelState(0).gainMeter.load();
        EXPECT_NEAR(20.0f * std::log10(g), c.reduction, c.tolerance) << "feedback " << c.feedback;
        for (int32_t b = 0; b < 5; ++b) {
            const int32_t label = box.module->bandEngine(b)->memberLabel();
            if (c.feedback == 0.0f) {
                EXPECT_EQ(label, 31);  // slew smoothing defers the gain
            } else {
                EXPECT_TRUE(label >= 41 && label <= 48) << label;
            }
        }
    }
}

TEST(MultibandDynamics, MasterControlsReachTheBandEnginesNotTheBandRecords)
{
    // "Hotter" 2, master attack 0.5, release 3 and release hold 4, density
    // 2 x each band's 1.25: the engines divide attack, release and hold by
    // 2, scale attack and release by their masters and the hold by 4, and
    // compress from the threshold over 2.5; the records keep their bytes.
    Container box(5, 48000.0f);
    MultibandSettings& s = *box.settings;
    s.aggressiveness = 2.0f;
    s.attackMultiplier = 0.5f;
    s.releaseMultiplier = 3.0f;
    s.releaseHoldMultiplier = 4.0f;
    s.density = 2.0f;
    for (float& d : s.bandDensity) d = 1.25f;
    auto bytesOf = [](const auto& record) {
        const auto* p = reinterpret_cast<const unsigned char*>(&record);
        return std::vector<unsigned char>(p, p + sizeof record);
    };
    std::vector<std::vector<unsigned char>> before;
    for (int32_t b = 0; b < kMultibandMaxBands; ++b) {
        before.push_back(bytesOf(*s.bandEngine[b]));
        before.push_back(bytesOf(*s.bandCompressor[b]));
    }
    for (int32_t k = 0; k < 2; ++k) {
        std::vector<float> block = musicBlock(4096 * k, 4096);
        box.run(block);
    }
    for (int32_t b = 0; b < 5; ++b) {
        const BandEngine& e = *box.module->bandEngine(b);
        const BandEngine::Values& v = e.values();
        EXPECT_EQ(v.attackDivisor, 2.0f) << b;
        EXPECT_EQ(v.totalMultiplier, 2.0f) << b;
        EXPECT_EQ(v.attackMultiplier, 0.5f) << b;
        EXPECT_EQ(v.releaseMultiplier, 3.0f) << b;
        EXPECT_EQ(v.releaseHoldScale, 4.0f) << b;
        EXPECT_FLOAT_EQ(e.kernelArgs().thresholdLevel, s.bandEngine[b]->threshold / 2.5f) << b;
    }
    for (int32_t b = 0; b < kMultibandMaxBands; ++b) {
        EXPECT_EQ(bytesOf(*s.bandEngine[b]), before[2 * b]) << "detector record of band " << b;
        EXPECT_EQ(bytesOf(*s.bandCompressor[b]), before[2 * b + 1]) << "compressor record of band " << b;
    }
}

TEST(BandEngineStandAlone, OutputSitsOnTheStaticCurve)
{
    // Ratio 4, knee 0, a 1 kHz tone 14 dB over the threshold: without
    // feedback the output settles 14 / 4 = 3.5 dB over it; with full feedback
    // the detector sees the output, x = 14 - 0.75 x gives 8.0 dB; half
    // feedback lies between (5.9 dB).
    struct Case {
        float feedback, over, tolerance;
    };
    const Case cases[] = {{0.0f, 3.5f, 0.5f}, {1.0f, 8.0f, 1.0f}, {0.5f, 5.9f, 1.0f}};
    for (const Case& c : cases) {
        AgcEngineSubSettings sub;
        CompressorTypeSettings settings;
        settings.engine = &sub;
        sub.feedback = c.feedback;
        sub.ratio = 4.0f;
        sub.knee = 0.0f;
        sub.threshold = 2000.0f;
        sub.detectionType = 0;
        AlignedPtr<BandEngine> engine = makeBandEngine(&settings);
        ASSERT_TRUE(engine);
        const float amplitude = 2000.0f * std::pow(10.0f, 14.0f / 20.0f);
        float peak = 0.0f;
        int32_t blockIndex = 0;
        BlockInfo geometry;
        geometry.frameLength = 2048;
        geometry.overlap = 0;
        geometry.sampleRate = 48000.0f;
        feedSine(48000.0f, 1000.0f, amplitude, 24, 2048, [&](std::vector<float>& block) {
            engine->process(blockOf(block.data(), 2, geometry));
            if (++blockIndex == 24)
                for (int32_t i = 0; i < 2048; ++i) peak = std::max(peak, std::fabs(block[i]));
        });
        EXPECT_NEAR(20.0f * std::log10(peak / 2000.0f), c.over, c.tolerance) << "feedback " << c.feedback;
        const int32_t label = engine->memberLabel();
        EXPECT_TRUE(c.feedback == 0.0f   ? label <= 40
                    : c.feedback == 1.0f ? (label >= 41 && label <= 56)
                                         : (label >= 82 && label <= 97))
            << label;
    }
}

}  // namespace
}  // namespace velorin
