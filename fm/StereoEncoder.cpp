#include "fm/StereoEncoder.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "core/FftSpecs.h"
#include "core/ZeroedAlloc.h"
#include "dsp/AnalysisTables.h"
#include "dsp/Stft4096.h"
#include "platform/FftKit.h"

namespace velorin {

namespace {

constexpr float kPi = 3.1415927f;

// Carrier gates: the lowest frame rate (exclusive) at which each carrier
// fits below half the rate.
constexpr float kPilotGateHz = 38000.0f;
constexpr float kSubcarrierGateHz = 114000.0f;
constexpr float kRdsGateHz = 120000.0f;
constexpr float kRds2GateHz = 160000.0f;

// The periodic control message: first repeat after 2 s, doubling up to
// 16 s, then every 30 s.
constexpr double kFirstRepeatSeconds = 2.0;
constexpr double kDoublingLimitSeconds = 15.0;
constexpr double kRepeatSeconds = 30.0;

// Edge crossfade of the edged arrays by FFT order (9 or less, 10, 11 or
// more): length, offset and step; the long form with the single sideband
// on an MPX output.
struct CrossfadeShape {
    int32_t length;
    int32_t offset;
    float step;
};
constexpr CrossfadeShape kCrossfades[2][3] = {
    {{64, 16, 1.0f / 48.0f}, {96, 24, 1.0f / 72.0f}, {128, 32, 1.0f / 96.0f}},
    {{128, 64, 1.0f / 64.0f}, {192, 96, 1.0f / 96.0f}, {256, 128, 1.0f / 128.0f}},
};

// The low-pass ramp: 20 bins, or length / 128 for short transforms.
constexpr int32_t kRampBins = 20;
constexpr int32_t kShortTransform = 2688;

int32_t orderOfLength(int32_t length)
{
    int32_t order = 0;
    while ((1 << order) < length) ++order;
    return (1 << order) == length ? order : -1;
}

struct PartRange {
    int32_t start;
    int32_t length;
};

PartRange rangeOf(FramePart part, int32_t n)
{
    switch (part) {
    case FramePart::FirstHalf: return {0, 2 * n};
    case FramePart::SecondHalf: return {2 * n, 2 * n};
    default: return {0, 4 * n};
    }
}

}  // namespace

StereoEncoder::StereoEncoder(const FftWorkMemory& first, const FftWorkMemory& second)
{
    attachWorkMemory(first);
    resetState();
    filterMemory_ = &second;
}

AlignedPtr<StereoEncoder> StereoEncoder::create(const FftWorkMemory& first, const FftWorkMemory& second)
{
    AlignedPtr<StereoEncoder> encoder = makeAlignedZeroed<StereoEncoder>(first, second);
    if (encoder && !encoder->prepare(BlockSpec{})) encoder.reset();
    return encoder;
}

bool StereoEncoder::prepare(const BlockSpec& spec)
{
    for (AlignedPtr<Stft4096>& filter : filters_) {
        if (filter) continue;
        filter = Stft4096::create(*filterMemory_);
        if (filter && filter->prepare(spec))
            filter->setBand(kFilterUpperHz, filter->lowerHz());
        else
            filter.reset();
    }
    return true;
}

StereoEncoder::~StereoEncoder() = default;

void StereoEncoder::reset()
{
    for (float* a : {subcarrierSin_, subcarrierCos_, subcarrierSinEdged_, subcarrierCosEdged_, pilotRds_,
                     pilotRdsWindowed_, pilotRdsWindowedEdged_, rdsMonitor_[0], rdsMonitor_[1],
                     rdsMonitor_[2], rdsMonitor_[3], auxiliary_, asymmetry_})
        std::memset(a, 0, kArrayFloats * sizeof(float));
    resetState();
}

void StereoEncoder::resetState()
{
    DspModule::reset();
    current_ = CarrierValues();
    pilotRamp_ = -1.0f;
    encoderActive_ = false;
    quadratureKept_ = false;
    asymmetryKept_ = false;
    blockState_ = 0;
    message_ = ControlMessage();
    cutoffHz_ = kDefaultCutoffHz;
    messageTimer_ = 0.0;
    messageThreshold_ = kFirstRepeatSeconds;
    messageEnabledBefore_ = false;
}

void StereoEncoder::setBlockOrder(int32_t order)
{
    setFftOrder(order);
}

// ---- Carrier synthesis ----

void StereoEncoder::markIdle(StereoEncoder& lane)
{
    encoderActive_ = false;
    // The lane's encoder adds no carriers to this block.
    lane.encoderActive_ = false;
    lane.stereoOn_ = false;
    lane.rdsOn_ = false;
    lane.rds2On_ = false;
    lane.quadratureOn_ = false;
    lane.asymmetryKept_ = false;
    if (!lane.carriersSilent_) {
        std::memset(lane.pilotRdsWindowed_, 0, sizeof lane.pilotRdsWindowed_);
        lane.carriersSilent_ = true;
    }
}

void StereoEncoder::applyGates(CarrierValues& v) const
{
    if (!gatePilot) v.pilot = 0.0f;
    if (!gateSubcarrier) {
        v.subcarrierSin = 0.0f;
        v.subcarrierCos = 0.0f;
    }
    if (!gateRds) v.rds = 0.0f;
    if (!gateRds2) {
        for (float& c : v.rds2) c = 0.0f;
    }
}

void StereoEncoder::sendControlMessage(const CarrierSettings& s, StereoEncoder& lane)
{
    if (s.controlMessageOn) {
        messageTimer_ += static_cast<double>(s.processingHop) /
                         std::max(static_cast<double>(s.processingRate), 1.0);
        const bool unchanged = messageEnabledBefore_ &&
                               std::memcmp(s.controlSwitches, lastSent_, kControlSwitchBytes) == 0;
        int32_t code = 0;
        if (!unchanged) {
            messageTimer_ = 0.0;
            messageThreshold_ = kFirstRepeatSeconds;
            code = 1;
        } else if (messageTimer_ >= messageThreshold_) {
            code = 2;
            // Doubling up to 16 s, then one repeat every 30 s (the timer
            // runs on from the last change).
            if (messageThreshold_ <= kDoublingLimitSeconds)
                messageThreshold_ *= 2.0;
            else if (messageThreshold_ < kRepeatSeconds)
                messageThreshold_ = kRepeatSeconds;
            else
                messageThreshold_ += kRepeatSeconds;
        }
        if (code != 0) {
            std::memcpy(lastSent_, s.controlSwitches, kControlSwitchBytes);
            std::memcpy(lane.message_.switches, s.controlSwitches, kControlSwitchBytes);
            lane.message_.code = code;
            lane.message_.pending = true;
            ++messagesSent_;
        }
    }
    messageEnabledBefore_ = s.controlMessageOn;
}

void StereoEncoder::startFrame(StereoEncoder& lane, int32_t n, int32_t v) const
{
    const int32_t h = n - v;
    // The previous frame, as this encoder keeps it: its last v positions
    // open the new frame.
    const size_t overlapBytes = static_cast<size_t>(v) * sizeof(float);
    const float* const kept[] = {subcarrierSin_, subcarrierCos_, pilotRds_,     rdsMonitor_[0],
                                 rdsMonitor_[1], rdsMonitor_[2], rdsMonitor_[3]};
    float* const rows[] = {lane.subcarrierSin_, lane.subcarrierCos_, lane.pilotRds_,     lane.rdsMonitor_[0],
                           lane.rdsMonitor_[1], lane.rdsMonitor_[2], lane.rdsMonitor_[3]};
    for (int32_t k = 0; k < 7; ++k) std::memcpy(rows[k], kept[k] + h, overlapBytes);
    // The edged copies take the plain carriers: the previous frame's edge
    // crossfade at H + i would otherwise land in the middle of this frame.
    std::memcpy(lane.subcarrierSinEdged_, lane.subcarrierSin_, overlapBytes);
    std::memcpy(lane.subcarrierCosEdged_, lane.subcarrierCos_, overlapBytes);
    for (int32_t i = 0; i < v; ++i) {
        const float x = 0.5f * window_[i] * lane.pilotRds_[i];
        lane.pilotRdsWindowed_[i] = x;
        lane.pilotRdsWindowedEdged_[i] = x;
        lane.auxiliary_[i] = 0.0f;
    }
}

void StereoEncoder::keepFrame(const StereoEncoder& lane, int32_t n)
{
    const size_t bytes = static_cast<size_t>(n) * sizeof(float);
    std::memcpy(subcarrierSin_, lane.subcarrierSin_, bytes);
    std::memcpy(subcarrierCos_, lane.subcarrierCos_, bytes);
    std::memcpy(pilotRds_, lane.pilotRds_, bytes);
    for (int32_t k = 0; k < kRdsStreams; ++k) std::memcpy(rdsMonitor_[k], lane.rdsMonitor_[k], bytes);
}

void StereoEncoder::synthesizeNewSamples(RdsGenerator& generator, StereoEncoder& lane, int32_t n, int32_t v)
{
    const int32_t h = n - v;
    // The pilot level moves linearly to the new setting over the block.
    const float start = pilotRamp_ < 0.0f ? pilotLevel_ : pilotRamp_;
    const float step = pilotRamp_ < 0.0f ? 0.0f : (pilotLevel_ - start) / static_cast<float>(std::max(h, 1));
    float ramp = start;
    const bool advance = stereoOn_ || rdsOn_;
    CarrierValues& c = current_;
    Stft4096* const f[kFilters] = {filters_[0].get(), filters_[1].get(), filters_[2].get(),
                                   filters_[3].get()};

    // The values before this frame, then the sample loop (carriers, symbols
    // and the pilot and RDS sum), then the copies and products the loop's
    // values feed, each a pass of its own with the loop's operations.
    const size_t bytes = static_cast<size_t>(n - v) * sizeof(float);
    float* const sine = lane.subcarrierSin_;
    float* const cosine = lane.subcarrierCos_;
    float* const pilotRds = lane.pilotRds_;
    // Neither RDS nor the generator's advance: the carriers and symbols
    // hold their values over the frame, and only the pilot ramps.
    const bool held = !advance && !rdsOn_ && heldFramesFilled.load(std::memory_order_relaxed);
    if (held) {
        std::fill(sine + v, sine + n, c.subcarrierSin);
        std::fill(cosine + v, cosine + n, c.subcarrierCos);
        for (int32_t k = 0; k < kRdsStreams; ++k)
            std::fill(lane.rdsMonitor_[k] + v, lane.rdsMonitor_[k] + n, c.symbols[k]);
        const float rdsSum = 0.0f;
        for (int32_t i = v; i < n; ++i) {
            pilotRds[i] = kPilotScale * c.pilot * ramp + rdsSum;
            ramp += step;
        }
    }
    const bool rows = advance && samplesInRows.load(std::memory_order_relaxed);
    if (rows) {
        // The generator's values before each advance, into the rows they
        // end in (the pilot into the pilot and RDS row) or into rows the
        // passes below write afterwards (the RDS carriers).
        float* const rdsCarrier = lane.auxiliary_;
        float* const rds2Carriers[3] = {lane.pilotRdsWindowed_, lane.pilotRdsWindowedEdged_,
                                        lane.subcarrierSinEdged_};
        const CarrierGates gates{gatePilot, gateSubcarrier, gateRds, gateRds2};
        const CarrierRows into{pilotRds + v,
                               sine + v,
                               cosine + v,
                               rdsCarrier + v,
                               {rds2Carriers[0] + v, rds2Carriers[1] + v, rds2Carriers[2] + v},
                               {lane.rdsMonitor_[0] + v, lane.rdsMonitor_[1] + v, lane.rdsMonitor_[2] + v,
                                lane.rdsMonitor_[3] + v}};
        generator.nextSamples(c, n - v, gates, into);
        // Each data filter over its stream's symbols, in place.
        const int32_t filtered = rdsOn_ ? (rds2On_ ? kFilters : 1) : 0;
        for (int32_t k = 0; k < filtered; ++k) {
            float* const m = lane.rdsMonitor_[k];
            if (f[k]) {
                SampleFftFilter::processRun(*f[k], m + v, n - v);
            } else {
                std::fill(m + v, m + n, 0.0f);
            }
        }
        // The RDS sum into the RDS carrier's row (cleared below), a pass
        // of its own without the ramp's serial sum; then the pilot.
        const float* const s0 = lane.rdsMonitor_[0];
        if (rdsOn_) {
            const float rdsLevel = rdsLevel_;
            if (rds2On_) {
                const float rds2Level = rds2Level_;
                const float* const s1 = lane.rdsMonitor_[1];
                const float* const s2 = lane.rdsMonitor_[2];
                const float* const s3 = lane.rdsMonitor_[3];
                const float* const c1 = rds2Carriers[0];
                const float* const c2 = rds2Carriers[1];
                const float* const c3 = rds2Carriers[2];
                for (int32_t i = v; i < n; ++i) {
                    float rdsSum = kRdsScale * s0[i] * rdsLevel * rdsCarrier[i];
                    float sum2 = 0.0f;
                    sum2 += s1[i] * c1[i];
                    sum2 += s2[i] * c2[i];
                    sum2 += s3[i] * c3[i];
                    rdsSum += sum2 * rds2Level * kRdsScale;
                    rdsCarrier[i] = rdsSum;
                }
            } else {
                for (int32_t i = v; i < n; ++i) rdsCarrier[i] = kRdsScale * s0[i] * rdsLevel * rdsCarrier[i];
            }
            for (int32_t i = v; i < n; ++i) {
                pilotRds[i] = kPilotScale * pilotRds[i] * ramp + rdsCarrier[i];
                ramp += step;
            }
        } else {
            for (int32_t i = v; i < n; ++i) {
                pilotRds[i] = kPilotScale * pilotRds[i] * ramp + 0.0f;
                ramp += step;
            }
        }
    }
    for (int32_t i = held || rows ? n : v; i < n; ++i) {
        sine[i] = c.subcarrierSin;
        cosine[i] = c.subcarrierCos;

        float rdsSum = 0.0f;
        if (rdsOn_) {
            c.symbols[0] = f[0] ? SampleFftFilter::processSample(*f[0], c.symbols[0]) : 0.0f;
            rdsSum = kRdsScale * c.symbols[0] * rdsLevel_ * c.rds;
            if (rds2On_) {
                float sum2 = 0.0f;
                for (int32_t k = 1; k < kFilters; ++k) {
                    c.symbols[k] = f[k] ? SampleFftFilter::processSample(*f[k], c.symbols[k]) : 0.0f;
                    sum2 += c.symbols[k] * c.rds2[k - 1];
                }
                rdsSum += sum2 * rds2Level_ * kRdsScale;
            }
        }
        // The symbols for now; the monitor pass below scales them.
        for (int32_t k = 0; k < kRdsStreams; ++k) lane.rdsMonitor_[k][i] = c.symbols[k];

        pilotRds[i] = kPilotScale * c.pilot * ramp + rdsSum;
        ramp += step;

        if (advance) {
            generator.nextSample(c);
            applyGates(c);
        }
    }
    std::memcpy(lane.subcarrierSinEdged_ + v, sine + v, bytes);
    std::memcpy(lane.subcarrierCosEdged_ + v, cosine + v, bytes);
    std::memset(lane.auxiliary_ + v, 0, bytes);
    for (int32_t k = 0; k < kRdsStreams; ++k) {
        const float level = k == 0 ? rdsLevel_ : rds2Level_;
        float* m = lane.rdsMonitor_[k];
        for (int32_t i = v; i < n; ++i) m[i] = m[i] * level * kMonitorScale;
    }
    for (int32_t i = v; i < n; ++i)
        lane.pilotRdsWindowed_[i] = lane.pilotRdsWindowedEdged_[i] = 0.5f * window_[i] * pilotRds[i];
    pilotRamp_ = pilotLevel_;
}

void StereoEncoder::crossfadeEdges(StereoEncoder& lane, int32_t n)
{
    const int32_t column = fftOrder() <= 9 ? 0 : (fftOrder() == 10 ? 1 : 2);
    const CrossfadeShape& shape = kCrossfades[quadratureOn_ && mpxOutput_ ? 1 : 0][column];
    if (shape.length != crossfadeLength_ || shape.offset != crossfadeOffset_) {
        for (int32_t k = 0; k < shape.length; ++k) {
            const float t = std::clamp(static_cast<float>(k - shape.offset) * shape.step, 0.0f, 1.0f);
            crossfade_[k] = (1.0f + std::cos(kPi * t)) * 0.5f;
        }
        crossfadeLength_ = shape.length;
        crossfadeOffset_ = shape.offset;
    }
    const int32_t half = n / 2;
    const int32_t edge = std::min(crossfadeLength_, half);
    for (float* x : {lane.subcarrierSinEdged_, lane.subcarrierCosEdged_, lane.pilotRdsWindowedEdged_}) {
        for (int32_t k = 0; k < edge; ++k) {
            const float c = crossfade_[k];
            x[k] = c * x[half + k] + (1.0f - c) * x[k];
            x[n - 1 - k] = c * x[half - 1 - k] + (1.0f - c) * x[n - 1 - k];
        }
    }
}

void StereoEncoder::synthesizeCarriers(RdsGenerator& generator, const CarrierSettings& s,
                                       const AnalysisTableSpec& spec, StereoEncoder& lane)
{
    generator.prepareBlock();
    const bool polar = generator.polar();

    // 1. Switches and levels, into both encoders.
    for (StereoEncoder* e : {this, &lane}) {
        // The polar system sends its subcarrier's carrier on the pilot's
        // row at its own level (the pilot-off switch is the 19 kHz pilot's).
        e->pilotLevel_ = polar && s.stereo ? RdsGenerator::kPolarCarrierPercent
                                           : (s.pilotOff ? 0.0f : s.pilotLevel);
        e->rdsLevel_ = s.rdsLevel;
        e->rds2Level_ = s.rds2Level;
        e->stereoOn_ = s.stereo;
        e->rdsOn_ = s.rds;
        e->rds2On_ = s.rds && s.rds2Enabled && (!s.codecOn || s.codecRds2Streams > 2);
        e->compositeFlag_ = s.fmEnabled && s.rfLimiter && (s.modeNumber <= 3 || !s.modeFlag);
        e->mpxOutput_ = s.compositeOutput && !s.codecOn;
        e->encoderActive_ = s.compositeOutput || s.forceEncoder || s.stereo;
        e->quadratureOn_ = s.ssbOn && s.ssbMode != 0;
        e->quadratureMode_ = s.ssbMode;
        e->quadratureValue_ = s.ssbValue;
        e->multipathClipperOn_ = s.multipathClipperOn;
        e->rdsPhaseOffset_ = generator.phaseOffsetSelector();
    }
    lane.pilotOff_ = s.pilotOff;
    lane.encoderOption_ = s.encoderOption;
    lane.outputSwitch_ = s.compositeOutput;

    // 2. Periodic control message.
    sendControlMessage(s, lane);

    // 3. Frame geometry.
    const int32_t n = spec.frameLength;
    const int32_t v = spec.overlap;
    const float* w = spec.compactTables ? spec.compactTables->synthesisWindow : nullptr;
    const bool usable = n >= 2 && n <= kMaxFrame && v >= 0 && v < n && w != nullptr && spec.fftOrder >= 1 &&
                        (1 << spec.fftOrder) == n;
    if (frameCheck_.report(!usable,
                           "FM output: composite frame outside the encoder's arrays, carriers skipped")) {
        markIdle(lane);
        return;
    }
    frame_ = &spec;
    if (spec.fftOrder != fftOrder()) setBlockOrder(spec.fftOrder);
    setSampleRate(spec.sampleRate);
    window_ = w;
    for (AlignedPtr<Stft4096>& filter : filters_) {
        if (filter) filter->setFilterRate(sampleRate());
    }

    // 4. Carrier gates by rate and switches.
    const float fs = sampleRate();
    gatePilot = fs > (polar ? 2.0f * RdsGenerator::kPolarBaseHz : kPilotGateHz) && stereoOn_;
    gateSubcarrier = fs > kSubcarrierGateHz && stereoOn_;
    gateRds = fs > kRdsGateHz && rdsOn_;
    gateRds2 = fs > kRds2GateHz && rdsOn_ && rds2On_;
    applyGates(current_);

    // 5.-10. The frame in the lane's rows: the overlap from the previous
    // frame, the new samples after it, the edges; this encoder keeps the
    // frame's rows for the next one, whichever lane that goes to.
    lane.frame_ = &spec;
    if (spec.fftOrder != lane.fftOrder()) lane.setBlockOrder(spec.fftOrder);
    lane.setSampleRate(sampleRate());
    lane.window_ = window_;
    startFrame(lane, n, v);
    synthesizeNewSamples(generator, lane, n, v);
    keepFrame(lane, n);
    clockPhase_ = generator.clockPhase();
    crossfadeEdges(lane, n);
    lane.rdsPhaseOffset_ = rdsPhaseOffset_;
    lane.clockPhase_ = clockPhase_;
    lane.carriersSilent_ = false;
    lane.asymmetryKept_ = false;
    blockState_ = 0;
    lane.blockState_ = 0;
}

// ---- Output step and encoding ----

void StereoEncoder::processOutput(int32_t length, int32_t tailOverlap, bool overlapsHalf,
                                  const float* frameWindow)
{
    outputLength_ = length;
    outputTailOverlap_ = tailOverlap;
    outputOverlapsHalf_ = overlapsHalf;
    outputWindow_ = frameWindow;
}

bool StereoEncoder::hilbert(const float* left, const float* right, int32_t start, int32_t length, float* out,
                            float* spectrumArea, uint8_t* workBuffer)
{
    const int32_t order = orderOfLength(length);
    if (order < 1 || length > kMaxFrame || !workBuffer) return false;
    for (int32_t i = 0; i < length; ++i) out[i] = left[start + i] - right[start + i];
    const FkFftSpec32* spec = fftSpec(order);
    fkFftFwdRToCCS32(out, spectrumArea, spec, workBuffer);
    // -j for the positive frequencies: (re, im) -> (im, -re); DC and the
    // top bin have no quadrature part.
    spectrumArea[0] = spectrumArea[1] = 0.0f;
    for (int32_t k = 1; k < length / 2; ++k) {
        const float re = spectrumArea[2 * k];
        spectrumArea[2 * k] = spectrumArea[2 * k + 1];
        spectrumArea[2 * k + 1] = -re;
    }
    spectrumArea[length] = spectrumArea[length + 1] = 0.0f;
    fkFftInvCCSToR32(spectrumArea, out, spec, workBuffer);
    return true;
}

bool StereoEncoder::quadratureBaseband(const float* left, const float* right, int32_t length, float* out)
{
    if (length <= 0 || length > kMaxFrame) return false;
    if (asymmetryKept_ && asymmetryPossible()) {
        std::memcpy(out, asymmetry_, static_cast<size_t>(length) * sizeof(float));
        return true;
    }
    if (!(quadratureOn_ && stereoOn_)) return false;
    if (!hilbert(left, right, 0, length, out, spectrum_, fftWorkBuffer())) return false;
    const float value = (quadratureMode_ & 1) ? -quadratureValue_ : quadratureValue_;
    for (int32_t j = 0; j < length; ++j) out[j] *= value;
    return true;
}

void StereoEncoder::startAsymmetry(int32_t n)
{
    asymmetryKept_ = false;
    if (!asymmetryPossible() || n <= 0 || 4 * n > kMaxFrame) return;
    std::memset(asymmetry_, 0, static_cast<size_t>(4 * n) * sizeof(float));
    asymmetryKept_ = true;
}

void StereoEncoder::demodulateQuadrature(FramePart part, const float* in, float* out, int32_t n,
                                         uint8_t* workBuffer)
{
    const PartRange r = rangeOf(part, n);
    if (n <= 0 || r.start + r.length > kMaxFrame) return;
    const float* const cosine = carriersOf(part).cosine;
    for (int32_t j = 0; j < r.length; ++j) {
        const int32_t i = r.start + j;
        out[i] = 2.0f * in[i] * cosine[i];
    }
    limitQuadratureBand(part, out, n, workBuffer);
}

void StereoEncoder::limitQuadratureBand(FramePart part, float* row, int32_t n, uint8_t* workBuffer)
{
    const PartRange r = rangeOf(part, n);
    if (n <= 0 || r.start + r.length > kMaxFrame) return;
    float* const spectrumArea = part == FramePart::SecondHalf ? secondHalf_.spectrum : spectrum_;
    lowpassWith(row + r.start, r.length, spectrumArea, workBuffer ? workBuffer : fftWorkBuffer(),
                kAsymmetryBandHz);
}

void StereoEncoder::addQuadrature(FramePart part, float* signal, const float* delta, int32_t n) const
{
    const PartRange r = rangeOf(part, n);
    if (n <= 0 || r.start + r.length > kMaxFrame) return;
    const float* const cosine = carriersOf(part).cosine;
    for (int32_t j = 0; j < r.length; ++j) {
        const int32_t i = r.start + j;
        signal[i] += delta[i] * cosine[i];
    }
}

StereoEncoder::Carriers StereoEncoder::carriersOf(FramePart part) const
{
    if (part == FramePart::FirstHalf || part == FramePart::SecondHalf)
        return {subcarrierSinEdged_, subcarrierCosEdged_, pilotRdsWindowedEdged_};
    return {subcarrierSin_, subcarrierCos_, pilotRdsWindowed_};
}

void StereoEncoder::encode(FramePart part, float* left, const float* right, int32_t n, uint8_t useKept,
                           uint8_t* workBuffer, float* programme)
{
    const PartRange r = rangeOf(part, n);
    if (n <= 0 || r.start + r.length > kMaxFrame) return;
    const bool second = part == FramePart::SecondHalf;
    float* const spectrumArea = second ? secondHalf_.spectrum : spectrum_;
    uint8_t* const work = workBuffer ? workBuffer : fftWorkBuffer();
    float* const kept = auxiliary_ + r.start;
    const Carriers k = carriersOf(part);
    bool withQuadrature = false;
    // The two halves of a block may run at once on two threads: the record
    // is the first half's (both halves decide alike).
    const bool records = part != FramePart::SecondHalf;
    if (records) quadratureKept_ = false;
    if (quadratureOn_ && stereoOn_) {
        if (useKept) {
            if (records) quadratureKept_ = true;
            withQuadrature = true;
        } else if (hilbert(left, right, r.start, r.length, kept, spectrumArea, work)) {
            // Odd modes keep the lower sideband, even modes the upper one.
            const float value = (quadratureMode_ & 1) ? -quadratureValue_ : quadratureValue_;
            for (int32_t j = 0; j < r.length; ++j) kept[j] *= value * k.cosine[r.start + j];
            withQuadrature = true;
        }
    }
    // The L-R asymmetry row on the quadrature axis (never with the single
    // sideband, which holds that axis).
    const float* const asymmetry = asymmetryKept_ && stereoOn_ && !withQuadrature ? asymmetry_ : nullptr;
    if (asymmetry) {
        encodeWithAsymmetry(r.start, r.length, left, right, k, asymmetry, programme);
        return;
    }
    // The programme's share first: left (which right may be) is replaced below.
    if (programme) {
        for (int32_t j = 0; j < r.length; ++j) {
            const int32_t i = r.start + j;
            float x = left[i] + right[i];
            if (stereoOn_) x += (left[i] - right[i]) * k.sine[i];
            if (withQuadrature) x += kept[j];
            programme[i] = x;
        }
    }
    const float share = audioShare_;
    if (share != 1.0f) {
        for (int32_t j = 0; j < r.length; ++j) {
            const int32_t i = r.start + j;
            const float l = left[i];
            const float rr = right[i];
            float x = l + rr;
            if (stereoOn_) x += (l - rr) * k.sine[i];
            if (withQuadrature) x += kept[j];
            left[i] = share * x + k.pilot[i];
        }
        return;
    }
    for (int32_t j = 0; j < r.length; ++j) {
        const int32_t i = r.start + j;
        const float l = left[i];
        const float rr = right[i];
        float x = l + rr + k.pilot[i];
        if (stereoOn_) x += (l - rr) * k.sine[i];
        if (withQuadrature) x += kept[j];
        left[i] = x;
    }
}

void StereoEncoder::encodeWithAsymmetry(int32_t start, int32_t length, float* left, const float* right,
                                        const Carriers& k, const float* asymmetry, float* programme) const
{
    const float share = audioShare_;
    for (int32_t j = 0; j < length; ++j) {
        const int32_t i = start + j;
        const float l = left[i];
        const float rr = right[i];
        const float x = (l + rr) + (l - rr) * k.sine[i] + asymmetry[i] * k.cosine[i];
        if (programme) programme[i] = x;
        left[i] = share * x + k.pilot[i];
    }
}

void StereoEncoder::fftLowpass(float* buffer, int32_t length)
{
    lowpassWith(buffer, length, spectrum_, fftWorkBuffer());
}

void StereoEncoder::lowpassWith(float* buffer, int32_t length, float* spectrumArea, uint8_t* workBuffer,
                                float cutoffHz)
{
    const int32_t order = orderOfLength(length);
    if (order < 1 || length > kMaxFrame || !workBuffer || !(sampleRate() > 0.0f)) return;
    const FkFftSpec32* spec = fftSpec(order);
    fkFftFwdRToCCS32(buffer, spectrumArea, spec, workBuffer);
    const int32_t half = length / 2;
    const float bins = (cutoffHz > 0.0f ? cutoffHz : cutoffHz_) * static_cast<float>(length) / sampleRate();
    int32_t corner = bins < static_cast<float>(half) ? static_cast<int32_t>(std::ceil(bins)) : half;
    corner = std::clamp((corner + 7) & ~7, 0, half);
    const int32_t ramp = length < kShortTransform ? std::max(length / 128, 1) : kRampBins;
    for (int32_t k = std::max(corner - ramp, 0); k < corner; ++k) {
        const float t = static_cast<float>(k - (corner - ramp)) / static_cast<float>(ramp);
        const float g = 0.5f * (1.0f + std::cos(kPi * t));
        spectrumArea[2 * k] *= g;
        spectrumArea[2 * k + 1] *= g;
    }
    for (int32_t k = corner; k <= half; ++k) spectrumArea[2 * k] = spectrumArea[2 * k + 1] = 0.0f;
    fkFftInvCCSToR32(spectrumArea, buffer, spec, workBuffer);
}

void StereoEncoder::fftLowpass(int32_t type)
{
    if (type == 1 || type == 2)
        fftLowpass(bandBuffers_[type - 1], fftSize() / 2);
    else
        fftLowpass(blockBuffer_, fftSize());
}

void StereoEncoder::filterBand(FramePart part, float* left, float* right, int32_t n, uint8_t* workBuffer)
{
    const PartRange r = rangeOf(part, n);
    if (n <= 0 || r.start + r.length > kMaxFrame) return;
    const bool second = part == FramePart::SecondHalf;
    float* sum = second ? secondHalf_.band[0] : bandBuffers_[0];
    float* difference = second ? secondHalf_.band[1] : bandBuffers_[1];
    float* const spectrumArea = second ? secondHalf_.spectrum : spectrum_;
    uint8_t* const work = workBuffer ? workBuffer : fftWorkBuffer();
    const float* const sine = carriersOf(part).sine;
    for (int32_t j = 0; j < r.length; ++j) {
        const int32_t i = r.start + j;
        sum[j] = left[i];
        difference[j] = stereoOn_ ? 2.0f * left[i] * sine[i] : 0.0f;
    }
    lowpassWith(sum, r.length, spectrumArea, work);
    if (stereoOn_) lowpassWith(difference, r.length, spectrumArea, work);
    for (int32_t j = 0; j < r.length; ++j) {
        const int32_t i = r.start + j;
        left[i] = 0.5f * (sum[j] + difference[j]);
        right[i] = 0.5f * (sum[j] - difference[j]);
    }
}

}  // namespace velorin
