// The dehummer on hum and music: training, analysis and filtering, the
// format check, continuous learning, the trims, the status texts, and the
// history's storage; its magnitudes against a naive DFT at every block size.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <vector>

#include <xmmintrin.h>

#include "core/AlignedAlloc.h"
#include "dsp/DspTestSupport.h"
#include "modules/RepairTestSupport.h"
#include "modules/spectral/Dehummer.h"
#include "modules/spectral/MagnitudeFrames.h"
#include "modules/spectral/MergeSort.h"
#include "modules/spectral/SpectrumHistoryRing.h"

namespace velorin {

template <>
struct ModuleStateAccess<Dehummer> {
    static auto& writePos(Dehummer& m) { return m.writePos; }
    static auto& filledCount(Dehummer& m) { return m.filledCount; }
    static auto& lastAnalysedPos(Dehummer& m) { return m.lastAnalysedPos; }
    static auto& capacity(Dehummer& m) { return m.capacity; }
    static float* historySlot(Dehummer& m, int32_t slot, int32_t c) { return m.historySlot(slot, c); }
    static auto& allocateHistory(Dehummer& m) { return m.allocateHistory; }
    static auto& slotFilled(Dehummer& m) { return m.slotFilled; }
    static auto& ring(Dehummer& m) { return m.ring; }
};
using DehummerState = ModuleStateAccess<Dehummer>;

namespace {

// -40 dBFS at 50 Hz with harmonics to 250 Hz (falling by 1/k); one period
// of 882 samples at 44.1 kHz, repeated.
float hum(size_t t, double rate = 44100.0)
{
    static const std::vector<float> period = [rate] {
        std::vector<float> p(882);
        for (size_t i = 0; i < p.size(); ++i) {
            double v = 0.0;
            for (int k = 1; k <= 5; ++k)
                v += std::sin(kTwoPi * 50.0 * k * static_cast<double>(i) / rate + 0.3 * k) / k;
            p[i] = static_cast<float>(327.68 * v);
        }
        return p;
    }();
    return period[t % period.size()];
}

struct DehummerRig {
    explicit DehummerRig(int order = 12) : lane(order), settings(std::make_unique<DehummerSettings>())
    {
        dehummer = makeAligned<Dehummer>(settings.get(), false, uint8_t{0});
        dehummer->prepare(chainBlockSpec());
        spectrum.resize(4224);
        block.resize(2 * kPlanarStride);
    }

    // Block number k of a signal given per sample, as the chain hands it on.
    void fill(size_t k, float (*signal)(size_t, double))
    {
        const float* window = lane.tables->synthesisWindow;
        const size_t start = k * static_cast<size_t>(lane.hop());
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < lane.length(); ++i)
                block[c * kPlanarStride + i] = signal(start + i, lane.layout.sampleRate) * window[i];
    }

    void run(uint8_t traversal = 0)
    {
        BlockContext c = lane.context(block.data());
        c.scratch = spectrum.data();
        c.traversal = &traversal;
        dehummer->process(c);
    }

    // Trains on 2,047 blocks of hum.
    void train()
    {
        settings->collect = 1;
        for (size_t k = 0; k < Dehummer::kTrainingSlots; ++k) {
            fill(k, hum);
            run(static_cast<uint8_t>(k & 1));
        }
    }

    LaneFraming lane;
    std::unique_ptr<DehummerSettings> settings;
    AlignedPtr<Dehummer> dehummer;
    std::vector<float> spectrum;
    std::vector<float> block;
};

void* failingAllocation(int32_t)
{
    return nullptr;
}

}  // namespace

// The training block that finds 2,047 filled slots ends the training,
// analyses them and filters itself; the learned lines then come out of hum
// far below it. The dehummer keeps what it learned and answers; the block's
// training switch stays set (the walk clears it) and trains no more.
TEST(Dehummer, TrainingEndsAfter2047SlotsAndThatBlockIsFiltered)
{
    DehummerRig rig;
    rig.train();
    Dehummer& d = *rig.dehummer;
    EXPECT_EQ(DehummerState::writePos(d), 2047);
    EXPECT_EQ(DehummerState::filledCount(d), 2047);
    EXPECT_EQ(rig.settings->collect, 1);
    EXPECT_EQ(rig.settings->dataReady, 0);
    EXPECT_STREQ(dehummerStatus(*rig.settings), "Off.");
    rig.settings->enable = 1;
    EXPECT_STREQ(dehummerStatus(*rig.settings), "Training...");

    std::vector<unsigned char> untouched(sizeof(DehummerSettings));
    std::memcpy(untouched.data(), rig.settings.get(), untouched.size());
    rig.fill(2047, hum);
    const std::vector<float> before = rig.block;
    rig.run();
    EXPECT_EQ(std::memcmp(untouched.data(), rig.settings.get(), untouched.size()), 0)
        << "the dehummer wrote its settings block";
    EXPECT_EQ(d.status().trainingEnded, 1);
    EXPECT_EQ(d.status().dataReady, 1);
    EXPECT_EQ(DehummerState::lastAnalysedPos(d), 2047);
    const DehummerInstanceRecord& record = d.learnedRecord();
    EXPECT_EQ(record.length, 4096);
    EXPECT_EQ(record.overlap, 2048);
    EXPECT_EQ(record.channels, 2);
    EXPECT_EQ(record.rate, 44100);
    EXPECT_EQ(record.valid, 1);
    EXPECT_EQ(d.status().valid, 1);
    auto loss = [](const std::vector<float>& in, const std::vector<float>& out) {
        double a = 0.0, b = 0.0;
        for (int i = 0; i < 2 * kPlanarStride; ++i) {
            a += static_cast<double>(in[i]) * in[i];
            b += static_cast<double>(out[i]) * out[i];
        }
        return decibels(std::sqrt(b / a));
    };
    EXPECT_LT(loss(before, rig.block), -20.0);
    // The switch still set: the next block filters and does not train.
    rig.fill(2048, hum);
    const std::vector<float> next = rig.block;
    rig.run();
    EXPECT_EQ(DehummerState::writePos(d), 2047);
    EXPECT_LT(loss(next, rig.block), -20.0);
    // The walk cleared the switch: the ended training is forgotten, and a
    // new press trains again.
    rig.settings->collect = 0;
    rig.run();
    EXPECT_EQ(d.status().trainingEnded, 0);

    // The learned minimum of a hum line is near its magnitude; a bin between
    // the lines holds next to nothing.
    const int line = 50 * 4096 / 44100;  // bin of 50 Hz (about 4.6)
    EXPECT_GT(record.mean[0][line + 0], 1000.0f);
    EXPECT_GE(record.sigma[0][line], 0.0f);
    EXPECT_LT(record.mean[0][1500], 1.0f);
}

// A change of format outside learning: valid 0 and the block passes bit for
// bit; a loaded record of rate 0 matches any rate.
TEST(Dehummer, FormatChangeLeavesBlocksUnchanged)
{
    DehummerRig rig(10);
    DehummerSettings& s = *rig.settings;
    s.enable = 1;
    s.dataReady = 1;
    DehummerInstanceRecord& r = s.instance[0];
    r.length = 1024;
    r.overlap = 512;
    r.channels = 2;
    r.rate = 44100;
    for (int k = 0; k <= 512; ++k) r.mean[0][k] = r.mean[1][k] = r.minimum[0][k] = r.minimum[1][k] = 1e6f;
    s.externalData[0] = 1;  // a settings load

    rig.fill(0, hum);
    rig.lane.layout.sampleRate = 48000.0f;
    const std::vector<float> before = rig.block;
    rig.run();
    const Dehummer& d = *rig.dehummer;
    EXPECT_EQ(d.status().loadTaken, 1);
    EXPECT_EQ(d.status().dataReady, 1);
    EXPECT_EQ(d.status().valid, 0);
    EXPECT_EQ(DehummerState::lastAnalysedPos(*rig.dehummer), 0);
    EXPECT_EQ(std::memcmp(before.data(), rig.block.data(), sizeof(float) * before.size()), 0);

    r.rate = 0;
    s.externalData[0] = 2;  // loaded again
    rig.run();
    EXPECT_EQ(d.status().valid, 1);
    double out = 0.0;
    for (float v : rig.block) out += static_cast<double>(v) * v;
    EXPECT_LT(out, 1e-6);  // everything below the learned levels is removed
}

// Continuous learning right after a restart holds one block: the minimum
// and the mean are that block's magnitudes, sigma 0, and the block comes out
// 100 dB down. Trims of 0.5 and 0.5 leave no slots: the arrays and the
// header length are cleared.
TEST(Dehummer, ContinuousLearningAndTrims)
{
    DehummerRig rig(11);
    DehummerSettings& s = *rig.settings;
    s.enable = 1;
    s.continuousLearning = 1;
    EXPECT_STREQ(dehummerStatus(s),
                 "No filter data, please train based on silence with ONLY the disturbing tones present.");
    rig.fill(0, hum);
    std::vector<float> before = rig.block;
    rig.run();
    EXPECT_EQ(DehummerState::filledCount(*rig.dehummer), 1);
    const DehummerInstanceRecord& learned = rig.dehummer->learnedRecord();
    EXPECT_EQ(rig.dehummer->status().dataReady, 1);
    EXPECT_EQ(learned.sigma[0][5], 0.0f);
    EXPECT_EQ(learned.mean[1][5], learned.minimum[1][5]);
    double in = 0.0, out = 0.0;
    for (size_t i = 0; i < before.size(); ++i) {
        in += static_cast<double>(before[i]) * before[i];
        out += static_cast<double>(rig.block[i]) * rig.block[i];
    }
    EXPECT_LT(decibels(std::sqrt(out / in)), -100.0);
    // The capacity follows the learning time: 0.3 s at a hop of 1,024.
    EXPECT_EQ(DehummerState::capacity(*rig.dehummer), static_cast<int>(44100.0f * 0.3f / 1024.0f));

    s.ignoreLowest = s.ignoreHighest = 0.5f;
    rig.fill(1, hum);
    before = rig.block;
    rig.run();
    EXPECT_EQ(learned.length, 0);
    for (int k = 0; k <= 1024; ++k) {
        ASSERT_EQ(learned.mean[0][k], 0.0f) << k;
        ASSERT_EQ(learned.minimum[1][k], 0.0f) << k;
    }
    // The block filtered with zero arrays passes (within the transforms).
    for (size_t i = 0; i < before.size(); ++i) ASSERT_NEAR(rig.block[i], before[i], 1e-3f) << i;
}

// "Clear training data" (the block's request count moved) and the reset:
// the next block restarts the history, finds no slots and clears the
// arrays and the ready answer; each count is taken once.
TEST(Dehummer, ClearRequestAndResetForgetTheHistory)
{
    DehummerRig rig(9);
    DehummerSettings& s = *rig.settings;
    const Dehummer& d = *rig.dehummer;
    const int line = 50 * 512 / 44100 + 1;
    auto train = [&](size_t blocks) {
        s.collect = 1;
        for (size_t k = 0; k < blocks; ++k) {
            rig.fill(k, hum);
            rig.run();
        }
        s.collect = 0;
        rig.run();  // analysed
    };
    train(5);
    EXPECT_EQ(d.status().dataReady, 1);
    EXPECT_GT(d.learnedRecord().mean[0][line], 0.0f);

    s.clearRequest[0] = 1;
    rig.run();
    EXPECT_EQ(s.clearRequest[0], 1);
    EXPECT_EQ(d.status().clearTaken, 1);
    EXPECT_EQ(d.status().dataReady, 0);
    EXPECT_EQ(DehummerState::writePos(*rig.dehummer), 0);
    EXPECT_EQ(d.learnedRecord().mean[0][line], 0.0f);
    EXPECT_EQ(d.learnedRecord().length, 0);
    // The same count again asks nothing: a new training stays.
    train(5);
    EXPECT_EQ(DehummerState::writePos(*rig.dehummer), 5);
    EXPECT_EQ(d.status().dataReady, 1);

    s.clearRequest[0] = 2;  // pending when the reset comes: taken by it
    rig.dehummer->reset();
    EXPECT_EQ(d.status().dataReady, 0);
    EXPECT_EQ(d.status().clearTaken, 2);
    EXPECT_EQ(DehummerState::lastAnalysedPos(*rig.dehummer), -1);
}

// The history comes with prepare: without it prepare fails and the block
// passes untouched, nothing stored; a prepared dehummer allocates nothing
// while it trains.
TEST(Dehummer, HistoryComesWithPrepareOnly)
{
    DehummerRig rig(10);
    DehummerSettings& s = *rig.settings;
    s.collect = 1;
    s.dataReady = 1;
    rig.dehummer = makeAligned<Dehummer>(rig.settings.get(), false, uint8_t{0});
    DehummerState::allocateHistory(*rig.dehummer) = failingAllocation;
    EXPECT_FALSE(rig.dehummer->prepare(chainBlockSpec()));
    rig.fill(0, hum);
    const std::vector<float> in = rig.block;
    rig.run();
    EXPECT_EQ(rig.block, in);
    EXPECT_EQ(DehummerState::writePos(*rig.dehummer), 0);

    DehummerState::allocateHistory(*rig.dehummer) = allocAligned64Zeroed;
    ASSERT_TRUE(rig.dehummer->prepare(chainBlockSpec()));
    DehummerState::allocateHistory(*rig.dehummer) = failingAllocation;
    for (size_t k = 0; k < 40; ++k) {
        rig.fill(k, hum);
        rig.run(static_cast<uint8_t>(k & 1));
    }
    EXPECT_EQ(DehummerState::writePos(*rig.dehummer), 40);
    EXPECT_EQ(DehummerState::slotFilled(*rig.dehummer)[39], 1);
}

// The status line tests in order: off, training, no data (or data of
// another format), continuous learning, filtering.
TEST(Dehummer, StatusTextsInOrder)
{
    struct Case {
        uint8_t enable, collect, dataReady, valid, continuous;
        const char* text;
    };
    const char* const noData =
        "No filter data, please train based on silence with ONLY the disturbing tones present.";
    const Case cases[] = {
        {0, 1, 1, 1, 1, "Off."},
        {1, 1, 1, 1, 1, "Training..."},
        {1, 0, 0, 1, 1, noData},
        {1, 0, 1, 0, 1, noData},
        {1, 0, 1, 1, 1, "Filtering based on continuous learning."},
        {1, 0, 1, 1, 0, "Filtering based on previous training."},
    };
    auto s = std::make_unique<DehummerSettings>();
    for (const Case& c : cases) {
        s->enable = c.enable;
        s->collect = c.collect;
        s->dataReady = c.dataReady;
        s->instance[0].valid = c.valid;
        s->continuousLearning = c.continuous;
        EXPECT_STREQ(dehummerStatus(*s), c.text);
    }
}

// The magnitudes stored in a history slot are those of a naive DFT of the
// block, at every block size in use.
TEST(Dehummer, HistoryMagnitudesMatchANaiveDft)
{
    for (int order = 8; order <= 12; ++order) {
        SCOPED_TRACE(order);
        DehummerRig rig(order);
        rig.settings->collect = 1;
        fillNoise(rig.block.data(), rig.block.size(), 3000.0f, static_cast<unsigned>(order));
        rig.run(1);
        const int n = 1 << order;
        for (int c = 0; c < 2; ++c) {
            const auto reference = naiveDft(rig.block.data() + c * kPlanarStride, n);
            const float* slot = DehummerState::historySlot(*rig.dehummer, 0, c);
            for (int k = 0; k <= n / 2; ++k)
                ASSERT_NEAR(slot[k], std::abs(reference[k]), 1e-4 * std::abs(reference[k]) + 0.5)
                    << c << " " << k;
        }
    }
}

// The spectra before and after filtering go to the ring's planes; with the
// descending traversal channel 1 is written before channel 0 advances.
TEST(Dehummer, RingFramesBeforeAndAfterFiltering)
{
    DehummerRig rig(10);
    DehummerSettings& s = *rig.settings;
    s.continuousLearning = 1;
    rig.fill(0, hum);
    rig.run(0);
    SpectrumHistoryRing& ring = *DehummerState::ring(*rig.dehummer);
    EXPECT_EQ(ring.newest(), 1);
    EXPECT_EQ(ring.previous(), 0);
    EXPECT_GT(ring.frames[0][1][4], 100.0f);
    EXPECT_LT(ring.frames[2][1][4], 1e-2f * ring.frames[0][1][4]);
    EXPECT_EQ(ring.frames[0][1][527], 512.0f);
    EXPECT_GE(ring.maxima[0][1], ring.frames[0][1][4]);
}

// Filtering with learned data: the ring's frames are those of the block's
// spectrum before the filter and of the filtered spectrum (the one the
// inverse took, left in the scratch row), with the larger maximum of the
// two; bit for bit at 4,096 and 2,048 points (512 groups of bins) and at
// 512 (one value a bin).
TEST(Dehummer, FilteredRingFramesAreTheSpectraBeforeAndAfter)
{
    auto same = [](float a, float b) { return std::memcmp(&a, &b, sizeof a) == 0; };
    for (int order : {12, 11, 9}) {
        SCOPED_TRACE(order);
        DehummerRig rig(order);
        const int n = rig.lane.length();
        DehummerInstanceRecord& r = rig.settings->instance[0];
        r.length = n;
        r.overlap = n - rig.lane.hop();
        r.channels = 2;
        r.rate = 44100;
        for (int c = 0; c < 2; ++c)
            for (int bin = 0; bin <= n / 2; ++bin)
                r.minimum[c][bin] = r.mean[c][bin] = r.sigma[c][bin] = 2.0f + 0.25f * static_cast<float>(bin);
        rig.settings->dataReady = 1;
        rig.settings->externalData[0] = 1;
        rig.fill(3, [](size_t t, double rate) {
            return 40.0f * hum(t, rate) +
                   300.0f * static_cast<float>(std::sin(0.37 * static_cast<double>(t)));
        });
        std::vector<float> before(n + 2);
        fkFftFwdRToCCS32(rig.block.data() + kPlanarStride, before.data(), fftSpec(order),
                         rig.lane.work[0].fftBuffer);
        rig.run(0);  // channel 1 last: its filtered spectrum stays in the scratch row
        const SpectrumHistoryRing& ring = *DehummerState::ring(*rig.dehummer);
        const int j = ring.newest();
        std::vector<float> frame(kMagnitudeFrameFloats, -1.0f);
        const float largestBefore = ring.writeMagnitudeFrame(before.data(), frame.data(), n / 2, false, 1.0f);
        const int count = static_cast<int>(frame[kMagnitudeFrameCount]);
        EXPECT_EQ(count, std::min(n / 2, 512));
        for (int i = 0; i <= count; ++i) ASSERT_TRUE(same(ring.frames[1][j][i], frame[i])) << i;
        EXPECT_EQ(ring.frames[1][j][kMagnitudeFrameCount], frame[kMagnitudeFrameCount]);
        const float largestAfter = ring.writeMagnitudeFrame(rig.spectrum.data(), frame.data(), n / 2, false,
                                                            1.0f);
        for (int i = 0; i <= count; ++i) ASSERT_TRUE(same(ring.frames[3][j][i], frame[i])) << i;
        EXPECT_EQ(ring.frames[3][j][kMagnitudeFrameCount], frame[kMagnitudeFrameCount]);
        EXPECT_LT(largestAfter, largestBefore);
        EXPECT_TRUE(same(ring.maxima[1][j], std::max(largestAfter, largestBefore)));
    }
}

// Continuous learning keeps, per bin, the value at the chosen rank and the
// trimmed mean and deviation of the sorted history, bit for bit as sorting
// each bin's history and summing in rank order gives them: with a short
// history (sorted four bins at a time), a longer one, and a NaN in the
// history, which sorts as the merge sort's rule places it.
TEST(Dehummer, ContinuousLearningStatisticsOfTheSortedHistory)
{
    struct Case {
        int order;
        float seconds;
        bool withNan;
    };
    for (const Case& c :
         {Case{12, 0.3f, false}, Case{10, 0.3f, false}, Case{9, 0.5f, false}, Case{11, 0.3f, true}}) {
        SCOPED_TRACE(c.order);
        DehummerRig rig(c.order);
        DehummerSettings& s = *rig.settings;
        s.continuousLearning = 1;
        s.continuousTime = c.seconds;
        Dehummer& d = *rig.dehummer;
        const int blocks = DehummerState::capacity(d) + 3;
        for (int k = 0; k < std::max(blocks, 12); ++k) {
            fillNoise(rig.block.data(), rig.block.size(), 2000.0f + 100.0f * static_cast<float>(k),
                      static_cast<unsigned>(k + 1));
            if (c.withNan && k == 2) DehummerState::historySlot(d, 0, 1)[37] = std::nanf("");
            rig.run(static_cast<uint8_t>(k & 1));
        }
        const int count = DehummerState::filledCount(d);
        ASSERT_GT(count, 3);
        const int lo = static_cast<int>(0.1f * static_cast<float>(count) + 0.5f);
        const int hi = static_cast<int>(0.9f * static_cast<float>(count) + 0.5f);
        const int rank = static_cast<int>(0.1f * static_cast<float>(count - 1) + 0.5f);
        const float inverseWidth = 1.0f / static_cast<float>(hi - lo);
        const DehummerInstanceRecord& r = d.learnedRecord();
        bool sawNan = false;
        for (int ch = 0; ch < 2; ++ch) {
            for (int k = 0; k <= (1 << c.order) / 2; ++k) {
                std::vector<float> v;
                for (int slot = 0; slot < count; ++slot)
                    v.push_back(DehummerState::historySlot(d, slot, ch)[k]);
                if (std::none_of(v.begin(), v.end(), [](float x) { return std::isnan(x); })) {
                    std::sort(v.begin(), v.end());
                } else {
                    std::vector<float> scratch(v.size());
                    merge_sort(v.data(), scratch.data(), static_cast<int32_t>(v.size()));
                    sawNan = true;
                }
                float sum = 0.0f;
                for (int j = lo; j < hi; ++j) sum += v[j];
                const float mean = sum * inverseWidth;
                float spread = 0.0f;
                for (int j = lo; j < hi; ++j) spread += (mean - v[j]) * (mean - v[j]);
                const float sigma = std::sqrt(spread * inverseWidth);
                auto same = [](float a, float b) { return std::memcmp(&a, &b, sizeof a) == 0; };
                ASSERT_TRUE(same(r.minimum[ch][k], v[rank])) << ch << " " << k;
                ASSERT_TRUE(same(r.mean[ch][k], mean)) << ch << " " << k;
                ASSERT_TRUE(same(r.sigma[ch][k], sigma)) << ch << " " << k;
            }
        }
        EXPECT_EQ(sawNan, c.withNan);
    }
}

// The four-bin magnitudes round as the one-bin form lane for lane, zero,
// subnormal, huge, infinite and NaN parts included; the ring's grouped
// frames (n above 512) are the bin-order sums of the scaled one-bin
// magnitudes, bit for bit.
TEST(Dehummer, FourBinMagnitudesAndGroupedRingFramesRoundAsOneBin)
{
    auto same = [](float a, float b) { return std::memcmp(&a, &b, sizeof a) == 0; };
    const float inf = std::numeric_limits<float>::infinity();
    const float tiny = std::numeric_limits<float>::denorm_min();
    const float specials[] = {0.0f,  -0.0f, tiny,  1e-20f, 3e-19f,       1.0f,
                              -2.5f, 1e19f, 3e38f, inf,    std::nanf("")};
    std::vector<float> parts;
    for (float a : specials)
        for (float b : specials) {
            parts.push_back(a);
            parts.push_back(b);
        }
    std::vector<float> noise(4096);
    fillNoise(noise.data(), noise.size(), 3000.0f, 5u);
    parts.insert(parts.end(), noise.begin(), noise.end());
    while (parts.size() % 8 != 0) parts.push_back(0.0f);
    for (size_t k = 0; k < parts.size() / 2; k += 4) {
        alignas(16) float lanes[4];
        _mm_store_ps(lanes, refinedMagnitudesAt(parts.data(), static_cast<int32_t>(k)));
        for (size_t j = 0; j < 4; ++j)
            ASSERT_TRUE(same(lanes[j], refinedMagnitude(parts[2 * (k + j)], parts[2 * (k + j) + 1])))
                << parts[2 * (k + j)] << " " << parts[2 * (k + j) + 1];
    }

    DehummerRig rig(12);
    SpectrumHistoryRing& ring = *DehummerState::ring(*rig.dehummer);
    std::vector<float> spectrum(2 * 4096 + 2);
    fillNoise(spectrum.data(), spectrum.size(), 5000.0f, 9u);
    spectrum[40] = spectrum[41] = 0.0f;
    spectrum[42] = 1e-23f;
    std::vector<float> frame(528);
    for (int n : {1024, 2048, 4096}) {
        SCOPED_TRACE(n);
        const int group = n / 512;
        float largest = 0.0f;
        ring.writeMagnitudeFrame(spectrum.data(), frame.data(), n, false, 0.75f);
        for (int i = 0; i < 512; ++i) {
            float sum = 0.0f;
            for (int k = i * group; k < (i + 1) * group; ++k)
                sum += 0.75f * refinedMagnitude(spectrum[2 * k], spectrum[2 * k + 1]);
            largest = std::max(largest, sum);
            ASSERT_TRUE(same(frame[i], sum)) << i;
        }
        EXPECT_EQ(frame[512], 0.0f);
        EXPECT_TRUE(same(ring.writeMagnitudeFrame(spectrum.data(), frame.data(), n, false, 0.75f), largest));
    }
}

}  // namespace velorin
