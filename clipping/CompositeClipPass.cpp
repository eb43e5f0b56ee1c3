// One pass of the composite clipper and the FM path's RF limiter.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "clipping/ClipperCore.h"
#include "clipping/CompositeClipper.h"
#include "core/CpuFeatures.h"
#include "core/FftSpecs.h"
#include "platform/FftKit.h"

namespace velorin {

namespace {

// Spreading factor of the measurement by pass count K and iteration i.
float spreadOf(int32_t k, int32_t i)
{
    const float x = static_cast<float>(i);
    switch (k) {
    case 3: return 0.6667f * (x - 2.0f) + 0.3333f;
    case 4: return 0.5f * (x - 2.0f) + 0.3f;
    case 5: return 0.7f * (x - 2.0f) - 0.2f;
    case 6: return 0.55f * (x - 3.0f) - 0.3f;
    case 7: return 0.4f * (x - 3.0f) - 0.3f;
    case 8: return 0.33333334f * (x - 3.0f) - 0.3f;
    case 9: return 0.275f * (x - 3.0f) - 0.3f;
    case 10: return 0.24f * (x - 3.0f) - 0.3f;
    case 11: return 0.21f * (x - 3.0f) - 0.3f;
    case 12: return 0.21f * (x - 4.0f) - 0.3f;
    case 13: return 0.19f * (x - 4.0f) - 0.3f;
    case 14: return 0.175f * (x - 4.0f) - 0.3f;
    case 15: return 0.165f * (x - 4.0f) - 0.3f;
    case 16: return 0.155f * (x - 4.0f) - 0.3f;
    case 17: return 0.145f * (x - 4.0f) - 0.3f;
    case 18: return 0.145f * (x - 5.0f) - 0.3f;
    case 19: return 0.14f * (x - 5.0f) - 0.3f;
    case 20:
    case 21: return 0.13333334f * (x - 5.0f) - 0.3f;
    case 22: return 0.13f * (x - 5.0f) - 0.3f;
    default: return 1.0f;
    }
}

// Settings with their ranges: NaN takes the default.
float checked(float v, float lo, float hi, float fallback)
{
    return std::isfinite(v) ? std::clamp(v, lo, hi) : fallback;
}

}  // namespace

void CompositeClipper::buildSoftClipTable(int32_t k)
{
    const ClipperSettings defaults;
    const ClipperSettings& s = settings ? *settings : defaults;
    float a = checked(s.softClipCurveOffset, 0.0f, 10.0f, defaults.softClipCurveOffset);
    if (encoder && encoder->quadratureOn()) {
        const int32_t mode = encoder->quadratureMode();
        a *= mode == 1 || mode == 4 ? 1.1f : mode == 2 ? 1.05f : mode == 3 ? 1.025f : 1.0f;
    }
    const float p = checked(s.softClipCurvePower, 0.1f, 10.0f, defaults.softClipCurvePower);
    const float scale = checked(s.softClipStepScale, 0.0f, 10.0f, defaults.softClipStepScale);
    const float b = k <= 5 ? 0.6f : 0.707f;
    const float c = 0.3066038f * sampleRate() / (std::pow(b, static_cast<float>(std::max(k, 3))) + 1.0f);
    const float threshold = scale * 5.20833328e-06f * c;
    const float key[7] = {0.125f, 1.10677083e-05f * c, 0.125f, 0.125f, a, p, scale};
    if (std::memcmp(key, tableKey, sizeof key) == 0) return;
    std::memcpy(tableKey, key, sizeof key);

    const float amplitude = std::pow(a + 1.0f, -p);
    auto curve = [&](float u) { return amplitude * std::pow(std::fabs(u) * 0.5f + a, p); };
    for (int32_t i = 0; i < kTableEntries; ++i) {
        const float x = (static_cast<float>(i - kTableCentre) + 0.5f) / 256.0f;
        float d = 0.5f * curve(x - 0.5f) > threshold ? -0.25f : -0.75f;
        float sigma = 0.125f;
        for (int32_t r = 3; r <= 16; ++r, sigma *= 0.5f)
            d = std::fabs(d) * curve(x + d) > threshold ? d + sigma : d - sigma;
        d = std::fabs(d) * curve(x + d) > threshold ? d + sigma : d - sigma;
        softClipTable[i][0] = d;
        float u = 0.5f * curve(x + 0.5f) > threshold ? 0.25f : 0.75f;
        sigma = 0.125f;
        for (int32_t r = 3; r <= 16; ++r, sigma *= 0.5f)
            u = u * curve(x + u) > threshold ? u - sigma : u + sigma;
        u = u * curve(x + u) > threshold ? u - sigma : u + sigma;
        softClipTable[i][1] = u;
    }
    // The steepest rise of stepUp over -2 .. 2; the whole table is cut at
    // the value 32 entries before it.
    float largest = 0.0f;
    int32_t at = 0;
    for (int32_t j = 1; j < 1024; ++j) {
        const float rise = softClipTable[256 + j][1] - softClipTable[256 + j - 1][1];
        if (rise > largest) {
            largest = rise;
            at = j;
        }
    }
    if (at > 32 && largest > 0.01f) {
        const float limit = softClipTable[256 + at - 32][1];
        for (auto& entry : softClipTable) {
            entry[0] = std::clamp(entry[0], -limit, limit);
            entry[1] = std::clamp(entry[1], -limit, limit);
        }
    }
}

SoftClipVariant CompositeClipper::softClipVariantOf(int32_t k, int32_t r, bool legacy)
{
    const int32_t y = k <= 3 ? 100 : k == 5 ? 4 : std::max(k / 2, 5);
    if (r < y || legacy) return SoftClipVariant::Plain;
    return r == y ? SoftClipVariant::Quarter : r == y + 1 ? SoftClipVariant::Half : SoftClipVariant::Full;
}

void CompositeClipper::maskStage(MaskPart part, const float* envelope, int32_t i, int32_t count,
                                 uint8_t strict2)
{
    fillRfGainOnce();
    const ClipperSettings defaults;
    const ClipperSettings& s = settings ? *settings : defaults;
    const int32_t ap = maskFirstIteration;
    const int32_t r = i - ap;
    const int32_t quality = strict2 ? 2 : heldInRow<&ClipperSettings::rfMaskAudioQuality>(s);

    bool measure = false;
    int32_t pass = 0;
    bool dense = false;
    bool inWindow = false;
    if (maskWindowByCount) {
        const int32_t c = count <= 8 ? 1 : count <= 10 ? 2 : 3;
        const int32_t a7 = count - c - ap;
        const int32_t w = quality == 0   ? 1
                          : quality == 1 ? (a7 + 2) / 2
                          : quality == 2 ? (2 * a7 + 6) / 3
                                         : a7 + 1;
        inWindow = i >= ap && i <= ap + w - 1;
        if (inWindow) {
            pass = r & 1;
            dense = i == ap + w - 1;
        }
    } else {
        int32_t last = 4;  // r = 0 .. last - 1 measure, r = last densely
        if (quality == 0)
            last = 0;
        else if (quality == 1 || count - ap <= 5)
            last = 2;
        else if (quality == 3 && count - ap > 7)
            last = 7;
        inWindow = r >= 0 && r <= last;
        if (inWindow) {
            dense = r == last;
            pass = dense ? 0 : (quality == 1 || count - ap <= 5 ? r : (r & 1));
        }
    }
    if (inWindow || !legacyMask) {
        measure = true;
    } else {
        // Legacy mode outside the window: the table only.
        if (i >= ap && part != MaskPart::SecondHalf) buildSoftClipTable(count - ap);
        return;
    }
    if (!measure || !mask) return;

    // The mask's fields, written only when they change: the two halves of
    // a split pass find them set (by runClipPass) and only read them.
    if (mask->sampleRate() != 4.0f * sampleRate()) mask->setSampleRate(4.0f * sampleRate());
    if (mask->fftOrder() != fftOrder()) mask->setOrder(fftOrder());
    mask->setSidesLevelDb(checked(s.sidesLevelDb, 36.0f, 50.0f, defaults.sidesLevelDb));
    mask->setImprovedGaussian(s.improvedGaussian);
    mask->setMaskOffsetDb(checked(s.rfMaskShiftDb, -6.0f, 6.0f, 0.0f) - (legacyMask ? 1.0f : 0.0f));
    if (!envelope) {
        // No envelope: only the mask's tables for this pass, made before a
        // split pass hands out its second half (which reads them).
        if (legacyMask)
            mask->computeLegacy(MaskPart::WholeBlock, nullptr, nullptr, nullptr, pass, analysisFraction,
                                dense, maskDensityLevel, sampleRate());
        else
            mask->compute(MaskPart::WholeBlock, nullptr, nullptr, nullptr, pass, analysisFraction, 1.0f,
                          dense, maskDensityLevel);
        return;
    }
    float* excess = maskExcess[partIndex(part)];
    if (legacyMask)
        mask->computeLegacy(part, mpxOversampled, rfGain, excess, pass, analysisFraction, dense,
                            maskDensityLevel, sampleRate());
    else
        mask->compute(part, mpxOversampled, rfGain, excess, pass, analysisFraction, spreadOf(count, i), dense,
                      maskDensityLevel);
    if (i < ap) return;

    // The soft-clip table (the second half reads the first half's).
    const int32_t k = count - ap;
    if (part != MaskPart::SecondHalf && i == ap) buildSoftClipTable(k);

    const SoftClipVariant variant = softClipVariantOf(k, r, legacyMask != 0);

    const int32_t big = 16 * fftSize();
    const int32_t m = static_cast<int32_t>((1.0f - analysisFraction) * static_cast<float>(big) * 0.5f) & ~511;
    SoftClipRange range;
    range.signal = mpxOversampled;
    range.envelope = envelope;
    range.excess = excess;
    range.table = softClipTable;
    range.stepScale = 5.2083335e-05f * sampleRate();
    range.tableScale = 512.0f;
    range.part = part;
    range.guard = big;
    if (part == MaskPart::FirstHalf) {
        range.windowStart = std::max(m, 256);
        range.end = big / 2 + 256;
        range.positionMask = big / 2 - 1;
        range.cacheKey = std::max(m, 256);
    } else if (part == MaskPart::SecondHalf) {
        range.windowStart = big / 2 - 256;
        range.end = big - std::max(m, 256);
        range.positionMask = big / 2 - 1;
        range.positionBase = big / 2;
        range.cacheKey = std::max(m, 256);
    } else {
        range.windowStart = m;
        range.end = big - m;
        range.cacheKey = m;
    }
    if (range.end - range.windowStart <= 63) return;
    if (useSse.load(std::memory_order_relaxed))
        softClipLoopLanes(variant, range, ceilingCache[partIndex(part)]);
    else
        softClipLoopTrack(variant, range);
}

void CompositeClipper::startAsymmetry()
{
    if (!encoder) return;
    const bool on = settings && settings->quadratureAllowed != 0 && encoder->asymmetryPossible();
    if (on)
        encoder->startAsymmetry(fftSize());
    else if (encoder->asymmetryKept())
        encoder->startAsymmetry(0);  // dropped
}

void CompositeClipper::holdAsymmetry(MaskPart part, const float* envelope, float x4, float level, float* row,
                                     float* gain)
{
    const int32_t n = fftSize();
    const CompositeSpan span = compositeSpan(part, n);
    const int32_t end = span.start + span.count;
    bool held = false;
    for (int32_t k = span.start; k < end; ++k) {
        const float bound = level * std::fabs(x4 * envelope[k >> 2]);
        const float kept = std::clamp(row[k], -bound, bound);
        held = held || kept != row[k];
        row[k] = kept;
    }
    if (!held) return;
    // The clamp's corners would reach the programme's band through the
    // subcarrier: the row goes back into its band, and what the band's
    // ripple leaves above the bound goes by a gain that ramps down to each
    // such sample and back up over kAsymmetryRampSeconds (slow beside the
    // band), never above the bound.
    encoder->limitQuadratureBand(framePartOf(part), row, n, workOf(part));
    const float rise = 1.0f / std::max(kAsymmetryRampSeconds * 4.0f * sampleRate(), 1.0f);
    float g = 1.0f;
    for (int32_t k = span.start; k < end; ++k) {
        const float bound = level * std::fabs(x4 * envelope[k >> 2]);
        const float a = std::fabs(row[k]);
        g = std::min(g + rise, a > bound ? bound / a : 1.0f);
        gain[k] = g;
    }
    g = 1.0f;
    for (int32_t k = end - 1; k >= span.start; --k) {
        g = std::min(g + rise, gain[k]);
        row[k] *= g;
    }
}

void CompositeClipper::refineAsymmetry(MaskPart part, const float* envelope, float x)
{
    if (!encoder || !settings || !encoder->asymmetryKept() || !envelope) return;
    const ClipperSettings& s = *settings;
    const int32_t extra = heldInRow<&ClipperSettings::quadratureExtraSteps>(s);
    const float level = checked(s.quadratureClipLevel, 0.0f, 0.3f, ClipperSettings().quadratureClipLevel);
    const int32_t n = fftSize();
    const CompositeSpan span = compositeSpan(part, n);
    const int32_t end = span.start + span.count;
    const FramePart frame = framePartOf(part);
    PartScratch& sc = scratch[partIndex(part)];
    float* const clipped = sc.decimation;
    float* const own = sc.pilot[1];
    float* const q = encoder->asymmetryRow();
    if (!(level > 0.0f)) {
        std::fill(q + span.start, q + end, 0.0f);
        return;
    }
    // The clipped composite's own quadrature part: what the clip left on
    // that axis (the row it carried, clipped, and the clip's share there).
    encoder->demodulateQuadrature(frame, encoderA, own, n, workOf(part));
    std::memcpy(q + span.start, own + span.start, static_cast<size_t>(span.count) * sizeof(float));
    holdAsymmetry(part, envelope, 4.0f * x, level, q, clipped);
    // The extra steps: the composite with the bounded row in place of its
    // own quadrature part, clipped again at 4x to the ceiling (encoderA
    // holds a quarter of the block's amplitude, mpxOversampled a
    // sixteenth: four times x E), and its quadrature part taken anew.
    float* const delta = sc.pilot[0];
    for (int32_t step = 0; step < extra; ++step) {
        for (int32_t k = span.start; k < end; ++k) {
            clipped[k] = encoderA[k];
            delta[k] = q[k] - own[k];
        }
        encoder->addQuadrature(frame, clipped, delta, n);
        bool any = false;
        for (int32_t k = span.start; k < end; ++k) {
            const float limit = std::fabs(4.0f * x * envelope[k >> 2]);
            const float v = std::clamp(clipped[k], -limit, limit);
            any = any || v != clipped[k];
            clipped[k] = v;
        }
        if (!any) break;
        encoder->demodulateQuadrature(frame, clipped, q, n, workOf(part));
        holdAsymmetry(part, envelope, 4.0f * x, level, q, clipped);
    }
}

void CompositeClipper::clipPass(MaskPart part, bool spectrumOnly, float* const* channels,
                                const float* envelope, int32_t kind, float drive, float knee, float t,
                                int32_t iteration, int32_t iterationCount, uint8_t limitToMask,
                                uint8_t limitToMaskStrict2, uint8_t keepComposite)
{
    if (!encoder) return;
    const ClipperSettings defaults;
    const ClipperSettings& s = settings ? *settings : defaults;
    const int32_t n = fftSize();
    const int32_t j0 = part == MaskPart::SecondHalf ? n / 2 : 0;
    const int32_t j1 = part == MaskPart::FirstHalf ? n / 2 : n;

    // 1. Encode and oversample to 16 fs.
    upsampleStereo4x(part, channels[0], channels[1], encoderA, encoderB);
    encodeChannels(part);
    upsampleComposite4x(part, encoderA, mpxOversampled);

    // 2. The envelope clip.
    const float x = 0.5f * drive;
    if (parameters.partialClipMode)
        partialClip(mpxOversampled, envelope, x, t, 16, j0, j1);
    else if (kind == 1)
        hardClipWithResidue(mpxOversampled, envelope, x, 16, j0, j1);
    else
        adaptiveOverclip(mpxOversampled, envelope, x, knee <= 0.375f ? knee + 0.5f : 0.875f, 16, j0, j1);

    // 3 to 6. The RF-mask stage.
    if (limitToMask || limitToMaskStrict2)
        maskStage(part, envelope, iteration, iterationCount, limitToMaskStrict2);

    // 7. Back to the encoder and the channels.
    downsampleComposite4x(part, mpxOversampled, encoderA);
    // The L-R asymmetry's row from the clipped composite.
    if (encoder->asymmetryKept()) refineAsymmetry(part, envelope, x);
    decodeComposite(part);
    if (keepComposite) return;
    if (s.compositeClipDemodulatedPeaks) {
        const bool whole = part != MaskPart::FirstHalf && part != MaskPart::SecondHalf;
        const int32_t length = whole ? 4 * n : 2 * n;
        const int32_t start = part == MaskPart::SecondHalf ? 2 * n : 0;
        const float f = std::max(sampleRate(), 1.0f);
        const int32_t u = static_cast<int32_t>(17500.0f / f * static_cast<float>(n));
        const int32_t v = static_cast<int32_t>(18700.0f / f * static_cast<float>(n));
        const int32_t a = whole ? 4 * (2 * u / 4) : 2 * (2 * u / 4);
        const int32_t b = whole ? 4 * (2 * v / 4) : 2 * (2 * v / 4);
        const float level = checked(s.compositeDemodulatedPeakLevel, 0.0f, 10.0f, 1.3f);
        PartScratch& sc = scratch[partIndex(part)];
        uint8_t* work = workOf(part);
        int32_t order = 0;
        while ((1 << order) < length) ++order;
        float* buffers[2] = {encoderA, encoderB};
        for (int32_t c = 0; c < 2; ++c) {
            float* spectrum = sc.pilot[c];
            fkFftFwdRToCCS32(buffers[c] + start, spectrum, fftSpec(order), work);
            if (b > a) {
                for (int32_t q = a; q < b; q += 2) {
                    const float g = static_cast<float>(b - q) / static_cast<float>(b - a + 1);
                    spectrum[q] *= g;
                    spectrum[q + 1] *= g;
                }
            }
            for (int32_t q = std::max(b, 0); q < length + 2; ++q) spectrum[q] = 0.0f;
            fkFftInvCCSToR32(spectrum, buffers[c] + start, fftSpec(order), work);
            const float limit = drive * level;
            if (ClipperCore* core = cores[c]) {
                core->clipToEnvelopeTyped(static_cast<int32_t>(part), buffers[c], envelope, kind, 1, limit,
                                          1.0f, knee);
            } else {
                for (int32_t j = j0; j < j1; ++j) {
                    const float z = limit * envelope[j];
                    for (int32_t i = 0; i < 4; ++i)
                        buffers[c][4 * j + i] = std::clamp(buffers[c][4 * j + i], -z, z);
                }
            }
        }
    }
    pilotLowpassAndDecimate(part, encoderA, encoderB, channels[0], channels[1], spectrumOnly);
}

// ---- FM path ----

void CompositeClipper::excessToFactors(const float* excess, int32_t count, float* f)
{
    for (int32_t j = 0; j < count; ++j) f[j] = std::sqrt(std::sqrt(std::max(excess[j], 1.0f)));
    constexpr float kRelease = 5e-5f;
    float previous = 1.0f;
    for (int32_t j = 0; j < count; ++j) {
        f[j] = std::max(f[j], previous - kRelease);
        previous = f[j];
    }
    for (int32_t j = count - 2; j >= 0; --j) f[j] = std::max(f[j], f[j + 1] - kRelease);
}

float CompositeClipper::fmPeakGain(const FmPathBlock& block, const float* carriers, const float* fullCarriers,
                                   const float* gains, int32_t p0, int32_t overlap4, int32_t finished4,
                                   int32_t length4) const
{
    const float* weight4 = block.outputWeight;
    const float* w = block.window;
    const float scale = block.outputScale;
    const int32_t ringMask = kRingFloats - 1;
    float gain = 1.0f;
    auto lower = [&gain](float total, float fixed, float programme) {
        if (!(std::fabs(total) > kFmPeakLimit)) return;
        const float bound = total > 0.0f ? kFmPeakLimit : -kFmPeakLimit;
        const float g = programme != 0.0f ? (bound - fixed) / programme : 0.0f;
        // A sample the block holds too little of to lower it is left.
        if (!(g >= kFmMinPeakGain)) return;
        gain = std::min(gain, g);
    };
    // The finished part: the earlier blocks, the block's carriers and its
    // programme as the output sums them.
    for (int32_t k = 0; k < finished4; ++k) {
        const float v = scale * weight4[k];
        const float fixed = (k < overlap4 ? finalRing[(p0 + k) & ringMask] : 0.0f) + v * carriers[k];
        const float programme = v * (encoderA[k] - carriers[k]) * gains[k / 4];
        lower(fixed + programme, fixed, programme);
    }
    // The rest, where the block holds at least half of the output: the
    // next block's share taken like this one's, so that the programme is
    // the block's over its share, the carriers as synthesised.
    for (int32_t k = finished4; k < length4; ++k) {
        const float share = weight4[k] * w[k / 4];
        if (!(share >= 0.5f)) continue;
        const float programme = scale * weight4[k] * (encoderA[k] - carriers[k]) * gains[k / 4] / share;
        lower(fullCarriers[k] + programme, fullCarriers[k], programme);
    }
    return gain;
}

void CompositeClipper::process(const BlockContext& context) noexcept
{
    if (!context.work) return;
    processFmPath(fmPath_.block, *context.work, context.block, kChainBlockStride, fmPath_.encoder,
                  fmPath_.encoderFlag);
}

void CompositeClipper::processFmPath(const FmPathBlock& block, const FftWorkMemory& memory, float* channels,
                                     int32_t stride, StereoEncoder* enc, uint8_t encoderFlag)
{
    if (!mask || !enc || !channels || !block.window || !block.weight) return;
    // 1. Block set-up.
    setSampleRate(block.rate);
    if (block.order != fftOrder()) setOrder(block.order);
    const int32_t n = fftSize();
    const int32_t count = std::clamp(block.count, 0, n);
    mask->setSampleRate(4.0f * block.rate);
    if (mask->fftOrder() != fftOrder()) mask->setOrder(fftOrder());
    // 2. The gains start at 1.
    if (rfGainReset) {
        rfGainReset = 0;
        std::fill(rfGain, rfGain + kRfFloats, 1.0f);
        rfGainFilled = 1;
    }
    // 3. The calling thread's FFT work buffer for every whole-block step.
    attachWorkMemory(memory);
    secondFftBuffer = memory.fftBuffer;
    encoder = enc;

    // 4. The block's composite at 4 fs.
    float* left = channels;
    float* right = channels + stride;
    upsampleStereo4x(MaskPart::WholeBlock, left, right, encoderA, encoderB);
    enc->encode(FramePart::WholeBlock, encoderA, encoderB, n, encoderFlag);

    // 5. Overlap-added into the ring.
    const int32_t p0 = ringPosition;
    const int32_t v4 = 4 * std::clamp(block.overlapCount, 0, n);
    const int32_t m4 = 4 * count;
    const int32_t a = block.overlapMode ? std::max(m4 - v4, v4) : v4;
    const int32_t ringMask = kRingFloats - 1;
    const float* w = block.window;
    for (int32_t k = 0; k < m4; ++k) {
        const float value = block.windowed ? encoderA[k] : encoderA[k] * w[k / 4];
        float& slot = compositeRing[(p0 + k) & ringMask];
        slot = k < a ? slot + value : value;
    }
    ringPosition = (p0 + 4 * std::clamp(block.hop, 0, n)) & ringMask;

    // 6. The block's composite from the ring, 7. its end faded into the ring
    // before its start, so that it joins its own start as one period.
    for (int32_t k = 0; k < m4; ++k) compositeBlock[k] = compositeRing[(p0 + k) & ringMask];
    std::fill(compositeBlock + m4, compositeBlock + 4 * n, 0.0f);
    if (m4 >= 512) {
        for (int32_t i = -512; i < 0; ++i) {
            const float x = static_cast<float>(i) / 512.0f;
            compositeBlock[m4 + i] = (1.0f + x) * compositeRing[(p0 + i) & ringMask] -
                                     x * compositeBlock[m4 + i];
        }
    }
    for (int32_t k = 0; k < 4 * n; ++k)
        compositeBlock[k] = std::isfinite(compositeBlock[k]) ? compositeBlock[k] : 0.0f;

    // 8. To the RF rate, 9. measured against the mask (densest grid).
    upsampleComposite4x(MaskPart::WholeBlock, compositeBlock, mpxOversampled);
    const ClipperSettings defaults;
    const ClipperSettings& s = settings ? *settings : defaults;
    mask->setSidesLevelDb(checked(s.sidesLevelDb, 36.0f, 50.0f, defaults.sidesLevelDb));
    mask->setMaskOffsetDb(checked(s.rfMaskShiftDb, -6.0f, 6.0f, 0.0f));
    mask->setImprovedGaussian(s.improvedGaussian);
    float* excess = maskExcess[0];
    mask->compute(MaskPart::WholeBlock, mpxOversampled, rfGain, excess, -100, 1.0f, 1.0f, true, 0);

    // 10, 11. Factors with their peak hold.
    const int32_t measured = count - kFmUnmeasured;
    float* f = reductionFactor;
    excessToFactors(excess, measured, f);

    // 12. The gain: f^e with e = min(1 / (v w), 50).
    const float* weight = block.weight;
    auto exponent = [&](int32_t j) {
        const float vw = weight[j] * w[j];
        return vw > 0.02f ? std::min(1.0f / vw, 50.0f) : 50.0f;
    };
    // The programme gains are kept for the final composite below.
    const bool peakHeld = block.outputWeight != nullptr;
    // The frame's L-R asymmetry row goes out with the programme: it takes
    // the programme's gains.
    float* const asymmetry = enc->asymmetryKept() ? enc->asymmetryRow() : nullptr;
    auto lowerAsymmetry = [asymmetry](int32_t j, float g) {
        if (!asymmetry) return;
        for (int32_t i = 0; i < 4; ++i) asymmetry[4 * j + i] /= g;
    };
    if (peakHeld) std::fill(programmeGain, programmeGain + n, 1.0f);
    for (int32_t j = 0; j < measured; ++j) {
        if (f[j] == 1.0f) continue;
        const float g = std::pow(f[j], exponent(j));
        left[j] /= g;
        right[j] /= g;
        lowerAsymmetry(j, g);
        if (peakHeld) programmeGain[j] = 1.0f / g;
    }
    const float last = measured > 0 ? f[measured - 1] : 1.0f;
    if (last != 1.0f) {
        for (int32_t j = std::max(count - kFmUnmeasured, 0); j < n; ++j) {
            const float g = std::pow(last, exponent(j));
            left[j] /= g;
            right[j] /= g;
            lowerAsymmetry(j, g);
            if (peakHeld) programmeGain[j] = 1.0f / g;
        }
    }

    // 12a. The final composite's peak: the output stage adds the block,
    // weighted, with its pilot and RDS to the earlier blocks; where the
    // part that no later block reaches passes the limit, the block's
    // programme is lowered (its carriers stay). Then the block as the
    // output will sum it into the final ring.
    if (peakHeld) {
        const float* carriers = enc->pilotRdsWindowed();
        const int32_t finished4 = std::min(4 * std::clamp(block.hop, 0, n), m4);
        const float g = fmPeakGain(block, carriers, enc->pilotRds(), programmeGain, p0, a, finished4, m4);
        if (g < 1.0f) {
            for (int32_t j = 0; j < n; ++j) {
                left[j] *= g;
                right[j] *= g;
                programmeGain[j] *= g;
            }
            if (asymmetry) {
                for (int32_t k = 0; k < 4 * n; ++k) asymmetry[k] *= g;
            }
        }
        const float* weight4 = block.outputWeight;
        const float scale = block.outputScale;
        for (int32_t k = 0; k < m4; ++k) {
            const float carrier = carriers[k];
            const float value = scale * weight4[k] *
                                ((encoderA[k] - carrier) * programmeGain[k / 4] + carrier);
            float& slot = finalRing[(p0 + k) & ringMask];
            slot = k < a ? slot + value : value;
        }
    }

    // 13. The second FFT work area is the caller's: let go of it.
    secondFftBuffer = nullptr;
}

}  // namespace velorin
