// The hole filler's and the bass exciter's band generation (two bands
// through one complex transform pair) against the transform form kept here:
// every band's few bins transformed back to a whole block, rectified and
// transformed forward again, one real transform pair per band. The two are
// equal up to rounding, not bit for bit; the highs generator, which keeps
// the transform form, checks that the form here is the program's own.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "core/FftSpecs.h"
#include "modules/RepairTestSupport.h"
#include "modules/SpectralWorkerSupport.h"
#include "modules/spectral/SpectralWorkerMath.h"

namespace velorin {
namespace {

using namespace spectral_worker;
using State = SpectralWorkerState;
constexpr int32_t kStride = SpectralWorker::kStride;

// Band p's rectified spectrum (m + 2 floats) and, when `plain`, its signal.
void referenceBandSpectrum(SpectralWorker& w, int32_t ch, int32_t p, int32_t m, float* spectrum, float* plain)
{
    const int32_t n = w.fftSize();
    const int32_t h = w.halfSize();
    const int32_t k = State::geometry(w).kernelHalf;
    const int32_t order = m == n ? w.fftOrder() : w.fftOrder() + 2;
    const float* x = State::scratch(w, 2) + ch * kStride;
    const float* k0 = State::shapeKernel(w)[0];
    std::vector<float> band(static_cast<size_t>(m) + 2, 0.0f);
    for (int32_t i = std::max(0, -p); i <= k && p + i <= h; ++i) {
        band[2 * (p + i)] = x[2 * (p + i)] * k0[i];
        band[2 * (p + i) + 1] = x[2 * (p + i) + 1] * k0[i];
    }
    uint8_t* work = State::channelFftWork(w, ch);
    inverseFft(band.data(), spectrum, order, work);
    if (plain) std::memcpy(plain, spectrum, sizeof(float) * m);
    for (int32_t i = 0; i < m; ++i) spectrum[i] = std::fabs(spectrum[i]);
    forwardFft(spectrum, spectrum, order, work);
}

// Band p's 2nd harmonic mix of its rectified spectrum into g1 (and the
// weighted bins into t, when given).
void referenceMix(const SpectralWorker& w, int32_t p, const float* spectrum, float* g1, float* t)
{
    const int32_t h = w.halfSize();
    const int32_t k = State::geometry(w).kernelHalf;
    auto mix = [&](int32_t j, float weight) {
        addPair(g1, spectrum, j, weight);
        if (t) {
            t[2 * j] = weight * spectrum[2 * j];
            t[2 * j + 1] = weight * spectrum[2 * j + 1];
        }
    };
    if (!w.variant().kernelMix) {
        const int32_t a = std::max(0, 2 * p - 4 * k);
        const int32_t b = std::max(0, 2 * p - 2 * k);
        const int32_t c = std::min(2 * p + 4 * k, h);
        const int32_t d = std::min(c + 2 * k, h);
        for (int32_t j = a; j < b; ++j) mix(j, static_cast<float>(j - a) / static_cast<float>(b - a));
        for (int32_t j = b; j < c; ++j) mix(j, 1.0f);
        for (int32_t j = c; j < d; ++j) mix(j, 1.0f - static_cast<float>(j - c) / static_cast<float>(d - c));
        return;
    }
    const float* k1 = State::shapeKernel(w)[1];
    const int32_t p2 = std::max(0, 2 * p);
    const int32_t e2 = std::min(2 * (p + k), h);
    for (int32_t j = std::max(0, p2 - k); j < p2 && j <= h; ++j) mix(j, k1[j - (p2 - k)]);
    for (int32_t j = p2; j <= e2; ++j) mix(j, 1.0f);
    for (int32_t j = e2 + 1; j <= std::min(e2 + k, h); ++j) mix(j, k1[k + 1 + (j - e2 - 1)]);
}

int32_t firstBand(const SpectralWorker& w)
{
    const bool bass = State::feature(w) == SpectralFeature::BassExciter;
    return State::geometry(w).sourceStartBin - (bass ? w.bandHop() : 0);
}

// The transform form of the whole band loop: G1 (and G2 for the 3rd
// harmonic) from the input spectrum in scratch[2], a real transform pair per
// band.
void referenceBands(SpectralWorker& w, int32_t ch, float* g1, float* g2, bool two, int32_t m)
{
    const int32_t n = w.fftSize();
    const int32_t h = w.halfSize();
    const auto& geometry = State::geometry(w);
    const int32_t k = geometry.kernelHalf;
    const int32_t r3 = geometry.kernelThirdHalf;
    const int32_t w3 = std::min(3 * State::exciterKernelWidth(w), 6);
    const float* k2 = State::shapeKernel(w)[2];
    uint8_t* work = State::channelFftWork(w, ch);
    forwardFft(State::call(w).input + ch * kStride, State::scratch(w, 2) + ch * kStride, w.fftOrder(), work);
    State::inputSpectrumReady(w, ch) = true;
    std::vector<float> spectrum(static_cast<size_t>(m) + 2), plain(static_cast<size_t>(m) + 2);
    std::vector<float> t(static_cast<size_t>(n) + 2);
    auto signedRoot = [](float v) {
        const float root = std::sqrt(std::fabs(v));
        return v < 0.0f ? -root : (v > 0.0f ? root : 0.0f);
    };
    for (int32_t p = firstBand(w); p <= geometry.sourceEndBin; p += w.bandHop()) {
        const bool third = two && p <= geometry.thirdSourceEndBin;
        referenceBandSpectrum(w, ch, p, m, spectrum.data(), third ? plain.data() : nullptr);
        if (third) std::fill(t.begin(), t.end(), 0.0f);
        referenceMix(w, p, spectrum.data(), g1, third ? t.data() : nullptr);
        if (!third) continue;
        const int32_t p3 = std::max(0, 3 * p);
        if (p3 + w3 - r3 >= h) continue;
        inverseFft(t.data(), t.data(), w.fftOrder(), work);
        for (int32_t i = 0; i < n; ++i) t[i] = signedRoot(t[i] * plain[i]);
        forwardFft(t.data(), t.data(), w.fftOrder(), work);
        const int32_t rise = p3 + w3 - r3;
        for (int32_t j = std::max(0, rise); j <= std::min(p3 + w3 - 1, h); ++j)
            addPair(g2, t.data(), j, k2[j - rise]);
        const int32_t e = std::min(h, 3 * (p + k));
        for (int32_t j = std::max(0, p3 + w3); j <= std::min(e - w3, h); ++j) addPair(g2, t.data(), j, 1.0f);
        for (int32_t i = 0, j = e - w3 + 1; j <= std::min(h, e - w3 + r3); ++i, ++j) {
            if (j >= 0) addPair(g2, t.data(), j, k2[r3 + 1 + i]);
        }
    }
}

struct Case {
    const char* name;
    SpectralFeature feature;
    bool x4;
};

// Largest differences seen, each against the peak it is measured on.
struct Measure {
    double spectra = 0.0;    // generated G1 and G2, against the block's peak bin
    double bands = 0.0;      // a band's mix bins, against the band's peak there
    double outside = 0.0;    // what a band put outside its mix bins
    double output = 0.0;     // the module's output, against the input block's peak
    double generated = 0.0;  // the same, against the peak of what the module generated
    int32_t blocks = 0;
    int32_t pairs = 0;
    void note(double& into, double value) { into = std::max(into, value); }
};

// A worker over framed music, channel 1 on a job slot whose job is given.
struct MusicRun {
    MusicRun(const Case& c, std::vector<float> musicIn) : lane(12), music(std::move(musicIn))
    {
        settings = featureSettings(c.feature);
        settings.x4 = c.x4 ? 1 : 0;
        if (c.feature != SpectralFeature::BassExciter) ring = makeRing();
        worker.reset(new SpectralWorker(&settings, 90, ring.get()));
        block.assign(2 * kStride + 64, 0.0f);
        channelWork.assign(2 * kStride + 64, 0.0f);
    }

    // Block b (hop 2,048) of both channels through the worker, generated part
    // only; false past the music.
    bool run(int32_t b, ChainJobSlot* slot)
    {
        const size_t frames = music.size() / 2;
        const size_t start = static_cast<size_t>(b) * 2048;
        if (start + 4096 > frames) return false;
        for (int32_t c = 0; c < 2; ++c) {
            for (int32_t i = 0; i < 4096; ++i)
                block[c * kStride + i] = music[2 * (start + i) + c] * lane.tables->synthesisWindow[i];
        }
        input = block;
        lane.pool->reset();
        uint8_t toggle = 0;
        BlockContext ctx = blockOf(block.data(), 2, lane.layout, &lane.work[0], &toggle);
        ctx.secondWork = &lane.work[1];
        ctx.scratch = channelWork.data();
        ctx.worker = slot;
        State::useChannelThread(*worker) = true;
        worker->setCallOutput(true, true);
        worker->process(ctx);
        return true;
    }

    LaneFraming lane;
    std::vector<float> music;
    SpectralWorkerSettings settings;
    std::unique_ptr<SpectrumHistoryRing, RingDeleter> ring;
    std::unique_ptr<SpectralWorker> worker;
    std::vector<float> block;
    std::vector<float> input;  // the block before the worker
    std::vector<float> channelWork;
};

double peakOf(const float* v, int32_t count)
{
    double peak = 0.0;
    for (int32_t i = 0; i < count; ++i) peak = std::max(peak, static_cast<double>(std::fabs(v[i])));
    return peak;
}

// Channel 1's job: the program's band generation and the transform form
// side by side on the live call, the rest of the channel's work on the
// transform form's spectra. Every 8th block also each band pair alone.
void referenceJob(SpectralWorker& w, Measure& measure, bool checkPairs)
{
    const int32_t ch = 1;
    if (State::cfg(w).one_band) {
        w.work(ch);
        return;
    }
    const int32_t n = w.fftSize();
    const bool bass = State::feature(w) == SpectralFeature::BassExciter;
    const bool two = bass && State::cfg(w).harmonic_volume[1] > 0.0f;
    const int32_t m = !bass && State::cfg(w).x4 ? 4 * n : n;
    float* g1 = State::scratch(w, 0) + ch * kStride;
    float* g2 = State::scratch(w, 1) + ch * kStride;
    std::vector<float> ours1(static_cast<size_t>(n) + 2, 0.0f), ours2(static_cast<size_t>(n) + 2, 0.0f);
    std::fill(State::bandSpectrum(w, ch), State::bandSpectrum(w, ch) + m + 2, 0.0f);
    State::inputSpectrumReady(w, ch) = false;
    State::generateBands(w, ch, ours1.data(), ours2.data(), two, m);

    if (checkPairs && State::feature(w) != SpectralFeature::Highs) {
        const auto& geometry = State::geometry(w);
        const int32_t hop = w.bandHop();
        std::vector<float> gA(static_cast<size_t>(n) + 2), gB(static_cast<size_t>(n) + 2);
        std::vector<float> spectrum(static_cast<size_t>(m) + 2), ref(static_cast<size_t>(n) + 2);
        auto compare = [&](int32_t p, const std::vector<float>& ours) {
            referenceBandSpectrum(w, ch, p, m, spectrum.data(), nullptr);
            std::fill(ref.begin(), ref.end(), 0.0f);
            referenceMix(w, p, spectrum.data(), ref.data(), nullptr);
            // The mix's bins are those the transform form's mix wrote.
            std::vector<float> marker(static_cast<size_t>(n) + 2, 0.0f),
                ones(static_cast<size_t>(n) + 2, 1.0f);
            referenceMix(w, p, ones.data(), marker.data(), nullptr);
            double peak = 0.0, worst = 0.0;
            for (int32_t i = 0; i < n + 2; ++i) {
                if (marker[i] != 0.0f) peak = std::max(peak, static_cast<double>(std::fabs(ref[i])));
            }
            for (int32_t i = 0; i < n + 2; ++i) {
                const double d = std::fabs(static_cast<double>(ours[i]) - ref[i]);
                if (marker[i] != 0.0f)
                    worst = std::max(worst, d);
                else
                    measure.note(measure.outside, d);
            }
            if (peak > 0.0) measure.note(measure.bands, worst / peak);
        };
        std::memset(State::bandSpectrum(w, ch), 0, sizeof(float) * 2 * static_cast<size_t>(m));
        for (int32_t p = firstBand(w); p <= geometry.sourceEndBin; p += hop) {
            if (two && p <= geometry.thirdSourceEndBin) continue;
            std::fill(gA.begin(), gA.end(), 0.0f);
            std::fill(gB.begin(), gB.end(), 0.0f);
            ASSERT_TRUE(
                State::generateBandPair(w, ch, gA.data(), gB.data(), p, p + hop, geometry.sourceEndBin, m));
            compare(p, gA);
            if (p + hop <= geometry.sourceEndBin) compare(p + hop, gB);
            ++measure.pairs;
            p += hop;
        }
    }

    std::fill(g1, g1 + n + 2, 0.0f);
    if (two) std::fill(g2, g2 + n + 2, 0.0f);
    std::fill(State::bandSpectrum(w, ch), State::bandSpectrum(w, ch) + m + 2, 0.0f);
    State::inputSpectrumReady(w, ch) = false;
    referenceBands(w, ch, g1, g2, two, m);
    const double peak = std::max(peakOf(g1, n + 2), two ? peakOf(g2, n + 2) : 0.0);
    double worst = 0.0;
    for (int32_t i = 0; i < n + 2; ++i) {
        worst = std::max(worst, std::fabs(static_cast<double>(ours1[i]) - g1[i]));
        if (two) worst = std::max(worst, std::fabs(static_cast<double>(ours2[i]) - g2[i]));
    }
    if (State::feature(w) == SpectralFeature::Highs) {
        EXPECT_EQ(std::memcmp(ours1.data(), g1, sizeof(float) * (n + 2)), 0)
            << "the transform form is the highs'";
    }
    if (two) {
        // The 3rd harmonic comes from the bands that never pair: the
        // transform form's bits (the band row's scaled bins through the
        // scaled inverse, and the row cleared between the bands).
        EXPECT_EQ(std::memcmp(ours2.data(), g2, sizeof(float) * (n + 2)), 0) << "3rd harmonic";
    }
    if (peak > 0.0) measure.note(measure.spectra, worst / peak);
    State::finishChannel(w, ch);
}

// Channel 1 through the program's form and through the transform form,
// block by block over the music (both rigs see the same blocks).
Measure compareOverMusic(const Case& c, const std::vector<float>& music, int32_t blocks)
{
    Measure measure;
    MusicRun ours(c, music), reference(c, music);
    SlotWorker oursThread([&ours](int ch) { ours.worker->work(ch); });
    int32_t count = 0;
    SlotWorker referenceThread([&](int) { referenceJob(*reference.worker, measure, count % 8 == 3); });
    for (; count < blocks; ++count) {
        if (!ours.run(count, &oursThread.slot)) break;
        const double peak = peakOf(ours.input.data() + kStride, 4096);
        reference.run(count, &referenceThread.slot);
        const float* a = ours.block.data() + kStride;
        const float* b = reference.block.data() + kStride;
        double worst = 0.0, generated = 0.0;
        for (int32_t i = 0; i < 4096; ++i) {
            worst = std::max(worst, std::fabs(static_cast<double>(a[i]) - b[i]));
            generated = std::max(generated, std::fabs(static_cast<double>(b[i])));
        }
        if (peak > 0.0) measure.note(measure.output, worst / peak);
        if (generated > 0.0) measure.note(measure.generated, worst / generated);
    }
    measure.blocks = count;
    return measure;
}

TEST(SpectralBandPairs, MatchTheTransformFormOnMusic)
{
    const std::vector<float> a = waveSamples(std::string(VELORIN_TEST_DATA) + "/music-a.wav");
    const std::vector<float> b = waveSamples(std::string(VELORIN_TEST_DATA) + "/music-b.wav");
    ASSERT_GT(a.size(), 2u * 200 * 2048);
    ASSERT_GT(b.size(), 2u * 200 * 2048);
    const Case cases[] = {
        {"hole filler, bands of N", SpectralFeature::HoleFiller, false},
        {"hole filler, bands of 4N", SpectralFeature::HoleFiller, true},
        {"bass exciter", SpectralFeature::BassExciter, false},
        {"highs (transform form)", SpectralFeature::Highs, false},
    };
    for (const Case& c : cases) {
        for (const std::vector<float>* music : {&a, &b}) {
            SCOPED_TRACE(std::string(c.name) + (music == &a ? ", music-a" : ", music-b"));
            const Measure m = compareOverMusic(c, *music, 120);
            std::printf(
                "%-26s %s: spectra %.3g bands %.3g outside %.3g output %.3g generated %.3g (%d blocks, "
                "%d pairs)\n",
                c.name, music == &a ? "a" : "b", m.spectra, m.bands, m.outside, m.output, m.generated,
                m.blocks, m.pairs);
            EXPECT_EQ(m.blocks, 120);
            if (c.feature == SpectralFeature::Highs) {
                EXPECT_EQ(m.spectra, 0.0);
                EXPECT_EQ(m.output, 0.0);
                continue;
            }
            // Measured over both pieces: spectra 2.5e-7, bands 1.6e-6, output
            // 9.7e-8 of the input's peak (the bass exciter's 5.5e-7 of its own
            // generated peak; the hole filler's output is a few thousandths of
            // the input, so against it the same differences are large). The
            // complex pair rounds as a transform pair of the block does, about
            // 1e-7 of the peak; the quieter band of a pair carries the louder
            // one's rounding, hence the bands' wider bound.
            EXPECT_GT(m.pairs, 100);
            EXPECT_EQ(m.outside, 0.0);
            EXPECT_LT(m.spectra, 5e-7);
            EXPECT_LT(m.bands, 3e-6);
            EXPECT_LT(m.output, 2e-7);
            if (c.feature == SpectralFeature::BassExciter) {
                EXPECT_LT(m.generated, 1e-6);
            }
        }
    }
}

// Pairs at the edges of the band range (a band below bin 0, the last two,
// the last alone) and overlapping bands, after a block's own channel work:
// the pair's signal and spectrum are the bits of its bins placed in a
// cleared row and taken through the kit's scaled complex inverse, and the
// band row is +0 again after the pair.
int32_t checkEdgePairs(SpectralWorker& w, int32_t ch)
{
    const int32_t n = w.fftSize();
    const int32_t h = w.halfSize();
    const int32_t m = n;  // bands of N points
    const int32_t k = State::geometry(w).kernelHalf;
    const int32_t hop = w.bandHop();
    const float* x = State::scratch(w, 2) + ch * kStride;
    const float* k0 = State::shapeKernel(w)[0];
    uint8_t* work = State::channelFftWork(w, ch);
    const FkFftPairSpec32* pair = fftPairSpec(w.fftOrder());
    const size_t floats = 2 * static_cast<size_t>(m);
    std::vector<float> z(floats), signal(floats), spectrum(floats), zeros(floats, 0.0f);
    std::vector<float> gA(static_cast<size_t>(n) + 2), gB(static_cast<size_t>(n) + 2);
    struct Edge {
        int32_t pA, pB, last;
    };
    const int32_t end = State::geometry(w).sourceEndBin;
    const Edge edges[] = {
        {-hop, 0, end},               // below bin 0, then from it
        {end - hop, end, end},        // the last two bands
        {end, end + hop, end},        // the last band alone
        {hop / 2, hop / 2 + 1, end},  // two overlapping bands
    };
    int32_t checked = 0;
    for (const Edge& e : edges) {
        SCOPED_TRACE("pair at " + std::to_string(e.pA) + ", " + std::to_string(e.pB));
        std::fill(z.begin(), z.end(), 0.0f);
        auto place = [&](int32_t p, bool b) {
            for (int32_t i = std::max(0, -p); i <= k && p + i <= h; ++i) {
                const int32_t j = p + i;
                const float re = x[2 * j] * k0[i], im = x[2 * j + 1] * k0[i];
                if (j == 0 || j == h) {
                    z[2 * j + (b ? 1 : 0)] += re;
                } else if (!b) {
                    z[2 * j] += re;
                    z[2 * j + 1] += im;
                    z[2 * (m - j)] += re;
                    z[2 * (m - j) + 1] += -im;
                } else {
                    z[2 * j] += -im;
                    z[2 * j + 1] += re;
                    z[2 * (m - j)] += im;
                    z[2 * (m - j) + 1] += re;
                }
            }
        };
        place(e.pA, false);
        if (e.pB <= e.last) place(e.pB, true);
        EXPECT_EQ(fkFftPairInvCToC32(z.data(), signal.data(), pair, work), fkOk);
        for (float& v : signal) v = std::fabs(v);
        EXPECT_EQ(fkFftPairFwdCToC32(signal.data(), spectrum.data(), pair, work), fkOk);

        EXPECT_TRUE(State::generateBandPair(w, ch, gA.data(), gB.data(), e.pA, e.pB, e.last, m));
        const float* row = State::bandSignal(w, ch);
        EXPECT_EQ(std::memcmp(row, signal.data(), floats * sizeof(float)), 0) << "signal";
        EXPECT_EQ(std::memcmp(row + floats, spectrum.data(), floats * sizeof(float)), 0) << "spectrum";
        EXPECT_EQ(std::memcmp(State::bandSpectrum(w, ch), zeros.data(), floats * sizeof(float)), 0)
            << "band row left with values";
        ++checked;
    }
    return checked;
}

TEST(SpectralBandPairs, EdgePairsGiveTheScaledInverseBitsAndClearTheirRow)
{
    const std::vector<float> music = waveSamples(std::string(VELORIN_TEST_DATA) + "/music-a.wav");
    const Case cases[] = {
        {"hole filler", SpectralFeature::HoleFiller, false},
        {"bass exciter", SpectralFeature::BassExciter, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MusicRun run(c, music);
        int32_t checked = 0;
        SlotWorker thread([&](int ch) {
            run.worker->work(ch);
            if (ch == 1) checked += checkEdgePairs(*run.worker, ch);
        });
        for (int32_t b = 40; b < 44; ++b) ASSERT_TRUE(run.run(b, &thread.slot));
        EXPECT_GE(checked, 16);
    }
}

}  // namespace
}  // namespace velorin
