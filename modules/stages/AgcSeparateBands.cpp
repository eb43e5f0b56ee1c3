// The AGC's separate bass and high stage: limiters 5, 6 and 7 measure the
// gain the whole signal, a bass-weighted and a high-weighted version of it
// need; where a weighted version needs more, the bass or the highs of the
// block are lifted by a per-sample gain that falls at once and rises at a
// limited rate.
#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <tuple>

#include <emmintrin.h>

#include "core/FftSpecs.h"
#include "core/ScratchPool.h"
#include "dsp/FftProcessor.h"
#include "dsp/LayoutHelpers.h"
#include "dynamics/AgcEngineSettings.h"
#include "modules/stages/Agc.h"
#include "platform/FftKit.h"

namespace velorin {

namespace {

enum LimiterIndex { kFull = 4, kBass = 5, kHigh = 6 };
enum Lift { kBassLeft, kBassRight, kHighLeft, kHighRight };

constexpr float kStateBound = 4e27f;
constexpr float kStateFloor = -3.9e27f;

float restartIfRunaway(float v)
{
    if (std::isnan(v) || v <= -kStateBound || v >= kStateBound) return 1.0f;
    return v < kStateFloor ? kStateFloor : v;
}

// FftProcessor::inversePair of a weighted copy of `spectrum` (bins [0,
// half], four floats a bin): the copy's values are spectrum x weight(k)
// (weight is called once a bin, in bin order). Each channel's half goes to
// `room` apart, with the inverse's 1 / n on every value as the transform's
// scaled copy applied it, and is transformed out of place into the
// module's channel buffers, then interleaved into destination (room may be
// destination).
template <class Weight>
void weightedInversePair(DspModule* module, const float* spectrum, int32_t order, float* room,
                         float* destination, Weight weight)
{
    const int32_t n = 1 << order;
    const int32_t half = n / 2;
    const FkFftSpec32* spec = fftSpec(order);
    const float scale = fkFftInvScale32(spec);
    float* first = room;
    float* second = room + ((n + 2 + 15) & ~15);
    for (int32_t k = 0; k <= half; ++k) {
        const float g = weight(k);
        const float* x = spectrum + 4 * k;
        first[2 * k] = x[0] * g * scale;
        first[2 * k + 1] = x[1] * g * scale;
        second[2 * k] = x[2] * g * scale;
        second[2 * k + 1] = x[3] * g * scale;
    }
    fkFftInvScaledCCSToR32(first, module->channelA(), n, spec, module->fftWorkBuffer());
    fkFftInvScaledCCSToR32(second, module->channelB(), n, spec, module->fftWorkBuffer());
    interleaveChannels(module->channelA(), module->channelB(), destination, n);
}

// weightedInversePair with the weights of a row: row[k] below `end`, 1 from
// there; the weighted values two floats a store, each x[j] x row[k] x 1 / n
// in that order as above.
void rowWeightedInversePair(DspModule* module, const float* spectrum, int32_t order, float* room,
                            float* destination, const float* row, int32_t end)
{
    const int32_t n = 1 << order;
    const int32_t half = n / 2;
    const FkFftSpec32* spec = fftSpec(order);
    const __m128 scale = _mm_set1_ps(fkFftInvScale32(spec));
    float* first = room;
    float* second = room + ((n + 2 + 15) & ~15);
    const int32_t stop = std::clamp(end, 0, half + 1);
    auto bin = [&](int32_t k, __m128 g) {
        const __m128 v = _mm_mul_ps(_mm_mul_ps(_mm_loadu_ps(spectrum + 4 * k), g), scale);
        _mm_storel_pi(reinterpret_cast<__m64*>(first + 2 * k), v);
        _mm_storeh_pi(reinterpret_cast<__m64*>(second + 2 * k), v);
    };
    // Two bins a step: their four values of each channel go out as one store.
    auto twoBins = [&](int32_t k, __m128 g0, __m128 g1) {
        const __m128 v0 = _mm_mul_ps(_mm_mul_ps(_mm_loadu_ps(spectrum + 4 * k), g0), scale);
        const __m128 v1 = _mm_mul_ps(_mm_mul_ps(_mm_loadu_ps(spectrum + 4 * k + 4), g1), scale);
        _mm_storeu_ps(first + 2 * k, _mm_movelh_ps(v0, v1));
        _mm_storeu_ps(second + 2 * k, _mm_movehl_ps(v1, v0));
    };
    int32_t k = 0;
    for (; k + 2 <= stop; k += 2) twoBins(k, _mm_set1_ps(row[k]), _mm_set1_ps(row[k + 1]));
    for (; k < stop; ++k) bin(k, _mm_set1_ps(row[k]));
    const __m128 unit = _mm_set1_ps(1.0f);
    for (; k + 2 <= half + 1; k += 2) twoBins(k, unit, unit);
    for (; k <= half; ++k) bin(k, unit);
    fkFftInvScaledCCSToR32(first, module->channelA(), n, spec, module->fftWorkBuffer());
    fkFftInvScaledCCSToR32(second, module->channelB(), n, spec, module->fftWorkBuffer());
    interleaveChannels(module->channelA(), module->channelB(), destination, n);
}

// The weights of sloped (1 below from, then the running product first x
// step^j): the bass rows' fallback where the bins do not fit them.
auto slopedWeight(int32_t from, float first, float step)
{
    return [from, f = first, step](int32_t k) mutable {
        if (k < from) return 1.0f;
        const float g = f;
        f *= step;
        return g;
    };
}

// The lift loop's inputs: the sources of the two lifts (null: that lift is
// off) and their settings, bass first.
struct LiftRun {
    const float* input;
    const float* limited;
    const float* weightedBass;
    const float* weightedHigh;
    const float* bassLift;
    const float* highLift;
    float* output;
    float offset[2];
    float maxGain[2];
    float rise[2];
};

// Samples [from, to): the four lift gains (bass left, bass right, high left,
// high right) side by side in one vector, each lane the operations of the
// one-gain form in its order. std::min(a, b) is MINPS(b, a) and std::max(a,
// b) MAXPS(b, a), NaN and signed zeros included.
//
// Each step's gain hangs on the one before through a division; most steps,
// though, either keep a gain or multiply it by its rise. A guess (per lane
// the gain times 1 where the lane kept its gain when the last guess failed,
// else times its rise) is checked against the exact step bit for bit and taken when they
// agree, so the next step waits only for the guess's multiplication while the
// exact step is checked behind it; the first step where they differ takes
// the exact value and guesses anew.
//
// Compiled once per pair of lifts on, so the loop holds no tests of them.
template <bool Bass, bool High>
void liftSamplesOf(const LiftRun& r, int32_t from, int32_t to, float (&gains)[4], float (&most)[4])
{
    constexpr bool bass = Bass;
    constexpr bool high = High;
    const __m128 signBit = _mm_set1_ps(-0.0f);
    const __m128 one = _mm_set1_ps(1.0f);
    const __m128 offset = _mm_setr_ps(r.offset[0], r.offset[0], r.offset[1], r.offset[1]);
    const __m128 maxGain = _mm_setr_ps(r.maxGain[0], r.maxGain[0], r.maxGain[1], r.maxGain[1]);
    const __m128 rise = _mm_setr_ps(r.rise[0], r.rise[0], r.rise[1], r.rise[1]);
    const __m128 enabled = _mm_castsi128_ps(
        _mm_setr_epi32(bass ? -1 : 0, bass ? -1 : 0, high ? -1 : 0, high ? -1 : 0));
    __m128 g = _mm_loadu_ps(gains);
    __m128 peak = _mm_loadu_ps(most);
    __m128 guessRise = one;
    // One step from |limited| (ref, both lifts' lanes) and the weighted
    // signals' magnitudes.
    auto step = [&](__m128 ref, __m128 weighted) {
        const __m128 quotient = _mm_sub_ps(_mm_div_ps(_mm_add_ps(weighted, g), ref), offset);
        const __m128 t = _mm_max_ps(one, _mm_min_ps(maxGain, quotient));
        const __m128 grown = _mm_mul_ps(g, rise);
        const __m128 next = _mm_min_ps(t, grown);
        const __m128 take = _mm_and_ps(enabled, _mm_cmpgt_ps(ref, one));
        const __m128 exact = _mm_or_ps(_mm_and_ps(take, next), _mm_andnot_ps(take, g));
        const __m128 guess = _mm_mul_ps(g, guessRise);
        if (__builtin_expect(_mm_movemask_epi8(
                                 _mm_cmpeq_epi32(_mm_castps_si128(exact), _mm_castps_si128(guess))) == 0xffff,
                             1)) {
            g = guess;
        } else {
            const __m128 kept = _mm_castsi128_ps(
                _mm_cmpeq_epi32(_mm_castps_si128(exact), _mm_castps_si128(g)));
            guessRise = _mm_or_ps(_mm_and_ps(kept, one), _mm_andnot_ps(kept, rise));
            g = exact;
        }
        peak = _mm_max_ps(g, peak);
        return g;
    };
    // Two samples a pass: their inputs are read and their outputs written
    // four floats at a time (y = input + (bass gain - 1) bass source + (high
    // gain - 1) high source, in that order, per float).
    int32_t i = from;
    for (; i + 2 <= to; i += 2) {
        const __m128 zero = _mm_setzero_ps();
        const __m128 l = _mm_andnot_ps(signBit, _mm_loadu_ps(r.limited + 2 * i));
        const __m128 wb = bass ? _mm_andnot_ps(signBit, _mm_loadu_ps(r.weightedBass + 2 * i)) : zero;
        const __m128 wh = high ? _mm_andnot_ps(signBit, _mm_loadu_ps(r.weightedHigh + 2 * i)) : zero;
        const __m128 first = _mm_sub_ps(step(_mm_movelh_ps(l, l), _mm_movelh_ps(wb, wh)), one);
        const __m128 second = _mm_sub_ps(step(_mm_movehl_ps(l, l), _mm_movehl_ps(wh, wb)), one);
        __m128 y = _mm_loadu_ps(r.input + 2 * i);
        if constexpr (bass)
            y = _mm_add_ps(y, _mm_mul_ps(_mm_movelh_ps(first, second), _mm_loadu_ps(r.bassLift + 2 * i)));
        if constexpr (high)
            y = _mm_add_ps(y, _mm_mul_ps(_mm_movehl_ps(second, first), _mm_loadu_ps(r.highLift + 2 * i)));
        _mm_storeu_ps(r.output + 2 * i, y);
    }
    const float zero[2] = {0.0f, 0.0f};
    for (; i < to; ++i) {
        const float* wb = bass ? r.weightedBass + 2 * i : zero;
        const float* wh = high ? r.weightedHigh + 2 * i : zero;
        const float* l = r.limited + 2 * i;
        step(_mm_andnot_ps(signBit, _mm_setr_ps(l[0], l[1], l[0], l[1])),
             _mm_andnot_ps(signBit, _mm_setr_ps(wb[0], wb[1], wh[0], wh[1])));
        float y = r.input[2 * i];
        float z = r.input[2 * i + 1];
        alignas(16) float lane[4];
        _mm_store_ps(lane, _mm_sub_ps(g, one));
        if constexpr (bass) {
            y += lane[0] * r.bassLift[2 * i];
            z += lane[1] * r.bassLift[2 * i + 1];
        }
        if constexpr (high) {
            y += lane[2] * r.highLift[2 * i];
            z += lane[3] * r.highLift[2 * i + 1];
        }
        r.output[2 * i] = y;
        r.output[2 * i + 1] = z;
    }
    _mm_storeu_ps(gains, g);
    _mm_storeu_ps(most, peak);
}

void liftSamples(const LiftRun& r, int32_t from, int32_t to, float (&gains)[4], float (&most)[4])
{
    const bool bass = r.weightedBass != nullptr;
    const bool high = r.weightedHigh != nullptr;
    if (bass && high)
        liftSamplesOf<true, true>(r, from, to, gains, most);
    else if (bass)
        liftSamplesOf<true, false>(r, from, to, gains, most);
    else if (high)
        liftSamplesOf<false, true>(r, from, to, gains, most);
    else
        liftSamplesOf<false, false>(r, from, to, gains, most);
}

}  // namespace

void Agc::rebuildHighCurves(int32_t highBin, float base)
{
    const int32_t h = std::clamp(highBin, 0, kCurveBins - 1);
    const float unit = static_cast<float>(std::max(highBin, 1));
    const float keyA = std::pow(base, -1.0f / unit);
    const float keyB = std::pow(base, -0.5f / unit);
    if (highBin == curveBin && keyA == curveFactors[0] && keyB == curveFactors[1]) return;
    curveBin = highBin;
    curveFactors[0] = keyA;
    curveFactors[1] = keyB;
    std::fill(std::begin(fullHighCurve), std::end(fullHighCurve), 1.0f);
    std::fill(std::begin(halfHighCurve), std::end(halfHighCurve), 1.0f);
    if (h == 0) return;
    // Bin i: base^-(1/(i+1) + ... + 1/(h+1)), summed from the top down.
    float sum = 0.0f;
    for (int32_t i = h; i >= 0; --i) {
        sum += 1.0f / static_cast<float>(i + 1);
        fullHighCurve[i] = std::pow(base, -sum);
        halfHighCurve[i] = std::sqrt(fullHighCurve[i]);
    }
}

bool Agc::rebuildBassCurves(int32_t from, int32_t bins, const float (&factors)[4])
{
    if (bins < 0 || bins > kCurveBins + 1) return false;
    bool same = from == bassCurveFrom && bins == bassCurveBins;
    for (int i = 0; i < 4; ++i)
        same = same && std::bit_cast<uint32_t>(factors[i]) == std::bit_cast<uint32_t>(bassCurveFactors[i]);
    if (same) return true;
    bassCurveFrom = from;
    bassCurveBins = bins;
    std::copy(std::begin(factors), std::end(factors), std::begin(bassCurveFactors));
    for (auto [row, f, step] : {std::tuple{halfBassCurve, factors[0], factors[1]},
                                std::tuple{fullBassCurve, factors[2], factors[3]}}) {
        float g = f;
        for (int32_t k = 0; k < bins; ++k) {
            if (k < from) {
                row[k] = 1.0f;
            } else {
                row[k] = g;
                g *= step;
            }
        }
    }
    return true;
}

void Agc::processSeparateBands(const BlockContext& context) noexcept
{
    if (!context.work || !context.info) return;
    liftBands(*context.work, *context.info, context.scratch, context.block, context.output);
}

void Agc::liftBands(const FftWorkMemory& work, const AnalysisTableSpec& block, float* spectrum,
                    const float* input, float* output)
{
    const int32_t count = std::min(block.frameLength, StftLimiter::kMaxBlock);
    const auto pass = [&] {
        if (count > 0) std::memmove(output, input, sizeof(float) * 2 * static_cast<size_t>(count));
    };
    if (!ready() || count < 1 || !block.scratchPool || !spectrum) {
        pass();
        return;
    }
    prepareBlock(work, block);
    const AgcSettings s = readSettings(*settings, kAgcFloatRows);
    const BlockValues v = blockValues(s);
    const bool bass = s.separateBass != 0;
    const bool high = s.separateHigh != 0;
    if (!bass && !high) {
        pass();
        std::fill(std::begin(separateMeters), std::end(separateMeters), 0.0f);
        return;
    }

    const int32_t n = 1 << fftOrder();
    const int32_t half = n / 2;
    const float rate = std::max(1.0f, block.sampleRate);
    const float a = static_cast<float>(n) * s.bassFrequency / rate;
    const int32_t k = static_cast<int32_t>(std::clamp(a, -1.0f, static_cast<float>(half)));
    const float aFloor = std::max(0.1f, a);
    const float bassBase = std::max(1.0f, std::pow(10.0f, 0.05f * s.bassSteepness));
    const float hb = static_cast<float>(n) * s.highFrequency / rate + 0.5f;
    const int32_t h = static_cast<int32_t>(std::clamp(hb, 0.0f, static_cast<float>(half)));
    const float highBase = std::max(1.0f, std::pow(10.0f, 0.05f * s.highSteepness));
    rebuildHighCurves(h, highBase);
    const int32_t m = std::min(half, (h + 7) / 8 * 8);
    const int32_t bassFrom = std::max(k + 1, 0);

    // Buffers: V (high-weighted), W (bass-weighted), D (the whole signal
    // limited), G and A (the high and the bass lift sources); all or none.
    ScratchClaim<5> buffers(block.scratchPool);
    if (!buffers.ok()) {
        pass();
        return;
    }
    float* weightedHigh = high ? buffers[0] : nullptr;
    float* weightedBass = bass ? buffers[1] : nullptr;
    float* limited = buffers[2];
    float* highLift = high ? buffers[3] : nullptr;
    float* bassLift = bass ? buffers[4] : nullptr;

    // One transform of the input feeds the weighted signals and the lift
    // sources: the curves and slopes write copies, the last slope (the bass
    // lift's) the spectrum itself.
    // (Each weighted copy goes straight into its inverse; the bass lift's
    // leaves the spectrum as it is.)
    FftProcessor::forwardPair(this, spectrum, fftOrder(), input);
    if (high) {
        rowWeightedInversePair(this, spectrum, fftOrder(), weightedHigh, weightedHigh, halfHighCurve, m);
        rowWeightedInversePair(this, spectrum, fftOrder(), highLift, highLift, fullHighCurve, m);
    }
    if (bass) {
        const float slopes[4] = {std::pow(bassBase, -0.5f * (a - static_cast<float>(k)) / aFloor),
                                 std::pow(bassBase, -0.5f / aFloor),
                                 std::pow(bassBase, -(a - static_cast<float>(k)) / aFloor),
                                 std::pow(bassBase, -1.0f / aFloor)};
        if (rebuildBassCurves(bassFrom, half + 1, slopes)) {
            rowWeightedInversePair(this, spectrum, fftOrder(), weightedBass, weightedBass, halfBassCurve,
                                   half + 1);
            rowWeightedInversePair(this, spectrum, fftOrder(), bassLift, bassLift, fullBassCurve, half + 1);
        } else {
            weightedInversePair(this, spectrum, fftOrder(), weightedBass, weightedBass,
                                slopedWeight(bassFrom, slopes[0], slopes[1]));
            weightedInversePair(this, spectrum, fftOrder(), bassLift, bassLift,
                                slopedWeight(bassFrom, slopes[2], slopes[3]));
        }
    }

    for (int32_t i = kFull; i <= kHigh; ++i) {
        StftLimiter& l = *limiter[i];
        configureLimiter(l, s, v, v.target, s.ceilingScale, s.releaseRate, s.attackRate);
        l.options().releaseScale = 1.0f;
        l.options().levelNormaliser = v.gate;
        if (i != kFull) {
            l.options().linkEnable = 0;
            l.options().importCap = 0;
            l.options().linkFactor = 1.0f;
        }
    }
    // The three limiters share nothing: their frames run side by side.
    StftLimiter* group[3] = {limiter[kFull].get()};
    const float* detection[3] = {input};
    const float* source[3] = {input, input, input};
    float* destination[3] = {limited};
    int32_t members = 1;
    for (auto [on, i, weighted] :
         {std::tuple{bass, kBass, weightedBass}, std::tuple{high, kHigh, weightedHigh}}) {
        if (!on) continue;
        group[members] = limiter[i].get();
        detection[members] = weighted;
        destination[members] = weighted;
        ++members;
    }
    StftLimiter::processSideBySide(group, members, work, block, detection, source, destination, count);

    // The lift gains: at most a factor q up per sample, down at once.
    float g[4];
    for (int i = 0; i < 4; ++i) g[i] = restartIfRunaway(liftGain[i]);
    const float speed = 44100.0f / rate * s.releaseRate;
    const float riseBass = 1.0f + s.bassRise * speed;
    const float riseHigh = 1.0f + s.highRise * speed;
    const int32_t commit = count - block.overlap;
    float most[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    const LiftRun run{input,
                      limited,
                      weightedBass,
                      weightedHigh,
                      bassLift,
                      highLift,
                      output,
                      {s.bassOffset, s.highOffset},
                      {s.bassMaxGain, s.highMaxGain},
                      {riseBass, riseHigh}};
    liftSamples(run, 0, std::clamp(commit, 0, count), g, most);
    if (commit >= 0 && commit < count) {
        for (int j = 0; j < 4; ++j)
            if ((j < 2 && bass) || (j >= 2 && high)) liftGain[j] = g[j];
    }
    liftSamples(run, std::clamp(commit, 0, count), count, g, most);

    for (int j = 0; j < 2; ++j) {
        separateMeters[j] = separateMeters[j + 2] = bass ? most[kBassLeft + j] : 0.0f;
        separateMeters[4 + j] = separateMeters[6 + j] = high ? most[kHighLeft + j] : 0.0f;
    }
    if (s.separateDiff) {
        for (int32_t i = 0; i < 2 * count; ++i) output[i] -= input[i];
    }
}

}  // namespace velorin
