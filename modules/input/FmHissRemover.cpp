#include "modules/input/FmHissRemover.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "dsp/FftProcessor.h"
#include "modules/input/FmHissRemoverSettings.h"

namespace velorin {

namespace {

constexpr float kGuard = 1e-7f;

float magnitude(float re, float im)
{
    return std::sqrt(re * re + im * im);
}

// An index position (a fraction times a count) held inside [0, count - 1].
int32_t indexInside(float position, int32_t count)
{
    if (!(position > 0.0f)) return 0;
    const float last = static_cast<float>(count - 1);
    return position >= last ? count - 1 : static_cast<int32_t>(position);
}

}  // namespace

FmHissRemover::FmHissRemover(const FmHissRemoverSettings* settings) : settings_(settings)
{
    std::memset(inputHop_, 0, sizeof(inputHop_));
    std::memset(outputRing_, 0, sizeof(outputRing_));
    std::memset(fadeRamp_, 0, sizeof(fadeRamp_));
    std::memset(spectrum_, 0, sizeof(spectrum_));
    restartFrames();
    std::memset(sortedDecorrelated_, 0, sizeof(sortedDecorrelated_));
    stream_.attachBuffers(inputHop_, outputRing_, nullptr, fadeRamp_);
    setOverlapShift(0);
    setFftOrderKeepingSizes(0);
    setOrder(kMaxOrder);
    reset();
}

void FmHissRemover::reset()
{
    DspModule::reset();
    stream_.reset();
}

void FmHissRemover::process(const BlockContext& context) noexcept
{
    const BlockInfo* info = context.info;
    if (!context.work || !info || !context.block || !context.output) return;
    const float* pairs = context.block;
    float* processed = context.output;
    attachWorkMemory(*context.work);
    setSampleRate(info->sampleRate);
    if (info->fftOrder > 9) {
        if (!info->tables) return;
        updateOrder(kMaxOrder);
        FmHissBlock block;
        block.pairs = pairs;
        block.length = context.length;
        block.advance = context.length - info->overlap;
        block.window = info->tables->synthesisWindow;
        block.row = context.row;
        block.rowCount = context.rowCount;
        blockStream.run(*this, block, processed);
        return;
    }
    updateOrder(info->fftOrder);
    FftProcessor::forwardPair(this, processed, info->fftOrder, pairs);
    processSpectrum(processed);
    FftProcessor::inversePair(this, processed, info->fftOrder, processed);
}

void FmHissRemover::updateOrder(int32_t order)
{
    if (order != fftOrder()) setOrder(order);
}

void FmHissRemover::setOrder(int32_t order)
{
    order = std::clamp(order, 1, kMaxOrder);
    setFftOrder(order);
    setOverlapShift(0);
    recomputeDerivedSizes(stream_);
    const float step = 1.0f / static_cast<float>(halfSize());
    for (int32_t i = 0; i < halfSize(); ++i) {
        const float x = static_cast<float>(i) * step;
        fadeRamp_[i] = x < 0.08333333f ? 0.0f : (x > 0.9166666f ? 1.0f : 1.2f * x - 0.1f);
    }
    smoothedLevel_ = 0.0f;
    measuring_ = true;
    measureFrames_ = 0;
    triggerHold_ = 0;
    weightedOffHold_ = 0;
    historyFrames_ = 0;
    std::memset(levelHistory_, 0, sizeof(levelHistory_));
    std::memset(sortedWeighted_, 0, sizeof(sortedWeighted_));
}

float FmHissRemover::orderStatistic(const float* source, float* destination, int32_t count, int32_t index)
{
    if (count <= 0) return 0.0f;
    std::memcpy(destination, source, sizeof(float) * static_cast<size_t>(count));
    // NaNs after every number: a strict order even for such values.
    const auto below = [](float a, float b) { return a < b || (b != b && a == a); };
    std::nth_element(destination, destination + index, destination + count, below);
    return destination[index];
}

float FmHissRemover::streamSample(float input)
{
    return stream_.streamSample(input, fftSize(), [this] { processFrame(); });
}

void FmHissRemover::processFrame()
{
    const int32_t half = halfSize();
    const float* hop = stream_.inputBlock();
    float* frame = workBlock();
    float sum[2] = {0.0f, 0.0f};
    for (int32_t i = 0; i < half; ++i) {
        sum[0] += previousHop_[2 * i] + hop[2 * i];
        sum[1] += previousHop_[2 * i + 1] + hop[2 * i + 1];
    }
    const float mean[2] = {sum[0] / static_cast<float>(fftSize()), sum[1] / static_cast<float>(fftSize())};
    stream_.setMeans(mean[0], mean[1]);
    for (int32_t i = 0; i < half; ++i) {
        const float rise = fadeRamp_[i];
        const float fall = 1.0f - rise;
        for (int32_t c = 0; c < 2; ++c) {
            frame[2 * i + c] = (previousHop_[2 * i + c] - mean[c]) * rise;
            frame[2 * (half + i) + c] = (hop[2 * i + c] - mean[c]) * fall;
        }
    }
    std::memcpy(previousHop_, hop, sizeof(float) * 2 * static_cast<size_t>(half));
    FftProcessor::forwardPair(this, spectrum_, fftOrder(), frame);
    processSpectrum(spectrum_);
    FftProcessor::overlapAddOutput(this, stream_, spectrum_, outputTail_, 0);
}

const float* FmHissRemover::processHop()
{
    stream_.rewindOutput();
    processFrame();
    stream_.rewindOutput();
    return outputRing_;
}

void FmHissRemover::restartFrames()
{
    std::memset(previousHop_, 0, sizeof(previousHop_));
    std::memset(outputTail_, 0, sizeof(outputTail_));
}

void FmHissRemover::updateLevel(const FmHissRemoverSettings& s, float frameLevel, float& level,
                                float& threshold)
{
    const float frames = s.historySeconds * sampleRate() / static_cast<float>(fftSize() - halfSize());
    if (!(frames >= 1.0f)) {
        historyFrames_ = 0;
        level = frameLevel;
        threshold = 1.5f * frameLevel;
        return;
    }
    const int32_t f = frames >= static_cast<float>(kMaxHistoryFrames) ? kMaxHistoryFrames
                                                                      : static_cast<int32_t>(frames);
    historyFrames_ = f;
    std::memmove(levelHistory_ + 1, levelHistory_, sizeof(float) * static_cast<size_t>(f));
    levelHistory_[0] = frameLevel;
    const float upper = orderStatistic(levelHistory_, sortedHistory_, f,
                                       indexInside(0.00999f * s.historyPos * static_cast<float>(f), f)) *
                        1.5f;
    level = std::min(frameLevel, upper);

    const float c = std::min(0.025f / s.historySeconds, 1.0f);
    smoothedLevel_ = (1.0f - c) * smoothedLevel_ + c * level;

    float total = 0.0f;
    for (int32_t j = 0; j < f; ++j) total += levelHistory_[j];
    const float g = 1.0f / (total / static_cast<float>(f) + kGuard);
    float spread = 0.0f;
    for (int32_t j = 0; j < f; ++j) {
        const float above = std::max(levelHistory_[j] - smoothedLevel_, 0.0f);
        spread += above * above;
    }
    const float v = (g * spread * 0.33333334f) / (total + kGuard);
    const float t1 = 0.01f * s.historyPos;
    const float t2 = 0.02f * s.historyPos;
    if (v > t1) level = v >= t2 ? 0.0f : level * (t2 - v) / (t1 + kGuard);
    threshold = 1.5f * level;
}

void FmHissRemover::updateHolds(float& weightedLimit, float threshold)
{
    const int32_t hold = 2 * historyFrames_;
    if (weightedLimit > threshold) {
        if (triggerHold_ <= 0)
            measuring_ = true;
        else
            triggerHold_ = weightedOffHold_ = hold;
    }
    if (measuring_) {
        ++measureFrames_;
        if (measureFrames_ > (5 * historyFrames_) / 2) {
            triggerHold_ = hold;
            measuring_ = false;
            measureFrames_ = 0;
        }
    }
    if (weightedOffHold_ > 0) {
        --weightedOffHold_;
        weightedLimit = 0.0f;
    }
    if (triggerHold_ > 0) --triggerHold_;
}

void FmHissRemover::processSpectrum(float* pairSpectrum)
{
    const FmHissRemoverSettings s = readSettings(*settings_, kFmHissRemoverFloatRows);
    const int32_t bins = halfSize();
    for (int32_t k = 0; k < bins; ++k) {
        const float* x = pairSpectrum + 4 * k;
        const float a0 = magnitude(x[0], x[1]);
        const float a1 = magnitude(x[2], x[3]);
        const float mean = (a0 + a1) * 0.5f;
        const float common = magnitude((x[0] + x[2]) * 0.5f, (x[1] + x[3]) * 0.5f);
        const float lower = std::min(a0, a1);
        const float r = (mean - common + kGuard) / (lower + kGuard);
        const float r3 = r * r * r;
        meanMagnitude_[k] = mean;
        decorrelatedMagnitude_[k] = r * lower;
        weightedMagnitude_[k] = r3 <= 0.5f ? 2.0f * r3 * lower : lower;
    }
    const int32_t idx = indexInside(static_cast<float>(bins) * (0.99999f - 0.00999f * s.medianPos), bins);
    const float frameLevel = orderStatistic(decorrelatedMagnitude_, sortedDecorrelated_, bins, idx) *
                             s.maxMultiplier;
    float weightedLimit = orderStatistic(weightedMagnitude_, sortedWeighted_, bins, idx) * s.maxMultiplier;

    float level = 0.0f;
    float threshold = 0.0f;
    updateLevel(s, frameLevel, level, threshold);
    updateHolds(weightedLimit, threshold);

    const float strength = 0.01f * s.reduce;
    const float ratioLimit = std::max(1.0f, strength);
    float removed = 0.0f;
    float input = 0.0f;
    for (int32_t k = 0; k < bins; ++k) {
        float* x = pairSpectrum + 4 * k;
        const float mean = meanMagnitude_[k];
        weightedMagnitude_[k] = std::min(weightedMagnitude_[k], weightedLimit);
        const float target = std::min(
            std::max(weightedMagnitude_[k], std::min(decorrelatedMagnitude_[k], level)) * strength, mean);
        decorrelatedMagnitude_[k] = target;
        if (std::fabs(mean) < 1e-12f) continue;
        const float n = 1.0f - (mean + kGuard - target) / (mean + kGuard);
        float e[4] = {n * x[0], n * x[1], n * x[2], n * x[3]};
        float m0 = magnitude(e[0], e[1]);
        float m1 = magnitude(e[2], e[3]);
        if (m0 > ratioLimit * m1) {
            const float g = ratioLimit * m1 / m0;
            e[0] *= g;
            e[1] *= g;
            m0 = magnitude(e[0], e[1]);
        } else if (m1 > ratioLimit * m0) {
            const float g = ratioLimit * m0 / m1;
            e[2] *= g;
            e[3] *= g;
            m1 = magnitude(e[2], e[3]);
        }
        if (m0 > 0.0f && m1 > 0.0f) {
            const float p = m0 / m1;
            const float cRe = (p * e[2] + e[0]) / (1.0f + p);
            const float cIm = (p * e[3] + e[1]) / (1.0f + p);
            e[0] -= cRe;
            e[1] -= cIm;
            e[2] -= cRe;
            e[3] -= cIm;
        }
        removed += magnitude(e[0], e[1]) + magnitude(e[2], e[3]);
        input += magnitude(x[0], x[1]) + magnitude(x[2], x[3]);
        for (int32_t j = 0; j < 4; ++j) x[j] -= e[j];
    }
    removedSum_.store(removed, std::memory_order_relaxed);
    inputSum_.store(input, std::memory_order_relaxed);
    displayReady_.store(1, std::memory_order_release);
}

}  // namespace velorin
