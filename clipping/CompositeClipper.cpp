#include "clipping/CompositeClipper.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "clipping/ClipperCore.h"
#include "core/AssertLog.h"
#include "core/CpuFeatures.h"
#include "core/FftSpecs.h"
#include "core/ZeroedAlloc.h"
#include "platform/FftKit.h"

namespace velorin {

namespace {

constexpr float kPi = 3.14159265358979f;

int32_t orderOf(int32_t length)
{
    int32_t order = 0;
    while ((1 << order) < length) ++order;
    return order;
}

}  // namespace

AlignedPtr<CompositeClipper> CompositeClipper::create(const ClipperSettings* settings)
{
    AlignedPtr<CompositeClipper> clipper = makeAlignedZeroed<CompositeClipper>(settings);
    if (clipper && !clipper->prepare(BlockSpec{})) {
        // Without its mask the clipper can't measure: no composite part.
        std::fprintf(stderr, "Composite clipper: no RF mask, the composite part is left out.\n");
        return nullptr;
    }
    return clipper;
}

CompositeClipper::CompositeClipper(const ClipperSettings* s) : settings(s)
{
    setOrder(kMaxOrder);
    // A pass before any curve was bound measures the composite itself: the
    // gains are 1 from their first use on (fillRfGainOnce).
    DspModule::reset();
    CompositeClipper::reset();
}

bool CompositeClipper::prepare(const BlockSpec& spec)
{
    if (mask) return true;
    if (!maskMemory[0].allocate(false) || !maskMemory[1].allocate(false)) return false;
    void* storage = allocAligned64(static_cast<int32_t>(sizeof(RfSpectrumMask)));
    if (storage) mask = ::new (storage) RfSpectrumMask(&maskMemory[0], &maskMemory[1]);
    if (mask && !mask->prepare(spec)) {
        mask->~RfSpectrumMask();
        freeAligned(mask);
        mask = nullptr;
    }
    return mask != nullptr;
}

void CompositeClipper::fillRfGainOnce()
{
    if (rfGainFilled) return;
    std::fill(rfGain, rfGain + kRfFloats, 1.0f);
    rfGainFilled = 1;
}

CompositeClipper::~CompositeClipper()
{
    if (mask) {
        mask->~RfSpectrumMask();
        freeAligned(mask);
        mask = nullptr;
    }
    maskMemory[1].release();
    maskMemory[0].release();
}

void CompositeClipper::reset()
{
    DspModule::reset();
    useWorker = 0;
    static_cast<ClipParameterTable&>(parameters) = ClipParameterTable{};
    driveMemory = 1.0f;
    cachedPassCount = -1;
}

void CompositeClipper::setOrder(int32_t order)
{
    AssertLog(order <= kMaxOrder, "CompositeClipper::setOrder: order above 12");
    setFftOrder(std::clamp(order, 3, kMaxOrder));
}

uint8_t* CompositeClipper::workOf(MaskPart part) const
{
    if (part == MaskPart::FirstHalf) return fftWorkBuffer();
    return secondFftBuffer ? secondFftBuffer : fftWorkBuffer();
}

void CompositeClipper::noteWhole(MaskPart part)
{
    const int8_t whole = part == MaskPart::FirstHalf || part == MaskPart::SecondHalf ? 0 : 1;
    if (whole == lastWhole) return;
    lastWhole = whole;
    for (PartScratch& s : scratch) {
        s.channelKey[0][0] = s.channelKey[0][1] = s.channelKey[1][0] = s.channelKey[1][1] = -1;
        s.compositeKey[0] = s.compositeKey[1] = -1;
        s.twiceKey[0] = s.twiceKey[1] = -1;
    }
}

// ---- Resampling ----

namespace {

// Zero-fill interpolation by `factor` of m samples: forward m points into
// spectrum, floats m + 2 .. factor m + 1 zero (written when the key
// changes), inverse of factor m points into out.
void zeroFillUp(const float* in, float* out, float* spectrum, int32_t* key, int32_t m, int32_t factor,
                uint8_t* work)
{
    const int32_t order = orderOf(m);
    fkFftFwdRToCCS32(in, spectrum, fftSpec(order), work);
    if (key[0] != m + 2 || key[1] != factor * m + 1) {
        std::fill(spectrum + m + 2, spectrum + factor * m + 2, 0.0f);
        key[0] = m + 2;
        key[1] = factor * m + 1;
    }
    fkFftInvCCSToR32(spectrum, out, fftSpec(order + orderOf(factor)), work);
}

// Decimation by `factor` of factor m samples: everything above the new
// Nyquist frequency is dropped.
void truncateDown(const float* in, float* out, float* spectrum, int32_t m, int32_t factor, uint8_t* work)
{
    const int32_t order = orderOf(m);
    fkFftFwdRToCCS32(in, spectrum, fftSpec(order + orderOf(factor)), work);
    fkFftInvCCSToR32(spectrum, out, fftSpec(order), work);
}

}  // namespace

void CompositeClipper::upsampleStereo4x(MaskPart part, const float* in1, const float* in2, float* out1,
                                        float* out2)
{
    noteWhole(part);
    const int32_t n = fftSize();
    const bool whole = part != MaskPart::FirstHalf && part != MaskPart::SecondHalf;
    const int32_t m = whole ? n : n / 2;
    const int32_t start = part == MaskPart::SecondHalf ? n / 2 : 0;
    PartScratch& s = scratch[partIndex(part)];
    uint8_t* work = workOf(part);
    zeroFillUp(in1 + start, out1 + 4 * start, s.channel[0], s.channelKey[0], m, 4, work);
    zeroFillUp(in2 + start, out2 + 4 * start, s.channel[1], s.channelKey[1], m, 4, work);
}

// The part's span of `in` up by `factor` through the zero-fill filter of
// `spectrum` (its cache key `key`) into out.
void CompositeClipper::spanUp(MaskPart part, const float* in, float* out, float* spectrum, int32_t* key,
                              int32_t factor)
{
    noteWhole(part);
    const CompositeSpan span = compositeSpan(part, fftSize());
    zeroFillUp(in + span.start, out + factor * span.start, spectrum, key, span.count, factor, workOf(part));
}

// The part's span of `in` (at `factor` times the rate) down into out.
void CompositeClipper::spanDown(MaskPart part, const float* in, float* out, int32_t factor)
{
    const CompositeSpan span = compositeSpan(part, fftSize());
    truncateDown(in + factor * span.start, out + span.start, scratch[partIndex(part)].decimation, span.count,
                 factor, workOf(part));
}

void CompositeClipper::upsampleComposite4x(MaskPart part, const float* in, float* out)
{
    PartScratch& s = scratch[partIndex(part)];
    spanUp(part, in, out, s.composite, s.compositeKey, 4);
}

void CompositeClipper::downsampleComposite4x(MaskPart part, const float* in, float* out)
{
    spanDown(part, in, out, 4);
}

void CompositeClipper::twiceUp(MaskPart part, const float* in, float* out)
{
    PartScratch& s = scratch[partIndex(part)];
    spanUp(part, in, out, s.twice, s.twiceKey, 2);
}

void CompositeClipper::twiceDown(MaskPart part, const float* in, float* out)
{
    spanDown(part, in, out, 2);
}

void CompositeClipper::pilotLowpassAndDecimate(MaskPart part, float* a, float* b, float* out1, float* out2,
                                               bool spectrumOnly)
{
    const int32_t n = fftSize();
    const bool whole = part != MaskPart::FirstHalf && part != MaskPart::SecondHalf;
    const float f = std::max(1.0f, sampleRate());
    const int32_t k175 = static_cast<int32_t>(17500.0f * static_cast<float>(n) / f);
    const int32_t k187 = static_cast<int32_t>(18700.0f * static_cast<float>(n) / f);
    const int32_t lo = 2 * k175 / 4;
    const int32_t hi = 2 * k187 / 4;
    const int32_t length = whole ? 4 * n : 2 * n;  // 4x samples of the part
    const int32_t start = part == MaskPart::SecondHalf ? 2 * n : 0;
    const int32_t loF = whole ? 4 * lo : 2 * lo;
    const int32_t hiF = whole ? 4 * hi : 2 * hi;
    const int32_t top = whole ? n : n / 2;
    const int32_t outStart = part == MaskPart::SecondHalf ? n / 2 : 0;
    PartScratch& s = scratch[partIndex(part)];
    uint8_t* work = workOf(part);
    const int32_t order = orderOf(length);
    float* inputs[2] = {a, b};
    float* outputs[2] = {out1, out2};
    for (int32_t c = 0; c < 2; ++c) {
        float* spectrum = s.pilot[c];
        fkFftFwdRToCCS32(inputs[c] + start, spectrum, fftSpec(order), work);
        const float span = static_cast<float>(hiF - loF + 1);
        for (int32_t j = loF; j < hiF && j + 1 <= length + 1; j += 2) {
            const float g = static_cast<float>(hiF - j) / span;
            spectrum[j] *= g;
            spectrum[j + 1] *= g;
        }
        for (int32_t j = std::max(hiF, 0); j <= top + 1 && j < length + 2; ++j) spectrum[j] = 0.0f;
        // The whole spectrum, the Nyquist bin's imaginary part (zero) too:
        // the next step reads n + 2 floats, and a stale last float would
        // come from the row's earlier contents.
        if (spectrumOnly)
            std::memcpy(outputs[c] + outStart, spectrum, static_cast<size_t>(top + 2) * sizeof(float));
        else
            fkFftInvCCSToR32(spectrum, outputs[c] + outStart, fftSpec(order - 2), work);
    }
}

// ---- Clip kernels ----

void CompositeClipper::clampGroups(float* u, const float* envelope, float x, int32_t j0, int32_t j1) const
{
    for (int32_t j = j0; j < j1; ++j) {
        const float l = x * envelope[j];
        for (int32_t i = 0; i < 4; ++i) u[4 * j + i] = std::min(std::max(u[4 * j + i], -l), l);
    }
}

void CompositeClipper::clampRfGroups(float* u, const float* envelope, float x, int32_t j0, int32_t j1) const
{
    if (useSse.load(std::memory_order_relaxed)) {
        j0 &= ~3;
        j1 &= ~3;
    }
    for (int32_t j = j0; j < j1; ++j) {
        const float l = x * envelope[j];
        for (int32_t i = 0; i < 16; ++i) u[16 * j + i] = std::min(std::max(u[16 * j + i], -l), l);
    }
}

void CompositeClipper::partialClip(float* u, const float* envelope, float x, float t, int32_t s, int32_t j0,
                                   int32_t j1) const
{
    if (useSse.load(std::memory_order_relaxed)) {
        j0 &= ~3;
        j1 &= ~3;
    }
    for (int32_t j = j0; j < j1; ++j) {
        const float l = x * envelope[j];
        for (int32_t i = 0; i < s; ++i) {
            float& v = u[s * j + i];
            const float ov = v - std::min(std::max(v, -l), l);
            const float y = v - t * ov;
            v = v > 0.0f ? std::max(y, 0.0f) : (v < 0.0f ? std::min(y, 0.0f) : v);
        }
    }
}

void CompositeClipper::hardClipWithResidue(float* u, const float* envelope, float x, int32_t s, int32_t j0,
                                           int32_t j1)
{
    if (useSse.load(std::memory_order_relaxed)) {
        j0 &= ~3;
        j1 &= ~3;
    }
    for (int32_t j = j0; j < j1; ++j) {
        const float l = x * envelope[j];
        for (int32_t i = 0; i < s; ++i) {
            const int32_t k = s * j + i;
            const float c = std::min(std::max(u[k], -l), l);
            residue[k] = std::fabs(u[k] - c);
            u[k] = c;
        }
    }
}

void CompositeClipper::adaptiveOverclip(float* u, const float* envelope, float x, float h, int32_t s,
                                        int32_t j0, int32_t j1)
{
    const bool lanes = useSse.load(std::memory_order_relaxed);
    if (lanes) {
        j0 &= ~3;
        j1 &= ~3;
    }
    // The four-lane form without the 1e-8 term (a zero residue gives the cap).
    const float tiny = lanes ? 0.0f : 1e-8f;
    for (int32_t j = j0; j < j1; ++j) {
        const float l = x * envelope[j];
        const float limit = std::fabs(l);
        for (int32_t i = 0; i < s; ++i) {
            const int32_t k = s * j + i;
            const float c = std::min(std::max(u[k], -l), l);
            const float ov = u[k] - c;
            const float removed = residue[k] + tiny;
            const float r = removed > 0.0f ? std::min(std::fabs(ov) / removed, h) : (ov != 0.0f ? h : 0.0f);
            const float e = std::clamp(ov * r / (1.0f - r), -limit, limit);
            u[k] = c - e;
            residue[k] = std::fabs(ov + e);
        }
    }
}

void CompositeClipper::shapedKernel(float* u, const float* envelope, int32_t kind, float x, float knee,
                                    float t, int32_t s, int32_t j0, int32_t j1)
{
    if (parameters.partialClipMode)
        partialClip(u, envelope, x, t, s, j0, j1);
    else if (kind == 1)
        hardClipWithResidue(u, envelope, x, s, j0, j1);
    else
        adaptiveOverclip(u, envelope, x, knee <= 0.375f ? 0.5f + knee : 0.875f, s, j0, j1);
}

// ---- Composite clip steps ----

namespace {

void blockRange(MaskPart part, int32_t n, int32_t* j0, int32_t* j1)
{
    *j0 = part == MaskPart::SecondHalf ? n / 2 : 0;
    *j1 = part == MaskPart::FirstHalf ? n / 2 : n;
}

}  // namespace

void CompositeClipper::encodeChannels(MaskPart part)
{
    // The option byte is the entry's encoder flag for the step (0 outside
    // the entries): with it set the single sideband's quadrature term kept
    // by an earlier encode is added instead of one formed from the channels
    // in hand.
    encoder->encode(framePartOf(part), encoderA, encoderB, fftSize(), stepEncoderFlag, workOf(part));
}

void CompositeClipper::decodeComposite(MaskPart part)
{
    encoder->filterBand(framePartOf(part), encoderA, encoderB, fftSize(), workOf(part));
}

void CompositeClipper::clipComposite(MaskPart part, float* const* channels, const float* envelope,
                                     float drive)
{
    if (!encoder) return;
    const int32_t n = fftSize();
    int32_t j0 = 0;
    int32_t j1 = 0;
    blockRange(part, n, &j0, &j1);
    upsampleStereo4x(part, channels[0], channels[1], encoderA, encoderB);
    encodeChannels(part);
    clampGroups(encoderA, envelope, 0.5f * drive, j0, j1);
    decodeComposite(part);
    pilotLowpassAndDecimate(part, encoderA, encoderB, channels[0], channels[1], false);
}

void CompositeClipper::clipCompositeAtRfRate(MaskPart part, float* const* channels, const float* envelope,
                                             float drive)
{
    if (!encoder) return;
    const int32_t n = fftSize();
    int32_t j0 = 0;
    int32_t j1 = 0;
    blockRange(part, n, &j0, &j1);
    upsampleStereo4x(part, channels[0], channels[1], encoderA, encoderB);
    encodeChannels(part);
    upsampleComposite4x(part, encoderA, mpxOversampled);
    clampRfGroups(mpxOversampled, envelope, 0.5f * drive, j0, j1);
    downsampleComposite4x(part, mpxOversampled, encoderA);
    decodeComposite(part);
    pilotLowpassAndDecimate(part, encoderA, encoderB, channels[0], channels[1], false);
}

void CompositeClipper::shapeComposite(MaskPart part, float* const* channels, const float* envelope,
                                      int32_t kind, float drive, float knee, float t)
{
    if (!encoder) return;
    const int32_t n = fftSize();
    int32_t j0 = 0;
    int32_t j1 = 0;
    blockRange(part, n, &j0, &j1);
    upsampleStereo4x(part, channels[0], channels[1], encoderA, encoderB);
    encodeChannels(part);
    shapedKernel(encoderA, envelope, kind, 0.5f * drive, knee, t, 4, j0, j1);
    decodeComposite(part);
    pilotLowpassAndDecimate(part, encoderA, encoderB, channels[0], channels[1], false);
}

void CompositeClipper::shapeComposite2x(MaskPart part, bool spectrumOnly, float* const* channels,
                                        const float* envelope, int32_t kind, float drive, float knee, float t,
                                        uint8_t keepComposite)
{
    if (!encoder) return;
    const int32_t n = fftSize();
    int32_t j0 = 0;
    int32_t j1 = 0;
    blockRange(part, n, &j0, &j1);
    upsampleStereo4x(part, channels[0], channels[1], encoderA, encoderB);
    encodeChannels(part);
    twiceUp(part, encoderA, mpxOversampled);
    shapedKernel(mpxOversampled, envelope, kind, 0.5f * drive, knee, t, 8, j0, j1);
    twiceDown(part, mpxOversampled, encoderA);
    decodeComposite(part);
    if (!keepComposite)
        pilotLowpassAndDecimate(part, encoderA, encoderB, channels[0], channels[1], spectrumOnly);
}

// ---- Half-block seams ----

void CompositeClipper::seamLengths(int32_t* c, int32_t* d) const
{
    const bool ssb = encoder && encoder->quadratureOn();
    const int32_t n = fftOrder();
    if (n <= 9) {
        *c = ssb ? 16 : 4;
        *d = ssb ? 32 : 16;
    } else if (n == 10) {
        *c = ssb ? 24 : 6;
        *d = ssb ? 48 : 24;
    } else {
        *c = ssb ? 32 : 8;
        *d = ssb ? 64 : 32;
    }
}

const float* CompositeClipper::prepareSplitEnvelope(const float* source)
{
    const int32_t n = fftSize();
    const int32_t half = n / 2;
    const int32_t d = envelopeSeam();
    float* e = splitEnvelope;
    std::memcpy(e, source, static_cast<size_t>(n) * sizeof(float));
    for (int32_t i = 0; i < d; ++i)
        e[i] = (1.0f - envelopeSeamTable[i]) * e[i] + envelopeSeamTable[i] * source[half + i];
    for (int32_t k = 0; k < d; ++k)
        e[n - 1 - k] = (1.0f - envelopeSeamTable[k]) * e[n - 1 - k] +
                       envelopeSeamTable[k] * source[half - 1 - k];
    return e;
}

int32_t CompositeClipper::envelopeSeam()
{
    int32_t c = 0;
    int32_t d = 0;
    seamLengths(&c, &d);
    d = std::min(d, fftSize() / 2);
    if (envelopeSeamKey[0] != d || envelopeSeamKey[1] != c) {
        for (int32_t i = 0; i < d; ++i) {
            const float u = std::clamp(static_cast<float>(i - c) / static_cast<float>(d - c), 0.0f, 1.0f);
            envelopeSeamTable[i] = (std::cos(kPi * u) + 1.0f) * 0.5f;
        }
        envelopeSeamKey[0] = d;
        envelopeSeamKey[1] = c;
    }
    return d;
}

void CompositeClipper::prepareHalfSeams(float* ch1, float* ch2, bool encoderToo)
{
    int32_t c = 0;
    int32_t d = 0;
    seamLengths(&c, &d);
    if (seamKey[0] != d || seamKey[1] != c) {
        for (int32_t i = 0; i < d; ++i) {
            const float u = std::clamp(static_cast<float>(i - c) / static_cast<float>(d - c), 0.0f, 1.0f);
            seamTable[i] = (std::cos(kPi * u) + 1.0f) * 0.5f;
        }
        seamKey[0] = d;
        seamKey[1] = c;
    }
    const int32_t n = fftSize();
    const int32_t h = n / 2;
    float* ch[2] = {ch1, ch2};
    for (int32_t k = 0; k < 2; ++k) {
        float* x = ch[k];
        for (int32_t i = 0; i < d; ++i) {
            headBackup[k][i] = x[i];
            x[i] = x[i] * (1.0f - seamTable[i]) + x[h + i] * seamTable[i];
        }
        for (int32_t i = 0; i < d; ++i) {
            tailBackup[k][i] = x[n - 1 - i];
            x[n - 1 - i] = x[n - 1 - i] * (1.0f - seamTable[i]) + x[h - 1 - i] * seamTable[i];
        }
    }
    if (encoderToo) {
        float* e = encoderA;
        for (int32_t i = 0; i < d; ++i) {
            encoderHead[i] = e[i];
            e[i] = e[i] * (1.0f - seamTable[i]) + e[2 * n + i] * seamTable[i];
        }
        for (int32_t i = 0; i < d; ++i) {
            encoderTail[i] = e[4 * n - 1 - i];
            e[4 * n - 1 - i] = e[4 * n - 1 - i] * (1.0f - seamTable[i]) + e[2 * n - 1 - i] * seamTable[i];
        }
    }
}

void CompositeClipper::joinHalfSeams(float* ch1, float* ch2, const float* envelope, bool encoderToo,
                                     float drive)
{
    int32_t o = 0;
    int32_t d = 0;
    seamLengths(&o, &d);
    float* join = joinTable + kMaxSeam;  // index -o .. o - 1
    if (joinKey[0] != d || joinKey[1] != o) {
        for (int32_t m = -o; m < o; ++m)
            join[m] = (std::cos(static_cast<float>(m + o) * kPi / static_cast<float>(2 * o)) + 1.0f) * 0.5f;
        joinKey[0] = d;
        joinKey[1] = o;
    }
    const int32_t n = fftSize();
    const int32_t h = n / 2;
    float* ch[2] = {ch1, ch2};
    for (float* x : ch) {
        for (int32_t m = -o; m < 0; ++m) x[h + m] = x[h + m] * join[m] + x[n + m] * (1.0f - join[m]);
        for (int32_t m = 0; m < o; ++m) x[h + m] = x[m] * join[m] + x[h + m] * (1.0f - join[m]);
    }
    const float* sub = encoder ? encoder->subcarrierSin() : nullptr;
    const float* pilot = encoder ? encoder->pilotRdsWindowed() : nullptr;
    auto restore = [&](int32_t j, float l, float r) {
        const float z = std::fabs(drive * envelope[j]);
        float u = 0.0f;
        float c = 0.0f;
        for (int32_t i = 0; i < 4; ++i) {
            const float s = sub ? sub[4 * j + i] : 0.0f;
            const float a = pilot ? pilot[4 * j + i] : 0.0f;
            const float v = (l + r) + (l - r) * s + 4.0f * a;
            u += v;
            c += std::clamp(v, -z, z);
        }
        const float big = std::fabs(u);
        const float kept = std::max(std::fabs(c), 1e-8f);
        if (big > kept) {
            l *= kept / big;
            r *= kept / big;
        }
        ch1[j] = std::clamp(l, -z, z);
        ch2[j] = std::clamp(r, -z, z);
    };
    for (int32_t j = 0; j < d; ++j) restore(j, headBackup[0][j], headBackup[1][j]);
    for (int32_t k = 0; k < d; ++k) restore(n - 1 - k, tailBackup[0][k], tailBackup[1][k]);
    if (encoderToo) {
        float* e = encoderA;
        for (int32_t m = -o; m < 0; ++m)
            e[2 * n + m] = e[2 * n + m] * join[m] + e[4 * n + m] * (1.0f - join[m]);
        for (int32_t m = 0; m < o; ++m) e[2 * n + m] = e[m] * join[m] + e[2 * n + m] * (1.0f - join[m]);
        for (int32_t i = 0; i < d; ++i) {
            const float z = std::fabs(drive * envelope[i / 4]);
            e[i] = std::clamp(encoderHead[i], -z, z);
            const float zt = std::fabs(drive * envelope[(4 * n - 1 - i) / 4]);
            e[4 * n - 1 - i] = std::clamp(encoderTail[i], -zt, zt);
        }
    }
}

}  // namespace velorin
