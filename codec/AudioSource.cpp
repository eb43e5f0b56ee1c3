#include "codec/AudioSource.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "codec/CorvexContext.h"
#include "codec/EncoderReset.h"
#include "codec/TrpSender.h"
#include "core/ThreadControl.h"

namespace velorin {

namespace {

constexpr uint64_t kFiniteStretch = 64;

// No infinity or NaN among the stretch's floats (exponent bits all set).
bool allFinite(const float* x)
{
    uint32_t any = 0;
    for (uint64_t i = 0; i < kFiniteStretch; ++i) {
        uint32_t bits;
        std::memcpy(&bits, &x[i], sizeof bits);
        any |= static_cast<uint32_t>((bits & 0x7f800000u) == 0x7f800000u);
    }
    return any == 0;
}

}  // namespace

AudioSource::AudioSource(TRPSender& sender, CorvexContext& context, bool startThread)
    : sender_(sender)
    , context_(context)
    , ring_(new float[kRingFrames * kFrameFloats])
    , block_(8192 * kFrameFloats)
    , planes_(3 * kEncoderBlockCapacity)
    , symbols_(3 * kEncoderBlockCapacity)
    , assembler_(std::make_unique<CodecPacketAssembler>(&context))
    , rds_(std::make_unique<RdsBitDetector[]>(4))
{
    constexpr size_t kRingFloats = kRingFrames * kFrameFloats;
    constexpr size_t kPageFloats = 4096 / sizeof(float);
    for (size_t i = 0; i < kRingFloats; i += kPageFloats) ring_[i] = 0.0f;
    ring_[kRingFloats - 1] = 0.0f;
    for (int s = 0; s < 4; ++s) rds_[s].init(&context);
    inputRate_ = static_cast<uint32_t>(std::max(context.config.mpxSampleRate.load(), 0));
    const int32_t version = context.config.streamFormatVersion.load();
    gpsReader_ = std::make_unique<GpsNmeaTimeReader>(context);
    stamper_ = std::make_unique<GpsStamper>(context, *gpsReader_);
    if (version == 0 || version == 1) {
        const char* text =
            "You're using a legacy Corvex stream format. Update all encoders and decoders and then "
            "switch to the new format for improved audio quality and codec behavior.";
        context.statusEvent(0, text);
        context.log(CodecLogLevel::Info, text);
    }
    if (startThread) {
        // Shared with the thread: after the starter's one-second wait runs
        // out, a late thread still signals a live object.
        auto registered = std::make_shared<RegistrationSignal>();
        thread_ = std::thread([this, registered] {
            LinuxThreadAllowNice();
            registered->registered();
            threadMain();
        });
        registered->waitRegistered();
        applyCodecThreadPlacement(thread_.native_handle(), context.config.cpuMask,
                                  context.config.encoderPriority);
    }
}

AudioSource::~AudioSource()
{
    stopThread();
    if (gpsActive_) gpsReader_->stop();
}

void AudioSource::stopThread()
{
    running_ = false;
    {
        std::lock_guard<std::mutex> hold(mutex_);
        stop_ = true;
    }
    available_.notify_all();
    if (thread_.joinable()) thread_.join();
}

void AudioSource::resetBuffers()
{
    flushRequest_.store(true, std::memory_order_release);
}

void AudioSource::flushIfRequested()
{
    if (!flushRequest_.load(std::memory_order_acquire)) return;
    read_.store(written_.load(std::memory_order_acquire), std::memory_order_release);
    resetNeeded_ = true;
    flushRequest_.store(false, std::memory_order_release);
}

bool AudioSource::write(const float* frames, uint64_t count)
{
    sender_.noteInputFrames(count);
    if (flushRequest_.load(std::memory_order_acquire)) return false;
    const uint64_t written = written_.load(std::memory_order_relaxed);
    if (written - read_.load(std::memory_order_acquire) + count > kRingFrames) {
        if (!fullLogged_)
            context_.log(CodecLogLevel::Warning, "Input buffer full, resetting buffers in audiosource");
        fullLogged_ = true;
        resetBuffers();
        return false;
    }
    fullLogged_ = false;
    uint64_t position = written % kRingFrames;
    uint64_t done = 0;
    while (done < count) {
        const uint64_t run = std::min(count - done, kRingFrames - position);
        std::memcpy(&ring_[position * kFrameFloats], frames + done * kFrameFloats,
                    run * kFrameFloats * sizeof(float));
        done += run;
        position = 0;
    }
    written_.store(written + count, std::memory_order_release);
    return true;
}

bool AudioSource::postDecoderCommand(const uint8_t* bytes, size_t length, int32_t urgency)
{
    if (length == 0 || length > sizeof command_) return false;
    std::lock_guard<std::mutex> hold(commandLock_);
    std::memcpy(command_, bytes, length);
    commandLength_ = length;
    commandUrgency_ = urgency;
    return true;
}

bool AudioSource::tryPostDecoderCommand(const uint8_t* bytes, size_t length, int32_t urgency)
{
    if (length == 0 || length > sizeof command_) return false;
    std::unique_lock<std::mutex> hold(commandLock_, std::try_to_lock);
    if (!hold.owns_lock()) return false;
    std::memcpy(command_, bytes, length);
    commandLength_ = length;
    commandUrgency_ = urgency;
    return true;
}

bool AudioSource::commandPending(bool* urgent)
{
    std::unique_lock<std::mutex> hold(commandLock_, std::try_to_lock);
    if (!hold.owns_lock()) {
        *urgent = false;
        return true;
    }
    *urgent = commandLength_ > 0 && commandUrgency_ == 1;
    return commandLength_ > 0;
}

void AudioSource::threadMain()
{
    while (running_) {
        flushIfRequested();
        const uint32_t rate = inputRate_.load();
        const uint32_t n = static_cast<uint32_t>(
            static_cast<uint64_t>(context_.config.samplesPerPacket.load()) * rate /
            std::max<uint32_t>(context_.config.sampleRate.load(), 1));
        const uint64_t there = written_.load(std::memory_order_acquire) -
                               read_.load(std::memory_order_relaxed);
        if (n == 0 || there < n) {
            // Sleep about as long as the missing frames take to arrive
            // (0.5 to 10 ms; 20 ms while nothing comes, as with the codec
            // off); the writer never wakes this thread.
            const uint64_t missing = n == 0 ? 0 : n - there;
            const int64_t us = there == 0
                                   ? 20000
                                   : std::clamp<int64_t>(static_cast<int64_t>(missing * 1000000 /
                                                                              std::max<uint32_t>(rate, 1)),
                                                         500, 10000);
            std::unique_lock<std::mutex> hold(mutex_);
            available_.wait_for(hold, std::chrono::microseconds(us), [&] { return stop_; });
            if (stop_) break;
            continue;
        }
        if (running_) run(n, rate);
    }
}

bool AudioSource::chooseEncoder(int32_t version)
{
    if (version != version_) {
        version_ = version;
        resetNeeded_ = true;
    }
    bool made = false;
    if (version == 0 && !legacyEncoder_) {
        doubleEncoder_.reset();
        floatEncoder_.reset();
        legacyEncoder_ = std::make_unique<LegacyEncoder>(&context_);
        made = true;
    } else if ((version == 1 || version == 2) && !doubleEncoder_) {
        floatEncoder_.reset();
        legacyEncoder_.reset();
        doubleEncoder_ = Encoder<double>::create(&context_);
        made = true;
    } else if (version == 3 && !floatEncoder_) {
        doubleEncoder_.reset();
        legacyEncoder_.reset();
        floatEncoder_ = Encoder<float>::create(&context_);
        made = true;
    }
    if (made) resetNeeded_ = true;
    const bool ready = version == 0 ? legacyEncoder_ != nullptr
                                    : (version == 3 ? floatEncoder_ != nullptr : doubleEncoder_ != nullptr);
    if (!ready && !allocationLogged_) {
        context_.log(CodecLogLevel::Error, "Codec encoder could not be allocated, not encoding");
        allocationLogged_ = true;
    }
    return ready;
}

size_t AudioSource::buildResetPacket(int32_t version)
{
    context_.log(CodecLogLevel::Trace, "Preparing reset packet");
    latchedBitRate_ = static_cast<uint32_t>(std::max(context_.config.bitRate.load(), 0));
    // RDS2 and the streams it carries, from the last block's found flags;
    // a carried stream's level byte is never 0, so that a decoder can tell
    // the carried streams by their level bytes.
    rds2Latched_ = version == 3 && (rdsFound_[1] || rdsFound_[2] || rdsFound_[3]);
    for (int s = 1; s < 4; ++s) streamLatched_[s] = rds2Latched_ && rdsFound_[s];
    samplesSinceReset_ = 0;
    resetNeeded_ = false;
    reservoir_ = 0;

    ResetPacketFields fields;
    fields.pilotLevel = pilotLevel_.load();
    for (int s = 0; s < 4; ++s)
        fields.rdsLevels[s] = s == 0 ? rdsLevels_[s]
                                     : (streamLatched_[s] ? std::max(rdsLevels_[s], 1.0f / 255.0f) : 0.0f);
    fields.bitRate = latchedBitRate_;
    fields.rds2Active = rds2Latched_;
    EncoderResetSettings settings;
    settings.version = version;
    settings.bitRate = latchedBitRate_;
    // The low-bit-rate (compact) state is the version 3 coding with the plus
    // setting on; the variable bit rate rides on it. A receiver knows the
    // noise threshold only as its code in the reset packet, so the encoder
    // codes with the threshold that code stands for.
    settings.compact = version == 3 && context_.config.plusCoding.load();
    settings.variableBitRate = settings.compact && context_.config.variableBitRate.load();
    settings.noiseThreshold = noiseThresholdFromCode(
        noiseThresholdCode(context_.config.vbrNoiseThreshold.load()));
    settings.mono = context_.config.mono.load();
    int w;
    if (version == 0) {
        w = legacyEncoder_->reset(latchedBitRate_, fields.state, fields.scale);
    } else if (version == 3) {
        context_.log(CodecLogLevel::Trace, "Encoder state reset");
        w = resetEncoder(*floatEncoder_, settings, fields, &context_);
        fields.vbrMaximum = context_.config.vbrMaximum.load();
        // The budget of the variable bit rate: its maximum (the bit rate
        // when none is set), clamped as the rate is.
        latchedVariableBitRate_ = fields.variableBitRate;
        latchedVbrMaximum_ = encoderRate(
            true, fields.vbrMaximum > 0 ? static_cast<uint32_t>(fields.vbrMaximum) : latchedBitRate_,
            fields.compact);
    } else {
        w = resetEncoder(*doubleEncoder_, settings, fields, &context_);
    }
    {
        // Decoder commands travel in version 3 reset packets only; under
        // other versions a command waits (and forces no reset).
        std::lock_guard<std::mutex> hold(commandLock_);
        if (version == 3 && commandLength_ > 0) {
            fields.command = command_;
            fields.commandLength = static_cast<uint16_t>(commandLength_);
        }
        const size_t length = writeResetPacket(fields, reset_);
        if (fields.command) {
            commandLength_ = 0;
            followUp_ = false;
        }
        assembler_->configureCoders(latchedBitRate_, w);
        return length;
    }
}

void AudioSource::controlRate(int32_t version, size_t packetSize, size_t resetLength, uint32_t n,
                              uint32_t rate, float energy, uint64_t symbolCount)
{
    if (packetSize == 0) return;
    const int64_t used = 8 * static_cast<int64_t>(packetSize - resetLength);
    const uint32_t encoderRateKbps = version == 0 ? legacyEncoder_->bitRate
                                                  : (version == 3 ? floatEncoder_->state.bitRate
                                                                  : doubleEncoder_->state.bitRate);
    // The block's duration as a receiver knows it: its length at the
    // internal rate (the same as n / rate at 192 kHz input).
    const uint32_t internalRate = static_cast<uint32_t>(std::max(context_.config.sampleRate.load(), 1));
    const uint64_t blockLength = static_cast<uint64_t>(n) * internalRate / rate;
    const int64_t durationUs = static_cast<int64_t>(blockLength * 1000000 / internalRate);
    const bool vbr = version == 3 && latchedVariableBitRate_;
    const int64_t budgetRate = vbr ? static_cast<int64_t>(latchedVbrMaximum_)
                                   : static_cast<int64_t>(encoderRateKbps);
    const int64_t budget = budgetRate * durationUs / 1000;
    const float level = std::sqrt(energy / static_cast<float>(std::max<uint64_t>(symbolCount, 1)));
    int64_t charged;
    const int64_t cap = 10 * static_cast<int64_t>(encoderRateKbps);
    if (version == 0) {
        reservoir_ = std::max(reservoir_ + used - budget, -cap);
        charged = std::max(used + std::max(reservoir_, -used), used / 2 + used / 4);
        for (int c = 0; c < 2; ++c)
            legacyEncoder_->quantizers[c]->adaptScale(static_cast<uint64_t>(std::max<int64_t>(charged, 0)),
                                                      static_cast<uint64_t>(budget),
                                                      legacyEncoder_->states[c], level);
        return;
    }
    if (version == 1) {
        reservoir_ = std::min(budget - used + reservoir_, cap);
        charged = std::max(used - reservoir_, used / 2 + used / 4);
    } else {
        // With the variable bit rate the reservoir never grows above 0.
        const int64_t r = std::min(budget - used + reservoir_, vbr ? int64_t{0} : cap);
        int64_t rest = r, a = 0;
        const int64_t divisors[5] = {32, 16, 8, 4, 2};
        for (int64_t d : divisors) {
            const int64_t part = std::max(rest, -budget);
            a += part / d;
            rest -= part;
            if (rest == 0) break;
        }
        if (r > 0 && budget < used)
            charged = std::max(used - a, budget);
        else
            charged = r < 0 ? used - a : used;
        reservoir_ = r;
    }
    const uint32_t divisor = static_cast<uint32_t>(std::max<uint64_t>(symbolCount, 1));  // 2m
    if (version == 3) {
        for (int c = 0; c < 2; ++c)
            floatEncoder_->quantizer[c]->adaptScale(static_cast<int32_t>(charged),
                                                    static_cast<int32_t>(budget), divisor,
                                                    floatEncoder_->state.floatQuantizerStates[c], level);
    } else {
        for (int c = 0; c < 2; ++c)
            doubleEncoder_->quantizer[c]->adaptScale(static_cast<int32_t>(charged),
                                                     static_cast<int32_t>(budget), divisor,
                                                     doubleEncoder_->state.doubleQuantizerStates[c], level);
    }
}

bool AudioSource::takeBlock(uint32_t n)
{
    const uint64_t inRing = written_ - read_;
    const uint64_t count = std::min<uint64_t>(n, inRing);
    // The frames in at most two runs: up to the ring's end, then from its
    // start.
    const uint64_t position = read_ % kRingFrames;
    const uint64_t first = std::min(count, kRingFrames - position);
    constexpr size_t kFrameBytes = kFrameFloats * sizeof(float);
    std::memcpy(block_.data(), &ring_[position * kFrameFloats], first * kFrameBytes);
    if (count > first) std::memcpy(&block_[first * kFrameFloats], ring_.get(), (count - first) * kFrameBytes);
    read_ += count;
    if (count == n) return true;
    char text[160];
    std::snprintf(text, sizeof text,
                  "Buffer empty, but %u samples requested @ %s (reading %u instead, sliding size %u)", n,
                  "AudioSource.inputBuffer", static_cast<unsigned>(count), n);
    context_.log(CodecLogLevel::Error, text);
    std::snprintf(text, sizeof text, "Not enough audio data to send: %u %u",
                  static_cast<unsigned>(written_ - read_), n);
    context_.log(CodecLogLevel::Warning, text);
    return false;
}

void AudioSource::clearNonFinite(uint32_t n, uint32_t rate)
{
    // Non-finite samples enter as 0, one warning per second.
    // A stretch of 64 floats is looked at one by one only when one of them
    // has the exponent of an infinity or a NaN.
    uint64_t bad = 0;
    const uint64_t floats = n * static_cast<uint64_t>(kFrameFloats);
    for (uint64_t start = 0; start < floats; start += kFiniteStretch) {
        const uint64_t end = std::min(floats, start + kFiniteStretch);
        if (end - start == kFiniteStretch && allFinite(&block_[start])) continue;
        for (uint64_t i = start; i < end; ++i)
            if (!std::isfinite(block_[i])) {
                block_[i] = (i % kFrameFloats == 4) ? 1.0f : 0.0f;
                ++bad;
            }
    }
    nonFiniteSamples += bad;
    nonFiniteSinceWarning_ += bad;
    samplesSinceWarning_ += n;
    if (nonFiniteSinceWarning_ > 0 && samplesSinceWarning_ >= rate) {
        char text[96];
        std::snprintf(text, sizeof text, "Codec input held %llu non-finite samples, coded as 0",
                      static_cast<unsigned long long>(nonFiniteSinceWarning_));
        context_.log(CodecLogLevel::Warning, text);
        nonFiniteSinceWarning_ = 0;
        samplesSinceWarning_ = 0;
    } else if (samplesSinceWarning_ >= rate) {
        samplesSinceWarning_ = 0;
    }
}

bool AudioSource::stampBlock(uint32_t n, float& stampOffset, uint32_t& stampCode)
{
    // The reader runs while stamping is on; a restart request (input rate
    // or GPS settings changed) starts the stamps and the rate measurement
    // again.
    if (context_.config.gpsStamping.load()) {
        if (!gpsActive_) {
            stamper_->reset();
            gpsReader_->start();
            gpsActive_ = true;
        }
        double ratio = measuredInputRate();
        if (context_.config.restartRequest.exchange(false)) {
            stamper_->reset();
            restartRateMeasurement();
            ratio = 0.0;
        }
        return stamper_->process(n, stampOffset, stampCode, ratio);
    }
    if (gpsActive_) {
        gpsReader_->stop();
        gpsActive_ = false;
    }
    return false;
}

uint32_t AudioSource::fillPlanes(uint32_t n, uint32_t rate)
{
    const uint32_t step = rate / kChannelRate;
    const uint32_t m = std::min<uint32_t>(n / step, 8192);
    for (int c = 0; c < 3; ++c)
        for (uint32_t i = 0; i < m; ++i)
            planes_[c * kEncoderBlockCapacity + i] = block_[static_cast<size_t>(i) * step * kFrameFloats + c];
    return m;
}

size_t AudioSource::resetPacketFor(int32_t version, uint32_t n, uint32_t rate)
{
    // A destination added since the last block or a switch of the codec
    // asks for one too, so that a decoder that joins can start at once.
    if (resetRequest_.exchange(false)) resetNeeded_ = true;
    if (const uint64_t added = sender_.destinationsAdded(); added != destinationsSeen_) {
        destinationsSeen_ = added;
        resetNeeded_ = true;
    }
    samplesSinceReset_ += n;
    bool urgent = false;
    {
        std::lock_guard<std::mutex> hold(commandLock_);
        urgent = commandLength_ > 0 && commandUrgency_ == 1 && version == 3;
    }
    bool doReset = resetNeeded_ || urgent || followUp_;
    followUp_ = false;
    const float interval = context_.config.resetInterval.load();
    if (static_cast<double>(samplesSinceReset_) > static_cast<double>(interval) * rate) doReset = true;
    return doReset ? buildResetPacket(version) : 0;
}

size_t AudioSource::detectRds(int32_t version, uint32_t n, uint32_t rate)
{
    size_t rdsLength = 0;
    const bool search = version == 3 && rds2Search_.load();
    // With version 3 and the search on, all four run and the found flags
    // of streams 1 to 3 decide RDS2 at the next reset; otherwise only the
    // carried streams run and their found flags are cleared.
    for (int s = 0; s < 4; ++s) {
        const bool carried = s == 0 || streamLatched_[s];
        if (!carried && !search) {
            rdsFound_[s] = false;
            continue;
        }
        rds_[s].setPhaseIncrement(1187.5f / static_cast<float>(rate));
        uint8_t section[RdsBitDetector::kMaxSection];
        uint8_t found = 0;
        const size_t length = rds_[s].detect(block_.data(), n, s, section, &found, false);
        rdsFound_[s] = (s == 0 || search) && found != 0;
        const float level = 2.0f * std::sqrt(2.0f * rds_[s].power);
        rdsLevels_[s] = std::min(11.111111f * level, 1.0f);
        if (carried) {
            std::memcpy(rdsSections_ + rdsLength, section, length);
            rdsLength += length;
        }
    }
    return rdsLength;
}

size_t AudioSource::sendPacket(DataPacketHeader& header, const CodecPacketAssembler::Payload& payload,
                               uint32_t m, uint32_t n, uint32_t rate)
{
    const uint64_t counter = sender_.frameCounter.load() % TRPSender::kFrameCounterPeriod;
    header.frameCounter = static_cast<uint32_t>(counter);
    const uint32_t internalRate = static_cast<uint32_t>(context_.config.sampleRate.load());
    const uint32_t blockLength = static_cast<uint32_t>(static_cast<uint64_t>(n) * internalRate / rate);
    header.blockLength = static_cast<uint16_t>(blockLength);
    const size_t size = assembler_->assemble(header, payload, symbols_.data(), m,
                                             static_cast<int32_t>(latchedBitRate_), sender_.packetBuffer);
    if (size > 0) {
        sender_.send(sender_.packetBuffer, size, static_cast<int64_t>(counter), TRP::Data);
        ++packetsSent;
        lastPacketSize = size;
        // Redundancy groups.
        if (TrpState* trp = sender_.trpState())
            collectDataPacket(*trp, sender_.packetBuffer, size, context_.config.redundancyK.load(),
                              context_.config.redundancyM.load(), static_cast<uint8_t>(header.version),
                              counter, static_cast<uint16_t>(blockLength));
    }
    // The frame counter.
    sender_.frameCounter.store((counter + blockLength) % TRPSender::kFrameCounterPeriod);
    return size;
}

void AudioSource::run(uint32_t n, uint32_t rate)
{
    // The block's frames.
    flushIfRequested();
    n = std::min<uint32_t>(n, 8192);
    if (!takeBlock(n)) return;
    if (rate < kChannelRate) {
        if (!lowRateLogged_) {
            context_.log(CodecLogLevel::Error, "Codec input rate below 38,400 Hz, not encoding");
            lowRateLogged_ = true;
        }
        return;
    }
    lowRateLogged_ = false;
    clearNonFinite(n, rate);

    // GPS time stamps.
    float stampOffset = 0.0f;
    uint32_t stampCode = 0;
    const bool stamped = stampBlock(n, stampOffset, stampCode);

    // Peak level; the channels at 38.4 kHz.
    float peak = 0;
    for (uint32_t i = 0; i < n; ++i) peak = std::max(peak, std::fabs(block_[i * kFrameFloats + 4]));
    const uint32_t m = fillPlanes(n, rate);

    // The encoder for the stream format, the reset decision, RDS sections.
    const int32_t version = std::clamp(context_.config.streamFormatVersion.load(), 0, 3);
    if (!chooseEncoder(version)) return;
    const size_t resetLength = resetPacketFor(version, n, rate);
    const size_t rdsLength = detectRds(version, n, rate);

    // Encode the planes.
    float energy = 0;
    uint64_t symbolCount = 0;
    if (version == 0)
        legacyEncoder_->encodeBlock(planes_.data(), symbols_.data(), m, &energy, &symbolCount);
    else if (version == 3)
        floatEncoder_->encodeBlock(planes_.data(), symbols_.data(), m, &energy, &symbolCount);
    else
        doubleEncoder_->encodeBlock(planes_.data(), symbols_.data(), m, &energy, &symbolCount);

    // Code, put the packet together and send it.
    DataPacketHeader header;
    header.version = version;
    header.pilotPresent = pilotPresent_.load();
    header.peakLevel = peak;
    header.stamped = stamped && version >= 1;
    header.stampCode = stampCode;
    header.stampOffset = stampOffsetField(stampOffset, static_cast<double>(rate));
    CodecPacketAssembler::Payload payload;
    payload.reset = reset_;
    payload.resetLength = resetLength;
    payload.pilotPhase = block_[static_cast<size_t>(n - 1) * kFrameFloats + 3];
    payload.rds2Active = rds2Latched_;
    payload.rds = rdsSections_;
    payload.rdsLength = rdsLength;
    const size_t size = sendPacket(header, payload, m, n, rate);
    // Rate control; a block not sent asks for a reset.
    controlRate(version, size, resetLength, n, rate, energy, symbolCount);
    if (size == 0) resetNeeded_ = true;
}

}  // namespace velorin
