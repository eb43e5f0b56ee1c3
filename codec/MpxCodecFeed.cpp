#include "codec/MpxCodecFeed.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "codec/CodecDestinationSettings.h"
#include "codec/CorvexContext.h"
#include "codec/CorvexOutput.h"
#include "codec/ExternalAudioSource.h"
#include "codec/PhaseRemainders.h"

namespace velorin {

namespace {

constexpr double kPilotHz = 19000.0;

int64_t monotonicNanoseconds()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

}  // namespace

MpxCodecFeed::MpxCodecFeed(CorvexOutput& output, ExternalDemodulatedAudioSource& source,
                           CorvexContext& context)
    : output_(output)
    , source_(source)
    , context_(context)
    , sums_(new float[6 * static_cast<size_t>(kMaxFrame)]())
    , silence_(new float[kResampleChunk]())
    , third_(new float[kMaxFrame]())
    , resampled_(new float[ExternalDemodulatedAudioSource::kResamplers * Resampler::kMaxRead]())
{}

MpxCodecFeed::~MpxCodecFeed() = default;

void MpxCodecFeed::writeFrames(const float* frames, int32_t count)
{
    if (count <= 0) return;
    if (source_.write(frames, static_cast<uint64_t>(count))) {
        framesDelivered += static_cast<uint64_t>(count);
        return;
    }
    // A full ring: the source resets its buffers, the resamplers start over.
    source_.resetResamplers();
}

void MpxCodecFeed::postPinCommand(const uint8_t* pins)
{
    if (pins == nullptr || pins[0] == 0) {
        lastPins_ = -1;
        pinPending_ = false;
        return;
    }
    int32_t byte = 0;
    for (int k = 0; k < 8; ++k)
        if (pins[1 + k] != 0) byte |= 0x80 >> k;
    if (byte != lastPins_) {
        lastPins_ = byte;
        pinPending_ = true;
    }
    if (!pinPending_) return;
    // The pin command is urgent, so it takes the place of any command
    // still waiting; a busy command slot leaves it for the next block.
    const uint8_t command[3] = {0x81, 0x01, static_cast<uint8_t>(byte)};
    if (source_.tryPostDecoderCommand(command, sizeof command, 1)) pinPending_ = false;
}

void MpxCodecFeed::deliverDirect(const MpxFeedBlock& b, int32_t hop, const float* sums)
{
    const double step = kPilotHz / static_cast<double>(b.rate);
    const double first = static_cast<double>(b.pilotPhaseAtEnd) - step * static_cast<double>(b.length);
    const float* left = sums;
    const float* right = sums + kMaxFrame;
    const float* quadrature = sums + 2 * kMaxFrame;
    for (int32_t start = 0; start < hop; start += kChunk) {
        const int32_t count = std::min(kChunk, hop - start);
        for (int32_t j = 0; j < count; ++j) {
            const int32_t i = start + j;
            float* f = frames_ + 9 * j;
            f[0] = left[i];
            f[1] = right[i];
            f[2] = quadrature[i];
            f[3] = pilotCyclesModulo4(first + step * static_cast<double>(i));
            f[4] = 1.0f;
            for (int k = 0; k < 4; ++k) f[5 + k] = b.rds[k] ? b.rds[k][i] : 0.0f;
        }
        writeFrames(frames_, count);
    }
}

void MpxCodecFeed::deliverResampled(const MpxFeedBlock& b, int32_t hop, const float* sums)
{
    ExternalDemodulatedAudioSource& s = source_;
    if (s.samplesToResamplers == 0) {
        // The phase of the resamplers' first input sample.
        const double step = kPilotHz / static_cast<double>(b.rate);
        resampledPhase_ = static_cast<double>(b.pilotPhaseAtEnd) - step * static_cast<double>(b.length);
    }
    const size_t row = Resampler::kMaxRead;
    for (int32_t start = 0; start < hop; start += kResampleChunk) {
        const int32_t count = std::min(kResampleChunk, hop - start);
        const float* inputs[ExternalDemodulatedAudioSource::kResamplers] = {
            sums + start, sums + kMaxFrame + start, sums + 2 * kMaxFrame + start, nullptr, nullptr, nullptr,
            nullptr};
        for (int k = 0; k < 4; ++k) inputs[3 + k] = b.rds[k] ? b.rds[k] + start : silence_.get();
        uint64_t produced = Resampler::kMaxRead;
        for (int c = 0; c < ExternalDemodulatedAudioSource::kResamplers; ++c) {
            Resampler* r = s.resampler(c);
            r->write(inputs[c], static_cast<uint64_t>(count));
            produced = std::min(produced, r->read(resampled_.get() + static_cast<size_t>(c) * row));
        }
        s.samplesToResamplers += static_cast<uint64_t>(count);
        const double step = kPilotHz / static_cast<double>(kChannelRate);
        for (uint64_t done = 0; done < produced;) {
            const int32_t n = static_cast<int32_t>(std::min<uint64_t>(kChunk, produced - done));
            for (int32_t j = 0; j < n; ++j) {
                const size_t i = done + static_cast<size_t>(j);
                float* f = frames_ + 9 * j;
                const float* v = resampled_.get() + i;
                f[0] = v[0];
                f[1] = v[row];
                f[2] = v[2 * row];
                f[3] = pilotCyclesModulo4(resampledPhase_ +
                                          step * static_cast<double>(s.samplesFromResamplers + i));
                f[4] = 1.0f;
                for (int k = 0; k < 4; ++k) f[5 + k] = v[(3 + static_cast<size_t>(k)) * row];
            }
            writeFrames(frames_, n);
            done += static_cast<uint64_t>(n);
        }
        s.samplesFromResamplers += produced;
    }
}

void MpxCodecFeed::feedBlock(const MpxFeedBlock& b)
{
    const uint32_t stageRate = b.rate > 0.0f && b.rate < 1.0e7f ? static_cast<uint32_t>(b.rate) : 0;
    const bool resample = stageRate == kResampledRate;
    const uint32_t ringRate = resample ? kChannelRate : stageRate;
    output_.setMpxRate(static_cast<int32_t>(ringRate));
    if (!output_.applySettings(true)) {
        active_ = false;
        return;
    }
    const bool usable = (stageRate == kDirectRate || resample) && b.length > 0 && b.length <= kMaxFrame &&
                        b.overlap >= 0 && b.overlap < b.length && b.weights && b.channels[0] &&
                        b.channels[1] && (!resample || source_.makeResamplers());
    if (!usable) {
        if (!unusableLogged_)
            context_.logf(CodecLogLevel::Error,
                          "Codec input of %u Hz (frame %d) is not supported, not encoding",
                          static_cast<unsigned>(stageRate), static_cast<int>(b.length));
        unusableLogged_ = true;
        active_ = false;
        return;
    }
    unusableLogged_ = false;
    if (!active_ || ringRate != ringRate_ || b.length != length_ || b.overlap != overlap_) {
        // A new start: no frame before this one overlaps it.
        std::memset(sums_.get(), 0, 6 * static_cast<size_t>(kMaxFrame) * sizeof(float));
        thirdZeroFrom_[0] = thirdZeroFrom_[1] = 0;
        if (ringRate != ringRate_) source_.setNominalRate(ringRate);
        source_.resetResamplers();
        ringRate_ = ringRate;
        length_ = b.length;
        overlap_ = b.overlap;
        active_ = true;
    }

    // Per-block values for the encoder loop.
    source_.setInputRate(static_cast<uint32_t>(std::max(context_.config.mpxSampleRate.load(), 0)));
    source_.setPilot(b.pilotLevel >= 0.01f, b.pilotLevel);
    context_.pilotLevelStatus.store(b.pilotLevel, std::memory_order_relaxed);
    source_.setRds2Search(b.rds2Search);
    postPinCommand(b.outputPins);

    // Overlap-add of the frame: positions [0, hop) are finished. The
    // previous set's positions from its hop on are the overlap (a new
    // start cleared them); past the overlap the sum starts at +0, as in a
    // cleared row (0.0f + y turns a -0 product into +0).
    const int32_t n = b.length;
    const int32_t hop = n - b.overlap;
    const int32_t v = b.overlap;
    const size_t setFloats = 3 * static_cast<size_t>(kMaxFrame);
    const float* const before = sums_.get() + static_cast<size_t>(sumsSet_) * setFloats;
    const int32_t thirdZeroBefore = thirdZeroFrom_[sumsSet_];
    sumsSet_ ^= 1;
    float* const sums = sums_.get() + static_cast<size_t>(sumsSet_) * setFloats;
    const float scale = b.scale;
    const float* const weights = b.weights;
    for (int c = 0; c < 3; ++c) {
        float* const sum = sums + static_cast<size_t>(c) * kMaxFrame;
        const float* const kept = before + static_cast<size_t>(c) * kMaxFrame + hop;
        const float* const x = b.channels[c];
        if (x == nullptr) {
            // A silent third channel: its row keeps only the overlap; a row
            // of +0 that would take an overlap of +0 stays as it is.
            if (thirdZeroBefore <= hop && thirdZeroFrom_[sumsSet_] == 0) continue;
            std::memcpy(sum, kept, static_cast<size_t>(v) * sizeof(float));
            std::memset(sum + v, 0, static_cast<size_t>(hop) * sizeof(float));
            thirdZeroFrom_[sumsSet_] = std::min(v, std::max(0, thirdZeroBefore - hop));
            continue;
        }
        if (c == 2) thirdZeroFrom_[sumsSet_] = n;
        for (int32_t i = 0; i < v; ++i) sum[i] = kept[i] + scale * weights[i] * x[i];
        for (int32_t i = v; i < n; ++i) sum[i] = 0.0f + scale * weights[i] * x[i];
    }
    if (resample)
        deliverResampled(b, hop, sums);
    else
        deliverDirect(b, hop, sums);
    const double delivered = resample ? static_cast<double>(hop) * 512.0 / 2352.0 : static_cast<double>(hop);
    source_.updateRateMeasurement(monotonicNanoseconds(), delivered);
}

}  // namespace velorin
