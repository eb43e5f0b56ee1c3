// The composite clipper's steps split with a worker thread at the
// program's block order, on loud music with the lane encoder's carriers:
// every step shared by halves against its whole-block run, the worker's
// half independent of its timing, no job without the use-worker flag, and
// the worker's half measuring against the mask of its own block.
#include <gtest/gtest.h>

#include <semaphore.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "ClipTestSupport.h"
#include "clipping/CompositeClipper.h"
#include "core/CpuFeatures.h"
#include "core/FftSpecs.h"
#include "dsp/RfMaskState.h"
#include "fm/FmTestSupport.h"
#include "fm/StereoEncoderState.h"
#include "tests/clipping/CompositeState.h"
#include "tests/clipping/FakeCompositeWorker.h"

namespace velorin {

namespace {

using cliptest::Stereo;
using compositetest::FakeWorker;

constexpr float kRate = 48000.0f;
constexpr int32_t kSplitOrder = 12;
constexpr int32_t kSplitN = 1 << kSplitOrder;

// The composite clipper at the program's block order with the lane encoder's
// carriers (pilot, subcarrier and RDS), on a windowed block of loud music.
class CompositeSplit : public ::testing::Test {
protected:
    CompositeSplit() : frame(kSplitOrder + 2, 4.0f * kRate) {}
    void SetUp() override
    {
        ensureFftSpecs();
        memory.allocate(false);
        second.allocate(false);
        encoders.generator->setRate(4.0f * kRate);
        encoders.generator->setBitSource(&bits);
        const CarrierSettings s = fmtest::carriersOn(false);
        encoders.synthesize(s, frame);
        encoders.synthesize(s, frame);
        if (!(encoders.lane->sampleRate() > 0.0f)) encoders.lane->setSampleRate(4.0f * kRate);
        clipper = CompositeClipper::create(&settings);
        ASSERT_TRUE(clipper);
        clipper->setOrder(kSplitOrder);
        clipper->setSampleRate(kRate);
        clipper->attachWorkMemory(memory);
        CompositeState::secondFftBuffer(*clipper) = second.fftBuffer;
        CompositeState::encoder(*clipper) = encoders.lane.get();
        std::fill(CompositeState::rfGain(*clipper),
                  CompositeState::rfGain(*clipper) + CompositeClipper::kRfFloats, 1.0f);
        const Stereo music = cliptest::music("music-a.wav", 12.0f, 48000);
        for (int c = 0; c < 2; ++c) {
            input[c].assign(4 * kSplitN + 64, 0.0f);
            for (int32_t i = 0; i < kSplitN; ++i) {
                const double w = std::sin(M_PI * (i + 0.5) / kSplitN);
                input[c][i] = static_cast<float>(music.channel[c][8000 + i] * w * w);
            }
        }
        envelope.assign(kSplitN + 64, 1.0f);
        for (int32_t i = 0; i < kSplitN; ++i)
            envelope[i] = 1.0f + 0.25f * static_cast<float>(std::sin(2.0 * M_PI * 3.0 * i / kSplitN));
    }
    void TearDown() override
    {
        clipper.reset();
        memory.release();
        second.release();
    }
    // One step on the block, whole on this thread or split with a worker;
    // both channels' result.
    template <class Step>
    std::vector<float> run(bool split, Step step, int32_t workerDelayMs = 0,
                           std::function<void()> onWake = {})
    {
        for (int c = 0; c < 2; ++c) channel[c] = input[c];
        float* pair[2] = {channel[0].data(), channel[1].data()};
        std::unique_ptr<FakeWorker> worker;
        if (split) {
            worker = std::make_unique<FakeWorker>(*clipper, workerDelayMs, std::move(onWake));
            CompositeState::jobSlot(*clipper) = &worker->slot;
            CompositeState::useWorker(*clipper) = 1;
            CompositeState::compositeEnvelope(*clipper) = clipper->prepareSplitEnvelope(envelope.data());
        }
        std::fill(CompositeState::residue(*clipper),
                  CompositeState::residue(*clipper) + CompositeClipper::kRfFloats, 0.0f);
        step(pair);
        CompositeState::useWorker(*clipper) = 0;
        CompositeState::jobSlot(*clipper) = nullptr;
        if (worker) {
            EXPECT_EQ(worker->jobs.load(), 1);
        }
        std::vector<float> out(channel[0].begin(), channel[0].begin() + kSplitN);
        out.insert(out.end(), channel[1].begin(), channel[1].begin() + kSplitN);
        return out;
    }

    // The steps the worker shares by halves (sub-codes 17, 20, 33, 34, 36),
    // each through its wrapper, on the fixture's block and envelope.
    struct SplitStep {
        const char* name;
        std::function<void(float* const*)> step;
        double clippedBound;  // of its split run against the whole one, clipped music
    };
    std::vector<SplitStep> splitSteps()
    {
        CompositeClipper& c = *clipper;
        const float* e = envelope.data();
        const float drive = 2.0f * 8192.0f * 0.8f;
        const uint8_t maskOn = 1;
        return {
            {"clip (17)",
             [&c, e, drive](float* const* p) {
                 c.clipChannelsToEnvelope(p, e, CompositeState::compositeEnvelope(c), false, drive);
             },
             0.004},
            {"ceiling (20)", [&c, e](float* const* p) { c.clipCompositeToCeiling(p, e); }, 0.004},
            {"shape (33)",
             [&c, e, drive](float* const* p) {
                 c.softClipChannelsToEnvelope(p, e, CompositeState::compositeEnvelope(c), false, 2, drive,
                                              0.25f, 1.0f, 0);
             },
             0.01},
            {"shape 2x (34)",
             [&c, e, drive](float* const* p) {
                 c.clipCompositeOversampled(0, p, e, 2, drive, 0.25f, 1.0f, 0);
             },
             0.02},
            {"clip pass (36)",
             [&c, e, maskOn](float* const* p) {
                 // The last of three passes (its table made by the first); the
                 // whole-block pass hands back spectra: its signal form here.
                 CompositeState::maskFirstIteration(c) = 0;
                 c.buildSoftClipTable(3);
                 if (CompositeState::useWorker(c))
                     c.runClipPass(p, e, 2, 2, 3, 1.3f * 8192.0f, 0.0f, 1.0f, maskOn, 0);
                 else
                     c.clipPass(MaskPart::WholeBlock, false, p, e, 2, 1.3f * 8192.0f, 0.0f, 1.0f, 2, 3,
                                maskOn, 0, 0);
             },
             0.013},
        };
    }

    ClipperSettings settings;
    FftWorkMemory memory;
    FftWorkMemory second;
    fmtest::CompositeFrame frame;
    fmtest::EncoderPair encoders;
    fmtest::PrbsSource bits;
    AlignedPtr<CompositeClipper> clipper;
    std::vector<float> input[2];
    std::vector<float> channel[2];
    std::vector<float> envelope;
};

}  // namespace

// Every step that the worker shares by halves gives what the whole block
// gives on one thread, seams and edges included (full scale 32,768). Each
// half filters its own period, whose outer edge holds the partner's samples
// and carriers only over the first few samples and then fades back to its
// own: where nothing clips, tones without pilot and RDS come out within
// 1e-4; the pilot and RDS fading out there (from the block's middle to its
// windowed edge) leave their band filters' ripple, 1e-3 on music; where the
// step clips hard, the clip products of those faded edges and, in the clip
// pass, the mask's decisions near the seam (each step's own bound, 0.004 to
// 0.02), with the one-track and the four-lane soft-clip loops alike (both
// write each half's soft clip of the samples across the middle into its
// margins, which the seam's join reads).
TEST_F(CompositeSplit, EverySplitStepEqualsItsWholeBlockRun)
{
    // Unclipped (a high envelope) and heavily clipped music, then unclipped
    // tones with the pilot and RDS silent.
    struct Level {
        float envelopeScale;
        double bound;  // clipped music: each step's own
        bool tones;
    };
    const std::vector<float> base = envelope;
    for (const Level level :
         {Level{100.0f, 1e-3, false}, Level{1.0f, 0.0, false}, Level{100.0f, 1e-4, true}}) {
        if (level.tones) {
            StereoEncoder& lane = *encoders.lane;
            std::fill(EncoderState::pilotRdsWindowed(lane),
                      EncoderState::pilotRdsWindowed(lane) + StereoEncoder::kArrayFloats, 0.0f);
            std::fill(EncoderState::pilotRdsWindowedEdged(lane),
                      EncoderState::pilotRdsWindowedEdged(lane) + StereoEncoder::kArrayFloats, 0.0f);
            for (int c = 0; c < 2; ++c) {
                for (int32_t i = 0; i < kSplitN; ++i) {
                    const double w = std::sin(M_PI * (i + 0.5) / kSplitN);
                    input[c][i] = static_cast<float>(20000.0 * w * w *
                                                     (std::sin(2.0 * M_PI * 1000.3 * i / kRate + c) +
                                                      0.5 * std::sin(2.0 * M_PI * 5123.0 * i / kRate)));
                }
            }
        }
        for (size_t i = 0; i < envelope.size(); ++i) envelope[i] = base[i] * level.envelopeScale;
        for (const SplitStep& k : splitSteps()) {
            for (const bool lanes : {false, true}) {
                SCOPED_TRACE(::testing::Message() << k.name << " envelope x" << level.envelopeScale
                                                  << (lanes ? " four-lane" : " one-track"));
                const cliptest::SseSwitch sse(lanes);
                CompositeState::compositeEnvelope(*clipper) = envelope.data();
                const std::vector<float> whole = run(false, k.step);
                const std::vector<float> split = run(true, k.step);
                double worst = 0.0;
                double inner = 0.0, seam = 0.0, edge = 0.0;
                int32_t at = 0;
                for (size_t i = 0; i < whole.size(); ++i) {
                    const double d = std::fabs(static_cast<double>(whole[i]) - split[i]) / 32768.0;
                    const int32_t j = static_cast<int32_t>(i) % kSplitN;
                    if (j < 64 || j >= kSplitN - 64)
                        edge = std::max(edge, d);
                    else if (std::abs(j - kSplitN / 2) < 64)
                        seam = std::max(seam, d);
                    else
                        inner = std::max(inner, d);
                    if (d > worst) {
                        worst = d;
                        at = static_cast<int32_t>(i);
                    }
                }
                RecordProperty(std::string(k.name) +
                                   (level.tones                  ? " tones"
                                    : level.envelopeScale > 1.0f ? " open"
                                                                 : " clipped") +
                                   (lanes ? " four-lane" : ""),
                               std::to_string(worst) + " inner " + std::to_string(inner) + " seam " +
                                   std::to_string(seam) + " edge " + std::to_string(edge));
                const bool clipped = !level.tones && level.envelopeScale <= 1.0f;
                EXPECT_LE(worst, clipped ? k.clippedBound : level.bound) << "at " << at;
            }
        }
    }
}

// The worker's half of a split step is the half the calling thread would
// run: the two halves share no data while they run (the worker running at
// the same time as the caller's half, or only after it, gives the same
// bytes), loud and heavily clipped alike, with the one-track and the
// four-lane loops.
TEST_F(CompositeSplit, TheWorkersHalfDoesNotDependOnItsTiming)
{
    const std::vector<float> base = envelope;
    for (const float scale : {100.0f, 1.0f}) {
        for (size_t i = 0; i < envelope.size(); ++i) envelope[i] = base[i] * scale;
        for (const SplitStep& k : splitSteps()) {
            for (const bool lanes : {false, true}) {
                SCOPED_TRACE(::testing::Message()
                             << k.name << " envelope x" << scale << (lanes ? " four-lane" : " one-track"));
                const cliptest::SseSwitch sse(lanes);
                const std::vector<float> together = run(true, k.step);
                const std::vector<float> after = run(true, k.step, 20);
                EXPECT_TRUE(after == together);
                EXPECT_TRUE(run(true, k.step) == together);
            }
        }
    }
}

// With the use-worker flag clear every step runs whole on the calling
// thread even with a worker bound: no job is posted (no semaphore
// touched), and the result is that of the clipper without a worker.
TEST_F(CompositeSplit, WithoutTheWorkerFlagNoStepPostsAJob)
{
    for (const SplitStep& k : splitSteps()) {
        SCOPED_TRACE(k.name);
        const std::vector<float> alone = run(false, k.step);
        FakeWorker worker(*clipper);
        CompositeState::jobSlot(*clipper) = &worker.slot;
        const std::vector<float> bound = run(false, k.step);
        CompositeState::jobSlot(*clipper) = nullptr;
        EXPECT_EQ(worker.jobs.load(), 0);
        int posted = -1;
        sem_getvalue(&worker.slot.jobPosted, &posted);
        EXPECT_EQ(posted, 0);
        EXPECT_TRUE(bound == alone);
    }
}

// A mask setting that changes between blocks (its offset, its sides level,
// the measurement's window): the worker's half of the next split clip pass
// starts with the mask's tables made for the new settings (the caller's
// half does not rebuild them under it), whether it starts at once or only
// after the caller's half; in the current and the legacy measurement alike.
TEST_F(CompositeSplit, TheWorkersHalfMeasuresAgainstTheChangedMask)
{
    // The last of three clip passes with the mask, split (its soft-clip
    // table is the pass's own to make).
    auto pass = [this](float* const* p) {
        CompositeState::maskFirstIteration(*clipper) = 0;
        clipper->runClipPass(p, envelope.data(), 2, 2, 3, 1.3f * 8192.0f, 0.0f, 1.0f, 1, 0);
    };
    auto lenient = [&] {
        settings.rfMaskShiftDb = 6.0f;
        settings.sidesLevelDb = 50.0f;
        settings.improvedGaussian = 1;
        settings.softClipCurveOffset = 0.45f;
    };
    auto strict = [&] {
        settings.rfMaskShiftDb = -6.0f;
        settings.sidesLevelDb = 36.0f;
        settings.improvedGaussian = 0;
        settings.softClipCurveOffset = 0.6f;
    };
    for (const uint8_t legacy : {uint8_t{0}, uint8_t{1}}) {
        SCOPED_TRACE(legacy ? "legacy measurement" : "current measurement");
        CompositeState::legacyMask(*clipper) = legacy;
        const int32_t tables = legacy ? RfSpectrumMask::kTablesLegacy : RfSpectrumMask::kTablesCurrent;
        // The block before measured with the lenient mask (its tables made),
        // then the strict one; what the worker finds as it wakes.
        int32_t seenTables = -1;
        float seenOffset = NAN;
        float seenCurve = NAN;
        auto changed = [&](int32_t workerDelayMs) {
            lenient();
            run(true, pass, 20);
            strict();
            return run(true, pass, workerDelayMs, [&] {
                seenTables = RfMask::tablesValid(*CompositeState::mask(*clipper));
                seenOffset = RfMask::measureOffset(*CompositeState::mask(*clipper));
                seenCurve = CompositeState::tableKey(*clipper)[4];
            });
        };
        const std::vector<float> later = changed(20);
        const std::vector<float> atOnce = changed(0);
        EXPECT_EQ(seenTables, tables);
        EXPECT_EQ(seenOffset, legacy ? -7.0f : -6.0f);
        EXPECT_EQ(seenCurve, 0.6f);  // the soft-clip table's offset a
        EXPECT_TRUE(atOnce == later);
        lenient();
        EXPECT_FALSE(run(true, pass) == later);  // the mask matters here
    }
    CompositeState::legacyMask(*clipper) = 0;
}

}  // namespace velorin
