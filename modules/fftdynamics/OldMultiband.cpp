#include "modules/fftdynamics/OldMultiband.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <iterator>

#include <emmintrin.h>

#include "core/FftSpecs.h"
#include "core/RelaxedValue.h"
#include "core/ZeroedAlloc.h"
#include "dsp/BlockFraming.h"
#include "dsp/LayoutHelpers.h"
#include "dsp/SseMath.h"
#include "platform/FftKit.h"

namespace velorin {

namespace {

using LoopState = OldMultiband::LoopState;
constexpr int32_t kBands = OldMultiband::kBands;
// The least stereo strength the stereo boost scales its side by (its row
// lets it reach 0, where the boost keeps a trace of its scale).
constexpr float kStereoStrengthFloor = 0.001f;
constexpr float kClipOff = 20.0f;  // a clip position of 20 or more switches the band's clipping off

// Detection coefficients of bands 2..10: the band and its neighbours.
constexpr float kDetection[kBands + 1] = {0.0f,        0.21857925f, 0.21857925f, 0.21857925f,
                                          0.21857925f, 0.2384501f,  0.25832093f, 0.27819178f,
                                          0.31793347f, 0.35767514f, 0.39741683f};

// The factory centres of bands 1..6, which the order-9 layout recognises.
constexpr float kFactoryCentre[7] = {0.0f,       43.06640625f, 86.1328125f, 172.265625f,
                                     344.53125f, 689.0625f,    1378.125f};

// A restored state: every value through restoredValue, neutral 1 (0 for
// the steepness increments).
void restoreState(LoopState& to, const LoopState& from)
{
    auto copy = [](float* d, const float* s, size_t n, float neutral) {
        for (size_t i = 0; i < n; ++i) d[i] = restoredValue(s[i], neutral);
    };
    constexpr size_t kPair = sizeof(to.gain) / sizeof(float);
    constexpr size_t kOne = sizeof(to.peak) / sizeof(float);
    copy(&to.gain[0][0], &from.gain[0][0], kPair, 1.0f);
    copy(&to.ramp[0][0], &from.ramp[0][0], kPair, 1.0f);
    copy(&to.smoothed[0][0], &from.smoothed[0][0], kPair, 1.0f);
    copy(&to.stepFactor[0][0], &from.stepFactor[0][0], kPair, 1.0f);
    copy(&to.stepIncrement[0][0], &from.stepIncrement[0][0], kPair, 0.0f);
    copy(&to.upperForward[0][0], &from.upperForward[0][0], kPair, 1.0f);
    copy(&to.lowerForward[0][0], &from.lowerForward[0][0], kPair, 1.0f);
    copy(&to.upperBackward[0][0], &from.upperBackward[0][0], kPair, 1.0f);
    copy(&to.lowerBackward[0][0], &from.lowerBackward[0][0], kPair, 1.0f);
    copy(to.peak, from.peak, kOne, 1.0f);
    copy(to.gainMid, from.gainMid, kOne, 1.0f);
    copy(to.gainSide, from.gainSide, kOne, 1.0f);
    copy(to.rampMid, from.rampMid, kOne, 1.0f);
    copy(to.rampSide, from.rampSide, kOne, 1.0f);
    to.steepnessCounter = from.steepnessCounter;
}

void fillState(LoopState& s, float v)
{
    float* p = &s.gain[0][0];
    const size_t floats = offsetof(LoopState, steepnessCounter) / sizeof(float);
    std::fill(p, p + floats, v);
}

// [previous lane 3, v0, v1, v2]: the left neighbours of a group of four.
inline __m128 leftNeighbours(__m128 v, __m128 previous)
{
    return _mm_move_ss(_mm_shuffle_ps(v, v, _MM_SHUFFLE(2, 1, 0, 0)),
                       _mm_shuffle_ps(previous, previous, _MM_SHUFFLE(3, 3, 3, 3)));
}

// [v1, v2, v3, next lane 0]: the right neighbours of a group of four.
inline __m128 rightNeighbours(__m128 v, __m128 next)
{
    return _mm_shuffle_ps(v, _mm_shuffle_ps(v, next, _MM_SHUFFLE(0, 0, 3, 3)), _MM_SHUFFLE(2, 0, 2, 1));
}

// The steepness target 2 / ((1 / upper + 1 / lower) x s): 1 where it would
// not be a number.
float steepnessTarget(float upper, float lower, float s)
{
    const float d = (1.0f / upper + 1.0f / lower) * s;
    const float t = 2.0f / d;
    return std::isfinite(t) ? t : 1.0f;
}

}  // namespace

OldMultiband::OldMultiband(const OldMultibandSettings* multibandSettings) : settings(multibandSettings)
{
    setFftOrder(11);
    setSampleRate(0.0f);
    lastRate = -1.0f;
    lastFlat = 0;
    for (float& g : lastGain) g = -1.0f;
    fillState(running, 10000.0f);
    fillState(committed, 10000.0f);
    resetLoopState();
    hasRun = 0;
}

AlignedPtr<OldMultiband> OldMultiband::create(const OldMultibandSettings* multibandSettings)
{
    return makeAlignedZeroed<OldMultiband>(multibandSettings);
}

void OldMultiband::reset()
{
    std::memset(current, 0, sizeof current);
    std::memset(overlapped, 0, sizeof overlapped);
    std::memset(histogram, 0, sizeof histogram);
    resetLoopState();
}

void OldMultiband::resetLoopState()
{
    DspModule::reset();
    for (LoopState* s : {&running, &committed}) {
        for (int32_t ch = 0; ch < 2; ++ch) {
            for (int32_t b = 0; b < kSlots; ++b) {
                s->gain[ch][b] = std::min(s->gain[ch][b], 1.0f);
                s->ramp[ch][b] = s->stepFactor[ch][b] = s->smoothed[ch][b] = 1.0f;
                s->stepIncrement[ch][b] = 0.0f;
                s->upperForward[ch][b] = s->lowerForward[ch][b] = 1.0f;
                s->upperBackward[ch][b] = s->lowerBackward[ch][b] = 1.0f;
            }
        }
        for (int32_t b = 0; b < kSlots; ++b)
            s->peak[b] = s->gainMid[b] = s->gainSide[b] = s->rampMid[b] = s->rampSide[b] = 1.0f;
        s->steepnessCounter = -1;
    }
    std::memcpy(committed.gain, running.gain, sizeof running.gain);
    for (float& f : lastCentre) f = -1.0f;
    for (int32_t b = 0; b < kSlots; ++b) {
        clipCount[b] = 0;
        for (int32_t ch = 0; ch < 2; ++ch) {
            clipMax[ch][b] = clipMaxShown[ch][b] = 0.0f;
            clipShownReset[ch][b] = 1;
        }
    }
    blocksRecorded = 0;
    stereoMeter.reset();
}

void OldMultiband::rebuildTables(const OldMultibandSettings& s, const float* gains)
{
    const int32_t h = halfSize();
    if (!(sampleRate() > 0.0f)) {
        for (int32_t k = 1; k <= kBands; ++k) shapes[k].edges = shapes[k].rounded = BandEdges{};
        std::fill(std::begin(normalisation), std::end(normalisation), 0.0f);
        return;
    }
    const double fs = sampleRate();
    auto bin = [&](double hz) {
        const double v = std::clamp(hz * fftSize() / fs, -1.0, static_cast<double>(h + 1));
        return static_cast<int32_t>(v);
    };
    double f[kBands + 2];
    f[0] = 0.0;
    for (int32_t k = 1; k <= kBands; ++k) f[k] = s.centreFrequency[k];
    f[kBands + 1] = fs / 2.0;
    int32_t lo[kBands + 2] = {};
    int32_t hi[kBands + 2] = {};
    for (int32_t k = 1; k <= kBands; ++k) {
        lo[k] = bin(f[k] + 0.2 * (f[k - 1] - f[k]));
        hi[k] = bin(f[k] + 0.1 * (f[k + 1] - f[k]));
    }
    bool factory = fftOrder() == 9;
    for (int32_t k = 3; k <= 6 && factory; ++k) factory = s.centreFrequency[k] == kFactoryCentre[k];
    if (factory) {
        hi[3] = bin(f[3] + 0.1 * (250.0 - f[3]));
        lo[4] = bin(250.0 + 0.2 * (f[3] - 250.0));
        hi[4] = bin(285.0);
        lo[5] = bin(530.0);
        hi[5] = bin(600.0 + 0.1 * (f[6] - 600.0));
        lo[6] = bin(f[6] + 0.2 * (600.0 - f[6]));
    }
    for (int32_t k = 1; k <= kBands; ++k) {
        BandEdges e;
        e.riseStart = k == 1 ? 0 : hi[k - 1];
        e.riseEnd = k == 1 ? 0 : lo[k];
        e.fallStart = k == kBands ? h + 1 : hi[k];
        e.fallEnd = k == kBands ? h + 1 : lo[k + 1];
        setBandEdges(shapes[k], e);
        buildBandCurves(shapes[k], gains[k], s.flatResponse != 0, h + 7);
    }
    const float blockFactor = std::pow(static_cast<float>(fftSize()) / 512.0f, 0.25f);
    for (int32_t j = 0; j < kBands - 1; ++j) {
        const float width = static_cast<float>(lo[j + 2] - hi[j + 1]);
        normalisation[j] = std::pow(width + 1.0f, 0.70710677f) * (j == 0 ? 1.0f : blockFactor);
    }
    normalisation[kBands - 1] = 2.0f * normalisation[kBands - 2];
}

void OldMultiband::updateLimits(const OldMultibandSettings& s)
{
    if (!s.steepnessProtection) {
        for (LoopState* state : {&running, &committed})
            std::fill(&state->stepFactor[0][0], &state->stepFactor[0][0] + 2 * kSlots, 1.0f);
    }
    limitSum = 0.0f;
    for (int32_t k = 1; k <= kBands; ++k) {
        limits[k] = s.maxVolume[k];
        if (s.equalizerEnabled && s.equalizeAfter) limits[k] = s.maxVolume[k] * s.equalizerPosition[k];
        limitSum += limits[k];
    }
    for (int32_t j = 0; j < kBands; ++j) slopeFactor[j] = 1.0f / (normalisation[j] * s.maxSteepness + 1.0f);
    if (fftOrder() == 9 && s.centreFrequency[1] < 60.0f) {
        bool factory = true;
        for (int32_t k = 2; k <= 5; ++k) factory = factory && s.centreFrequency[k] == kFactoryCentre[k];
        if (factory) {
            limits[1] = limits[2] * 0.5f * 0.21857925f;
            limits[2] *= 0.5f;
            limits[3] *= 1.15f;
            limits[4] *= 1.175f;
        }
    }
}

void OldMultiband::process(const BlockContext& context) noexcept
{
    if (!context.work || !context.info) return;
    float* block = context.block;
    const bool difference = difference_;
    attachWorkMemory(*context.work);
    const BlockFraming f = blockFramingOf(*context.info, kSplitMaxOrder, true);
    if (f.length <= 0 || !fftWorkBuffer() || !block || !settings) return;
    setSampleRate(f.sampleRate);
    if (f.fftOrder != fftOrder()) {
        setFftOrder(f.fftOrder);
        lastRate = -1.0f;
    }
    OldMultibandSettings s;
    readSettingsBlock(*settings, s, kOldMultibandFields);

    float gains[kBands + 1] = {};
    bool rebuild = sampleRate() != lastRate || s.flatResponse != lastFlat;
    for (int32_t k = 1; k <= kBands; ++k) {
        gains[k] = s.equalizerEnabled ? s.equalizerPosition[k] : 1.0f;
        if (gains[k] != lastGain[k] || s.centreFrequency[k] != lastCentre[k]) rebuild = true;
        lastGain[k] = gains[k];
        lastCentre[k] = s.centreFrequency[k];
    }
    lastRate = sampleRate();
    lastFlat = s.flatResponse;
    if (rebuild) rebuildTables(s, gains);
    updateLimits(s);

    const FkFftSpec32* spec = fftSpec(fftOrder());
    fkFftFwdRToCCS32(block, frameA, spec, fftWorkBuffer());
    fkFftFwdRToCCS32(block + kStride, frameB, spec, fftWorkBuffer());
    int32_t lowpassEnd = halfSize();
    if (s.lowpassEnabled)
        lowpassEnd = spectralLowPass(frameA, frameB, fftSize(), sampleRate(), s.lowpassFrequency, halfSize(),
                                     halfSize() - 1);
    for (int32_t k = 1; k <= kBands; ++k) {
        clipCount[k] = 0;
        splitBand(shapes[k], halfSize() + 1, frameA, frameB, workA, workB, fftOrder(), fftWorkBuffer(),
                  current[k]);
        overlapAddBand(overlapped[k], current[k], f.weights.input, fftSize(), f.overlap, f.heavy);
    }
    gainLoop(s, f);
    synthesise(s, block, difference, lowpassEnd);
    hasRun = 1;
}

void OldMultiband::gatherRun(int32_t runStart, int32_t runEnd, int32_t c)
{
    // Two samples (both channels) of four bands form a 4 x 4 block whose
    // transpose is the four slot rows; bands 11 and 12 of the last group
    // are zero and land in slots the loop never reads.
    const __m128 zero = _mm_setzero_ps();
    int32_t i = runStart;
    for (; i + 2 <= runEnd; i += 2) {
        const bool head = i < c;
        if (head != (i + 1 < c)) break;
        const int32_t r = i - runStart;
        for (int32_t b = 1; b <= kBands; b += 4) {
            const int32_t count = std::min(4, kBands + 1 - b);
            __m128 d[4], u[4];
            for (int32_t k = 0; k < 4; ++k) {
                if (k < count) {
                    d[k] = _mm_loadu_ps((head ? overlapped[b + k] : current[b + k]) + 2 * i);
                    u[k] = _mm_loadu_ps(current[b + k] + 2 * i);
                } else {
                    d[k] = u[k] = zero;
                }
            }
            _MM_TRANSPOSE4_PS(d[0], d[1], d[2], d[3]);
            _MM_TRANSPOSE4_PS(u[0], u[1], u[2], u[3]);
            // Rows: (sample i, channel 0), (i, 1), (i + 1, 0), (i + 1, 1).
            _mm_storeu_ps(&runDetected[r][0][b], d[0]);
            _mm_storeu_ps(&runDetected[r][1][b], d[1]);
            _mm_storeu_ps(&runDetected[r + 1][0][b], d[2]);
            _mm_storeu_ps(&runDetected[r + 1][1][b], d[3]);
            _mm_storeu_ps(&runRaw[r][0][b], u[0]);
            _mm_storeu_ps(&runRaw[r][1][b], u[1]);
            _mm_storeu_ps(&runRaw[r + 1][0][b], u[2]);
            _mm_storeu_ps(&runRaw[r + 1][1][b], u[3]);
        }
    }
    for (; i < runEnd; ++i) {
        const int32_t r = i - runStart;
        for (int32_t b = 1; b <= kBands; ++b) {
            const float* raw = current[b];
            const float* detectedRow = i < c ? overlapped[b] : raw;
            runDetected[r][0][b] = detectedRow[2 * i];
            runDetected[r][1][b] = detectedRow[2 * i + 1];
            runRaw[r][0][b] = raw[2 * i];
            runRaw[r][1][b] = raw[2 * i + 1];
        }
    }
}

void OldMultiband::scatterRun(int32_t runStart, int32_t runEnd)
{
    // Four samples of four bands of a channel, transposed into the band
    // rows (the last group's bands 11 and 12 are not stored).
    int32_t i = runStart;
    for (; i + 4 <= runEnd; i += 4) {
        const int32_t r = i - runStart;
        for (int32_t ch = 0; ch < 2; ++ch) {
            const int32_t at = ch * kSecondChannel + i;
            for (int32_t b = 1; b <= kBands; b += 4) {
                __m128 y0 = _mm_loadu_ps(&runOutput[r][ch][b]);
                __m128 y1 = _mm_loadu_ps(&runOutput[r + 1][ch][b]);
                __m128 y2 = _mm_loadu_ps(&runOutput[r + 2][ch][b]);
                __m128 y3 = _mm_loadu_ps(&runOutput[r + 3][ch][b]);
                _MM_TRANSPOSE4_PS(y0, y1, y2, y3);
                _mm_storeu_ps(output[b] + at, y0);
                _mm_storeu_ps(output[b + 1] + at, y1);
                if (b + 2 <= kBands) {
                    _mm_storeu_ps(output[b + 2] + at, y2);
                    _mm_storeu_ps(output[b + 3] + at, y3);
                }
            }
        }
    }
    for (; i < runEnd; ++i) {
        for (int32_t b = 1; b <= kBands; ++b) {
            output[b][i] = runOutput[i - runStart][0][b];
            output[b][kSecondChannel + i] = runOutput[i - runStart][1][b];
        }
    }
}

// The gain loop of one block in named steps: the block's constants of the
// vector steps, the meters it gathers over the block, and a step for each
// stage of a sample.
struct OldMultiband::GainRun {
    OldMultiband& mb;
    const OldMultibandSettings& s;
    LoopState& st;
    const int32_t n;
    const int32_t c;
    const int32_t commitAt;
    const float* out;
    const float* in;
    const float* det;
    const bool lock;
    const float lambda;
    const bool softLimit;
    const float totalLimit;
    const float strength;
    const bool boost;
    const bool voice;
    const bool steepness;
    float levelSum = 0.0f, sideSum = 0.0f, boostedSum = 0.0f;
    int32_t counted = 0;

    // Per-slot constants of the vector steps; the neutral slots limit
    // nothing and clip nothing.
    alignas(16) float attack[kSlots] = {}, decay[kSlots] = {}, limit[kSlots], detection[kSlots] = {};
    alignas(16) float clipLevel[kSlots] = {};
    alignas(16) uint32_t clipMask[kSlots] = {};
    float inverseSlope[kBands];  // the steepness chain's 1 / r, once a block
    __m128i clipCounts[3] = {_mm_setzero_si128(), _mm_setzero_si128(), _mm_setzero_si128()};
    __m128 peaks[2][3], shownPeaks[2][3];
    alignas(16) float x[2][kSlots] = {};
    alignas(16) float u[2][kSlots] = {};
    alignas(16) float ceiling[2][kSlots] = {};

    GainRun(OldMultiband& module, const OldMultibandSettings& settings, const BlockFraming& f);
    // One sample i (row r of the run). It and its per-channel steps go
    // into the loop whole (no call per sample).
    __attribute__((always_inline)) inline void sample(int32_t i, int32_t r);
    // The steepness protection's targets every 16 samples and its factors'
    // step towards them.
    void steepnessStep();
    void steepnessTargets(int32_t ch);
    // Voice protection ceilings and the band 1+2 lock, from the gains of the
    // last sample.
    void voiceCeilings();
    void lockedGains(float (&locked)[2][2]) const;
    // The Stereo Boost of bands 3..10 on the sample's detection and raw rows.
    void stereoBoost(const float (&xs)[2][kSlots], const float (&us)[2][kSlots], float w, float wd);
    // A channel's band limiters (the gains into gg), then the smoothing,
    // voice protection, output and clipping; returns the sum of the clipped
    // bands' outputs.
    __attribute__((always_inline)) inline void trackGains(int32_t ch, const float* xr, float wf,
                                                          __m128 (&gg)[3]);
    __attribute__((always_inline)) inline float smoothAndClip(int32_t ch, const float* ur,
                                                              const float (&locked)[2], __m128 (&gg)[3],
                                                              float* y, __m128 clipWeight, __m128 inOut);
    // The total soft limit over the clipped bands.
    void softLimitTotals(const float (&total)[2], float (&y)[2][kSlots]) const;
    // The state and the histogram where the next block begins.
    void commit();
    // The block's meters into the module.
    void finish();
};

OldMultiband::GainRun::GainRun(OldMultiband& module, const OldMultibandSettings& settings,
                               const BlockFraming& f)
    : mb(module)
    , s(settings)
    , st(module.running)
    , n(module.fftSize())
    , c(f.overlap)
    , commitAt(std::min(n - c, n - 1))
    , out(f.weights.output)
    , in(f.weights.input)
    , det(f.weights.detection)
    , lock(settings.lockBands12 > 0.0f)
    , lambda(settings.lockBands12 * 0.5f)
    , softLimit(settings.totalSoftLimit < 0.991f)
    , totalLimit(module.limitSum * settings.totalSoftLimit)
    , strength(std::max(settings.stereoStrength, kStereoStrengthFloor))
    , boost(module.stereoBoost_)
    , voice(settings.voiceProtection > 1.05f)
    , steepness(settings.steepnessProtection != 0)
{
    for (int32_t b = 0; b < kSlots; ++b) limit[b] = 1.0f;
    for (int32_t b = 1; b <= kBands; ++b) {
        attack[b] = s.attackSpeed[b];
        decay[b] = s.decaySpeed[b];
        limit[b] = mb.limits[b];
        detection[b] = kDetection[b];
        clipLevel[b] = s.clipPosition[b] * mb.limits[b];
        clipMask[b] = s.clippingEnabled && s.clipPosition[b] < kClipOff ? 0xffffffffu : 0u;
        for (int32_t ch = 0; ch < 2; ++ch) {
            if (mb.clipShownReset[ch][b]) {
                mb.clipMaxShown[ch][b] = 0.0f;
                mb.clipShownReset[ch][b] = 0;
            }
        }
    }
    for (int32_t b = 0; b < kBands; ++b) inverseSlope[b] = 1.0f / mb.slopeFactor[b];
    for (int32_t ch = 0; ch < 2; ++ch) {
        for (int32_t v = 0; v < 3; ++v) {
            peaks[ch][v] = _mm_loadu_ps(&mb.clipMax[ch][1 + 4 * v]);
            shownPeaks[ch][v] = _mm_loadu_ps(&mb.clipMaxShown[ch][1 + 4 * v]);
        }
    }
}

void OldMultiband::gainLoop(const OldMultibandSettings& s, const BlockFraming& f)
{
    restoreState(running, committed);
    GainRun run(*this, s, f);
    const int32_t n = run.n;
    for (int32_t runStart = 0; runStart < n; runStart += kRunLength) {
        const int32_t runEnd = std::min(n, runStart + kRunLength);
        // The run's band samples side by side: detection (the overlapped rows
        // in the head) and raw.
        gatherRun(runStart, runEnd, run.c);
        for (int32_t i = runStart; i < runEnd; ++i) run.sample(i, i - runStart);
        scatterRun(runStart, runEnd);
    }
    run.finish();
}

void OldMultiband::GainRun::sample(int32_t i, int32_t r)
{
    const bool head = i < c;
    const float(&xs)[2][kSlots] = mb.runDetected[r];
    const float(&us)[2][kSlots] = mb.runRaw[r];
    float(&y)[2][kSlots] = mb.runOutput[r];
    const float w = head ? 1.0f : out[i];
    const float wd = head ? 1.0f : det[i];

    if (steepness) steepnessStep();
    if (voice) voiceCeilings();
    float locked[2][2] = {};
    if (lock) lockedGains(locked);
    // Detection and raw samples; the Stereo Boost of bands 3..10 first
    // (without it the groups come straight from the band signals).
    if (boost) stereoBoost(xs, us, w, wd);

    const __m128 clipWeight = _mm_set1_ps(0.8f * out[i] + 0.2f);
    const __m128 inOut = _mm_set1_ps(in[i] * out[i]);
    float total[2] = {0.0f, 0.0f};
    for (int32_t ch = 0; ch < 2; ++ch) {
        // Band b's sample: from the boosted rows, or straight from the
        // band signals (single loads, which never wait for a wider store).
        const float* xr = boost ? x[ch] : xs[ch];
        const float* ur = boost ? u[ch] : us[ch];
        __m128 gg[3];
        trackGains(ch, xr, w, gg);
        total[ch] = smoothAndClip(ch, ur, locked[ch], gg, y[ch], clipWeight, inOut);
    }
    if (softLimit) softLimitTotals(total, y);
    if (i == commitAt) commit();
}

void OldMultiband::GainRun::steepnessStep()
{
    if (++st.steepnessCounter >= 16) {
        st.steepnessCounter = 0;
        for (int32_t ch = 0; ch < 2; ++ch) steepnessTargets(ch);
    }
    for (int32_t ch = 0; ch < 2; ++ch) {
        for (int32_t v = 0; v < 3; ++v) {
            float* p = &st.stepFactor[ch][1 + 4 * v];
            _mm_storeu_ps(p, _mm_add_ps(_mm_loadu_ps(p), _mm_loadu_ps(&st.stepIncrement[ch][1 + 4 * v])));
        }
    }
}

void OldMultiband::GainRun::steepnessTargets(int32_t ch)
{
    float sb[kSlots];
    for (int32_t b = 1; b <= kBands; ++b)
        sb[b] = st.smoothed[ch][b] * (s.equalizerEnabled ? s.equalizerPosition[b] : 1.0f);
    auto r = [&](int32_t b) { return mb.slopeFactor[b - 1]; };
    auto rr = [&](int32_t b) { return inverseSlope[b - 1]; };
    float* A = st.upperForward[ch];
    float* B = st.lowerForward[ch];
    float* C = st.upperBackward[ch];
    float* D = st.lowerBackward[ch];
    float target[kSlots] = {};
    A[1] = B[1] = sb[1];
    C[kBands] = D[kBands] = sb[kBands];
    C[1] = std::min(sb[1], C[2] * rr(1));
    D[1] = std::max(sb[1], D[2] * r(1));
    target[1] = steepnessTarget(C[1], D[1], sb[1]);
    for (int32_t b = 2; b < kBands; ++b) {
        A[b] = std::min(sb[b], A[b - 1] * rr(b));
        B[b] = std::max(sb[b], B[b - 1] * r(b));
        C[b] = std::min(sb[b], C[b + 1] * rr(b));
        D[b] = std::max(sb[b], D[b + 1] * r(b));
        target[b] = steepnessTarget(std::min(A[b], C[b]), std::max(B[b], D[b]), sb[b]);
    }
    A[kBands] = std::min(sb[kBands], A[kBands - 1] * rr(kBands));
    B[kBands] = std::max(sb[kBands], B[kBands - 1] * r(kBands));
    target[kBands] = steepnessTarget(A[kBands], B[kBands], sb[kBands]);
    for (int32_t b = 1; b <= kBands; ++b)
        st.stepIncrement[ch][b] = (target[b] - st.stepFactor[ch][b]) * 0.0625f;
}

void OldMultiband::GainRun::voiceCeilings()
{
    // A voice neighbour outside bands 1..10 counts with the band's own gain.
    for (int32_t ch = 0; ch < 2; ++ch) {
        const float* gains = st.gain[ch];
        for (int32_t b = s.voiceFirstBand; b <= s.voiceLastBand; ++b) {
            auto gb = [&](int32_t k) { return k >= 1 && k <= kBands ? gains[k] : gains[b]; };
            ceiling[ch][b] = std::max(
                std::min(std::min(gb(b - 2), gb(b + 2)), std::max(gb(b - 1), gb(b + 1))), gb(b));
        }
    }
}

void OldMultiband::GainRun::lockedGains(float (&locked)[2][2]) const
{
    for (int32_t ch = 0; ch < 2; ++ch) {
        const float r1 = approxRcp(st.gain[ch][1]);
        const float r2 = approxRcp(st.gain[ch][2]);
        locked[ch][0] = approxRcp((1.0f - lambda) * r1 + lambda * r2);
        locked[ch][1] = approxRcp(lambda * r1 + (1.0f - lambda) * r2);
    }
}

void OldMultiband::GainRun::stereoBoost(const float (&xs)[2][kSlots], const float (&us)[2][kSlots], float w,
                                        float wd)
{
    std::memcpy(x, xs, sizeof x);
    std::memcpy(u, us, sizeof u);
    for (int32_t b = 3; b <= kBands; ++b) {
        const float a = attack[b];
        const float d = decay[b];
        const float lim = limit[b];
        const float xl = x[0][b] * wd, xr = x[1][b] * wd;
        const float mid = (xl + xr) * 0.5f;
        float side = (xl - xr) * 0.5f;
        const float level = (std::fabs(xl) + std::fabs(xr)) * 0.5f;
        const float rawMid = (u[0][b] + u[1][b]) * 0.5f;
        float rawSide = (u[0][b] - u[1][b]) * 0.5f;
        levelSum += level;
        sideSum += std::fabs(rawSide);
        ++counted;
        st.peak[b] = std::max(std::max((1.0f - a) * st.peak[b], 1e-7f), level);
        const float scale = strength * 32768.0f * approxRcp(st.peak[b]);
        trackGain(st.gainMid[b], st.rampMid[b], (std::fabs(level * scale) + lim) * st.gainMid[b], lim, a, d);
        trackGain(st.gainSide[b], st.rampSide[b], (std::fabs(side * scale) + lim) * st.gainSide[b], lim, a,
                  d);
        float k = st.gainSide[b] * approxRcp(st.gainMid[b]);
        if (s.stereoMaxIncrease >= 0.0f) k = std::min(k, s.stereoMaxIncrease);
        k *= s.stereoMultiply;
        if (!s.stereoNotBelowOriginal || std::fabs(k * rawSide) >= std::fabs(rawSide)) {
            rawSide *= k;
            side *= k;
        }
        boostedSum += std::fabs(rawSide);
        x[0][b] = (mid + side) * w;
        x[1][b] = (mid - side) * w;
        u[0][b] = rawMid + rawSide;
        u[1][b] = rawMid - rawSide;
    }
}

void OldMultiband::GainRun::trackGains(int32_t ch, const float* xr, float wf, __m128 (&gg)[3])
{
    // The detection of band 1 takes 1.7625 x1 + x2, that of band 10
    // x9 + 1.7625 x10: the neutral slots beside them hold 0.7625 times the
    // band. The groups of four bands and their neighbours are formed in
    // registers.
    const __m128 one = _mm_set1_ps(1.0f);
    const __m128 zero = _mm_setzero_ps();
    const __m128 absMask = _mm_castsi128_ps(_mm_set1_epi32(0x7fffffff));
    const __m128 compress = _mm_set1_ps(s.compressAmount);
    const __m128 wv = _mm_set1_ps(wf);
    const float x10 = xr[10];
    const __m128 xg[3] = {_mm_loadu_ps(xr + 1), _mm_loadu_ps(xr + 5),
                          _mm_set_ps(0.0f, 0.7625f * x10, x10, xr[9])};
    const __m128 xBefore = _mm_set1_ps(0.7625f * xr[1]);
    float* gains = st.gain[ch];
    float* ramps = st.ramp[ch];
    for (int32_t v = 0; v < 3; ++v) {
        const int32_t at = 1 + 4 * v;
        const __m128 x0 = xg[v];
        const __m128 xm = leftNeighbours(x0, v > 0 ? xg[v - 1] : xBefore);
        const __m128 xp = rightNeighbours(x0, v < 2 ? xg[v + 1] : zero);
        const __m128 sum3 = _mm_mul_ps(_mm_add_ps(_mm_add_ps(xm, x0), xp), _mm_loadu_ps(detection + at));
        const __m128 level = _mm_max_ps(_mm_and_ps(sum3, absMask), _mm_and_ps(x0, absMask));
        const __m128 lw = _mm_mul_ps(_mm_loadu_ps(limit + at), wv);
        const __m128 a = _mm_loadu_ps(attack + at);
        const __m128 d = _mm_loadu_ps(decay + at);
        __m128 gv = _mm_loadu_ps(gains + at);
        __m128 rv = _mm_loadu_ps(ramps + at);
        const __m128 e = _mm_mul_ps(_mm_add_ps(level, _mm_mul_ps(compress, lw)), gv);
        const __m128 above = _mm_cmpgt_ps(e, lw);
        const __m128 reduced = _mm_mul_ps(
            gv, _mm_add_ps(_mm_sub_ps(one, d), _mm_mul_ps(_mm_mul_ps(d, lw), _mm_rcp_ps(e))));
        gv = _mm_or_ps(_mm_and_ps(above, reduced), _mm_andnot_ps(above, gv));
        rv = _mm_andnot_ps(above, rv);
        rv = _mm_min_ps(_mm_add_ps(rv, _mm_mul_ps(_mm_set1_ps(4.0f), a)), one);
        const __m128 ra = _mm_mul_ps(rv, a);
        gv = _mm_add_ps(_mm_mul_ps(_mm_sub_ps(one, ra), gv), ra);
        _mm_storeu_ps(gains + at, gv);
        _mm_storeu_ps(ramps + at, rv);
        gg[v] = gv;
    }
}

float OldMultiband::GainRun::smoothAndClip(int32_t ch, const float* ur, const float (&locked)[2],
                                           __m128 (&gg)[3], float* y, __m128 clipWeight, __m128 inOut)
{
    // Smoothing over neighbours (the lock's gains in bands 1 and 2; the
    // first and last band count themselves twice), voice protection, output
    // and clipping.
    const __m128 one = _mm_set1_ps(1.0f);
    const __m128 zero = _mm_setzero_ps();
    const __m128 third = _mm_set1_ps(3.0f);
    const __m128 absMask = _mm_castsi128_ps(_mm_set1_epi32(0x7fffffff));
    const __m128 voiceFactor = _mm_set1_ps(s.voiceProtection);
    const __m128 ug[3] = {_mm_loadu_ps(ur + 1), _mm_loadu_ps(ur + 5), _mm_set_ps(0.0f, 0.0f, ur[10], ur[9])};
    if (lock)
        gg[0] = _mm_shuffle_ps(_mm_set_ps(0.0f, 0.0f, locked[1], locked[0]), gg[0], _MM_SHUFFLE(3, 2, 1, 0));
    gg[2] = _mm_shuffle_ps(gg[2], gg[2], _MM_SHUFFLE(3, 1, 1, 0));  // slot 11 = band 10
    const __m128 gBefore = _mm_shuffle_ps(gg[0], gg[0], _MM_SHUFFLE(0, 0, 0, 0));
    __m128 clippedSum = zero;
    for (int32_t v = 0; v < 3; ++v) {
        const int32_t at = 1 + 4 * v;
        const __m128 g0 = gg[v];
        const __m128 gm = leftNeighbours(g0, v > 0 ? gg[v - 1] : gBefore);
        const __m128 gp = rightNeighbours(g0, v < 2 ? gg[v + 1] : zero);
        __m128 sm = _mm_min_ps(_mm_div_ps(_mm_add_ps(_mm_add_ps(gm, g0), gp), third), g0);
        if (voice)
            sm = _mm_max_ps(_mm_min_ps(_mm_loadu_ps(ceiling[ch] + at), _mm_mul_ps(voiceFactor, sm)), sm);
        _mm_storeu_ps(st.smoothed[ch] + at, sm);
        __m128 yv = _mm_mul_ps(_mm_mul_ps(ug[v], _mm_loadu_ps(st.stepFactor[ch] + at)), sm);
        const __m128 mask = _mm_loadu_ps(reinterpret_cast<const float*>(clipMask + at));
        const __m128 level = _mm_mul_ps(clipWeight, _mm_loadu_ps(clipLevel + at));
        const __m128 magnitude = _mm_and_ps(yv, absMask);
        const __m128 over = _mm_and_ps(mask, _mm_cmpgt_ps(magnitude, level));
        if (_mm_movemask_ps(over)) {
            const __m128 phi = _mm_mul_ps(inOut, _mm_sub_ps(one, _mm_div_ps(level, magnitude)));
            const __m128 positive = _mm_cmpgt_ps(yv, zero);
            const __m128 clipped = _mm_or_ps(_mm_and_ps(positive, level),
                                             _mm_andnot_ps(positive, _mm_sub_ps(zero, level)));
            yv = _mm_or_ps(_mm_and_ps(over, clipped), _mm_andnot_ps(over, yv));
            clipCounts[v] = _mm_sub_epi32(clipCounts[v], _mm_castps_si128(over));
            peaks[ch][v] = _mm_or_ps(_mm_and_ps(over, _mm_max_ps(phi, peaks[ch][v])),
                                     _mm_andnot_ps(over, peaks[ch][v]));
            shownPeaks[ch][v] = _mm_or_ps(_mm_and_ps(over, _mm_max_ps(phi, shownPeaks[ch][v])),
                                          _mm_andnot_ps(over, shownPeaks[ch][v]));
        }
        _mm_storeu_ps(y + at, yv);
        clippedSum = _mm_add_ps(clippedSum, _mm_and_ps(mask, yv));
    }
    alignas(16) float sums[4];
    _mm_store_ps(sums, clippedSum);
    return (sums[0] + sums[1]) + (sums[2] + sums[3]);
}

void OldMultiband::GainRun::softLimitTotals(const float (&total)[2], float (&y)[2][kSlots]) const
{
    for (int32_t ch = 0; ch < 2; ++ch) {
        if (!(std::fabs(total[ch]) > totalLimit)) continue;
        const bool negative = std::signbit(total[ch]);
        float same = 0.0f;
        for (int32_t b = 1; b <= kBands; ++b) {
            if (clipMask[b] && std::signbit(y[ch][b]) == negative) same += y[ch][b];
        }
        if (same == 0.0f) continue;
        const float cut = 1.0f - (std::fabs(total[ch]) - totalLimit) / std::fabs(same);
        for (int32_t b = 1; b <= kBands; ++b) {
            if (clipMask[b] && std::signbit(y[ch][b]) == negative) y[ch][b] *= cut;
        }
    }
}

void OldMultiband::GainRun::commit()
{
    mb.committed = st;
    for (int32_t b = 1; b <= kBands; ++b) {
        for (int32_t ch = 0; ch < 2; ++ch) {
            const float scaled = std::clamp(st.gain[ch][b] * kHistogramBuckets, 0.0f, 127.0f);
            ++mb.histogram[2 * (b - 1) + ch][static_cast<int32_t>(scaled)];
        }
    }
    ++mb.blocksRecorded;
}

void OldMultiband::GainRun::finish()
{
    alignas(16) int32_t counts[kSlots] = {};
    for (int32_t v = 0; v < 3; ++v) {
        _mm_storeu_si128(reinterpret_cast<__m128i*>(counts + 1 + 4 * v), clipCounts[v]);
        for (int32_t ch = 0; ch < 2; ++ch) {
            alignas(16) float p[4], q[4];
            _mm_storeu_ps(p, peaks[ch][v]);
            _mm_storeu_ps(q, shownPeaks[ch][v]);
            for (int32_t k = 0; k < 4; ++k) {
                const int32_t b = 1 + 4 * v + k;
                if (b <= kBands) {
                    mb.clipMax[ch][b] = p[k];
                    mb.clipMaxShown[ch][b] = q[k];
                }
            }
        }
    }
    for (int32_t b = 1; b <= kBands; ++b) mb.clipCount[b] = counts[b];
    if (boost) mb.stereoMeter.add(levelSum, sideSum, counted, boostedSum);
}

void OldMultiband::synthesise(const OldMultibandSettings& s, float* block, bool difference,
                              int32_t lowpassEnd)
{
    const int32_t n = fftSize();
    const int32_t h = halfSize();
    std::memset(sum, 0, sizeof sum);
    const FkFftSpec32* spec = fftSpec(fftOrder());
    const bool direct = !s.clippingEnabled && !s.flatResponse && !s.postFilter;
    bool spectral = false;
    for (int32_t b = 1; b <= kBands; ++b) {
        const float* first = output[b];
        const float* second = output[b] + kSecondChannel;
        if (direct || (!s.postFilter && clipCount[b] == 0 && !s.flatResponse)) {
            for (int32_t i = 0; i < n; ++i) {
                sum[0][i] += first[i];
                sum[1][i] += second[i];
            }
            continue;
        }
        if (!spectral) {
            std::memset(accumulatedA, 0, sizeof accumulatedA);
            std::memset(accumulatedB, 0, sizeof accumulatedB);
            spectral = true;
        }
        // The band's spectra straight from its planar rows (out of place, as
        // from the separated copies before).
        fkFftFwdRToCCS32(first, workA, spec, fftWorkBuffer());
        fkFftFwdRToCCS32(second, workB, spec, fftWorkBuffer());
        const BandShape& shape = shapes[b];
        if (s.flatResponse) {
            accumulateFlatBand(accumulatedA, accumulatedB, workA, workB, shape);
            continue;
        }
        int32_t taper = 3;
        if (b > 2) {
            const int32_t base = n < 384 ? 3 : n <= 2175 ? n / 128 : 16;
            taper = base - static_cast<int32_t>(s.decaySpeed[b] * s.attackSpeed[b] * 20000000.0f +
                                                static_cast<float>(clipCount[b]));
            taper = std::max(taper, std::max((b * n) / 2048, 0));
        }
        int32_t end = std::min(shape.edges.fallEnd, h);
        if (s.lowpassEnabled) end = std::min(end, lowpassEnd);
        accumulateTapered(accumulatedA, accumulatedB, workA, workB, std::max(shape.edges.riseStart, 0), end,
                          taper, 0, h);
    }
    if (spectral)
        addCleanedBands(accumulatedA, accumulatedB, separatedA, separatedB, sum[0], sum[1], fftOrder(),
                        fftWorkBuffer());
    for (int32_t ch = 0; ch < 2; ++ch) {
        float* x = block + ch * kStride;
        if (difference) {
            for (int32_t i = 0; i < n; ++i) x[i] -= sum[ch][i];
        } else {
            std::memcpy(x, sum[ch], sizeof(float) * static_cast<size_t>(n));
        }
    }
}

}  // namespace velorin
