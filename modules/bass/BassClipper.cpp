#include "modules/bass/BassClipper.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <emmintrin.h>
#include <optional>

#include "clipping/AdvancedClipper.h"
#include "core/FftSpecs.h"
#include "core/ScratchPool.h"
#include "dsp/BlockFraming.h"
#include "dsp/ChannelOrder.h"
#include "dsp/SettingsFieldRows.h"
#include "platform/FftKit.h"

namespace velorin {

namespace {

constexpr float kSmallestThreshold = 0.000030517578f;  // 2^-15
constexpr float kMeterScale = 1.0f / 65536.0f;
constexpr float kStftFactors[3] = {1.5f, 1.0f, 2.0f};

// The clip shapes: Clip from the bass value b at the level L = T x w.
struct ShapeValues {
    float asymptote;  // (1 + q) x T of the asymptotic shape
    float bend;       // q x asymptote
};

struct HardShape {
    static float clip(float b, float L, float, const ShapeValues&) { return std::min(std::max(b, -L), L); }
};

struct CubicShape {
    static float clip(float b, float L, float, const ShapeValues&)
    {
        const float u = b / L;
        float f = 0.6666666f;
        if (u <= 1.5f) {
            const float v = std::max(u * 0.6666667f, -1.0f);
            f = v - 0.33333334f * v * v * v;
        }
        return 1.5f * L * f;
    }
};

struct SineShape {
    static float clip(float b, float L, float, const ShapeValues&)
    {
        const float u = b / L;
        return L * std::sin(std::min(std::max(u, -1.5707964f), 1.5707964f));
    }
};

struct AsymptoticShape {
    static float clip(float b, float, float w, const ShapeValues& v)
    {
        if (b >= 0.0f) return w * v.asymptote * b / (b + v.bend * w);
        return -(b / (b - v.bend * w)) * w * v.asymptote;
    }
};

// Clips `bass` into `clipped` and returns the two energies 1 + sum of squares.
struct Energies {
    float bass = 1.0f;
    float clipped = 1.0f;
};

// Values from..n-1 one at a time, their squares added to the sums e holds.
template <class Shape>
Energies clipOneByOne(const float* bass, float* clipped, const float* window, int32_t from, int32_t n,
                      float T, const ShapeValues& v, Energies e)
{
    for (int32_t i = from; i < n; ++i) {
        const float b = bass[i];
        const float c = Shape::clip(b, T * window[i], window[i], v);
        clipped[i] = c;
        e.bass += b * b;
        e.clipped += c * c;
    }
    return e;
}

template <class Shape>
Energies clipWith(const float* bass, float* clipped, const float* window, int32_t n, float T,
                  const ShapeValues& v)
{
    return clipOneByOne<Shape>(bass, clipped, window, 0, n, T, v, Energies{});
}

// The cubic shape four values a step: each lane the one-value form's
// operations in their order (std::max(x, -1) as x < -1 ? -1 : x, the flat
// top where u <= 1.5 fails, NaN included), the squares added to the two
// sums lane by lane, so each sum takes its values in order.
template <>
Energies clipWith<CubicShape>(const float* bass, float* clipped, const float* window, int32_t n, float T,
                              const ShapeValues& v)
{
    auto pick = [](__m128 mask, __m128 yes, __m128 no) {
        return _mm_or_ps(_mm_and_ps(mask, yes), _mm_andnot_ps(mask, no));
    };
    const __m128 levels = _mm_set1_ps(T);
    const __m128 top = _mm_set1_ps(1.5f);
    const __m128 twoThirds = _mm_set1_ps(0.6666667f);
    const __m128 minusOne = _mm_set1_ps(-1.0f);
    const __m128 third = _mm_set1_ps(0.33333334f);
    const __m128 flat = _mm_set1_ps(0.6666666f);
    Energies e;
    alignas(16) float bassSquares[4];
    alignas(16) float clippedSquares[4];
    int32_t i = 0;
    for (; i + 4 <= n; i += 4) {
        const __m128 b = _mm_loadu_ps(bass + i);
        const __m128 L = _mm_mul_ps(levels, _mm_loadu_ps(window + i));
        const __m128 u = _mm_div_ps(b, L);
        const __m128 scaled = _mm_mul_ps(u, twoThirds);
        const __m128 x = pick(_mm_cmplt_ps(scaled, minusOne), minusOne, scaled);
        const __m128 cubic = _mm_sub_ps(x, _mm_mul_ps(_mm_mul_ps(_mm_mul_ps(third, x), x), x));
        const __m128 f = pick(_mm_cmple_ps(u, top), cubic, flat);
        const __m128 c = _mm_mul_ps(_mm_mul_ps(top, L), f);
        _mm_storeu_ps(clipped + i, c);
        _mm_store_ps(bassSquares, _mm_mul_ps(b, b));
        _mm_store_ps(clippedSquares, _mm_mul_ps(c, c));
        for (int32_t lane = 0; lane < 4; ++lane) {
            e.bass += bassSquares[lane];
            e.clipped += clippedSquares[lane];
        }
    }
    return clipOneByOne<CubicShape>(bass, clipped, window, i, n, T, v, e);
}

using ShapeLoop = Energies (*)(const float*, float*, const float*, int32_t, float, const ShapeValues&);

// By the shape setting: hard, cubic, sine, asymptotic.
constexpr ShapeLoop kShapes[] = {clipWith<HardShape>, clipWith<CubicShape>, clipWith<SineShape>,
                                 clipWith<AsymptoticShape>};
constexpr int32_t kShapeCount = static_cast<int32_t>(sizeof(kShapes) / sizeof(kShapes[0]));

// A low-pass flat up to bin kCorner and falling by about `slope` dB per
// octave above it.
void lowpassTable(float* table, int32_t n, float hz, float slope, float rate)
{
    const int32_t half = n / 2;
    const float corner = std::max(hz * static_cast<float>(n) / rate, 0.1f);
    const int32_t flat = std::min(half, static_cast<int32_t>(corner));
    const double base = std::max(std::pow(0.5f, slope * 0.16666667f), 0.000001f);
    const float inverse = 1.0f / corner;
    for (int32_t k = 0; k <= flat; ++k) table[k] = 1.0f;
    for (int32_t k = flat + 1; k <= half; ++k) {
        const float ratio = static_cast<float>(k) * inverse;
        const float octaves = static_cast<float>(std::log(static_cast<double>(ratio)) * 1.4426950408889634);
        table[k] = static_cast<float>(std::pow(base, static_cast<double>(octaves)));
    }
}

// Bins first .. last of a CCS spectrum times the table.
void scaleBins(float* spectrum, const float* table, int32_t last)
{
    for (int32_t k = 0; k <= last; ++k) {
        spectrum[2 * k] *= table[k];
        spectrum[2 * k + 1] *= table[k];
    }
}

// The rest's spectrum into `rest`, multiplied by the inverse's 1/n: bins
// 0 .. half - 1 of X times the rest response, bin half as it is.
void restSpectrumScaled(const float* spectrum, const float* response, float* rest, int32_t half, float scale)
{
    for (int32_t k = 0; k < half; ++k) {
        rest[2 * k] = spectrum[2 * k] * response[k] * scale;
        rest[2 * k + 1] = spectrum[2 * k + 1] * response[k] * scale;
    }
    rest[2 * half] = spectrum[2 * half] * scale;
    rest[2 * half + 1] = spectrum[2 * half + 1] * scale;
}

// x inside +-level x window.
void clipToWindow(const float* x, float* y, const float* window, float level, int32_t n)
{
    for (int32_t i = 0; i < n; ++i) {
        const float l = level * window[i];
        y[i] = std::min(std::max(x[i], -l), l);
    }
}

// The table form of the overshoot softening over the first values of the
// block, four a step: clip[i] = lp[i] + g r with r = clip[i] - lp[i], the
// ratio min((|r| + 1) / (|lp[i]| + 1), 1) (std::min's operand order, so a
// ratio that is not a number stays one and reads the first row), and g the
// table interpolated at 32 x ratio, each with the scalar loop's operations
// in order. Returns the values done (a multiple of four); the rest is the
// scalar loop's.
int32_t softenOvershoots(const float* lp, float* clip, const float* table, int32_t n)
{
    const __m128 magnitude = _mm_castsi128_ps(_mm_set1_epi32(0x7fffffff));
    const __m128 one = _mm_set1_ps(1.0f);
    const __m128 zero = _mm_setzero_ps();
    const __m128 rows = _mm_set1_ps(32.0f);
    int32_t i = 0;
    for (; i + 4 <= n; i += 4) {
        const __m128 l = _mm_loadu_ps(lp + i);
        const __m128 r = _mm_sub_ps(_mm_loadu_ps(clip + i), l);
        const __m128 q = _mm_div_ps(_mm_add_ps(_mm_and_ps(r, magnitude), one),
                                    _mm_add_ps(_mm_and_ps(l, magnitude), one));
        const __m128 ratio = _mm_min_ps(one, q);  // std::min(q, 1): 1 < q ? 1 : q
        const __m128 t = _mm_and_ps(_mm_cmpge_ps(ratio, zero), _mm_mul_ps(rows, ratio));
        // t is 0 .. 32 here, so its truncation is the row (at most 32).
        const __m128i j = _mm_cvttps_epi32(t);
        alignas(16) int32_t at[4];
        _mm_store_si128(reinterpret_cast<__m128i*>(at), j);
        const __m128 below = _mm_setr_ps(table[at[0]], table[at[1]], table[at[2]], table[at[3]]);
        const __m128 above = _mm_setr_ps(table[at[0] + 1], table[at[1] + 1], table[at[2] + 1],
                                         table[at[3] + 1]);
        const __m128 jf = _mm_cvtepi32_ps(j);
        const __m128 g = _mm_add_ps(_mm_mul_ps(_mm_sub_ps(t, jf), above),
                                    _mm_mul_ps(_mm_add_ps(_mm_sub_ps(one, t), jf), below));
        _mm_storeu_ps(clip + i, _mm_add_ps(l, _mm_mul_ps(g, r)));
    }
    return i;
}

// The block's settings: every float finite and in range, the harmonic
// levels finite.
BassClipperSettings readBlock(const BassClipperSettings& live)
{
    return readSettings(live, kBassClipperFloatRows);
}

ShapeValues shapeValues(float deformFactor, float T)
{
    const float q = 1.0f / std::max(deformFactor, 0.1f);
    return {(1.0f + q) * T, q * (1.0f + q) * T};
}

}  // namespace

float BassClipper::shapeCurve(int32_t shape, float u, float deformFactor)
{
    if (shape < 0 || shape >= kShapeCount) return u;
    const float one = 1.0f;
    float out = 0.0f;
    kShapes[shape](&u, &out, &one, 1, 1.0f, shapeValues(deformFactor, 1.0f));
    return out;
}

void BassClipper::clipRow(int32_t shape, const float* bass, float* clipped, const float* window, int32_t n,
                          float T, float deformFactor, float energies[2])
{
    const Energies e = shape >= 0 && shape < kShapeCount
                           ? kShapes[shape](bass, clipped, window, n, T, shapeValues(deformFactor, T))
                           : Energies{};
    energies[0] = e.bass;
    energies[1] = e.clipped;
}

BassClipper::BassClipper(const BassClipperSettings* block) : settings(block)
{
    BassClipper::reset();
}

void BassClipper::reset()
{
    DspModule::reset();
    for (int32_t c = 0; c < 2; ++c) {
        levelIn[c] = levelOut[c] = 0.0f;
        levelRatio[c] = 1.0f;
        restartMeters[c] = 1;
    }
    cachedInHz = cachedOutHz = cachedInSlope = cachedOutSlope = -1.0f;
    cachedLength = -1;
    cachedRate = cachedDrive = cachedSoftness = -1.0f;
}

void BassClipper::rebuildTables(const BassClipperSettings& s, int32_t n, float rate)
{
    auto changed = [](float a, float b) { return a < b || a > b; };
    if (!changed(s.inLowpassHz, cachedInHz) && !changed(s.outLowpassHz, cachedOutHz) &&
        !changed(s.inLowpassSlope, cachedInSlope) && !changed(s.outLowpassSlope, cachedOutSlope) &&
        n == cachedLength && !changed(rate, cachedRate) && !changed(s.drive, cachedDrive))
        return;
    cachedInHz = s.inLowpassHz;
    cachedOutHz = s.outLowpassHz;
    cachedInSlope = s.inLowpassSlope;
    cachedOutSlope = s.outLowpassSlope;
    cachedLength = n;
    cachedRate = rate;
    cachedDrive = s.drive;
    const float fs = std::max(rate, 1.0f);
    lowpassTable(inputLowpass, n, s.inLowpassHz, s.inLowpassSlope, fs);
    lowpassTable(outputLowpass, n, s.outLowpassHz, s.outLowpassSlope, fs);
    for (int32_t k = 0; k <= n / 2; ++k) {
        restResponse[k] = 1.0f - inputLowpass[k] * outputLowpass[k];
        inputLowpass[k] *= s.drive;
    }
}

bool BassClipper::lowpassB(const float* source, float* target, int32_t n, bool withNyquist, float* keep)
{
    const FkFftSpec32* spec = fftSpec(fftOrder());
    fkFftFwdRToCCS32(source, target, spec, fftWorkBuffer());
    const float nyquist[2] = {target[n], target[n + 1]};
    scaleBins(target, outputLowpass, withNyquist ? n / 2 : n / 2 - 1);
    const bool kept = std::bit_cast<uint32_t>(nyquist[0]) == std::bit_cast<uint32_t>(target[n]) &&
                      std::bit_cast<uint32_t>(nyquist[1]) == std::bit_cast<uint32_t>(target[n + 1]);
    if (keep && !kept) {
        // The same spectrum with the Nyquist bin as the forward left it.
        std::memcpy(keep, target, sizeof(float) * static_cast<size_t>(n));
        keep[n] = nyquist[0];
        keep[n + 1] = nyquist[1];
    }
    fkFftInvCCSToR32(target, target, spec, fftWorkBuffer());
    return kept;
}

void BassClipper::process(const BlockContext& context) noexcept
{
    if (!context.info || !context.work) return;
    const FftWorkMemory& memory = *context.work;
    const BlockInfo& info = *context.info;
    float* block = context.block;
    const int32_t channels = context.channels;
    uint8_t* toggle = context.traversal;
    AdvancedClipper* clipper = spectrumClipper;
    attachWorkMemory(memory);
    const BlockFraming f = blockFramingOf(info, kMaxOrder, true);
    const bool usable = settings && block && fftWorkBuffer() && f.length > 0;
    const BassClipperSettings s = usable ? readBlock(*settings) : BassClipperSettings{};
    // A shape the module does not know bypasses the bass path: the block
    // passes unchanged.
    if (!usable || s.shape < 0 || s.shape >= kShapeCount) {
        if (toggle) *toggle = !*toggle;
        return;
    }
    if (f.fftOrder != fftOrder()) setFftOrder(f.fftOrder);
    setSampleRate(f.sampleRate);
    const int32_t n = f.length;
    const int32_t half = n / 2;
    const float* W = f.weights.output;
    const float T = s.threshold >= kSmallestThreshold ? s.threshold * 32768.0f : 1.0f;
    const float Tp = T * s.postClipLevel;
    const float p = s.overshootSoftness;
    const bool referenceWanted = s.removeHarmonics > 0.0f && clipper != nullptr;
    const bool postClipOn = s.postClip && (p > 0.0f || s.shape == 3);
    const bool postClipAfter = postClipOn && s.postClipAfterFilter && s.removeHarmonics > 0.0f;
    const bool postClipBefore = postClipOn && !postClipAfter;
    const float valleyLevel = postClipBefore ? Tp : T;
    const ShapeValues shape = shapeValues(s.deformFactor, T);
    const FkFftSpec32* spec = fftSpec(fftOrder());

    std::optional<ScratchClaim<1>> referenceClaim;
    if (referenceWanted) referenceClaim.emplace(info.scratchPool);
    float* Ref = referenceClaim && referenceClaim->ok() ? (*referenceClaim)[0] : nullptr;
    if (referenceWanted && !Ref) {
        if (toggle) *toggle = !*toggle;
        return;
    }
    {
        ScratchClaim<5> scratch(info.scratchPool);
        if (!scratch.ok()) {
            if (toggle) *toggle = !*toggle;
            return;
        }
        float* Lp = scratch[0];
        float* Clip = scratch[1];
        float* Out = scratch[2];
        float* Spec = scratch[3];
        float* Aux = scratch[4];
        rebuildTables(s, n, f.sampleRate);
        if (p > 0.0f && (p < cachedSoftness || p > cachedSoftness)) {
            cachedSoftness = p;
            for (int32_t k = 0; k < 32; ++k) softnessTable[k] = std::pow(static_cast<float>(k) / 32.0f, p);
            softnessTable[32] = 1.0f;
            softnessTable[33] = std::pow(1.03125f, p);
        }

        forEachChannel(channels, toggle, [&](int32_t c) {
            const int32_t o = c * kStride;
            float* x = block + o;
            float* lp = Lp + o;
            float* clip = Clip + o;
            float* out = Out + o;
            float* spectrum = Spec + o;
            float* aux = Aux + o;

            // The bass, clipped. The block's one transform serves the rest
            // below as well: out holds the rest's spectrum, already times
            // the inverse's 1/n (value by value as the kit's scaled copy).
            fkFftFwdRToCCS32(x, spectrum, spec, fftWorkBuffer());
            restSpectrumScaled(spectrum, restResponse, out, half, fkFftInvScale32(spec));
            scaleBins(spectrum, inputLowpass, half);
            fkFftInvCCSToR32(spectrum, lp, spec, fftWorkBuffer());  // the spectrum stays X x A
            const Energies e = kShapes[s.shape](lp, clip, W, n, T, shape);

            // Small overshoots (relative to the bass) reduced more than large ones.
            if (p > 0.0f) {
                const bool direct = p >= 0.95f && p <= 1.05f;
                const int32_t from = direct ? 0 : softenOvershoots(lp, clip, softnessTable, n);
                for (int32_t i = from; i < n; ++i) {
                    const float r = clip[i] - lp[i];
                    const float ratio = std::min((std::fabs(r) + 1.0f) / (std::fabs(lp[i]) + 1.0f), 1.0f);
                    if (direct) {
                        clip[i] = lp[i] + static_cast<float>(static_cast<double>(ratio) * r);
                    } else {
                        // ratio is 0 .. 1 for finite samples; a sample
                        // that is not finite reads the table's first row.
                        const float t = ratio >= 0.0f ? 32.0f * ratio : 0.0f;
                        const int32_t j = std::min(static_cast<int32_t>(t), 32);
                        const float g = (t - static_cast<float>(j)) * softnessTable[j + 1] +
                                        (1.0f - t + static_cast<float>(j)) * softnessTable[j];
                        clip[i] = lp[i] + g * r;
                    }
                }
            }

            // The rest: what the bass path does not replace.
            fkFftInvScaledCCSToR32(out, x, n, spec, fftWorkBuffer());

            if (postClipBefore) clipToWindow(clip, clip, W, Tp, n);
            // Where the post clip left the clipped bass as it was (bit for
            // bit), its low pass for the reference is the one of the bass;
            // where the low pass kept the Nyquist bin as it was, it is also
            // the one the valley filling would take of an unchanged bass.
            bool filtered = false;
            bool nyquistKept = false;
            if (Ref && postClipAfter) {
                clipToWindow(clip, out, W, Tp, n);
                filtered = std::memcmp(out, clip, sizeof(float) * static_cast<size_t>(n)) == 0;
                nyquistKept = lowpassB(out, out, n, true);
                float* ref = Ref + o;
                for (int32_t i = 0; i < n; ++i) ref[i] = x[i] + out[i];
            }
            // Where the valleys change nothing and the low pass changed the
            // Nyquist bin, the valley filling's low pass without it is the
            // inverse of this transform's spectrum with that bin as it was:
            // kept in aux (free until the harmonics filter).
            const bool valleys = s.reduceValleys && !postClipAfter;
            float* keep = valleys && keptValleySpectrumRuns() ? aux : nullptr;
            if (!filtered) nyquistKept = lowpassB(clip, out, n, true, keep);
            if (valleys) fillValleys(lp, clip, out, n, W, valleyLevel, nyquistKept, keep);
            filterHarmonics(cleanupFft, memory, info, x, spectrum, out, s.removeHarmonics, s.harmonicOffset,
                            s.bypassCleanup ? 1.0f : 0.0f, Ref && !postClipAfter ? Ref + o : nullptr,
                            s.harmonicsType, s.harmonicMaxLevel, outputLowpass, aux);
            if (postClipAfter) {
                clipToWindow(out, aux, W, Tp, n);
                for (int32_t i = 0; i < n; ++i) clip[i] = aux[i] - out[i];
                lowpassB(clip, clip, n, true);
                for (int32_t i = 0; i < n; ++i) out[i] += clip[i];
                if (s.reduceValleys) fillValleys(lp, aux, out, n, W, Tp, false);
            }
            for (int32_t i = 0; i < n; ++i) x[i] += out[i];

            const float vIn = std::sqrt(e.bass / static_cast<float>(n)) * kMeterScale;
            const float vOut = std::sqrt(e.clipped / static_cast<float>(n)) * kMeterScale;
            if (restartMeters[c]) {
                levelIn[c] = vIn;
                levelOut[c] = vOut;
                restartMeters[c] = 0;
            } else {
                levelIn[c] = std::max(levelIn[c], vIn);
                levelOut[c] = std::max(levelOut[c], vOut);
            }
            levelRatio[c] = std::sqrt(e.clipped / e.bass);
        });
    }
    if (Ref) {
        ScratchClaim<1> frame(info.scratchPool);
        if (frame.ok()) {
            ReferenceLimit limit;
            limit.reference = Ref;
            limit.b = kStftFactors[0];
            limit.c = kStftFactors[1];
            limit.d = kStftFactors[2];
            limit.smallBlockRoundTrip = true;
            clipper->setReferenceLimit(limit);
            clipper->process(
                withScratch(blockOf(block, std::clamp(channels, 0, 2), info, &memory), frame[0]));
        }
    }
}

}  // namespace velorin
