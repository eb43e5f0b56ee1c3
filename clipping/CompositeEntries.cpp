// The composite clipper's pass entries (the first lane clipper's composite
// part): the two-channel pass loop over the stages' row pairs, with MPX
// clip steps in place of the stage's own clips, and the wrappers that run a
// step whole on the calling thread or split it with the lane's worker (by
// halves of the block, or by channel).
#include <algorithm>
#include <cmath>
#include <cstring>

#include "clipping/ClipKernels.h"
#include "clipping/ClipStage.h"
#include "clipping/CompositeClipper.h"
#include "core/ChainJobSlot.h"
#include "core/FftSpecs.h"
#include "platform/FftKit.h"

namespace velorin {
namespace {

constexpr float kFullScale = 32768.0f;
constexpr float kPi = 3.14159265358979f;

// Sub-codes of the worker's half.
enum SubCode : int32_t {
    kClipHalves = 17,
    kCeilingHalves = 20,
    kShapeHalves = 33,
    kShape2xHalves = 34,
    kClipPassHalves = 36,
    kSpectralPassChannel1 = 96,
};

int32_t roundDown8(int32_t x)
{
    return x & ~7;
}

}  // namespace

// ---- Hand-off ----

void CompositeClipper::post(int32_t subCode)
{
    handOff.subCode = subCode;
    postChainJob(jobSlot, jobCode);
}

void CompositeClipper::beginHalves(float* const* channels, bool encoderToo)
{
    prepareHalfSeams(channels[0], channels[1], encoderToo);
    noteWhole(MaskPart::FirstHalf);
    handOff.channels[0] = channels[0];
    handOff.channels[1] = channels[1];
}

void CompositeClipper::waitWorker()
{
    waitChainJob(jobSlot);
}

namespace {

// One stage's fresh analysis; the route reads the values the stage keeps.
void analyzeStage(ClipStage& stage, float* out, const float* signal, const float* reference)
{
    int32_t mediumFade = 0;
    int32_t shortFade = 0;
    int32_t passCount = 0;
    int32_t secondaryPasses = 0;
    float energy = 1.0f;
    stage.loadAndAnalyze(out, signal, reference, &mediumFade, &shortFade, &passCount, &secondaryPasses,
                         &energy);
}

}  // namespace

void CompositeClipper::analyzeChannels(float* out, const float* signal, const float* reference,
                                       int32_t stride)
{
    if (!stages[0] || !stages[1]) return;
    if (!useWorker) {
        for (int32_t c = 0; c < 2; ++c)
            analyzeStage(*stages[c], out + c * stride, signal + c * stride, reference + c * stride);
        return;
    }
    handOff.row = out + stride;
    handOff.alternate = signal + stride;
    handOff.ceiling = reference + stride;
    post(kAnalyzeChannel1);
    analyzeStage(*stages[0], out, signal, reference);
    waitWorker();
}

void CompositeClipper::dispatch()
{
    HandOff& h = handOff;
    switch (h.subCode) {
    case kClipHalves: clipComposite(MaskPart::SecondHalf, h.channels, h.alternate, h.drive); break;
    case kCeilingHalves:
        clipCompositeAtRfRate(MaskPart::SecondHalf, h.channels, compositeEnvelope, h.drive);
        break;
    case kShapeHalves:
        shapeComposite(MaskPart::SecondHalf, h.channels, h.alternate, h.kind, h.drive, h.knee, h.t);
        break;
    case kShape2xHalves:
        shapeComposite2x(MaskPart::SecondHalf, false, h.channels, compositeEnvelope, h.kind, h.drive, h.knee,
                         h.t, h.keepComposite);
        break;
    case kClipPassHalves:
        clipPass(MaskPart::SecondHalf, false, h.channels, compositeEnvelope, h.kind, h.drive, h.knee, h.t,
                 h.iteration, h.iterationCount, h.limitToMask, h.limitToMaskStrict2, 0);
        break;
    case kSpectralPassChannel1: {
        ClipStage& st = *stages[1];
        if (h.transformFirst) st.forward(h.row, h.row);
        st.spectralClipPass(channelSpectrum[1], h.pass, h.cur, h.passCount, h.mediumFadeLength, h.strength,
                            h.shortFadeLength, h.segmentPassLimit, h.oversampled != 0, h.noCurveGain);
        break;
    }
    case kClipIterationsChannel1: stages[1]->clipIterations(channelSpectrum[1], h.t); break;
    case kLimitChannel1: {
        ClipStage& st = *stages[1];
        st.forward(h.channels[1], h.channels[1]);
        st.limitBins(h.channels[1], h.ceiling, h.binCount, h.keepDc, 0, 1.0f);
        st.inverse(h.channels[1], h.channels[1]);
        break;
    }
    case kFinishChannel1: {
        ClipStage& st = *stages[1];
        finishChannel(channelSpectrum[1], 1, h.channels[1], st.sumScratch, st.contribMid, h.count,
                      st.contribUpper, st.contribHigh);
        break;
    }
    case kAnalyzeChannel1: analyzeStage(*stages[1], h.row, h.alternate, h.ceiling); break;
    case kHighCyclesChannel1:
        highBandCyclesChannel(h.channels[1], stages[1]->sumScratch, *stages[1], h.oversampled);
        break;
    default: break;
    }
}

// ---- Wrappers ----

void CompositeClipper::clipChannelsToEnvelope(float* const* channels, const float* envelope,
                                              const float* alternate, bool perChannel, float drive)
{
    if (perChannel) {
        for (int32_t c = 0; c < 2; ++c) {
            ClipStage& st = *stages[c];
            if (st.limiterMode())
                st.computeOvershoot(channels[c], envelope, 1, drive);
            else
                clampToEnvelopeBySwitch(fftSize(), channels[c], envelope, drive, st.params().posFactor,
                                        st.params().negFactor);
        }
        return;
    }
    if (!useWorker) {
        clipComposite(MaskPart::WholeBlock, channels, envelope, drive);
        return;
    }
    beginHalves(channels, false);
    handOff.alternate = alternate;
    handOff.drive = drive;
    post(kClipHalves);
    clipComposite(MaskPart::FirstHalf, channels, alternate, drive);
    waitWorker();
    joinHalfSeams(channels[0], channels[1], envelope, false, drive);
}

void CompositeClipper::clipCompositeToCeiling(float* const* channels, const float* envelope)
{
    if (!useWorker) {
        clipCompositeAtRfRate(MaskPart::WholeBlock, channels, envelope, 8192.0f);
        return;
    }
    beginHalves(channels, false);
    handOff.drive = 8192.0f;
    post(kCeilingHalves);
    clipCompositeAtRfRate(MaskPart::FirstHalf, channels, compositeEnvelope, 8192.0f);
    waitWorker();
    joinHalfSeams(channels[0], channels[1], envelope, false, kFullScale);
}

void CompositeClipper::softClipChannelsToEnvelope(float* const* channels, const float* envelope,
                                                  const float* alternate, bool perChannel, int32_t kind,
                                                  float drive, float knee, float t, uint8_t encoderFlag)
{
    if (perChannel) {
        for (int32_t c = 0; c < 2; ++c)
            stages[c]->softClipToEnvelope(channels[c], envelope, kind, 0, drive, knee);
        return;
    }
    if (!useWorker) {
        shapeComposite(MaskPart::WholeBlock, channels, envelope, kind, drive, knee, t);
        return;
    }
    beginHalves(channels, encoderFlag != 0);
    handOff.alternate = alternate;
    handOff.kind = kind;
    handOff.drive = drive;
    handOff.knee = knee;
    handOff.t = t;
    post(kShapeHalves);
    shapeComposite(MaskPart::FirstHalf, channels, alternate, kind, drive, knee, t);
    waitWorker();
    joinHalfSeams(channels[0], channels[1], envelope, encoderFlag != 0, drive);
}

void CompositeClipper::clipCompositeOversampled(uint8_t spectrumOnly, float* const* channels,
                                                const float* envelope, int32_t kind, float drive, float knee,
                                                float t, uint8_t keepComposite)
{
    if (!useWorker) {
        shapeComposite2x(MaskPart::WholeBlock, spectrumOnly != 0, channels, envelope, kind, drive, knee, t,
                         keepComposite);
        return;
    }
    beginHalves(channels, false);
    handOff.kind = kind;
    handOff.drive = drive;
    handOff.knee = knee;
    handOff.t = t;
    handOff.keepComposite = keepComposite;
    post(kShape2xHalves);
    shapeComposite2x(MaskPart::FirstHalf, false, channels, compositeEnvelope, kind, drive, knee, t,
                     keepComposite);
    waitWorker();
    if (!keepComposite) joinHalfSeams(channels[0], channels[1], envelope, false, 2.0f * drive);
}

void CompositeClipper::runClipPass(float* const* channels, const float* envelope, int32_t kind,
                                   int32_t iteration, int32_t iterationCount, float drive, float knee,
                                   float t, uint8_t limitToMask, uint8_t limitToMaskStrict2)
{
    if (!useWorker) {
        clipPass(MaskPart::WholeBlock, true, channels, envelope, kind, drive, knee, t, iteration,
                 iterationCount, limitToMask, limitToMaskStrict2, 0);
        return;
    }
    beginHalves(channels, false);
    // What both halves read of the mask stage is made here, before the
    // worker starts: the soft-clip table of the pass, the mask's order, its
    // settings and its tables (current or legacy; the first half would
    // otherwise rebuild them while the second half reads them), and the RF
    // gains' start on their first use.
    fillRfGainOnce();
    if ((limitToMask || limitToMaskStrict2) && iteration >= maskFirstIteration)
        buildSoftClipTable(iterationCount - maskFirstIteration);
    if (mask) {
        mask->setSampleRate(4.0f * sampleRate());
        if (mask->fftOrder() != fftOrder()) mask->setOrder(fftOrder());
        if (limitToMask || limitToMaskStrict2)
            maskStage(MaskPart::WholeBlock, nullptr, iteration, iterationCount, limitToMaskStrict2);
    }
    handOff.kind = kind;
    handOff.drive = drive;
    handOff.knee = knee;
    handOff.t = t;
    handOff.iteration = iteration;
    handOff.iterationCount = iterationCount;
    handOff.limitToMask = limitToMask;
    handOff.limitToMaskStrict2 = limitToMaskStrict2;
    post(kClipPassHalves);
    clipPass(MaskPart::FirstHalf, false, channels, compositeEnvelope, kind, drive, knee, t, iteration,
             iterationCount, limitToMask, limitToMaskStrict2, 0);
    waitWorker();
    joinHalfSeams(channels[0], channels[1], envelope, false, 4.0f * drive);
    taperAsymmetrySeams();
}

void CompositeClipper::taperAsymmetrySeams()
{
    if (!encoder || !encoder->asymmetryKept()) return;
    // Each half's row is its own period: at the seams (the block's edges
    // and its middle) the two do not meet. The row fades to nothing at
    // each, over the halves' seam length, so that it has no step there.
    int32_t c = 0;
    int32_t d = 0;
    seamLengths(&c, &d);
    const int32_t n = fftSize();
    const int32_t length = std::min(4 * d, n);
    float* const q = encoder->asymmetryRow();
    for (int32_t i = 0; i < length; ++i) {
        const float g = 0.5f - 0.5f * std::cos(kPi * static_cast<float>(i) / static_cast<float>(length));
        q[i] *= g;
        q[2 * n - 1 - i] *= g;
        q[2 * n + i] *= g;
        q[4 * n - 1 - i] *= g;
    }
}

// ---- Band routines of the entries ----

void CompositeClipper::fftBandFilterPair(const float* spectrum0, const float* spectrum1, float* const* out,
                                         float f1, float f2, float f3, float f4)
{
    const int32_t n = fftSize();
    const int32_t half = n / 2;
    const float fs = std::max(sampleRate(), 1.0f);
    // Edge bins above half the rate are limited to n/2.
    auto bin = [&](float f) {
        if (!(f >= 0.0f)) return half;
        const float b = static_cast<float>(n) * f / fs;
        return b < static_cast<float>(half) ? static_cast<int32_t>(b) : half;
    };
    const int32_t m = bin(f1);
    const int32_t o = bin(f2);
    const int32_t t = bin(f3);
    const int32_t h = bin(f4);
    const float* inputs[2] = {spectrum0, spectrum1};
    for (int32_t c = 0; c < 2; ++c) {
        const float* in = inputs[c];
        float* x = out[c];
        for (int32_t k = 0; k < m; ++k) x[2 * k] = x[2 * k + 1] = 0.0f;
        for (int32_t k = m; k < o; ++k) {
            const float g = static_cast<float>(k - m) / static_cast<float>(o - m + 1);
            x[2 * k] = in[2 * k] * g;
            x[2 * k + 1] = in[2 * k + 1] * g;
        }
        for (int32_t k = o; k < t; ++k) {
            x[2 * k] = in[2 * k];
            x[2 * k + 1] = in[2 * k + 1];
        }
        for (int32_t k = t; k < h; ++k) {
            const float g = 1.0f - static_cast<float>(k - t) / static_cast<float>(h - t + 1);
            x[2 * k] = in[2 * k] * g;
            x[2 * k + 1] = in[2 * k + 1] * g;
        }
        for (int32_t k = h; k <= half; ++k) x[2 * k] = x[2 * k + 1] = 0.0f;
        fkFftInvCCSToR32(x, x, fftSpec(fftOrder()), fftWorkBuffer());
    }
}

void CompositeClipper::limitBandToEnvelope(int32_t row)
{
    const int32_t n = fftSize();
    ClipStage* st[2] = {stages[0], stages[1]};
    float* r[2] = {st[0]->workRow(row), st[1]->workRow(row)};
    float* band[2] = {st[0]->fourthBand, st[1]->fourthBand};
    if (parameters.stageMode != 0) {
        for (int32_t c = 0; c < 2; ++c) st[c]->forward(r[c], channelSpectrum[c]);
        fftBandFilterPair(channelSpectrum[0], channelSpectrum[1], band, 5000.0f, 6000.0f, -1.0f, -1.0f);
    } else {
        for (int32_t c = 0; c < 2; ++c) {
            st[c]->forward(r[c], band[c]);
            st[c]->bandMaskSloped(band[c], parameters.bandStepLowHz, parameters.bandStepHighHz);
            st[c]->inverse(band[c], band[c]);
        }
    }
    for (int32_t c = 0; c < 2; ++c)
        for (int32_t i = 0; i < n; ++i) r[c][i] -= band[c][i];
    for (int32_t c = 0; c < 2; ++c) st[c]->clampToSegmentEnvelope(band[c]);
    for (int32_t c = 0; c < 2; ++c)
        for (int32_t i = 0; i < n; ++i) r[c][i] += band[c][i];
}

void CompositeClipper::bassCorrection(int32_t row)
{
    const int32_t n = fftSize();
    const float* e = mainEnvelope;
    for (int32_t c = 0; c < 2; ++c) {
        ClipStage& st = *stages[c];
        std::memcpy(st.workBand, st.workRow(row), static_cast<size_t>(n) * sizeof(float));
        std::fill(st.thirdBand, st.thirdBand + n, 0.0f);
        std::fill(st.fourthBand, st.fourthBand + n, 0.0f);
    }
    for (int32_t c = 0; c < 2; ++c)
        stages[c]->fftMoveBand(stages[c]->workBand, stages[c]->thirdBand, 150.0f, 300.0f);
    for (int32_t c = 0; c < 2; ++c)
        stages[c]->fftMoveBand(stages[c]->thirdBand, stages[c]->fourthBand, 2000.0f, 2500.0f);
    for (int32_t c = 0; c < 2; ++c) {
        ClipStage& st = *stages[c];
        float* a = st.workBand;
        const float* b = st.thirdBand;
        const float* h = st.fourthBand;
        for (int32_t i = 0; i < n; ++i) {
            const float z = kFullScale * e[i];
            a[i] = std::clamp(a[i] + b[i] + h[i], -z, z) - std::clamp(a[i] + b[i], -z, z);
        }
    }
    const float k = parameters.lowCorrectionFactor;
    for (int32_t c = 0; c < 2; ++c) {
        ClipStage& st = *stages[c];
        float* a = st.workBand;
        float* b = st.thirdBand;
        st.forward(a, a);
        st.fftBandMask(a, 0.0f, 0.0f, 150.0f, 300.0f);
        st.inverse(a, a);
        st.forward(st.workRow(row), b);
        st.fftBandMask(b, 0.0f, 0.0f, 150.0f, 300.0f);
        st.inverse(b, b);
        for (int32_t i = 0; i < n; ++i) {
            const float x = a[i];
            const float g = b[i];
            if (x > 0.0f && g <= 0.0f)
                a[i] = std::min(-g, k * x);
            else if (x < 0.0f && g >= 0.0f)
                a[i] = std::max(-g, k * x);
            else
                a[i] = 0.0f;
        }
    }
    for (int32_t c = 0; c < 2; ++c)
        stages[c]->gateBelowPeakFraction(channelSpectrum[c], stages[c]->workBand, parameters.gateFraction);
    for (int32_t c = 0; c < 2; ++c) {
        ClipStage& st = *stages[c];
        float* a = st.workBand;
        st.forward(a, a);
        st.fftBandMask(a, 0.0f, 0.0f, 80.0f, 220.0f);
        st.inverse(a, a);
        float* x = st.workRow(row);
        for (int32_t i = 0; i < n; ++i) x[i] += a[i];
    }
}

void CompositeClipper::lowsReclip(int32_t row, float a)
{
    const int32_t n = fftSize();
    const int32_t half = n / 2;
    const float nf = static_cast<float>(n);
    const float fs = std::max(sampleRate(), 1.0f);
    const float f = parameters.highsEdgeA0 + a * parameters.highsEdgeA1;
    const int32_t stop = roundDown8(static_cast<int32_t>(f * nf / fs) + 7);
    const int32_t w = std::max(8, roundDown8(static_cast<int32_t>(500.0f * nf / fs) + 7));
    if (!(stop - 2 * w > 0 && stop < half)) return;
    const int32_t d = stop - 2 * w;
    const int32_t e = stop - w;
    ClipStage& s0 = *stages[0];
    const float level = kFullScale * parameters.lowsClipLevel;
    for (int32_t c = 0; c < 2; ++c) {
        ClipStage& st = *stages[c];
        float* x = st.workRow(row);
        float* l = st.workBand;
        st.forward(x, x);
        std::memcpy(l, x, static_cast<size_t>(2 * e) * sizeof(float));
        for (int32_t j = 0; j < w; ++j) {
            const float v = static_cast<float>(w - j) / static_cast<float>(w + 1);
            l[2 * (e + j)] = x[2 * (e + j)] * v;
            l[2 * (e + j) + 1] = x[2 * (e + j) + 1] * v;
        }
        std::fill(l + 2 * stop, l + n + 2, 0.0f);
        st.inverse(l, l);
        // The clamp takes stage 0's limiter test and factors for both channels.
        s0.clampToEnvelopeInPlace(l, mainEnvelope, 0, level);
        st.forward(l, l);
        std::memcpy(x, l, static_cast<size_t>(2 * d) * sizeof(float));
        for (int32_t j = 0; j < w; ++j) {
            const float v = static_cast<float>(w - j) / static_cast<float>(w + 1);
            x[2 * (d + j)] = v * l[2 * (d + j)] + (1.0f - v) * x[2 * (d + j)];
            x[2 * (d + j) + 1] = v * l[2 * (d + j) + 1] + (1.0f - v) * x[2 * (d + j) + 1];
        }
        st.inverse(x, x);
    }
}

int32_t CompositeClipper::spectralPasses(const EntryCall& call, int32_t pass, int32_t cur,
                                         bool transformFirst)
{
    const float strengthL = call.entryA ? call.strength[0] : 0.0f;
    const float strengthR = call.entryA ? call.strength[1] : 0.0f;
    const int32_t segmentLimit = call.entryA ? call.segmentPassLimit : 0;
    const uint8_t noCurveGain = call.entryA ? call.noCurveGain : 1;
    const bool ready = call.oversampled != 0;
    if (!useWorker) {
        int32_t result = cur;
        for (int32_t c = 0; c < 2; ++c) {
            ClipStage& st = *stages[c];
            if (transformFirst) st.forward(st.workRow(cur), st.workRow(cur));
            result = st.spectralClipPass(call.work, pass, cur, call.passCount, call.mediumFadeLength,
                                         c == 0 ? strengthL : strengthR, call.shortFadeLength, segmentLimit,
                                         ready, noCurveGain);
        }
        return result;
    }
    HandOff& h = handOff;
    h.pass = pass;
    h.cur = cur;
    h.passCount = call.passCount;
    h.mediumFadeLength = call.mediumFadeLength;
    h.shortFadeLength = call.shortFadeLength;
    h.segmentPassLimit = segmentLimit;
    h.oversampled = call.oversampled;
    h.strength = strengthR;
    h.transformFirst = transformFirst ? 1 : 0;
    h.row = stages[1]->workRow(cur);
    h.noCurveGain = noCurveGain;
    post(kSpectralPassChannel1);
    ClipStage& st = *stages[0];
    if (transformFirst) st.forward(st.workRow(cur), st.workRow(cur));
    const int32_t result = st.spectralClipPass(channelSpectrum[0], pass, cur, call.passCount,
                                               call.mediumFadeLength, strengthL, call.shortFadeLength,
                                               segmentLimit, ready, noCurveGain);
    waitWorker();
    return result;
}

// ---- Entries ----

int32_t CompositeClipper::processA(float* work, uint8_t oversampled, int32_t shortFadeLength,
                                   int32_t mediumFadeLength, int32_t passCount, float strengthL,
                                   float strengthR, int32_t twoXPassCount, int32_t segmentPassLimit,
                                   uint8_t limitToMask, uint8_t limitToMaskStrict2, uint8_t noCurveGain,
                                   uint8_t encoderFlag)
{
    EntryCall call;
    call.work = work;
    call.oversampled = oversampled;
    call.shortFadeLength = shortFadeLength;
    call.mediumFadeLength = mediumFadeLength;
    call.passCount = passCount;
    call.strength[0] = strengthL;
    call.strength[1] = strengthR;
    call.twoXPassCount = twoXPassCount;
    call.segmentPassLimit = segmentPassLimit;
    call.limitToMask = limitToMask;
    call.limitToMaskStrict2 = limitToMaskStrict2;
    call.noCurveGain = noCurveGain;
    call.encoderFlag = encoderFlag;
    call.entryA = true;
    return runEntry(call);
}

int32_t CompositeClipper::processB(float* work, uint8_t oversampled, int32_t shortFadeLength,
                                   int32_t mediumFadeLength, int32_t passCount, int32_t twoXPassCount)
{
    EntryCall call;
    call.work = work;
    call.oversampled = oversampled;
    call.shortFadeLength = shortFadeLength;
    call.mediumFadeLength = mediumFadeLength;
    call.passCount = passCount;
    call.twoXPassCount = twoXPassCount;
    call.noCurveGain = 1;
    call.entryA = false;
    return runEntry(call);
}

// The values the pass loop's steps share: the call, the first pass, the
// encoder flag of the MPX steps, the level factor G of the pre-passes and
// the steps' counters.
struct CompositeClipper::EntryRun {
    const EntryCall& call;
    int32_t start;
    uint8_t extraFlag;
    float g;
    int32_t c1 = 0;
    int32_t c2 = 0;
    int32_t c3 = 0;
    int32_t cT = 0;
};

namespace {

// A step counter: 1 on pass 0, else one more.
int32_t bumpCounter(int32_t& counter, int32_t pass)
{
    counter = pass == 0 ? 1 : counter + 1;
    return counter;
}

}  // namespace

int32_t CompositeClipper::runEntry(EntryCall call)
{
    if (!stages[0] || !stages[1] || !mainEnvelope) return 0;
    if (!compositeEnvelope) compositeEnvelope = mainEnvelope;
    const ClipParameters& q = parameters;
    const int32_t passCount = call.passCount;
    const uint8_t extraFlag = call.entryA ? call.encoderFlag : 0;
    const int32_t start = -(std::max(q.prePassCount, 0) + std::max(q.extraPrePasses, 0));

    const float g = entrySetUp(call, start);
    // A.8: the pre-shaping runs leave row pair 0 as it was; what stays is
    // the state the MPX steps keep.
    if (call.entryA && q.compositeMode <= 3 && call.encoderFlag) preShapeRuns();
    if (passCount <= start) {
        stepEncoderFlag = 0;
        return 0;
    }

    EntryRun run{call, start, extraFlag, g};
    int32_t cur = 0;
    for (int32_t pass = start; pass < passCount; ++pass) cur = entryPass(run, pass, cur);
    return cur;
}

float CompositeClipper::entrySetUp(EntryCall& call, int32_t start)
{
    const ClipParameters& q = parameters;
    ClipStage& s0 = *stages[0];
    ClipStage& s1 = *stages[1];
    ClipStage* st[2] = {&s0, &s1};
    const int32_t n = fftSize();
    const int32_t passCount = call.passCount;

    // A.1 to A.3: the RF gain, the measured share; no oversampled recovery
    // with the mask.
    const ClipperSettings defaults;
    const ClipperSettings& s = settings ? *settings : defaults;
    buildEnvelopeGainCurve(n);
    analysisFraction = analysisFractionOf(0, n, q.compositeMode, s.analysisFractionLimit);
    if (call.entryA && (call.limitToMask || call.limitToMaskStrict2)) call.twoXPassCount = 0;

    // A.4 to A.7: the input spectra, the overclip table, the level factor G
    // of the pre-passes and the first iteration of the mask stage.
    if (q.prePassCount > 0 || start < 0) {
        for (int32_t c = 0; c < 2; ++c) st[c]->forward(st[c]->workRow(0), inputSpectra[c]);
    }
    buildOverclipFactors(passCount);
    float g = 1.0f;
    if (q.prePassCount > 0) {
        for (int32_t c = 0; c < 2; ++c) st[c]->forward(st[c]->workRow(0), st[c]->workRow(1));
        g = bandLevelFactor(s0.workRow(1), s1.workRow(1), q.bandRatioWeight);
    }
    maskFirstIteration = firstMaskIteration(passCount, q.compositeMode);
    return g;
}

void CompositeClipper::preShapeRuns()
{
    const ClipParameters& q = parameters;
    const int32_t n = fftSize();
    float* rows0[2] = {stages[0]->workRow(0), stages[1]->workRow(0)};
    for (int32_t c = 0; c < 2; ++c)
        std::memcpy(blockSave[c], rows0[c], static_cast<size_t>(n) * sizeof(float));
    int32_t count = q.preShapeCount;
    if (q.compositeMode >= 2) count = std::min(count, 3);
    const float step = 1.0f / static_cast<float>(std::max(count, 2) - 1);
    for (int32_t i = 0; i < count; ++i) {
        parameters.partialClipMode = 1;
        stepEncoderFlag = 1;
        clipCompositeOversampled(0, rows0, mainEnvelope, i + 1, 16384.0f, static_cast<float>(i) * step,
                                 1.0f + 2.0f * static_cast<float>(i) / static_cast<float>(count), 1);
        for (int32_t c = 0; c < 2; ++c)
            std::memcpy(rows0[c], blockSave[c], static_cast<size_t>(n) * sizeof(float));
    }
    stepEncoderFlag = 0;
}

int32_t CompositeClipper::entryPass(EntryRun& run, int32_t pass, int32_t cur)
{
    const ClipParameters& q = parameters;
    ClipStage& s0 = *stages[0];
    ClipStage& s1 = *stages[1];
    const int32_t passCount = run.call.passCount;
    const float progress = static_cast<float>(std::max(pass, 1) - 1) /
                           static_cast<float>(std::max(passCount, 3) - 2);
    parameters.partialClipMode = pass < 0 ? 0 : q.mainPassOverclip;
    if (q.stageMode != 0) {
        smoothBinsForPass(s0, pass);
        smoothBinsForPass(s1, pass);
    }
    bumpCounter(run.cT, pass);
    float* x[2] = {s0.workRow(cur), s1.workRow(cur)};
    float a = 0.0f;
    const int32_t u = pass - run.start;
    const bool transformFirst = pass < 0 ? prePassStep(run, pass, cur, x, progress, &a)
                                         : mainPassStep(run, pass, cur, x, progress);
    stepEncoderFlag = 0;

    // E. The spectral clip pass.
    cur = spectralPasses(run.call, pass, cur, transformFirst);

    if (pass == 0 && q.blendPass && q.blendWeights)
        blendWithSavedInput(cur);
    else if (pass < 0)
        prePassCrossfade(pass, u, a, cur);
    return cur;
}

bool CompositeClipper::prePassStep(EntryRun& run, int32_t pass, int32_t cur, float* const* x, float progress,
                                   float* a)
{
    // C. A pre-pass: level, bass handling and the step.
    const ClipParameters& q = parameters;
    const EntryCall& call = run.call;
    const int32_t u = pass - run.start;
    const uint8_t extraFlag = run.extraFlag;
    float ex = run.g;
    if (q.highsCyclesOn != 0) {
        *a = static_cast<float>(-pass - 1) / static_cast<float>(std::max(q.prePassCount, 2) - 1);
        if (*a <= 1.0f) {
            ex = (q.highsLevelSlope * *a + 1.0f) * run.g;
            if (u >= q.bassSplitStart) {
                if (q.bassSplitOn) bassCorrection(cur);
                if (q.lowsReclipOn && (q.stageMode == 1 || *a < 0.1f)) lowsReclip(cur, *a);
            }
        }
    }
    if (call.oversampled && (!q.mainPassOverclip || pass >= maskFirstIteration - 1)) {
        stepEncoderFlag = extraFlag;
        runClipPass(x, mainEnvelope, bumpCounter(run.c3, pass), run.cT, call.passCount, 8192.0f * ex,
                    progress, 1.0f, 0, 0);
        return useWorker != 0;
    }
    const bool perChannel = q.compositeMode > 2;
    const uint8_t extra = perChannel ? static_cast<uint8_t>(q.compositeMode == 3 && extraFlag) : extraFlag;
    stepEncoderFlag = extra;
    softClipChannelsToEnvelope(x, mainEnvelope, compositeEnvelope, perChannel, bumpCounter(run.c1, pass),
                               kFullScale * ex, progress, 1.0f, extra);
    return call.oversampled != 0;
}

bool CompositeClipper::mainPassStep(EntryRun& run, int32_t pass, int32_t cur, float* const* x, float progress)
{
    // D. A main pass.
    const ClipParameters& q = parameters;
    const EntryCall& call = run.call;
    const int32_t n = fftSize();
    const int32_t passCount = call.passCount;
    const uint8_t extraFlag = run.extraFlag;
    ClipStage* st[2] = {stages[0], stages[1]};
    if (pass == 0) {
        const float softLevel = st[0]->params().softClipLevel;
        if (softLevel != 0.0f) {
            for (int32_t c = 0; c < 2; ++c)
                st[c]->softClipAndFilter(x[c], mainEnvelope, kFullScale * softLevel);
        }
        if (q.blendPass) {
            for (int32_t c = 0; c < 2; ++c) {
                if (float* saved = st[c]->savedSignal) {
                    std::memcpy(saved, x[c], static_cast<size_t>(n + 1) * sizeof(float));
                    saved[n + 1] = 0.0f;
                }
            }
        }
    }
    if (q.bandStepOn && pass >= 1 && pass < q.bandStepPasses) limitBandToEnvelope(cur);
    const float shape2 = q.mainPassOverclip && pass >= 2 ? overclipFactor(pass) : 1.0f;
    const bool late = pass >= passCount - q.latePassCount || pass >= maskFirstIteration - 1;
    enum class Step { W1, W2, W3 } step = Step::W1;
    if (call.oversampled) {
        if (!q.mainPassOverclip || late) step = pass < call.twoXPassCount ? Step::W2 : Step::W3;
    }
    stepEncoderFlag = extraFlag;
    switch (step) {
    case Step::W1:
        softClipChannelsToEnvelope(x, mainEnvelope, compositeEnvelope, false, bumpCounter(run.c1, pass),
                                   kFullScale, progress, shape2, extraFlag);
        return call.oversampled != 0;
    case Step::W2:
        clipCompositeOversampled(1, x, mainEnvelope, bumpCounter(run.c2, pass), 16384.0f, progress, shape2,
                                 0);
        return useWorker != 0;
    case Step::W3:
        runClipPass(x, mainEnvelope, bumpCounter(run.c3, pass), run.cT, passCount, 8192.0f, progress, shape2,
                    call.entryA ? call.limitToMask : 0, call.entryA ? call.limitToMaskStrict2 : 0);
        return useWorker != 0;
    }
    return false;
}

void CompositeClipper::blendWithSavedInput(int32_t cur)
{
    // D.3: the blend with the saved pass-0 input.
    const ClipParameters& q = parameters;
    const int32_t half = fftSize() / 2;
    for (int32_t c = 0; c < 2; ++c) {
        ClipStage& sc = *stages[c];
        float* saved = sc.savedSignal;
        if (!saved) continue;
        float* r = sc.workRow(cur);
        sc.forward(r, r);
        sc.forward(saved, saved);
        for (int32_t k = 0; k <= half; ++k) {
            const float w = q.blendWeights[k];
            r[2 * k] = (1.0f - w) * r[2 * k] + w * saved[2 * k];
            r[2 * k + 1] = (1.0f - w) * r[2 * k + 1] + w * saved[2 * k + 1];
        }
        sc.inverse(r, r);
    }
}

void CompositeClipper::prePassCrossfade(int32_t pass, int32_t u, float a, int32_t cur)
{
    // C.4: the crossfade with the input spectra.
    const ClipParameters& q = parameters;
    float d1 = 0.0f;
    float d2 = 0.0f;
    bool last = false;
    if (u < q.bassSplitStart) {
        const float strength = q.bassSplitStart != 1 && q.highsCyclesOn != 0
                                   ? 1.0f - static_cast<float>(u) / static_cast<float>(q.bassSplitStart - 1)
                                   : 0.0f;
        float r = q.rangeStartHz;
        if (r >= 30.0f) r -= (r - 30.0f) * strength;
        d1 = std::max(0.0f, r);
        d2 = 1.5f * d1;
        last = u + 1 == q.bassSplitStart;
    }
    float lo = 2400.0f;
    float hi = 4800.0f;
    if (q.highsCyclesOn != 0) {
        if (a > 1.0f) {
            lo = 24000.0f;
            hi = 48000.0f;
        } else {
            lo = q.highsEdgeA0 + a * q.highsEdgeA1;
            hi = pass == -1 ? q.lastTopBaseHz + a * q.lastTopSlopeHz : q.highsEdgeB0 + a * q.highsEdgeB1;
        }
    }
    for (int32_t c = 0; c < 2; ++c) {
        ClipStage& sc = *stages[c];
        float* r = sc.workRow(cur);
        sc.forward(r, r);
        sc.spectrumCrossfadeRange(inputSpectra[c], r, last, lo, hi, d1, d2);
        sc.inverse(r, r);
    }
}

}  // namespace velorin
