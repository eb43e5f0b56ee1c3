#include "dynamics/MultibandDynamics.h"

#include <emmintrin.h>
#include <immintrin.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <iterator>

#include "core/AssertLog.h"
#include "core/ChainJobSlot.h"
#include "core/FftSpecs.h"
#include "dynamics/BandSpectrumWeights.h"
#include "platform/VectorForms.h"

namespace velorin {

namespace {

// The hard clip of y (|y| = a) at a level > 0 (|level| = magnitude): |y|
// above the level gives the level with y's sign, else y. y's sign with
// MINPS(magnitude, a), which takes a where a <= magnitude and where a is
// NaN (y's own bits then), the magnitude where a is above it.
inline __m128 hardClipped(__m128 sign, __m128 y, __m128 a, __m128 magnitude)
{
    return _mm_or_ps(_mm_and_ps(sign, y), _mm_min_ps(magnitude, a));
}

// The hard clip's sum eight values a step (the processor must have AVX):
// out[i] += clip(y) - band[i] with y = band[i] x source[i] (kGains) or
// source[i] x amplification, the same products, clip and sums per value
// as the four-value loops; returns the index reached.
template <bool kGains>
__attribute__((target("avx"))) int32_t addHardClippedEight(float* out, const float* band, const float* source,
                                                           int32_t n, float amplification, float level)
{
    const __m256 sign = _mm256_set1_ps(-0.0f);
    const __m256 gain = _mm256_set1_ps(amplification);
    const __m256 magnitude = _mm256_andnot_ps(sign, _mm256_set1_ps(level));
    int32_t i = 0;
    for (; i + 8 <= n; i += 8) {
        const __m256 b = _mm256_loadu_ps(band + i);
        const __m256 y = kGains ? _mm256_mul_ps(b, _mm256_loadu_ps(source + i))
                                : _mm256_mul_ps(_mm256_loadu_ps(source + i), gain);
        const __m256 r = _mm256_or_ps(_mm256_and_ps(sign, y),
                                      _mm256_min_ps(magnitude, _mm256_andnot_ps(sign, y)));
        _mm256_storeu_ps(out + i, _mm256_add_ps(_mm256_loadu_ps(out + i), _mm256_sub_ps(r, b)));
    }
    return i;
}

// out[i] += clip(y) - band[i] for y = band[i] g[i] (kGains) or source[i] x
// amplification, four values at a time with the same products and sums.
// The hard clip as in addHardClippedBand; the soft clip leaves y where
// |y| <= level / 2 and otherwise takes softClip (clipBandSample) lane by
// lane.
template <bool kGains, typename SoftClip>
void addClippedBand(float* out, const float* band, const float* source, int32_t n, float amplification,
                    float level, bool soft, SoftClip softClip)
{
    const __m128 sign = _mm_set1_ps(-0.0f);
    const __m128 gain = _mm_set1_ps(amplification);
    const __m128 limit = _mm_set1_ps(level);
    const __m128 magnitude = _mm_andnot_ps(sign, limit);
    const __m128 halfLevel = _mm_set1_ps(0.5f * level);
    int32_t i = !soft && wideRegistersAvailable()
                    ? addHardClippedEight<kGains>(out, band, source, n, amplification, level)
                    : 0;
    for (; i + 4 <= n; i += 4) {
        const __m128 b = _mm_loadu_ps(band + i);
        const __m128 y = kGains ? _mm_mul_ps(b, _mm_loadu_ps(source + i))
                                : _mm_mul_ps(_mm_loadu_ps(source + i), gain);
        const __m128 a = _mm_andnot_ps(sign, y);
        __m128 r = y;
        if (!soft) {
            r = hardClipped(sign, y, a, magnitude);
        } else if (_mm_movemask_ps(_mm_cmple_ps(a, halfLevel)) != 15) {
            alignas(16) float lanes[4];
            _mm_store_ps(lanes, y);
            for (float& v : lanes) v = softClip(v);
            r = _mm_load_ps(lanes);
        }
        _mm_storeu_ps(out + i, _mm_add_ps(_mm_loadu_ps(out + i), _mm_sub_ps(r, b)));
    }
    for (; i < n; ++i) {
        const float y = kGains ? band[i] * source[i] : source[i] * amplification;
        float r = y;
        if (!soft) {
            r = std::fabs(y) > level ? std::copysign(level, y) : y;
        } else if (!(std::fabs(y) <= 0.5f * level)) {
            r = softClip(y);
        }
        out[i] += r - band[i];
    }
}

// out[i] += clip(processed[i] x amplification) - band[i] with the hard
// clip of clipBandSample (|y| > level: level with y's sign, else y), four
// values at a time: the same products, comparison and sums, so a NaN
// passes as there.
void addHardClippedBand(float* out, const float* processed, const float* band, int32_t n, float amplification,
                        float level)
{
    const __m128 sign = _mm_set1_ps(-0.0f);
    const __m128 gain = _mm_set1_ps(amplification);
    const __m128 limit = _mm_set1_ps(level);
    const __m128 magnitude = _mm_andnot_ps(sign, limit);
    int32_t i = wideRegistersAvailable()
                    ? addHardClippedEight<false>(out, band, processed, n, amplification, level)
                    : 0;
    for (; i + 4 <= n; i += 4) {
        const __m128 y = _mm_mul_ps(_mm_loadu_ps(processed + i), gain);
        const __m128 r = hardClipped(sign, y, _mm_andnot_ps(sign, y), magnitude);
        _mm_storeu_ps(out + i, _mm_add_ps(_mm_loadu_ps(out + i), _mm_sub_ps(r, _mm_loadu_ps(band + i))));
    }
    for (; i < n; ++i) {
        const float y = processed[i] * amplification;
        const float a = std::fabs(y);
        out[i] += (a > level ? std::copysign(level, y) : y) - band[i];
    }
}

// The rows of a split area start on 64-byte lines: the transform kit runs
// its plans straight from and into arrays of the plans' alignment and
// stages any other through its work area (an N + 2 float row put the
// padded rows, and every second lane's area, 8 bytes off).
constexpr int32_t roundedToLine(int32_t floats)
{
    return (floats + 15) / 16 * 16;
}
constexpr int32_t kSpectrumFloats = roundedToLine((1 << MultibandDynamics::kMaxFftOrder) + 2);
constexpr int32_t kPlaneFloats = MultibandDynamics::kBands * 2 * MultibandDynamics::kRow;
constexpr int32_t kCurveFloats = roundedToLine(MultibandDynamics::kBands * MultibandDynamics::kMaxBins);
static_assert(kPlaneFloats % 16 == 0);
constexpr float kLowestEdge = 20.0f;
constexpr float kLeastCoupling = 1e-6f;

float slopeOf(float v)
{
    return (v >= 1.0f && v <= 200.0f) ? v : (v > 200.0f ? 200.0f : 12.0f);
}

// "Flat band tops": a band's flat-top value t (0.5 .. 1) steepens its
// slopes by 0.5 / (1 - t) (x1 at the smallest value); "Protect weird shapes"
// keeps them at or below the page's steepest slope.
float flatTopSlope(float slope, float flatTop, bool on, bool protect)
{
    if (!on) return slope;
    const float t = std::isfinite(flatTop) ? std::clamp(flatTop, 0.5f, 0.95f) : 0.5f;
    const float steeper = slope * 0.5f / (1.0f - t);
    return std::min(steeper, protect ? std::max(slope, 48.0f) : 200.0f);
}

// The share of an edge's step that lies below it at frequency f: 1/2 at the
// edge, falling by `above` dB/oct above it and rising towards 1 by `below`
// dB/oct below it (6.0206 dB/oct per power of the frequency ratio).
float stepBelow(float f, float edge, float above, float below)
{
    if (f <= 0.0f) return 1.0f;
    const float ratio = f / edge;
    const float power = (ratio >= 1.0f ? above : below) / 6.0206f;
    const float r = std::pow(ratio, power);
    return 1.0f / (1.0f + r);
}

// The type the container runs: unknown types count as 2 (1 when only
// band-engine records exist).
int32_t containerKind(const MultibandSettings& s)
{
    const int32_t t = readField(s.engineKind);  // the walkers write it while lanes run
    const bool bandEngines = (s.bandKinds & MultibandSettings::kCompressorBands) != 0;
    const bool agcEngines = (s.bandKinds & MultibandSettings::kAgcBands) != 0;
    if (t == 1 && bandEngines) return 1;
    if (t != 1 && agcEngines) return (t >= 2 && t <= 7) ? t : 2;
    return bandEngines ? 1 : 2;
}

}  // namespace

MultibandDynamics::MultibandDynamics(MultibandSettings* settingsIn, int32_t idIn, bool secondGroupIn,
                                     bool lowLatencyIn)
    : settings(settingsIn)
    , id(idIn)
    , secondGroup(secondGroupIn)
    , lowLatency(lowLatencyIn)
{}

bool MultibandDynamics::prepare(const BlockSpec& spec)
{
    if (storage) return true;
    const int32_t floats = 4 * kSpectrumFloats + 3 * kPlaneFloats + 2 * kCurveFloats;
    storage = static_cast<float*>(allocAligned64Zeroed(static_cast<int32_t>(sizeof(float)) * floats));
    if (!storage) return false;
    float* p = storage;
    for (int32_t c = 0; c < 2; ++c) {
        spectrum[c] = p;
        p += kSpectrumFloats;
        padded[c] = p;  // also the band spectra, N + 2 floats
        p += kSpectrumFloats;
    }
    bandAudio = p;
    p += kPlaneFloats;
    bandGains = p;
    p += kPlaneFloats;
    agcAudio = p;
    p += kPlaneFloats;
    curveSet1 = p;
    p += kCurveFloats;
    curveSet2 = p;
    ownBandAudio = bandAudio;
    ownAgcAudio = agcAudio;
    ownBandGains = bandGains;
    // The lanes' split areas: pages a lane never splits in are never touched.
    constexpr int32_t kLaneFloats = 4 * kSpectrumFloats + 3 * kPlaneFloats + 2 * kCurveFloats;
    aheadStorage = static_cast<float*>(
        allocAligned64Zeroed(static_cast<int32_t>(sizeof(float)) * kLaneFloats * kAheadLanes));
    if (!aheadStorage) {
        freeAligned(storage);
        storage = nullptr;
        return false;
    }
    for (int32_t lane = 0; lane < kAheadLanes; ++lane) {
        LaneSplit& l = laneSplits[lane];
        float* q = aheadStorage + lane * kLaneFloats;
        for (int32_t c = 0; c < 2; ++c) {
            l.area.spectrum[c] = q;
            q += kSpectrumFloats;
            l.area.padded[c] = q;
            q += kSpectrumFloats;
        }
        l.area.bandAudio = q;
        q += kPlaneFloats;
        l.area.agcAudio = q;
        q += kPlaneFloats;
        l.gains = q;
        q += kPlaneFloats;
        l.set1 = q;
        q += kCurveFloats;
        l.set2 = q;
        l.area.set1 = l.set1;
        l.area.set2 = l.set2;
    }
    bool complete = settings != nullptr;
    for (int32_t b = 0; b < kBands && complete; ++b) {
        if (settings->bandCompressor[b]) {
            bandEngines[b] = makeAligned<BandEngine>(settings->bandCompressor[b].get());
            if (bandEngines[b] && !bandEngines[b]->prepare(spec)) {
                AssertLog(false, "band engine buffers allocated");
                bandEngines[b].reset();
            }
            complete = bandEngines[b] != nullptr;
        }
        if (complete && settings->bandAgc[b]) {
            agcEngines[b] = AgcEngine::create(settings->bandAgc[b].get(),
                                              static_cast<uint8_t>(lowLatency ? 1 : 0), 4096);
            complete = agcEngines[b] && agcEngines[b]->prepare(spec);
        }
    }
    if (!complete) {
        freeAligned(storage);
        storage = nullptr;
    }
    return storage != nullptr;
}

MultibandDynamics::~MultibandDynamics()
{
    freeAligned(storage);
    freeAligned(aheadStorage);
}

void MultibandDynamics::reset()
{
    DspModule::reset();
    for (int32_t b = 0; b < kBands; ++b)
        for (int32_t c = 0; c < 2; ++c) {
            expansionAverage[b][c] = expansionBoost[b][c] = 0.0f;
            expansionStarted[b][c] = 0;
            punchReference[b][c] = punchHeld[b][c] = 0.0f;
            punchStarted[b][c] = 0;
            peakHeld[b][c] = 0.0f;
            correctionDb[b][c] = recentDensity[b][c] = 0.0f;
            gated[b][c] = recovering[b][c] = densityStarted[b][c] = 0;
            dropRecentPower[b] = 0.0f;
        }
    widebandGatePower = 0.0f;
    correctionStarted = 0;
    for (auto& channel : softLinkPulls)
        for (float& pull : channel) pull = 0.0f;
    for (auto& e : bandEngines)
        if (e) e->reset();
    for (auto& e : agcEngines)
        if (e) e->reset();
    kind = -1;
}

void MultibandDynamics::resetGainHistograms()
{
    for (auto& e : bandEngines)
        if (e) e->resetGainHistograms();
    for (auto& e : agcEngines)
        if (e) e->resetGainHistograms();
}

MultibandDynamics::Geometry MultibandDynamics::geometryOf(const BlockInfo& info, int32_t n) const
{
    const MultibandSettings& s = *settings;
    Geometry g;
    const int32_t requested = readField(s.bandCount);
    g.bandCount = requested >= 1 ? std::min(requested, static_cast<int32_t>(kBands)) : 1;
    g.rate = info.sampleRate > 0.0f ? info.sampleRate : 48000.0f;
    g.length = std::clamp(n, 0, static_cast<int32_t>(kRow));
    g.overlap = std::clamp(info.overlap, 0, g.length);
    int32_t o = 1;
    while ((1 << o) < g.length && o < kMaxFftOrder) ++o;
    g.order = o;
    g.lowCutHz = lowCutHz;

    // Edges: finite, inside (20 Hz, fs/2), sorted.
    const float top = 0.5f * g.rate;
    float inner[kBands] = {};
    // The AGC's bands (bass, main, further bands) take their frequency rows
    // as upper band edges (the highest band in use reaches the top); the
    // other containers' rows are lower edges (band 0 reaches down).
    const bool upperEdgeLayout = s.singleBand && !s.eqLayout;
    for (int32_t b = 0; b + 1 < g.bandCount; ++b) {
        const float e = upperEdgeLayout ? s.lowerEdge[b] : s.lowerEdge[b + 1];
        inner[b] = (std::isfinite(e) && e > kLowestEdge && e < top)
                       ? e
                       : (e >= top ? top * 0.99f : kLowestEdge * 1.01f);
    }
    std::sort(inner, inner + std::max(g.bandCount - 1, 0));
    g.edges[0] = 0.0f;
    for (int32_t b = 0; b + 1 < g.bandCount; ++b) g.edges[b + 1] = inner[b];
    g.edges[g.bandCount] = top;

    float* key = g.key;
    key[0] = static_cast<float>(g.bandCount);
    key[1] = g.rate;
    key[2] = static_cast<float>(g.order);
    key[3] = g.lowCutHz;
    key[4] = static_cast<float>(readField(s.flatBandTops) + 2 * readField(s.protectOddShapes));
    for (int32_t b = 0; b < kBands; ++b) {
        key[5 + 3 * b] = g.edges[b + 1];
        key[6 + 3 * b] = readField(s.leftSlope[b]) * 1000.0f + readField(s.rightSlope[b]);
        key[7 + 3 * b] = readField(s.flatTop[b]);
    }
    return g;
}

void MultibandDynamics::takeSettings(const BlockInfo& info, int32_t n)
{
    const MultibandSettings& s = *settings;
    const int32_t newKind = containerKind(s);
    if (newKind != kind) {
        // The engines that take over start afresh.
        for (int32_t b = 0; b < kBands; ++b) {
            if (newKind == 1 && bandEngines[b]) bandEngines[b]->reset();
            if (newKind != 1 && agcEngines[b]) agcEngines[b]->reset();
        }
        kind = newKind;
    }
    correction = s.eqLayout && !s.singleBand;
    const Geometry g = geometryOf(info, n);
    bandCount = g.bandCount;
    rate = g.rate;
    length = g.length;
    overlap = g.overlap;
    order = g.order;
    std::copy(g.edges, g.edges + kBands + 1, edges);
    if (!std::equal(g.key, g.key + kCurveKeys, curveKey)) {
        std::copy(g.key, g.key + kCurveKeys, curveKey);
        buildCurves(g, curveSet1, curveSet2, pinkPower);
        measureBandOverlaps(g);
        publishAutomaticRows();
        curveFftSize = 1 << order;
        curveChanged.store(1, std::memory_order_relaxed);
    }
}

int32_t MultibandDynamics::agcRecordOf(int32_t band) const
{
    const MultibandSettings& s = *settings;
    const bool agcLayout = s.singleBand && !s.eqLayout;
    if (agcLayout && bandCount == 1 && band == 0 && s.bandAgc[kAgcMainBand] && s.bandEngine[kAgcMainBand])
        return kAgcMainBand;
    return band;
}

float MultibandDynamics::blockDrive() const
{
    const float v = readField(settings->drive);
    return std::isfinite(v) ? std::max(v, 0.0f) : 1.0f;
}

float MultibandDynamics::blockAmplification() const
{
    const float v = readField(settings->amplification);
    return std::isfinite(v) ? std::max(v, 0.0f) : 1.0f;
}

// The AGC's container takes its drive into its band records (the AGC page's
// "Drive"); the compressors' "Drive" and "Amplification" act on the bands
// the container hands to its AGC engines, as on its band engines.
float MultibandDynamics::agcDrive() const
{
    return mastersApply() ? blockDrive() : 1.0f;
}

float MultibandDynamics::agcAmplification() const
{
    return mastersApply() ? blockAmplification() : 1.0f;
}

void MultibandDynamics::buildCurves(const Geometry& g, float* set1, float* set2, float* pink) const
{
    const MultibandSettings& s = *settings;
    const int32_t fft = 1 << g.order;
    const int32_t bins = fft / 2 + 1;
    const int32_t bandCount = g.bandCount;
    const float* edges = g.edges;
    const float rate = g.rate;
    const float lowCutHz = g.lowCutHz;
    const bool flatTops = readField(s.flatBandTops) != 0;
    const bool protect = readField(s.protectOddShapes) != 0;
    // Edge j (1 .. bandCount - 1) between band j - 1 and band j.
    float above[kBands] = {};
    float below[kBands] = {};
    for (int32_t j = 1; j < bandCount; ++j) {
        above[j] = flatTopSlope(slopeOf(readField(s.rightSlope[j - 1])), readField(s.flatTop[j - 1]),
                                flatTops, protect);
        below[j] = flatTopSlope(slopeOf(readField(s.leftSlope[j])), readField(s.flatTop[j]), flatTops,
                                protect);
    }
    if (pink)
        for (int32_t b = 0; b < kBands; ++b) pink[b] = 0.0f;
    for (int32_t k = 0; k < bins; ++k) {
        const float f = static_cast<float>(k) * rate / static_cast<float>(fft);
        // Band b takes what the edges below it leave above them times what
        // its upper edge keeps below it.
        float left = 1.0f;
        for (int32_t b = 0; b < bandCount; ++b) {
            const float keep = b + 1 < bandCount ? stepBelow(f, edges[b + 1], above[b + 1], below[b + 1])
                                                 : 1.0f;
            const float w = left * keep;
            set1[b * kMaxBins + k] = w;
            left -= w;
            left = std::max(left, 0.0f);
            if (pink && k > 0 && f >= lowCutHz) pink[b] += w * w / static_cast<float>(k);
        }
        for (int32_t b = bandCount; b < kBands; ++b) set1[b * kMaxBins + k] = 0.0f;
        const float pass = f >= lowCutHz ? 1.0f : 0.0f;
        for (int32_t b = 0; b < kBands; ++b) set2[b * kMaxBins + k] = b < bandCount ? pass : 0.0f;
    }
}

void MultibandDynamics::measureBandOverlaps(const Geometry& g)
{
    const int32_t fft = 1 << g.order;
    const int32_t bins = fft / 2 + 1;
    // Over pink noise (each bin weighed 1 / its index) above the low cut, as
    // the bands' pink powers.
    double cross[kBands][kBands] = {};
    for (int32_t k = 1; k < bins; ++k) {
        const float f = static_cast<float>(k) * g.rate / static_cast<float>(fft);
        if (f < g.lowCutHz) continue;
        const double pink = 1.0 / static_cast<double>(k);
        for (int32_t r = 0; r < g.bandCount; ++r) {
            const double wr = curveSet1[r * kMaxBins + k];
            if (wr == 0.0) continue;
            for (int32_t c = 0; c < g.bandCount; ++c) cross[r][c] += wr * curveSet1[c * kMaxBins + k] * pink;
        }
    }
    for (int32_t r = 0; r < kBands; ++r)
        for (int32_t c = 0; c < kBands; ++c) {
            const double own = cross[r][r];
            automaticCoupling[r][c] = r < g.bandCount && c < g.bandCount && own > 0.0
                                          ? static_cast<float>(cross[r][c] / own)
                                          : 0.0f;
        }
}

void MultibandDynamics::publishAutomaticRows()
{
    for (int32_t r = 0; r < kBands; ++r)
        for (int32_t c = 0; c < kBands; ++c)
            publishField(shownCoupling.cell[r][c], std::min(automaticCoupling[r][c], 1.0f));
    publishField(shownCoupling.rows, bandCount);
}

void MultibandDynamics::splitBands(const SplitArea& a, uint8_t* buffer, const float* in, int32_t c,
                                   int32_t fftOrder, int32_t n, int32_t bands, const float* factors) const
{
    const int32_t fft = 1 << fftOrder;
    const int32_t bins = fft / 2 + 1;
    const FkFftSpec32* spec = fftSpec(fftOrder);
    float* x = a.padded[c];
    float* spectrumRow = a.spectrum[c];
    // A block as long as the transform is read where it lies (the forward
    // leaves its input alone); a shorter one is padded with zeros.
    if (n == fft) {
        fkFftFwdRToCCS32(in, spectrumRow, spec, buffer);
    } else {
        std::memcpy(x, in, sizeof(float) * n);
        std::fill(x + n, x + fft, 0.0f);
        fkFftFwdRToCCS32(x, spectrumRow, spec, buffer);
    }
    // The inverse's 1/n is taken in the weighting pass.
    const float scale = fkFftInvScale32(spec);
    for (int32_t b = 0; b < bands; ++b) {
        weightBandSpectrum(x, spectrumRow, a.set1 + b * kMaxBins, a.set2 + b * kMaxBins, bins, scale);
        // The whole transform into the band row where the row holds it: the
        // inverse then writes there directly instead of through the kit's
        // work area and a copy of the first n samples (the samples past n
        // are read by nobody).
        float* band = a.bandAudio + b * 2 * kRow + c * kRow;
        fkFftInvScaledCCSToR32(x, band, fft <= kRow ? fft : n, spec, buffer);
        if (factors) {
            // An AGC engine takes its band "Drive" x density times louder,
            // as a band engine's detector does: its thresholds lie that much
            // lower and its output that much higher.
            float* into = a.agcAudio + b * 2 * kRow + c * kRow;
            const float density = factors[b];
            if (density == 1.0f) {
                std::memcpy(into, band, sizeof(float) * n);
            } else {
                for (int32_t i = 0; i < n; ++i) into[i] = band[i] * density;
            }
        }
    }
}

void MultibandDynamics::split(int32_t c)
{
    const bool bandEnginesRun = runsBandEngines();
    if (!bandsReady) {
        SplitArea own;
        for (int32_t k = 0; k < 2; ++k) {
            own.spectrum[k] = spectrum[k];
            own.padded[k] = padded[k];
        }
        own.bandAudio = bandAudio;
        own.agcAudio = agcAudio;
        own.set1 = curveSet1;
        own.set2 = curveSet2;
        float factors[kBands];
        const bool agcBands = !bandEnginesRun && !correction;
        if (agcBands)
            for (int32_t b = 0; b < bandCount; ++b) factors[b] = agcBandFactor(b, correction, edges);
        splitBands(own, work ? work[c].fftBuffer : nullptr, block + c * kRow, c, order, length, bandCount,
                   agcBands ? factors : nullptr);
    }
    if (!bandEnginesRun) return;
    const float drive = blockDrive();
    if (aheadLevels) {
        for (int32_t b = 0; b < bandCount; ++b)
            std::memcpy(bandEngines[b]->detectorRow(c), aheadLevels + (2 * b + c) * kRow,
                        sizeof(float) * static_cast<size_t>(length));
    } else {
        float windows[kBands] = {};
        detectionKinds(windows);
        float* levels[kBands];
        for (int32_t b = 0; b < bandCount; ++b) levels[b] = bandEngines[b]->detectorRow(c);
        measureBandLevels(bandAudio, bandCount, levels, windows, c, length, rate);
    }
    // The band engines' peak detectors (Natural Dynamics, and the Digital
    // type of the multiband compressor) fall back at their own smoothing.
    smoothPeakLevels(c);
    for (int32_t b = 0; b < bandCount; ++b) {
        BandEngine& e = *bandEngines[b];
        float* level = e.detectorRow(c);
        if (drive != 1.0f)
            for (int32_t i = 0; i < length; ++i) level[i] *= drive;
        // With two channels the engines' level link writes the held rows
        // (the linked level) before any gain loop reads them.
        if (channels != 2) std::memcpy(e.heldRow(c), level, sizeof(float) * length);
        float* g = bandGains + b * 2 * kRow + c * kRow;
        std::fill(g, g + length, 1.0f);
    }
}

void MultibandDynamics::detectionKinds(float* windowMs) const
{
    for (int32_t b = 0; b < kBands; ++b) {
        const AgcEngineSubSettings* sub = settings->bandEngine[b].get();
        const float block = readField(settings->rmsBlockMs[b]);
        windowMs[b] = !sub || sub->detectionType == 0 ? 0.0f
                      : std::isnan(block)             ? BandEngine::kRmsWindowMs
                                                      : BandEngine::rmsBlockWindowMs(block);
    }
}

namespace {

// Calls measure(window, first, count) for the peak rows of `windowMs` (window
// 0) and then for the RMS rows of each window in the order the windows first
// appear; `order` receives the row indices, each detection's rows together.
template <typename Measure>
void byDetection(const float* windowMs, int32_t rows, int32_t* order, Measure measure)
{
    bool taken[2 * MultibandDynamics::kBands] = {};
    int32_t placed = 0;
    int32_t first = 0;
    for (int32_t r = 0; r < rows; ++r)
        if (windowMs[r] == 0.0f) {
            order[placed++] = r;
            taken[r] = true;
        }
    if (placed > first) measure(0.0f, first, placed - first);
    for (int32_t r = 0; r < rows; ++r) {
        if (taken[r]) continue;
        first = placed;
        for (int32_t k = r; k < rows; ++k)
            if (!taken[k] && windowMs[k] == windowMs[r]) {
                order[placed++] = k;
                taken[k] = true;
            }
        measure(windowMs[r], first, placed - first);
    }
}

}  // namespace

void MultibandDynamics::measureBandLevels(const float* bandRows, int32_t bands, float* const* levelRows,
                                          const float* windowMs, int32_t c, int32_t n, float sampleRate)
{
    // Detector levels, the bands of one detection together.
    int32_t order[2 * kBands];
    const float* audio[kBands];
    float* levels[kBands];
    byDetection(windowMs, bands, order, [&](float window, int32_t first, int32_t count) {
        for (int32_t k = 0; k < count; ++k) {
            const int32_t b = order[first + k];
            audio[k] = bandRows + b * 2 * kRow + c * kRow;
            levels[k] = levelRows[b];
        }
        BandEngine::measureLevels(audio, levels, count, n, window > 0.0f, sampleRate,
                                  window > 0.0f ? window : BandEngine::kRmsWindowMs);
    });
}

void MultibandDynamics::measureBandLevelsAll(const float* bandRows, int32_t bands, float* levelArea,
                                             const float* windowMs, int32_t channels, int32_t n,
                                             float sampleRate)
{
    // Each row's levels are its own (rows apart), so the two channels' rows
    // go together: nine bands' stereo RMS rows take four quads and a pair
    // instead of two quads and a single a channel.
    float rowWindows[2 * kBands];
    int32_t rowBands[2 * kBands];
    int32_t rows = 0;
    for (int32_t c = 0; c < channels; ++c)
        for (int32_t b = 0; b < bands; ++b) {
            rowWindows[rows] = windowMs[b];
            rowBands[rows++] = 2 * b + c;
        }
    int32_t order[2 * kBands];
    const float* audio[2 * kBands];
    float* levels[2 * kBands];
    byDetection(rowWindows, rows, order, [&](float window, int32_t first, int32_t count) {
        for (int32_t k = 0; k < count; ++k) {
            const int32_t row = rowBands[order[first + k]];
            audio[k] = bandRows + row * kRow;
            levels[k] = levelArea + row * kRow;
        }
        BandEngine::measureLevels(audio, levels, count, n, window > 0.0f, sampleRate,
                                  window > 0.0f ? window : BandEngine::kRmsWindowMs);
    });
}

void MultibandDynamics::gains(int32_t c)
{
    // Linked stereo: the two channels of a band share one run, pairs of
    // bands taken in turns by the two channels' threads; else each channel
    // its own. The two bands of a pair run side by side.
    for (int32_t b = 0; b < bandCount; b += 2) {
        BandEngine& e = *bandEngines[b];
        BandEngine* next = b + 1 < bandCount ? bandEngines[b + 1].get() : nullptr;
        if (channels != 2) {
            if (next)
                e.runKernelWith(*next, c);
            else
                e.runKernel(c);
        } else if ((b / 2) % 2 == c) {
            if (next)
                e.runKernelBothChannelsWith(*next);
            else
                e.runKernelBothChannels();
        }
    }
}

void MultibandDynamics::addGainBand(float* out, const float* band, const float* g, int32_t n, float clip,
                                    bool soft)
{
    if (clip > 0.0f) {
        auto softClip = [clip](float y) { return clipBandSample(y, clip, true); };
        addClippedBand<true>(out, band, g, n, 1.0f, clip, soft, softClip);
    } else {
        for (int32_t i = 0; i < n; ++i) out[i] += band[i] * (g[i] - 1.0f);
    }
}

void MultibandDynamics::synthesize(int32_t c, bool fromGains)
{
    float* out = block + c * kRow;
    for (int32_t b = 0; b < bandCount; ++b) {
        const float* band = bandAudio + b * 2 * kRow + c * kRow;
        const float clip = bandClipLevel(b);
        if (fromGains) {
            const bool soft = clip > 0.0f && readField(settings->bandSoftClip[b]) != 0;
            addGainBand(out, band, bandGains + b * 2 * kRow + c * kRow, length, clip, soft);
        } else if (clip > 0.0f) {
            const bool soft = readField(settings->bandSoftClip[b]) != 0;
            auto softClip = [clip](float y) { return clipBandSample(y, clip, true); };
            const float* processed = agcAudio + b * 2 * kRow + c * kRow;
            addClippedBand<false>(out, band, processed, length, agcAmplification() * quickBands[b].mix, clip,
                                  soft, softClip);
        } else if (const float amplification = agcAmplification() * quickBands[b].mix;
                   amplification != 1.0f) {
            const float* processed = agcAudio + b * 2 * kRow + c * kRow;
            for (int32_t i = 0; i < length; ++i) out[i] += processed[i] * amplification - band[i];
        } else {
            const float* processed = agcAudio + b * 2 * kRow + c * kRow;
            for (int32_t i = 0; i < length; ++i) out[i] += processed[i] - band[i];
        }
    }
}

void MultibandDynamics::agcChannelStep(int32_t channel)
{
    AgcEngine* e = agcBand >= 0 && agcBand < bandCount ? agcEngines[agcBand].get() : nullptr;
    switch (agcStep) {
    case AgcStep::kSplit: split(channel); break;
    case AgcStep::kDetect:
        if (e) e->detectChannel(channel);
        break;
    case AgcStep::kGains:
        if (e) e->channelGains(channel);
        break;
    case AgcStep::kApply:
        if (e) e->applyChannel(channel);
        break;
    }
}

void MultibandDynamics::runAgcEngine(AgcEngine& e, const BlockInfo& info, float* audio, ChainJobSlot* jobSlot)
{
    uint8_t channelOrder = 0;
    if (!jobSlot) {
        e.processBlock(work, info, audio, channels, &channelOrder);
        return;
    }
    // Channel 1's steps on the worker, between the steps that cross the
    // channels on this thread.
    if (!e.beginBlock(work, info, audio, channels, &channelOrder)) return;
    auto step = [&](AgcStep s, void (AgcEngine::*own)(int32_t)) {
        agcStep = s;
        postChainJob(jobSlot, id + kAgcSplitStep);
        (e.*own)(0);
        waitChainJob(jobSlot);
    };
    step(AgcStep::kDetect, &AgcEngine::detectChannel);
    e.afterDetection();
    step(AgcStep::kGains, &AgcEngine::channelGains);
    e.linkGains();
    step(AgcStep::kApply, &AgcEngine::applyChannel);
    e.endBlock();
}

void MultibandDynamics::channelJob(int32_t step, int32_t channel)
{
    if (!block || channel < 0 || channel >= channels) return;
    switch (step) {
    case kSplitStep: split(channel); break;
    case kAgcSplitStep: agcChannelStep(channel); break;
    case kGainStep: gains(channel); break;
    default: break;
    }
}

void MultibandDynamics::splitAhead(int32_t lane, const FftWorkMemory* workIn, const BlockInfo& info,
                                   const float* in, int32_t channelCount)
{
    if (!storage || !settings || !in || lane < 0 || lane >= kAheadLanes) return;
    LaneSplit& l = laneSplits[lane];
    l.ready = false;
    const MultibandSettings& s = *settings;
    // The spectrum corrections split on in block order.
    if (channelCount < 1 || info.frameLength < 1 || (s.eqLayout && !s.singleBand)) return;
    l.geometry = geometryOf(info, info.frameLength);
    const Geometry& g = l.geometry;
    if (g.length < 1) return;
    if (!l.curvesBuilt || !std::equal(g.key, g.key + kCurveKeys, l.curveKey)) {
        buildCurves(g, l.set1, l.set2, nullptr);
        std::copy(g.key, g.key + kCurveKeys, l.curveKey);
        l.curvesBuilt = true;
    }
    l.agcBands = containerKind(s) != 1;
    if (l.agcBands)
        for (int32_t b = 0; b < g.bandCount; ++b) l.factors[b] = agcBandFactor(b, false, g.edges);
    l.channels = std::min(channelCount, 2);
    for (int32_t c = 0; c < l.channels; ++c)
        splitBands(l.area, workIn ? workIn[c].fftBuffer : nullptr, in + c * kRow, c, g.order, g.length,
                   g.bandCount, l.agcBands ? l.factors : nullptr);
    // Band engines: their detector levels read only the bands.
    l.levelsReady = !l.agcBands;
    if (l.levelsReady) {
        detectionKinds(l.levelWindows);
        measureBandLevelsAll(l.area.bandAudio, g.bandCount, l.area.agcAudio, l.levelWindows, l.channels,
                             g.length, g.rate);
    }
    l.ready = true;
}

bool MultibandDynamics::takeLaneSplit(int32_t lane)
{
    bandAudio = ownBandAudio;
    agcAudio = ownAgcAudio;
    bandGains = ownBandGains;
    aheadLevels = nullptr;
    bandsReady = false;
    if (lane < 0 || lane >= kAheadLanes) return false;
    laneSplits[lane].pendingBlock = nullptr;
    laneSplits[lane].tailPending = false;
    if (!laneSplits[lane].ready) return false;
    LaneSplit& l = laneSplits[lane];
    l.ready = false;
    // The same split as this block's own: the settings the split reads gave
    // the same values as they give now.
    const Geometry& g = l.geometry;
    const bool agcBands = !runsBandEngines() && !correction;
    if (correction || l.channels != channels || l.agcBands != agcBands || g.length != length ||
        g.order != order || g.bandCount != bandCount || !std::equal(g.key, g.key + kCurveKeys, curveKey))
        return false;
    if (agcBands)
        for (int32_t b = 0; b < bandCount; ++b)
            if (l.factors[b] != agcBandFactor(b, correction, edges)) return false;
    bandAudio = l.area.bandAudio;
    if (agcBands) agcAudio = l.area.agcAudio;
    if (runsBandEngines() && l.levelsReady) {
        float windows[kBands] = {};
        detectionKinds(windows);
        if (std::equal(windows, windows + bandCount, l.levelWindows)) aheadLevels = l.area.agcAudio;
    }
    bandsReady = true;
    return true;
}

void MultibandDynamics::process(const BlockContext& context) noexcept
{
    if (!context.info) return;
    runBlock(context.work, context.worker, *context.info, context.block, context.channels, context.lane,
             deferLaneSynthesis_);
}

void MultibandDynamics::runBlock(const FftWorkMemory* workIn, ChainJobSlot* jobSlot, const BlockInfo& info,
                                 float* blockIn, int32_t channelCount, int32_t lane, bool deferSynthesis)
{
    if (!storage || !settings || !blockIn || channelCount < 1 || info.frameLength < 1) return;
    work = workIn;
    blockInfo = &info;
    block = blockIn;
    channels = std::min(channelCount, 2);
    takeSettings(info, info.frameLength);
    if (length < 1) {
        if (lane >= 0 && lane < kAheadLanes) laneSplits[lane].ready = false;
        block = nullptr;
        return;
    }
    takeLaneSplit(lane);
    const bool handOver = jobSlot && channels == 2;
    // Runs `step` for both channels, channel 1 on the worker when there is one.
    auto bothChannels = [&](int32_t step) {
        if (handOver) {
            postChainJob(jobSlot, id + step);
            channelJob(step, 0);
            waitChainJob(jobSlot);
        } else {
            for (int32_t c = 0; c < channels; ++c) channelJob(step, c);
        }
    };

    const MultibandSettings& s = *settings;
    const float amplification = blockAmplification();
    const float drive = blockDrive();
    takeQuickAdjust();
    applyMasters();
    if (correction) {
        bothChannels(kSplitStep);
        correctSpectrum();
        for (int32_t c = 0; c < channels; ++c) synthesize(c, true);
    } else if (runsBandEngines()) {
        // With the lane's split and deferred synthesis the gains and the
        // expansion's boosts go to the lane's rows too, and the gain stages
        // after the engines are left to finishLaneBlock.
        LaneSplit* deferTo = bandsReady && deferSynthesis && lane >= 0 && lane < kAheadLanes
                                 ? &laneSplits[lane]
                                 : nullptr;
        if (deferTo) {
            bandGains = deferTo->gains;
            agcAudio = deferTo->area.agcAudio;
        }
        bothChannels(kSplitStep);
        for (int32_t b = 0; b < bandCount; ++b) {
            const float density = bandDensity(b);
            BandEngine& e = *bandEngines[b];
            e.setBlock(length, overlap, rate);
            if (channels == 2) e.linkLevels(length);
            e.setBandSignal(bandGains + b * 2 * kRow);
            const bool trimmed = mastersApply() && settings->bandEngine[b];
            e.setMasterTrims(trimmed ? &masterTrims[b] : nullptr);
            const float trim = bandThresholdTrim(b);
            const float relative = std::isfinite(s.relativeThreshold[b]) && s.relativeThreshold[b] > 0.0f
                                       ? s.relativeThreshold[b]
                                       : 1.0f;
            e.setBlockScales(relative * (trim > 0.0f ? trim : 1.0f), 1.0f,
                             drive * amplification * density * quickBands[b].mix);
            e.refresh(blockFlag);
        }
        bothChannels(kGainStep);
        uint8_t boosted[kBands] = {};
        if (s.nineBandLayout) expandBands(boosted);
        if (deferTo) {
            setUpGainTail(deferTo->tail, boosted);
            deferTo->tailPending = true;
        } else {
            GainTail tail;
            setUpGainTail(tail, boosted);
            runGainTail(tail);
        }
    } else {
        agcStep = AgcStep::kSplit;
        agcBand = -1;
        // The split on this thread too: each channel has its own padded
        // block, spectrum and transform buffer, and the split of one channel
        // is shorter than the worker's hand-over inside the container's
        // block-order segment.
        for (int32_t c = 0; c < channels; ++c) channelJob(kAgcSplitStep, c);
        speedUpSuddenDrops();
        const float* releaseRow = gateWidebandRelease();
        BlockInfo bandInfo = info;
        // Coupling: every engine reads the smallest low-level factor its
        // bands published at their last commit, per channel (at least 1e-6).
        float coupling[AgcEngine::kChannels] = {1.0f, 1.0f};
        for (int32_t b = 0; b < bandCount; ++b)
            if (const AgcEngine* e = agcEngines[b].get())
                for (int32_t c = 0; c < AgcEngine::kChannels; ++c)
                    if (const float v = e->publishedLowLevelFactor(c); v < coupling[c]) coupling[c] = v;
        for (float& v : coupling) v = std::max(v, kLeastCoupling);
        const bool wholeBandKind = kind == 3 || kind == 7;
        // Band b's engine with its settings for the block (null: none).
        auto setUp = [&](int32_t b) -> AgcEngine* {
            AgcEngine* e = agcEngines[b].get();
            const int32_t record = agcRecordOf(b);
            AgcEngineSettings* a = settings->bandAgc[record].get();
            if (!e || !a) return nullptr;
            e->useSettings(a);
            // An engine on another band's records takes the values that
            // band's engine was handed for them.
            if (record != b && agcEngines[record]) e->takeSharedBandValues(*agcEngines[record]);
            const AgcEngineSubSettings* sub = settings->bandEngine[record].get();
            e->setBandSwitches(wholeBandKind || (sub && e->detectorKind(*sub) == 3),
                               kind == 7 || !secondGroup);
            // The masters' trims (the threshold's as the band engines last
            // gave it), where the masters apply.
            if (mastersApply() && record == b && sub) {
                const BandEngine::MasterTrims& t = masterTrims[b];
                e->setMasterTrims(thresholdTrims[b] > 0.0f ? thresholdTrims[b] : -1.0f, t.attackTrim,
                                  t.releaseTrim, t.releaseDivisor);
            }
            e->setBandCoupling(coupling);
            e->setReleaseMultiplier(releaseRow);
            return e;
        };
        // Both channels on this thread: a band's steps are a few tens of
        // microseconds per channel, less than the channel worker's hand-over
        // costs when the processors are busy, and they run in the
        // container's block-order segment (the engine's block entry gives
        // the bits of the stepwise form). Up to four bands at a time: the
        // engines share nothing within a block (the coupling is read
        // before), so their blocks may interleave, and their band loops run
        // as one stream where they can.
        for (int32_t b = 0; b < bandCount;) {
            AgcEngine* group[4];
            float* audio[4];
            uint8_t orders[4] = {0, 0, 0, 0};
            uint8_t* orderOf[4] = {&orders[0], &orders[1], &orders[2], &orders[3]};
            int32_t count = 0;
            // Consecutive bands with engines, up to four; a band without
            // one ends the group and is passed over.
            for (; b < bandCount && count < 4; ++b) {
                AgcEngine* e = setUp(b);
                if (!e) {
                    ++b;
                    break;
                }
                agcBand = b;
                audio[count] = agcAudio + b * 2 * kRow;
                group[count++] = e;
            }
            if (count == 1)
                runAgcEngine(*group[0], bandInfo, audio[0], nullptr);
            else
                AgcEngine::processBlockGroup(group, audio, orderOf, count, work, bandInfo, channels);
        }
        coupleAgcBandGains();
        linkAgcBassBand();
        linkAgcWideband();
        if (bandsReady && deferSynthesis && lane >= 0 && lane < kAheadLanes) {
            // Everything the synthesis reads is the lane's: it may follow
            // once the next block is let in.
            LaneSplit& l = laneSplits[lane];
            l.pendingBlock = block;
            l.pendingBands = bandCount;
            l.pendingLength = length;
            for (int32_t b = 0; b < bandCount; ++b) {
                l.amplifications[b] = agcAmplification() * quickBands[b].mix;
                l.clipLevels[b] = bandClipLevel(b);
                l.softClips[b] = l.clipLevels[b] > 0.0f && readField(settings->bandSoftClip[b]) != 0;
            }
        } else {
            for (int32_t c = 0; c < channels; ++c) synthesize(c, false);
        }
    }
    block = nullptr;
}

void MultibandDynamics::finishLaneBlock(int32_t lane)
{
    if (lane < 0 || lane >= kAheadLanes) return;
    LaneSplit& l = laneSplits[lane];
    if (l.tailPending) {
        l.tailPending = false;
        runGainTail(l.tail);
    }
    float* out = l.pendingBlock;
    if (!out) return;
    l.pendingBlock = nullptr;
    for (int32_t c = 0; c < l.channels; ++c)
        addAgcBands(out + c * kRow, l.area.bandAudio + c * kRow, l.area.agcAudio + c * kRow, l.pendingBands,
                    l.pendingLength, l.clipLevels, l.softClips, l.amplifications);
}

void MultibandDynamics::addAgcBands(float* out, const float* bandRows, const float* processedRows,
                                    int32_t bands, int32_t n, const float* clipLevels,
                                    const uint8_t* softClips, const float* amplifications)
{
    for (int32_t b = 0; b < bands; ++b) {
        const float amplification = amplifications[b];
        const float* band = bandRows + b * 2 * kRow;
        const float* processed = processedRows + b * 2 * kRow;
        const float clip = clipLevels[b];
        if (clip > 0.0f && softClips[b] == 0) {
            addHardClippedBand(out, processed, band, n, amplification, clip);
        } else if (clip > 0.0f) {
            for (int32_t i = 0; i < n; ++i) {
                const float y = processed[i] * amplification;
                out[i] += clipBandSample(y, clip, true) - band[i];
            }
        } else if (amplification != 1.0f) {
            for (int32_t i = 0; i < n; ++i) out[i] += processed[i] * amplification - band[i];
        } else {
            for (int32_t i = 0; i < n; ++i) out[i] += processed[i] - band[i];
        }
    }
}

AlignedPtr<MultibandDynamics> makeMultibandDynamics(MultibandSettings* settings, int32_t id, bool secondGroup,
                                                    bool lowLatency)
{
    AlignedPtr<MultibandDynamics> m = makeAligned<MultibandDynamics>(settings, id, secondGroup, lowLatency);
    if (m && !m->prepare(chainBlockSpec())) {
        AssertLog(false, "multiband container parts allocated");
        m.reset();
    }
    return m;
}

}  // namespace velorin
