#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "core/AlignedAlloc.h"
#include "core/AssertLog.h"
#include "core/FftSpecs.h"
#include "dsp/DspTestSupport.h"
#include "dsp/EmphasisFilter.h"
#include "dsp/EmphasisState.h"
#include "dsp/EndEmphasisFilter.h"
#include "dsp/OutputEmphasisFilter.h"

namespace velorin {

namespace {

using cd = std::complex<double>;

// Analogue RC pre-emphasis magnitude for time constant tau (seconds).
double rcPreMagnitude(double tauSeconds, double hz)
{
    const double x = 2.0 * M_PI * tauSeconds * hz;
    return std::sqrt(1.0 + x * x);
}

// First-order low-pass by the bilinear transform at the design rate.
cd bilinearLowPass(double cornerHz, double designRate, double hz)
{
    const double w = std::tan(M_PI * cornerHz / designRate);
    const double b0 = w / (w + 1.0);
    const double a1 = (w - 1.0) / (w + 1.0);
    const cd zInv = std::polar(1.0, -2.0 * M_PI * hz / designRate);
    return b0 * (1.0 + zInv) / (1.0 + a1 * zInv);
}

cd rcBin(const EmphasisResponse& f, int k)
{
    return cd(f.rcResponse()[2 * k], f.rcResponse()[2 * k + 1]);
}

class Emphasis : public ::testing::Test {
protected:
    void SetUp() override
    {
        ensureFftSpecs();
        memory.fftBuffer = allocFftWorkBuffer();
        settings.reset();
        remove(kExceptionsLogName);
    }
    void TearDown() override
    {
        memory.release();
        remove(kExceptionsLogName);
    }

    template <class Filter>
    std::unique_ptr<Filter> make(bool pre, int order, float fs, EmphasisSettings* s = nullptr)
    {
        std::unique_ptr<Filter> f(new Filter(pre, s ? s : &settings));
        EXPECT_TRUE(f->prepare(BlockSpec{}));
        f->attachWorkMemory(memory);
        f->setFftOrder(order);
        f->setSampleRate(fs);
        return f;
    }

    FftWorkMemory memory;
    EmphasisSettings settings;
};

}  // namespace

TEST_F(Emphasis, ConstructionAndReset)
{
    auto f = std::make_unique<EmphasisFilter>(true, &settings);
    ASSERT_TRUE(f->prepare(BlockSpec{}));
    EXPECT_EQ(f->fftOrder(), 11);
    EXPECT_EQ(f->fftSize(), 2048);
    EXPECT_EQ(f->sampleRate(), 0.0f);
    EXPECT_EQ(f->timeConstantUs(), 25.0f);
    EXPECT_EQ(f->stopAboveHz(), -1.0f);
    EXPECT_TRUE(f->preEmphasis());
    EXPECT_FALSE(f->rcActive());
    EXPECT_EQ(EmphasisState::cache(*f).fftSize, -1);
    EXPECT_EQ(EmphasisState::cache(*f).a, -1.0f);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(f.get()) % 64, 0u);

    f->setHearingWeighting(true);
    f->setTrebleCurve(true);
    f->setBassCurve(true);
    f->setLimitToUnity(true);
    f->setWeightDeemphasis(true);
    f->setNrscEmphasis(true);
    f->setCustomTimeConstant(true);
    f->setNonPhaseLinear(true);
    f->setTimeConstantUs(3.0f);
    f->setStopAboveHz(100.0f);
    f->setToneReduction(0.5f);
    f->reset();
    EXPECT_TRUE(f->hearingWeighting());
    EXPECT_FALSE(f->trebleCurve() || f->bassCurve() || f->limitToUnity() || f->weightDeemphasis());
    EXPECT_FALSE(f->nrscEmphasis() || f->customTimeConstant() || f->nonPhaseLinear());
    EXPECT_EQ(f->timeConstantUs(), 25.0f);
    EXPECT_EQ(f->stopAboveHz(), -1.0f);
    EXPECT_EQ(f->toneReduction(), 0.0f);

    EmphasisSettings s;
    s.mode = 5;
    s.eqOn = 1;
    s.markers[0] = 3.0f;
    s.reset();
    EXPECT_EQ(s.mode, 0);
    EXPECT_EQ(s.eqOn, 0);
    EXPECT_EQ(s.markers[0], -1.0f);
    EXPECT_EQ(s.defaults[0], 10.0f);
    EXPECT_EQ(s.defaults[1], 1.0f);
}

// The create functions build on zeroed storage and skip the clears; the
// constructors clear storage of any contents. Either way a filter starts
// with silent arrays and the same state, whatever the heap held before.
TEST_F(Emphasis, CreatedAndConstructedFiltersStartAlike)
{
    const auto dirtyHeap = [](size_t bytes) {
        for (int round = 0; round < 3; ++round) {
            void* dirty = allocAligned64(static_cast<int32_t>(bytes));
            ASSERT_NE(dirty, nullptr);
            std::memset(dirty, 0x5A, bytes);
            freeAligned(dirty);
        }
    };
    const auto silent = [](const float* a, int32_t n) {
        return std::all_of(a, a + n, [](float v) { return v == 0.0f; });
    };
    const auto check = [&]<class Filter>() {
        dirtyHeap(sizeof(Filter));
        AlignedPtr<Filter> created = Filter::create(false, &settings);
        dirtyHeap(sizeof(Filter));
        std::unique_ptr<Filter> constructed(new Filter(false, &settings));
        ASSERT_NE(created, nullptr);
        for (const EmphasisResponse* f : {static_cast<const EmphasisResponse*>(created.get()),
                                          static_cast<const EmphasisResponse*>(constructed.get())}) {
            EXPECT_TRUE(silent(f->response(), EmphasisResponse::kResponseFloats));
            EXPECT_TRUE(silent(EmphasisState::eqCurve(*f), EmphasisResponse::kEqCurveFloats));
            EXPECT_TRUE(silent(f->rcResponse(), EmphasisState::rcCapacity(*f)));
            EXPECT_EQ(EmphasisState::rcCapacity(*f), Filter::kRcFloats);
            EXPECT_EQ(f->fftOrder(), 11);
            EXPECT_FALSE(f->preEmphasis());
            EXPECT_EQ(EmphasisState::cache(*f).fftSize, -1);
            EXPECT_EQ(f->timeConstantUs(), 25.0f);
            EXPECT_EQ(f->settings(), &settings);
        }
        // The same response from both.
        for (Filter* f : {created.get(), constructed.get()}) {
            f->attachWorkMemory(memory);
            f->setFftOrder(12);
            f->setSampleRate(48000.0f);
            f->updateResponse(settings.eq);
        }
        for (int32_t k = 0; k < EmphasisResponse::kResponseFloats; ++k)
            ASSERT_EQ(created->response()[k], constructed->response()[k]) << k;
    };
    check.template operator()<EmphasisFilter>();
    check.template operator()<EndEmphasisFilter>();
    check.template operator()<OutputEmphasisFilter>();
}

TEST_F(Emphasis, EmphasisMagnitudesMatchAnalogueCurves)
{
    const struct {
        int mode;
        bool pre;
        double tau;
    } cases[] = {{0, false, 50e-6}, {0, true, 50e-6}, {1, false, 75e-6}, {1, true, 75e-6}};
    for (const auto& c : cases) {
        settings.mode = c.mode;
        auto f = make<EmphasisFilter>(c.pre, 11, 44100.0f);
        f->updateResponse(settings.eq);
        EXPECT_EQ(f->response()[0], 1.0f);
        for (int k = 0; k <= 1024; ++k) {
            const double hz = k * 44100.0 / 2048.0;
            const double e = rcPreMagnitude(c.tau, hz);
            ASSERT_NEAR(f->response()[k], c.pre ? e : 1.0 / e, 2e-6 * e) << c.mode << " " << k;
        }
        EXPECT_FALSE(f->rcActive());
    }
    // 50 us de-emphasis: -3 dB at 3,183 Hz (bin 147.8 at 44,100 Hz and N = 2,048).
    settings.mode = 0;
    auto f = make<EmphasisFilter>(false, 11, 44100.0f);
    f->updateResponse(settings.eq);
    EXPECT_NEAR(f->response()[148], 1.0 / std::sqrt(2.0), 0.002);
}

TEST_F(Emphasis, CustomNrscAndNoEmphasis)
{
    // Custom 50 us equals mode 0 to single precision.
    settings.mode = 1;
    auto custom = make<EmphasisFilter>(true, 11, 48000.0f);
    custom->setCustomTimeConstant(true);
    custom->setTimeConstantUs(50.0f);
    custom->updateResponse(settings.eq);
    for (int k = 0; k <= 1024; ++k)
        ASSERT_NEAR(custom->response()[k], rcPreMagnitude(50e-6, k * 48000.0 / 2048),
                    2e-6 * custom->response()[k]);

    // NRSC rises like 75 us and levels off towards 75 / 18.293 = 4.1.
    auto nrsc = make<EmphasisFilter>(true, 11, 48000.0f);
    nrsc->setNrscEmphasis(true);
    nrsc->updateResponse(settings.eq);
    for (int k = 1; k <= 1024; ++k) {
        const double hz = k * 48000.0 / 2048;
        ASSERT_NEAR(nrsc->response()[k], rcPreMagnitude(75e-6, hz) / rcPreMagnitude(18.293e-6, hz),
                    1e-5 * nrsc->response()[k]);
        ASSERT_GT(nrsc->response()[k], nrsc->response()[k - 1]);
    }
    EXPECT_NEAR(nrsc->response()[43], rcPreMagnitude(75e-6, 43 * 48000.0 / 2048), 0.01);  // 1 kHz
    EXPECT_GT(nrsc->response()[1024], 3.8f);
    EXPECT_LT(nrsc->response()[1024], 4.1f);

    // Mode 2 and custom 0: flat.
    for (int variant = 0; variant < 2; ++variant) {
        settings.mode = variant == 0 ? 2 : 0;
        auto flat = make<EmphasisFilter>(variant == 0, 11, 48000.0f);
        flat->setCustomTimeConstant(variant == 1);
        flat->setTimeConstantUs(0.0f);
        flat->setNonPhaseLinear(true);
        flat->updateResponse(settings.eq);
        for (int k = 0; k <= 1024; ++k) ASSERT_EQ(flat->response()[k], 1.0f);
        EXPECT_FALSE(flat->rcActive());
    }
}

TEST_F(Emphasis, HearingWeighting)
{
    EXPECT_FLOAT_EQ(hearingBassCurve(0.0f), 0.02f);
    EXPECT_FLOAT_EQ(hearingBassCurve(45.0f), 0.5805f);
    EXPECT_FLOAT_EQ(hearingBassCurve(5000.0f), 1.0f);
    EXPECT_FLOAT_EQ(hearingPresenceCurve(100.0f), 1.0f);
    EXPECT_FLOAT_EQ(hearingPresenceCurve(1250.0f), 1.29f);
    EXPECT_FLOAT_EQ(hearingPresenceCurve(9000.0f), 1.57f);

    settings.mode = 2;
    // 10 Hz per bin.
    auto bass = make<EmphasisFilter>(false, 12, 40960.0f);
    bass->setHearingWeighting(true);
    bass->setBassCurve(true);
    bass->setLimitToUnity(true);
    bass->updateResponse(settings.eq);
    for (int k = 0; k <= 58 / 10; ++k) ASSERT_EQ(bass->response()[k], 0.0f) << k;
    EXPECT_GT(bass->response()[6], 0.0f);  // 60 Hz: 2 * 0.724^2 - 1
    EXPECT_NEAR(bass->response()[6], 2 * 0.724 * 0.724 - 1, 1e-6);
    EXPECT_EQ(bass->response()[30], 1.0f);

    bass->setLimitToUnity(false);
    bass->updateResponse(settings.eq);
    EXPECT_FLOAT_EQ(bass->response()[0], 0.02f);
    EXPECT_FLOAT_EQ(bass->response()[15], 0.9135f);  // 150 Hz

    auto treble = make<EmphasisFilter>(false, 12, 40960.0f);
    treble->setHearingWeighting(true);
    treble->setTrebleCurve(true);
    treble->updateResponse(settings.eq);
    EXPECT_FLOAT_EQ(treble->response()[100], 1.23f);
    EXPECT_FLOAT_EQ(treble->response()[125], 1.29f);
    treble->setLimitToUnity(true);
    treble->updateResponse(settings.eq);
    for (int k = 0; k <= 2048; ++k) ASSERT_EQ(treble->response()[k], 1.0f);

    // De-emphasis in the weighting, unless the RC emphasis is in force.
    settings.mode = 0;
    auto weighted = make<EmphasisFilter>(true, 12, 40960.0f);
    weighted->setHearingWeighting(true);
    weighted->setWeightDeemphasis(true);
    weighted->updateResponse(settings.eq);
    EXPECT_NEAR(weighted->response()[318], 1.0 / rcPreMagnitude(50e-6, 3180.0), 1e-6);
    weighted->setNonPhaseLinear(true);
    weighted->updateResponse(settings.eq);
    EXPECT_TRUE(weighted->rcActive());
    EXPECT_EQ(weighted->response()[318], 1.0f);
}

TEST_F(Emphasis, RecomputesOnlyOnChange)
{
    settings.mode = 0;
    settings.eqOn = 1;
    settings.eq.bandSettings()->enabled = 1;
    settings.eq.bandSettings()->gain[0] = 3.0f;
    settings.eq.bandSettings()->frequency[0] = 1000.0f;
    auto f = make<EmphasisFilter>(false, 11, 48000.0f);
    f->updateResponse(settings.eq);
    std::vector<float> first(f->response(), f->response() + 1025);

    // Unchanged inputs: nothing is touched.
    EmphasisState::response(*f)[5] = 123.0f;
    f->updateResponse(settings.eq);
    EXPECT_EQ(f->response()[5], 123.0f);
    EmphasisState::response(*f)[5] = first[5];

    // Each cached input triggers a recomputation.
    auto expectRecompute = [&](const char* what) {
        EmphasisState::response(*f)[5] = 123.0f;
        f->updateResponse(settings.eq);
        EXPECT_NE(f->response()[5], 123.0f) << what;
    };
    f->setSampleRate(44100.0f);
    expectRecompute("rate");
    settings.mode = 1;
    expectRecompute("mode");
    f->setStopAboveHz(10000.0f);
    expectRecompute("stop");
    f->setFftOrder(12);
    expectRecompute("order");
    f->setBassCurve(true);
    expectRecompute("switch");
    settings.eq.bandSettings()->gain[0] = -3.0f;  // an edit of the equaliser's bands
    expectRecompute("eq band");
    settings.eq.setLowerLimitDb(-1.0f);
    expectRecompute("eq counter");
    f->setNonPhaseLinear(true);
    expectRecompute("rc");
    // Not part of the cache: the weighting main switch.
    f->setHearingWeighting(true);
    EmphasisState::response(*f)[5] = 123.0f;
    f->updateResponse(settings.eq);
    EXPECT_EQ(f->response()[5], 123.0f);
}

// The equaliser's bin curve is made again only when its own inputs
// changed: a change of another input recomputes the response from the
// curve the filter has. A second filter on the same equaliser makes the
// curve in its own array; neither writes into the settings record.
TEST_F(Emphasis, EqualiserCurveIsResampledOnlyWhenItsInputsChanged)
{
    settings.mode = 2;
    settings.eqOn = 1;
    settings.eq.bandSettings()->enabled = 1;
    settings.eq.bandSettings()->gain[0] = 6.0f;
    settings.eq.bandSettings()->frequency[0] = 1000.0f;
    auto f = make<EmphasisFilter>(true, 11, 48000.0f);
    f->updateResponse(settings.eq);
    const float made = EmphasisState::eqCurve(*f)[43];
    ASSERT_GT(made, 5.0f);

    EmphasisState::eqCurve(*f)[43] = 1.0f;  // marks the filter's own copy
    f->setStopAboveHz(20000.0f);
    f->updateResponse(settings.eq);
    EXPECT_EQ(EmphasisState::eqCurve(*f)[43], 1.0f) << "resampled although only the stop frequency changed";
    EXPECT_FLOAT_EQ(f->response()[43], std::pow(10.0f, 0.05f * 1.0f));

    std::vector<unsigned char> record(sizeof settings);
    std::memcpy(record.data(), &settings, sizeof settings);
    auto g = make<EmphasisFilter>(false, 11, 48000.0f);
    g->updateResponse(settings.eq);
    EXPECT_EQ(EmphasisState::eqCurve(*g)[43], made);
    auto wide = make<EmphasisFilter>(false, 12, 48000.0f);
    wide->updateResponse(settings.eq);
    EXPECT_NEAR(EmphasisState::eqCurve(*wide)[86], made, 0.05f) << "1 kHz at 4,096 points";
    EXPECT_EQ(0, std::memcmp(record.data(), &settings, sizeof settings))
        << "a curve kept in the settings record";
    EmphasisState::eqCurve(*f)[43] = made;

    // The next change of the bands reaches both.
    settings.eq.bandSettings()->gain[0] = -6.0f;
    f->updateResponse(settings.eq);
    g->updateResponse(settings.eq);
    EXPECT_LT(EmphasisState::eqCurve(*f)[43], -5.0f);
    EXPECT_EQ(EmphasisState::eqCurve(*g)[43], EmphasisState::eqCurve(*f)[43]);
}

TEST_F(Emphasis, EqualiserCurveEntersResponse)
{
    settings.mode = 2;
    settings.eqOn = 1;
    PeqBandSettings& bands = *settings.eq.bandSettings();
    bands.enabled = 1;
    bands.gain[0] = 6.0f;
    bands.frequency[0] = 1000.0f;
    bands.q[0] = 1.0f;

    ParametricEq reference;
    *reference.bandSettings() = bands;
    std::vector<float> curve(1025);
    reference.computeCurve(2048, curve.data(), 0, false, 48000.0f);

    // Two filters on one settings record share the equaliser.
    auto a = make<EmphasisFilter>(true, 11, 48000.0f);
    auto b = make<EmphasisFilter>(false, 11, 48000.0f);
    a->updateResponse(settings.eq);
    b->updateResponse(settings.eq);
    for (int k = 0; k <= 1024; ++k) {
        const double g = std::pow(10.0, curve[k] / 20.0);
        ASSERT_NEAR(a->response()[k], g, 1e-5 * g) << k;
        ASSERT_NEAR(b->response()[k], g, 1e-5 * g) << k;
    }
    EXPECT_GT(a->response()[43], 1.9f);  // about +6 dB at 1 kHz

    // An edit reaches both.
    bands.gain[0] = -6.0f;
    a->updateResponse(settings.eq);
    b->updateResponse(settings.eq);
    EXPECT_LT(a->response()[43], 0.55f);
    EXPECT_LT(b->response()[43], 0.55f);

    // Switch off: flat again.
    settings.eqOn = 0;
    a->updateResponse(settings.eq);
    EXPECT_EQ(a->response()[43], 1.0f);
}

TEST_F(Emphasis, OrderLimitsAreAsserted)
{
    // The equaliser curve holds 2,144 bins: no EQ above order 12.
    settings.mode = 2;
    settings.eqOn = 1;
    settings.eq.bandSettings()->enabled = 1;
    settings.eq.bandSettings()->gain[0] = 6.0f;
    settings.eq.bandSettings()->frequency[0] = 1000.0f;
    auto f = make<EmphasisFilter>(true, 13, 48000.0f);
    EmphasisState::eqCurve(*f)[EmphasisResponse::kEqCurveFloats - 1] = 77.0f;
    f->updateResponse(settings.eq);
    EXPECT_STREQ(lastMessage, "Emphasis filter: equaliser used above FFT order 12");
    EXPECT_EQ(EmphasisState::eqCurve(*f)[EmphasisResponse::kEqCurveFloats - 1], 77.0f);
    for (int k = 0; k <= 4096; ++k) ASSERT_EQ(f->response()[k], 1.0f);
    setLastMessage("", false);
    f->updateResponse(settings.eq);  // reported once, not per block
    EXPECT_STREQ(lastMessage, "");

    // The RC response of an EmphasisFilter holds 4,160 floats: no RC above
    // order 12; the emphasis stays in the real response.
    settings.eqOn = 0;
    settings.mode = 0;
    f->setNonPhaseLinear(true);
    f->updateResponse(settings.eq);
    EXPECT_STREQ(lastMessage, "Emphasis filter: RC emphasis above the filter's largest FFT order");
    EXPECT_FALSE(f->rcActive());
    EXPECT_NEAR(f->response()[1000], rcPreMagnitude(50e-6, 1000 * 48000.0 / 8192), 1e-4);
    // Reported once per change, not per block.
    setLastMessage("", false);
    f->updateResponse(settings.eq);
    EXPECT_STREQ(lastMessage, "");

    // Above order 14 nothing is computed.
    f->setFftOrder(15);
    EmphasisState::response(*f)[0] = 9.0f;
    f->updateResponse(settings.eq);
    EXPECT_STREQ(lastMessage, "Emphasis filter: FFT order outside 1..14");
    EXPECT_EQ(f->response()[0], 9.0f);

    // The other classes take the RC emphasis up to order 14.
    setLastMessage("", false);
    auto end = make<EndEmphasisFilter>(true, 14, 48000.0f);
    end->setNonPhaseLinear(true);
    end->updateResponse(settings.eq);
    EXPECT_TRUE(end->rcActive());
    EXPECT_STREQ(lastMessage, "");
}

TEST_F(Emphasis, StopAboveHoldsTheResponse)
{
    settings.mode = 1;
    auto f = make<EmphasisFilter>(true, 11, 48000.0f);
    f->updateResponse(settings.eq);
    std::vector<float> free(f->response(), f->response() + 1025);
    f->setStopAboveHz(5000.0f);
    f->updateResponse(settings.eq);
    const float x = 5000.0f / 48000.0f * 2048.0f;  // 213.33
    const float frac = x - 213.0f;
    const float held = (1.0f - frac) * free[213] + frac * free[214];
    for (int k = 0; k <= 213; ++k) ASSERT_EQ(f->response()[k], free[k]);
    for (int k = 214; k <= 1024; ++k) ASSERT_EQ(f->response()[k], held);

    for (float stop : {24000.0f, 30000.0f}) {
        f->setStopAboveHz(stop);
        f->updateResponse(settings.eq);
        for (int k = 0; k <= 1024; ++k) ASSERT_EQ(f->response()[k], free[k]);
    }
    // A stop frequency with no sample rate yet holds nothing and reads nothing out of range.
    f->setSampleRate(0.0f);
    f->setStopAboveHz(5000.0f);
    f->updateResponse(settings.eq);
    EXPECT_EQ(f->response()[0], 1.0f);
}

TEST_F(Emphasis, RcDeemphasisIsTheBilinearLowPass)
{
    const struct {
        int mode;
        double corner;
    } cases[] = {{0, 3183.0986}, {1, 2122.066}};
    for (const auto& c : cases) {
        settings.mode = c.mode;
        auto f = make<EmphasisFilter>(false, 11, 48000.0f);
        f->setNonPhaseLinear(true);
        f->updateResponse(settings.eq);
        ASSERT_TRUE(f->rcActive());
        for (int k = 0; k <= 1024; ++k) ASSERT_EQ(f->response()[k], 1.0f);
        for (int k = 0; k < 512; ++k) {
            const cd want = bilinearLowPass(c.corner, 48000.0, k * 48000.0 / 2048);
            ASSERT_NEAR(std::abs(rcBin(*f, k) - want), 0.0, 2e-5) << k;
        }
        // Cleared from fs/4 up.
        for (int k = 512; k <= 1024; ++k) ASSERT_EQ(rcBin(*f, k), cd(0.0, 0.0)) << k;
    }
}

TEST_F(Emphasis, RcPreemphasisFollowsTheAnalogueNetwork)
{
    const struct {
        int mode;
        double tau;
        int order;
    } cases[] = {{0, 50e-6, 11}, {1, 75e-6, 11}, {0, 50e-6, 13}, {1, 75e-6, 14}};
    for (const auto& c : cases) {
        settings.mode = c.mode;
        std::unique_ptr<EmphasisResponse> f;
        if (c.order == 14)
            f = make<OutputEmphasisFilter>(true, c.order, 48000.0f);
        else
            f = make<EndEmphasisFilter>(true, c.order, 48000.0f);
        f->setNonPhaseLinear(true);
        f->updateResponse(settings.eq);
        ASSERT_TRUE(f->rcActive());
        const int n = 1 << c.order;
        EXPECT_NEAR(rcBin(*f, 0).real(), 1.0, 1e-4);
        for (int k = 1; k * 48000.0 / n < 16000.0; k += n / 512) {
            const double hz = k * 48000.0 / n;
            const cd got = rcBin(*f, k);
            const double want = rcPreMagnitude(c.tau, hz);
            // The analogue network, apart from the bilinear frequency warping (0.6 % at 16 kHz).
            ASSERT_NEAR(std::abs(got), want, 8e-3 * want) << c.order << " " << hz;
            ASSERT_NEAR(std::arg(got), std::atan(2 * M_PI * c.tau * hz), 5e-3) << c.order << " " << hz;
            // Exactly: the inverse of the low-pass designed at eight times the rate.
            const cd design = 1.0 / bilinearLowPass(1.0 / (2.0 * M_PI * c.tau), 384000.0, hz);
            ASSERT_NEAR(std::abs(got - design), 0.0, 6e-4 * want) << c.order << " " << hz;
        }
    }

    // Sampled at the design rate: the pre-emphasis of an EmphasisFilter
    // inverts its own low-pass below fs/4.
    settings.mode = 0;
    auto pre = make<EmphasisFilter>(true, 12, 48000.0f);
    pre->setNonPhaseLinear(true);
    pre->updateResponse(settings.eq);
    for (int k = 1; k < 1024; k += 7) {
        const cd want = 1.0 / bilinearLowPass(3183.0986, 48000.0, k * 48000.0 / 4096);
        ASSERT_NEAR(std::abs(rcBin(*pre, k) - want), 0.0, 1e-3 * std::abs(want)) << k;
    }
    for (int k = 1024; k <= 2048; ++k) ASSERT_EQ(rcBin(*pre, k), cd(0.0, 0.0));
}

TEST_F(Emphasis, RcCornerTooCloseToNyquistIsReported)
{
    auto plain = make<EmphasisFilter>(true, 11, 48000.0f);
    plain->setCustomTimeConstant(true);
    plain->setTimeConstantUs(1.0f);
    plain->setNonPhaseLinear(true);
    testing::internal::CaptureStderr();
    plain->updateResponse(settings.eq);
    std::string text = testing::internal::GetCapturedStderr();
    EXPECT_EQ(text, "Highs RC filter does nothing - too low Highs RC value, getting too close to Nyquist "
                    "(cutoff frequency 159155, sample rate 48000).\n");
    // The filter passes the impulse: flat below fs/4.
    EXPECT_TRUE(plain->rcActive());
    for (int k = 0; k < 512; ++k) ASSERT_NEAR(std::abs(rcBin(*plain, k) - cd(1.0, 0.0)), 0.0, 1e-5) << k;

    auto end = make<EndEmphasisFilter>(true, 11, 48000.0f);
    end->setCustomTimeConstant(true);
    end->setTimeConstantUs(1.0f);
    end->setNonPhaseLinear(true);
    testing::internal::CaptureStderr();
    end->updateResponse(settings.eq);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_TRUE(end->rcActive());
}

TEST_F(Emphasis, ApplyMultipliesAllButTheNyquistBin)
{
    settings.mode = 0;
    auto f = make<EmphasisFilter>(false, 11, 48000.0f);
    std::vector<float> spectrum(4 * 1025);
    for (size_t i = 0; i < spectrum.size(); ++i) spectrum[i] = 1.0f + static_cast<float>(i % 7);
    std::vector<float> before = spectrum;
    f->apply(spectrum.data(), nullptr);
    EXPECT_EQ(EmphasisState::cache(*f).fftSize, 2048);  // updated with the settings' equaliser
    for (int k = 0; k < 1024; ++k)
        for (int j = 0; j < 4; ++j) ASSERT_EQ(spectrum[4 * k + j], before[4 * k + j] * f->response()[k]);
    for (int j = 0; j < 4; ++j) EXPECT_EQ(spectrum[4096 + j], before[4096 + j]);
}

TEST_F(Emphasis, ToneReduction)
{
    settings.mode = 2;  // flat response
    struct Case {
        float weight;
        int bin;
        float magnitude;
        float gain0;
    };
    const double g = std::pow(251.0 / 1001.0, 2.0);
    const Case cases[] = {
        {1.0f, 30, 1000.0f, static_cast<float>(g)},
        {0.5f, 30, 1000.0f, 0.5f},
        {1.0f, 12, 1000.0f, static_cast<float>(g)},  // lo = 12
        {1.0f, 11, 1000.0f, 1.0f},
        {1.0f, 63, 1000.0f, static_cast<float>(g)},  // hi = 64, searched up to 63
        {1.0f, 64, 1000.0f, 1.0f},
        {1.0f, 30, 0.9f, 1.0f},  // nothing above 1: limit 3, gain 1
    };
    for (const Case& c : cases) {
        auto f = make<EmphasisFilter>(true, 11, 48000.0f);
        f->setToneReduction(c.weight);
        std::vector<float> spectrum(4 * 1025, 0.0f);
        spectrum[4 * c.bin] = 0.6f * c.magnitude;
        spectrum[4 * c.bin + 1] = -0.8f * c.magnitude;
        f->apply(spectrum.data(), nullptr);
        EXPECT_NEAR(std::hypot(spectrum[4 * c.bin], spectrum[4 * c.bin + 1]), c.magnitude * c.gain0,
                    2e-4 * c.magnitude)
            << c.bin << " " << c.weight;
    }

    // Channel 1 keeps gain 1 while channel 0 is lowered; several tones count.
    auto f = make<EmphasisFilter>(true, 11, 48000.0f);
    f->setToneReduction(1.0f);
    std::vector<float> spectrum(4 * 1025, 0.0f);
    spectrum[4 * 30] = 1000.0f;
    spectrum[4 * 40 + 2] = 0.5f;
    spectrum[4 * 500 + 2] = 2.0f;
    f->apply(spectrum.data(), nullptr);
    EXPECT_NEAR(spectrum[4 * 30], 1000.0f * g, 0.1);
    EXPECT_EQ(spectrum[4 * 40 + 2], 0.5f);
    EXPECT_EQ(spectrum[4 * 500 + 2], 2.0f);
}

// An interleaved block through the filter's process: out of place into the
// context's output against a naive reference, and in place (no output) to
// the same bits.
TEST_F(Emphasis, InterleavedBlockFiltersBothChannels)
{
    FftWorkMemory lane;
    ASSERT_TRUE(lane.allocate(true));
    settings.mode = 1;
    auto f = std::make_unique<EmphasisFilter>(true, &settings);
    ASSERT_TRUE(f->prepare(BlockSpec{}));
    const int order = 8;
    const int n = 1 << order;
    BlockInfo info;
    info.fftOrder = order;
    info.sampleRate = 32000.0f;
    AlignedFloats input(2 * n), output(2 * n), spectrum(2 * n + 8), inPlace(2 * n);
    fillNoise(input.get(), 2 * n, 1000.0f, 7);
    std::memcpy(inPlace.get(), input.get(), sizeof(float) * 2 * n);
    f->process(withScratch(interleavedOf(blockOf(input.get(), 2, info, &lane, nullptr, output.get())),
                           spectrum.get()));
    f->process(withScratch(interleavedOf(blockOf(inPlace.get(), 2, info, &lane)), spectrum.get()));
    EXPECT_EQ(0, std::memcmp(inPlace.get(), output.get(), sizeof(float) * 2 * n));
    EXPECT_EQ(f->fftOrder(), order);
    EXPECT_EQ(f->sampleRate(), 32000.0f);
    EXPECT_EQ(f->workBlock(), lane.workBlock);

    // Reference: naive DFT of each channel, times the 75 us pre-emphasis
    // below the Nyquist bin, naive inverse.
    for (int ch = 0; ch < 2; ++ch) {
        auto bins = naiveDft(input.get(), n, 2, ch);
        for (int k = 0; k < n / 2; ++k) bins[k] *= rcPreMagnitude(75e-6, k * 32000.0 / n);
        const std::vector<double> want = naiveInverse(bins, n);
        for (int i = 0; i < n; ++i) ASSERT_NEAR(output[2 * i + ch], want[i], 0.02) << ch << " " << i;
    }
    lane.release();
}

}  // namespace velorin
