// The composite clipper's pass entries as the lane clipper's composite part:
// loud music through the clipper with the composite route and a real lane
// encoder (the composite the encoder builds from the result, against the
// clipper's own output), the entries' steps handed to a worker thread, the
// pre-shaping runs that leave the block alone, the band process, and the
// band filter of two spectra at edges above half the rate.
#include <gtest/gtest.h>

#include <semaphore.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstring>
#include <functional>
#include <thread>
#include <vector>

#include "ClipTestSupport.h"
#include "clipping/ClipStage.h"
#include "clipping/CompositeClipperStage.h"
#include "core/ChainJobSlot.h"
#include "core/CpuFeatures.h"
#include "core/FftSpecs.h"
#include "dsp/RfMaskState.h"
#include "fm/FmTestSupport.h"
#include "fm/StereoEncoderState.h"
#include "tests/clipping/CompositeState.h"
#include "tests/clipping/FakeCompositeWorker.h"

namespace velorin {

namespace {

using cliptest::ClipperRig;
using cliptest::kStride;
using cliptest::Stereo;

constexpr int32_t kOrder = 10;
constexpr int32_t kN = 1 << kOrder;
constexpr float kRate = 48000.0f;

// The lane clipper with a composite part and a lane encoder.
class CompositeRoute : public ::testing::Test {
protected:
    CompositeRoute() : rig(kOrder, false, kRate), frame(kOrder + 2, 4.0f * kRate) {}
    void SetUp() override
    {
        encoders.generator->setRate(4.0f * kRate);
        encoders.generator->setBitSource(&bits);
        const CarrierSettings s = fmtest::carriersOn(false);
        encoders.synthesize(s, frame);
        encoders.synthesize(s, frame);
        if (!(encoders.lane->sampleRate() > 0.0f)) encoders.lane->setSampleRate(4.0f * kRate);
        std::unique_ptr<CompositeClipperStage> part = CompositeClipperStage::create(&rig.settings);
        ASSERT_TRUE(part);
        stage = part.get();
        rig.clipper->setComposite(std::move(part));
        music = cliptest::music("music-a.wav", 12.0f, 48000);
    }
    ClipperOptions call(bool composite)
    {
        ClipperOptions c = rig.call();
        c.compositeRequest = composite;
        c.encoder = composite ? encoders.lane.get() : nullptr;
        return c;
    }
    // Loads block b of the music (windowed) into the clipper's input.
    void load(int32_t b)
    {
        for (int c = 0; c < 2; ++c)
            for (int32_t i = 0; i < kN; ++i)
                rig.in[c * kStride + i] = music.channel[c][b * kN / 2 + i] * rig.window[i];
    }
    // The peak of the composite the encoder builds from two channels, in
    // per cent of full deviation (pilot included).
    double compositePeakPercent(const float* left, const float* right)
    {
        CompositeClipper& c = stage->clipper();
        std::vector<float> a(CompositeClipper::kEncoderFloats), b(CompositeClipper::kEncoderFloats);
        c.upsampleStereo4x(MaskPart::WholeBlock, left, right, a.data(), b.data());
        encoders.lane->encode(FramePart::WholeBlock, a.data(), b.data(), kN, 0);
        double peak = 0.0;
        for (int32_t i = 4 * kN / 8; i < 4 * kN - 4 * kN / 8; ++i)
            peak = std::max(peak, std::fabs(static_cast<double>(a[i])));
        return 100.0 * 2.0 * peak / 32768.0;
    }
    std::vector<float> output() const { return rig.out; }
    // Scratch slices of the two stages for steps run outside a block (the
    // clipper releases its own at the end of the block).
    void bindScratch()
    {
        scratch.assign(2 * ClipStage::kScratchSlices * kStride, 0.0f);
        for (int k = 0; k < 2; ++k) {
            float* slices[ClipStage::kScratchSlices];
            for (int32_t j = 0; j < ClipStage::kScratchSlices; ++j)
                slices[j] = scratch.data() + (k * ClipStage::kScratchSlices + j) * kStride;
            rig.clipper->stage(k)->bindScratch(slices);
        }
    }
    std::vector<float> scratch;
    // A block through the lane clipper (which binds the composite part),
    // then the composite part, with the two stages in st; `withScratch`
    // binds the stages' scratch slices for steps run outside a block.
    CompositeClipper& afterBlock(bool withScratch = false)
    {
        rig.runBlock(call(true));
        if (withScratch) bindScratch();
        st[0] = rig.clipper->stage(0);
        st[1] = rig.clipper->stage(1);
        return stage->clipper();
    }
    ClipStage* st[2] = {nullptr, nullptr};

    ClipperRig rig;
    fmtest::CompositeFrame frame;
    fmtest::EncoderPair encoders;
    fmtest::PrbsSource bits;
    CompositeClipperStage* stage = nullptr;
    Stereo music;
};

using compositetest::FakeWorker;

}  // namespace

// Loud music (+12 dB): the composite route holds the composite that the
// encoder builds from the clipper's output (pilot included) at full
// deviation, inside the block's windowed ends; a composite part that is not
// asked for changes no output byte.
TEST_F(CompositeRoute, TheRouteLowersTheCompositeAndIsInertWhenNotAsked)
{
    // Two more clippers on the same blocks: one without a composite part,
    // one with a part that is never asked.
    ClipperRig plain(kOrder, false, kRate);
    ClipperRig idle(kOrder, false, kRate);
    idle.clipper->setComposite(CompositeClipperStage::create(&idle.settings));
    auto loadInto = [&](ClipperRig& r, int32_t b) {
        for (int c = 0; c < 2; ++c)
            for (int32_t i = 0; i < kN; ++i)
                r.in[c * kStride + i] = music.channel[c][b * kN / 2 + i] * r.window[i];
    };
    double worstWith = 0.0;
    double worstWithout = 0.0;
    int32_t blocks = 0;
    for (int32_t b = 0; (b + 2) * kN / 2 <= static_cast<int32_t>(music.size()); ++b, ++blocks) {
        loadInto(plain, b);
        plain.runBlock(plain.call());
        loadInto(idle, b);
        idle.runBlock(idle.call());
        ASSERT_TRUE(idle.out == plain.out) << b;
        if (b >= 4)
            worstWithout = std::max(worstWithout,
                                    compositePeakPercent(plain.out.data(), plain.out.data() + kStride));

        load(b);
        rig.runBlock(call(true));
        const std::vector<float> clipped = output();
        for (float v : clipped) ASSERT_TRUE(std::isfinite(v));
        if (b >= 4)
            worstWith = std::max(worstWith, compositePeakPercent(clipped.data(), clipped.data() + kStride));
    }
    ASSERT_GT(blocks, 20);
    RecordProperty("composite_peak_percent_without", std::to_string(worstWithout));
    RecordProperty("composite_peak_percent_with", std::to_string(worstWith));
    EXPECT_GT(worstWithout, 104.0);
    EXPECT_LE(worstWith, 101.0);
}

// The entry with its steps split with a worker thread: every heavy step is
// posted and waited for, the same bytes come on every run, and away from
// the seams and the block's ends the result stays near the whole-block run
// (the seams themselves differ more; the program runs whole blocks).
TEST_F(CompositeRoute, TheSplitEntryHandsStepsToTheWorker)
{
    load(10);
    CompositeClipper& c = afterBlock();
    std::vector<float> input[2];
    for (int k = 0; k < 2; ++k) input[k].assign(st[k]->workRow(0), st[k]->workRow(0) + kN);
    auto entry = [&](bool split, int32_t* jobs) {
        for (int k = 0; k < 2; ++k) std::copy(input[k].begin(), input[k].end(), st[k]->workRow(0));
        std::unique_ptr<FakeWorker> worker;
        const float* bound = CompositeState::compositeEnvelope(c);
        if (split) {
            worker = std::make_unique<FakeWorker>(c);
            CompositeState::jobSlot(c) = &worker->slot;
            CompositeState::useWorker(c) = 1;
            // The halves' envelope as a binding with the worker sets it.
            CompositeState::compositeEnvelope(c) = c.prepareSplitEnvelope(CompositeState::mainEnvelope(c));
        }
        std::vector<float> link(2 * kStride);
        const int32_t r = c.processA(link.data(), 1, StageState::shortFadeLength(*st[0]),
                                     StageState::mediumFadeLength(*st[0]), 6, 0.0f, 0.0f, 2, 6, 1, 0, 0, 1);
        CompositeState::useWorker(c) = 0;
        CompositeState::jobSlot(c) = nullptr;
        CompositeState::compositeEnvelope(c) = bound;
        if (jobs) *jobs = worker ? worker->jobs.load() : 0;
        std::vector<float> out(st[0]->workRow(r), st[0]->workRow(r) + kN);
        out.insert(out.end(), st[1]->workRow(r), st[1]->workRow(r) + kN);
        return out;
    };
    const std::vector<float> whole = entry(false, nullptr);
    int32_t jobs = 0;
    const std::vector<float> split = entry(true, &jobs);
    EXPECT_GT(jobs, 6);
    double worst = 0.0;
    double inner = 0.0;
    double seam = 0.0;
    double peak = 0.0;
    for (size_t i = 0; i < whole.size(); ++i) {
        const double d = std::fabs(static_cast<double>(whole[i] - split[i]));
        const int32_t j = static_cast<int32_t>(i % kN);
        worst = std::max(worst, d);
        if (std::abs(j - kN / 2) > 64 && j > 64 && j < kN - 64) inner = std::max(inner, d);
        if (std::abs(j - kN / 2) <= 64) seam = std::max(seam, d);
        peak = std::max(peak, std::fabs(static_cast<double>(whole[i])));
    }
    RecordProperty("split_worst_difference", std::to_string(worst / 32768.0));
    RecordProperty("split_inner_difference", std::to_string(inner / 32768.0));
    RecordProperty("split_seam_difference", std::to_string(seam / 32768.0));
    EXPECT_GT(peak, 1000.0);
    EXPECT_LT(inner / 32768.0, 0.05);
    EXPECT_LT(seam / 32768.0, 0.15);
    EXPECT_TRUE(entry(true, nullptr) == split);
}

// The steps entry A hands the worker, pass by pass (the spectral passes'
// sub-code 96 between them left out): with every main pass late, the
// oversampled shaped clip (34) below the 2x pass count and the clip pass
// (36) from it; with the RF mask asked for, the 2x count is 0 and every
// main pass is a clip pass. The pre-passes shape (33).
TEST_F(CompositeRoute, EntryAChoosesItsStepsByPass)
{
    load(10);
    CompositeClipper& c = afterBlock();
    std::vector<float> input[2];
    for (int k = 0; k < 2; ++k) input[k].assign(st[k]->workRow(0), st[k]->workRow(0) + kN);
    CompositeState::parameters(c).latePassCount = 6;
    CompositeState::parameters(c).compositeMode = 0;
    const int32_t prePasses = std::max(CompositeState::parameters(c).prePassCount, 0) +
                              std::max(CompositeState::parameters(c).extraPrePasses, 0);
    auto steps = [&](uint8_t limitToMask) {
        for (int k = 0; k < 2; ++k) std::copy(input[k].begin(), input[k].end(), st[k]->workRow(0));
        std::vector<int32_t> codes;
        {
            FakeWorker worker(c, 0, [&] {
                if (CompositeState::handOff(c).subCode != 96)
                    codes.push_back(CompositeState::handOff(c).subCode);
            });
            const float* bound = CompositeState::compositeEnvelope(c);
            CompositeState::jobSlot(c) = &worker.slot;
            CompositeState::useWorker(c) = 1;
            CompositeState::compositeEnvelope(c) = c.prepareSplitEnvelope(CompositeState::mainEnvelope(c));
            std::vector<float> link(2 * kStride);
            c.processA(link.data(), 1, StageState::shortFadeLength(*st[0]),
                       StageState::mediumFadeLength(*st[0]), 6, 0.0f, 0.0f, 2, 6, limitToMask, 0, 0, 0);
            CompositeState::useWorker(c) = 0;
            CompositeState::jobSlot(c) = nullptr;
            CompositeState::compositeEnvelope(c) = bound;
        }
        return codes;
    };
    std::vector<int32_t> want(static_cast<size_t>(prePasses), 33);
    for (int32_t code : {34, 34, 36, 36, 36, 36}) want.push_back(code);
    EXPECT_EQ(steps(0), want);
    std::fill(want.begin() + prePasses, want.end(), 36);
    EXPECT_EQ(steps(1), want);
    CompositeState::parameters(c).latePassCount = 4;
}

// What each entry hands the worker for channel 1's spectral pass (sub-code
// 96) and its clip passes (36): entry A its strength for channel 1, its
// segment limit and curve-gain byte, the RF mask in the main passes only;
// entry B strength 0, segment limit 0, no curve gain, never the RF mask.
TEST_F(CompositeRoute, EntriesHandTheWorkerTheirOwnPassValues)
{
    load(10);
    CompositeClipper& c = afterBlock();
    std::vector<float> input[2];
    for (int k = 0; k < 2; ++k) input[k].assign(st[k]->workRow(0), st[k]->workRow(0) + kN);
    CompositeState::parameters(c).latePassCount = 6;  // every main pass a clip pass (2x count 0)
    struct Seen {
        std::vector<float> strength;
        std::vector<int32_t> segmentLimit;
        std::vector<int32_t> noCurveGain;
        std::vector<int32_t> mask;  // limitToMask of each clip pass
    };
    auto run = [&](const std::function<void(float*)>& entryCall) {
        for (int k = 0; k < 2; ++k) std::copy(input[k].begin(), input[k].end(), st[k]->workRow(0));
        Seen seen;
        {
            FakeWorker worker(c, 0, [&] {
                const CompositeClipper::HandOff& h = CompositeState::handOff(c);
                if (h.subCode == 96) {
                    seen.strength.push_back(h.strength);
                    seen.segmentLimit.push_back(h.segmentPassLimit);
                    seen.noCurveGain.push_back(h.noCurveGain);
                } else if (h.subCode == 36) {
                    seen.mask.push_back(h.limitToMask);
                }
            });
            const float* bound = CompositeState::compositeEnvelope(c);
            CompositeState::jobSlot(c) = &worker.slot;
            CompositeState::useWorker(c) = 1;
            CompositeState::compositeEnvelope(c) = c.prepareSplitEnvelope(CompositeState::mainEnvelope(c));
            std::vector<float> link(2 * kStride);
            entryCall(link.data());
            CompositeState::useWorker(c) = 0;
            CompositeState::jobSlot(c) = nullptr;
            CompositeState::compositeEnvelope(c) = bound;
        }
        return seen;
    };
    const int32_t shortFade = StageState::shortFadeLength(*st[0]);
    const int32_t mediumFade = StageState::mediumFadeLength(*st[0]);
    const Seen a = run(
        [&](float* link) { c.processA(link, 1, shortFade, mediumFade, 3, 0.7f, 0.3f, 0, 3, 1, 0, 0, 0); });
    const Seen b = run([&](float* link) { c.processB(link, 1, shortFade, mediumFade, 3, 1); });
    const int32_t prePasses = std::max(CompositeState::parameters(c).prePassCount, 0) +
                              std::max(CompositeState::parameters(c).extraPrePasses, 0);
    const size_t passes = static_cast<size_t>(prePasses) + 3;
    ASSERT_EQ(a.strength.size(), passes);
    ASSERT_EQ(b.strength.size(), passes);
    EXPECT_EQ(a.strength, std::vector<float>(passes, 0.3f));
    EXPECT_EQ(a.segmentLimit, std::vector<int32_t>(passes, 3));
    EXPECT_EQ(a.noCurveGain, std::vector<int32_t>(passes, 0));
    EXPECT_EQ(b.strength, std::vector<float>(passes, 0.0f));
    EXPECT_EQ(b.segmentLimit, std::vector<int32_t>(passes, 0));
    EXPECT_EQ(b.noCurveGain, std::vector<int32_t>(passes, 1));
    // The main passes' clip passes: with the mask in entry A only.
    ASSERT_GE(a.mask.size(), 3u);
    EXPECT_EQ(std::vector<int32_t>(a.mask.end() - 3, a.mask.end()), std::vector<int32_t>(3, 1));
    EXPECT_EQ(b.mask, std::vector<int32_t>(b.mask.size(), 0));
    EXPECT_FALSE(b.mask.empty());
    CompositeState::parameters(c).latePassCount = 4;
}

// The composite-direct analysis: with the use-worker flag channel 1's
// analysis is one posted job (sub-code 80) and gives the bytes and stage
// values of the two channels analysed in turn.
TEST_F(CompositeRoute, ChannelOnesAnalysisRunsOnTheWorker)
{
    load(10);
    CompositeClipper& c = afterBlock(true);
    std::vector<float> signal(2 * kStride), reference(2 * kStride);
    for (int k = 0; k < 2; ++k) {
        std::copy(rig.in.begin() + k * kStride, rig.in.begin() + k * kStride + kN,
                  signal.begin() + k * kStride);
        std::copy(rig.in.begin() + k * kStride, rig.in.begin() + k * kStride + kN,
                  reference.begin() + k * kStride);
    }
    struct Result {
        std::vector<float> out;
        int32_t fades[2][2];
        int32_t jobs;
        std::vector<int32_t> subCodes;
    };
    auto run = [&](bool worker) {
        Result r{std::vector<float>(2 * kStride, 0.0f), {}, 0, {}};
        if (worker) {
            FakeWorker w(c, 0, [&] { r.subCodes.push_back(CompositeState::handOff(c).subCode); });
            CompositeState::jobSlot(c) = &w.slot;
            CompositeState::useWorker(c) = 1;
            c.analyzeChannels(r.out.data(), signal.data(), reference.data(), kStride);
            CompositeState::useWorker(c) = 0;
            CompositeState::jobSlot(c) = nullptr;
            r.jobs = w.jobs.load();
        } else {
            c.analyzeChannels(r.out.data(), signal.data(), reference.data(), kStride);
        }
        for (int k = 0; k < 2; ++k) {
            r.fades[k][0] = StageState::shortFadeLength(*st[k]);
            r.fades[k][1] = StageState::mediumFadeLength(*st[k]);
        }
        return r;
    };
    const Result inline1 = run(false);
    const Result split = run(true);
    EXPECT_EQ(inline1.jobs, 0);
    EXPECT_EQ(split.jobs, 1);
    EXPECT_EQ(split.subCodes, std::vector<int32_t>{80});
    EXPECT_TRUE(split.out == inline1.out);
    for (int k = 0; k < 2; ++k) {
        EXPECT_EQ(split.fades[k][0], inline1.fades[k][0]) << k;
        EXPECT_EQ(split.fades[k][1], inline1.fades[k][1]) << k;
    }
}

// Every block's binding fills the parameter block afresh, field by field:
// a field changed between blocks comes back as stage 0's own (the stages
// share them), the band step's edges are the stage's crossovers, and the
// band process clips the pair's MPX signal.
TEST_F(CompositeRoute, EachBlockBindsTheParameterBlockFromStageZero)
{
    load(10);
    CompositeClipper& c = afterBlock();
    CompositeClipper::ClipParameters& p = CompositeState::parameters(c);
    p.postClipLevel = 123.0f;
    p.imdGateFraction = 0.75f;
    p.clipChannelsSeparately = 1;
    p.highsEdgeA0 = 1.0f;
    rig.runBlock(call(true));
    const StageParameters& q = CoreState::params(*rig.clipper->stage(0));
    EXPECT_EQ(p.postClipLevel, q.postClipLevel);
    EXPECT_EQ(p.imdGateFraction, q.imdGateFraction);
    EXPECT_EQ(p.clipChannelsSeparately, 0);
    EXPECT_EQ(p.highsEdgeA0, q.highsEdgeA0);
    EXPECT_EQ(p.bandStepLowHz, q.midLowerHz);
    EXPECT_EQ(p.bandStepHighHz, q.midUpperHz);
    EXPECT_NE(p.postClipLevel, 123.0f);
}

// The encoder flag of entry A reaches the MPX steps' encode as its option
// byte: with the single sideband on, the steps add the kept quadrature term
// (the encoder reports it kept) only when entry A gets the flag; entry B
// never passes it.
TEST_F(CompositeRoute, TheEncoderFlagReachesTheStepsEncode)
{
    load(10);
    CompositeClipper& c = afterBlock();
    std::vector<float> input[2];
    for (int k = 0; k < 2; ++k) input[k].assign(st[k]->workRow(0), st[k]->workRow(0) + kN);
    StereoEncoder& encoder = *encoders.lane;
    EncoderState::stereoOn(encoder) = true;
    EncoderState::quadratureOn(encoder) = true;
    EncoderState::quadratureMode(encoder) = 1;
    EncoderState::quadratureValue(encoder) = 0.5f;
    const int32_t shortFade = StageState::shortFadeLength(*st[0]);
    const int32_t mediumFade = StageState::mediumFadeLength(*st[0]);
    struct Case {
        const char* what;
        std::function<void(float*)> entry;
        bool kept;
    };
    const Case cases[] = {
        {"entry A, flag set",
         [&](float* link) { c.processA(link, 0, shortFade, mediumFade, 3, 0.5f, 0.5f, 0, 3, 0, 0, 0, 1); },
         true},
        {"entry A, flag clear",
         [&](float* link) { c.processA(link, 0, shortFade, mediumFade, 3, 0.5f, 0.5f, 0, 3, 0, 0, 0, 0); },
         false},
        {"entry B", [&](float* link) { c.processB(link, 0, shortFade, mediumFade, 3, 0); }, false},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        for (int j = 0; j < 2; ++j) std::copy(input[j].begin(), input[j].end(), st[j]->workRow(0));
        std::vector<float> link(2 * kStride);
        EncoderState::quadratureKept(encoder) = !k.kept;
        k.entry(link.data());
        EXPECT_EQ(EncoderState::quadratureKept(encoder), k.kept);
    }
}

// The pre-shaping runs of the entry (encoder flag set) before a loop that
// runs no pass leave the block exactly as it was, and the result is row 0.
TEST_F(CompositeRoute, PreShapingLeavesTheBlockAlone)
{
    load(8);
    CompositeClipper& c = afterBlock();
    const std::vector<float> before[2] = {std::vector<float>(st[0]->workRow(0), st[0]->workRow(0) + kN),
                                          std::vector<float>(st[1]->workRow(0), st[1]->workRow(0) + kN)};
    CompositeState::parameters(c).prePassCount = 0;
    CompositeState::parameters(c).extraPrePasses = 0;
    std::vector<float> link(2 * kStride);
    EXPECT_EQ(c.processA(link.data(), 1, 8, 8, 0, 0.0f, 0.0f, 0, 0, 1, 0, 0, 1), 0);
    for (int k = 0; k < 2; ++k)
        EXPECT_TRUE(std::equal(before[k].begin(), before[k].end(), st[k]->workRow(0)));
}

// The band process of the pair: equal channels (analysed alike by both
// stages) come out equal (one envelope, one drive, the MPX clips of a mono
// pair), the block is clipped and not left as it was, and with the bands after the third switched off the
// block is returned untouched (the input subtraction then has no effect).
TEST_F(CompositeRoute, TheBandProcessTreatsThePairAsOne)
{
    // A mono block: both stages analyse the same channel.
    for (int c = 0; c < 2; ++c)
        for (int32_t i = 0; i < kN; ++i)
            rig.in[c * kStride + i] = music.channel[0][12 * kN / 2 + i] * rig.window[i];
    CompositeClipper& c = afterBlock(true);
    // The block's record lived for that call only (the band process below
    // read it after the call under the sanitizers' eyes).
    for (ClipStage* s : st) EXPECT_EQ(CoreState::tapContext(*s), nullptr);
    std::vector<float> mono(st[0]->workRow(0), st[0]->workRow(0) + kN);
    for (float& v : mono) v *= 1.5f;
    auto run = [&](uint8_t continueAfterBands) {
        for (int k = 0; k < 2; ++k) std::copy(mono.begin(), mono.end(), st[k]->workRow(0));
        CompositeState::parameters(c).continueAfterBands = continueAfterBands;
        stage->processC(0, 0);
        CompositeState::parameters(c).continueAfterBands = 1;
    };
    CompositeState::parameters(c).preClipBand = 0;
    run(1);
    double difference = 0.0;
    double change = 0.0;
    for (int32_t i = 0; i < kN; ++i) {
        ASSERT_TRUE(std::isfinite(st[0]->workRow(0)[i]));
        difference = std::max(difference,
                              std::fabs(static_cast<double>(st[0]->workRow(0)[i] - st[1]->workRow(0)[i])));
        change = std::max(change, std::fabs(static_cast<double>(st[0]->workRow(0)[i] - mono[i])));
    }
    // (The MPX clips leave products in the stereo band, which decode as a
    // small difference of the two channels.)
    EXPECT_LT(difference / 32768.0, 0.02);
    EXPECT_GT(change / 32768.0, 0.01);

    CompositeState::parameters(c).subtractInput = 1;
    run(0);
    for (int k = 0; k < 2; ++k) EXPECT_TRUE(std::equal(mono.begin(), mono.end(), st[k]->workRow(0)));
}

// The band process with each channel clipped on its own stage (and no
// high-band cycles, whose per-channel form depends on the worker): the
// per-channel halves that go to the worker (clip
// iterations, spectral limits, channel tail) give the same bytes as the
// whole process on one thread.
TEST_F(CompositeRoute, TheSplitBandProcessEqualsTheWholeOne)
{
    load(14);
    CompositeClipper& c = afterBlock(true);
    std::vector<float> input[2];
    for (int k = 0; k < 2; ++k) input[k].assign(st[k]->workRow(0), st[k]->workRow(0) + kN);
    CompositeState::parameters(c).clipChannelsSeparately = 1;
    CompositeState::parameters(c).compositeMode = 3;
    CompositeState::parameters(c).highsCyclesOn = 0;
    CompositeState::parameters(c).oversampleSums = 0;
    for (int k = 0; k < 2; ++k)
        CoreState::params(*st[k]).holdTime = 0.0f;  // no envelope history in the shared buffer
    // Each run starts from the same stages (the band process leaves its
    // gains and the stages' kept state behind).
    std::vector<unsigned char> kept[2];
    for (int k = 0; k < 2; ++k) {
        const auto* bytes = reinterpret_cast<const unsigned char*>(st[k]);
        kept[k].assign(bytes, bytes + sizeof(ClipStage));
    }
    const std::vector<float> keptScratch = scratch;
    auto band = [&](bool split, int32_t* jobs) {
        for (int k = 0; k < 2; ++k) std::memcpy(static_cast<void*>(st[k]), kept[k].data(), sizeof(ClipStage));
        scratch = keptScratch;
        for (int k = 0; k < 2; ++k) std::copy(input[k].begin(), input[k].end(), st[k]->workRow(0));
        CompositeState::driveMemory(c) = 1.0f;
        std::unique_ptr<FakeWorker> worker;
        const float* bound = CompositeState::compositeEnvelope(c);
        if (split) {
            worker = std::make_unique<FakeWorker>(c);
            CompositeState::jobSlot(c) = &worker->slot;
            CompositeState::useWorker(c) = 1;
            // The halves' envelope as a binding with the worker sets it.
            CompositeState::compositeEnvelope(c) = c.prepareSplitEnvelope(CompositeState::mainEnvelope(c));
        }
        stage->processC(0, 0);
        CompositeState::useWorker(c) = 0;
        CompositeState::jobSlot(c) = nullptr;
        CompositeState::compositeEnvelope(c) = bound;
        if (jobs) *jobs = worker ? worker->jobs.load() : 0;
        std::vector<float> out(st[0]->workRow(0), st[0]->workRow(0) + kN);
        out.insert(out.end(), st[1]->workRow(0), st[1]->workRow(0) + kN);
        return out;
    };
    const std::vector<float> whole = band(false, nullptr);
    int32_t jobs = 0;
    const std::vector<float> split = band(true, &jobs);
    EXPECT_GE(jobs, 3);
    EXPECT_TRUE(split == whole);
    EXPECT_TRUE(band(false, nullptr) == whole);
}

// The low band of both channels clipped on its own (the pre- and post-clip
// band loops), each channel on its stage: of a 47 Hz tone below the band's
// 100 Hz edge and a 3 kHz tone far above its 200 Hz end, the low tone is
// clipped to the band's level and the high one comes back as it was; with
// no passes (the band is clipped once) and with three (soft clips and
// spectral limits, then the clip).
TEST_F(CompositeRoute, TheBandLoopClipsTheLowBandOnItsOwn)
{
    load(10);
    CompositeClipper& c = afterBlock(true);
    CompositeState::parameters(c).clipChannelsSeparately = 1;
    constexpr float kLevel = 0.05f;
    constexpr int kLowBin = 1;    // 46.9 Hz
    constexpr int kHighBin = 64;  // 3 kHz
    std::vector<float> low[2], high[2], band[2];
    for (int k = 0; k < 2; ++k) {
        low[k].resize(kN);
        high[k].resize(kN);
        band[k].assign(kStride, 0.0f);
        for (int32_t i = 0; i < kN; ++i) {
            low[k][i] = 20000.0f * static_cast<float>(std::sin(2.0 * M_PI * kLowBin * i / kN + k));
            high[k][i] = 3000.0f * static_cast<float>(std::sin(2.0 * M_PI * kHighBin * i / kN + 2 * k));
        }
    }
    for (const int32_t passes : {0, 3}) {
        SCOPED_TRACE(passes);
        float* block[2] = {st[0]->workRow(0), st[1]->workRow(0)};
        for (int k = 0; k < 2; ++k)
            for (int32_t i = 0; i < kN; ++i) block[k][i] = low[k][i] + high[k][i];
        float* bands[2] = {band[0].data(), band[1].data()};
        c.clipBandSeparately(block, bands, passes, false, 100.0f, 200.0f, kLevel);
        for (int k = 0; k < 2; ++k) {
            const StageParameters& q = CoreState::params(*st[k]);
            double over = 0.0;
            double reached = 0.0;
            double re = 0.0;
            double im = 0.0;
            for (int32_t i = 0; i < kN; ++i) {
                const double limit = kLevel * 32768.0 * CompositeState::mainEnvelope(c)[i] *
                                     std::max(q.posFactor, q.negFactor);
                const double rest = block[k][i] - high[k][i];
                over = std::max(over, std::fabs(rest) - limit);
                reached = std::max(reached, std::fabs(rest) / limit);
                const double w = 2.0 * M_PI * kHighBin * i / kN;
                re += block[k][i] * std::cos(w);
                im += block[k][i] * std::sin(w);
            }
            EXPECT_LE(over, 0.05) << k;     // the low band held to its level
            EXPECT_GT(reached, 0.95) << k;  // and clipped there
            // The high tone as it was (the clipped band's own products at 3 kHz
            // stay below 0.2 %).
            EXPECT_NEAR(2.0 * std::hypot(re, im) / kN, 3000.0, 6.0) << k;
        }
    }
}

// The high-band cycles of one channel (the form the worker runs for channel
// 1): the band is clipped cycle by cycle and its spectrum taken back from
// the unclipped band below each cycle's lower edge, so a 2 kHz tone (below
// every edge) comes back as it was while a loud 12 kHz tone (above every
// upper edge) is clipped; five cycles, or three in the quality modes from 4.
TEST_F(CompositeRoute, TheHighBandCyclesClipAboveTheirEdgesOnly)
{
    load(10);
    CompositeClipper& c = afterBlock(true);
    ClipStage& st = *rig.clipper->stage(0);
    CompositeState::parameters(c).highsLevel = 0.1f;
    CompositeState::parameters(c).highsEdgeOffset = 0.0f;
    CompositeState::parameters(c).highsCyclesOn = 1;
    constexpr int kLowBin = 43;    // 2.02 kHz
    constexpr int kHighBin = 256;  // 12 kHz
    auto amplitude = [](const std::vector<float>& x, int bin) {
        double re = 0.0;
        double im = 0.0;
        for (int32_t i = 0; i < kN; ++i) {
            re += x[i] * std::cos(2.0 * M_PI * bin * i / kN);
            im += x[i] * std::sin(2.0 * M_PI * bin * i / kN);
        }
        return 2.0 * std::hypot(re, im) / kN;
    };
    for (const int32_t mode : {0, 4}) {
        SCOPED_TRACE(mode);
        CompositeState::parameters(c).compositeMode = mode;
        std::vector<float> high(kStride, 0.0f);
        std::vector<float> kept(kStride, 0.0f);
        for (int32_t i = 0; i < kN; ++i)
            high[i] = static_cast<float>(1000.0 * std::sin(2.0 * M_PI * kLowBin * i / kN) +
                                         20000.0 * std::sin(2.0 * M_PI * kHighBin * i / kN));
        c.highBandCyclesChannel(high.data(), kept.data(), st, 0);
        EXPECT_NEAR(amplitude(high, kLowBin), 1000.0, 0.5);
        EXPECT_LT(amplitude(high, kHighBin), 10000.0);
        // The unclipped band's spectrum is kept: the 2 kHz bin as it came in.
        EXPECT_NEAR(std::hypot(kept[2 * kLowBin], kept[2 * kLowBin + 1]) * 2.0 / kN, 1000.0, 0.5);
    }
}

// The band of two spectra: linear edges at the bins of the four
// frequencies, nothing past bin n/2 however high the edges lie.
TEST_F(CompositeRoute, BandFilterPairKeepsItsBinsAtOrBelowHalfTheRate)
{
    CompositeClipper& c = stage->clipper();
    c.setOrder(kOrder);
    c.setSampleRate(kRate);
    std::vector<float> spectrum(kN + 2, 0.0f);
    for (int32_t k = 0; k <= kN / 2; ++k)
        spectrum[2 * k] = static_cast<float>(kN);  // every bin: one after the inverse's 1/n
    constexpr float kGuard = 12345.0f;
    struct Case {
        float f1, f2, f3, f4;
    };
    const Case cases[] = {
        {1000.0f, 2000.0f, 30000.0f, 40000.0f}, {-1.0f, 0.0f, 0.0f, 0.0f}, {3000.0f, 3000.0f, -1.0f, -1.0f}};
    for (const Case& k : cases) {
        std::vector<float> out[2];
        for (auto& o : out) o.assign(kN + 64, kGuard);
        float* pair[2] = {out[0].data(), out[1].data()};
        c.fftBandFilterPair(spectrum.data(), spectrum.data(), pair, k.f1, k.f2, k.f3, k.f4);
        for (const auto& o : out)
            for (int32_t i = kN + 2; i < kN + 64; ++i) ASSERT_EQ(o[i], kGuard) << k.f3;
        if (k.f1 < 0.0f) {
            for (int32_t i = 0; i < kN; ++i) ASSERT_EQ(out[0][i], 0.0f);
        }
    }
}

}  // namespace velorin
