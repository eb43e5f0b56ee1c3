#include "app/R128Normaliser.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <unistd.h>

#include "dsp/LoudnessMeter.h"

namespace velorin {

R128Normaliser::R128Normaliser(const R128Options& options)
    : options_(options)
    , truePeakFactor_(std::pow(10.0f, (options.truePeak - 1.0f) / 20.0f))
{}

R128Normaliser::~R128Normaliser()
{
    finish();
    LoudnessMeter::destroy(analyser_);
}

bool R128Normaliser::setUp(bool quiet)
{
    quiet_ = quiet;
    if (!analyser_) analyser_ = LoudnessMeter::createAnalyser();
    if (!analyser_) return false;
    const char* folder = getenv("TMPDIR");
    name_ = folder != nullptr && folder[0] != 0 ? folder : "/tmp";
    if (name_.back() != '/') name_ += '/';
    name_ += "_vn_XXXXXX";
    const int fd = mkstemp(name_.data());
    if (fd >= 0) {
        temporary_ = fdopen(fd, "wb+");
        if (!temporary_) {
            close(fd);
            unlink(name_.c_str());
        }
    }
    if (!temporary_) {
        name_.clear();
        fprintf(stderr, "Cannot create temporary file - sorry!\n");
        return false;
    }
    if (!quiet) fprintf(stderr, "R128: Using temporary file %s\n\n", name_.c_str());
    passCounter_ = 1;
    gain_ = 1.0f;
    final_ = false;
    return true;
}

void R128Normaliser::beginPass(bool quiet, const char* outputName)
{
    if (!quiet) {
        if (final_)
            fprintf(stderr, "R128 final pass: Writing output to %s\n", outputName);
        else
            fprintf(stderr, "R128 pass %d\n", passCounter_);
    }
    if (analyser_) analyser_->reset();
    passPeak_ = 0.0f;
}

float R128Normaliser::outputGain() const
{
    const float base = runMode() == 1 ? kRunModeOneGain : 1.0f;
    return base * (final_ ? gain_ : truePeakFactor_);
}

void R128Normaliser::measure(float sampleRate, int32_t channel, float value)
{
    passPeak_ = std::max(passPeak_, std::fabs(value));
    const auto rate = static_cast<int32_t>(sampleRate);
    if (LoudnessMeter::servesAtRate(rate))
        analyser_->addSampleAtRate(rate, channel, value);
    else
        analyser_->addSample(rate, channel, value);
}

void R128Normaliser::measureFrames(float sampleRate, const float* frames, int32_t count)
{
    float peak = passPeak_;
    for (int32_t i = 0; i < 2 * count; ++i) peak = std::max(peak, std::fabs(frames[i]));
    passPeak_ = peak;
    const auto rate = static_cast<int32_t>(sampleRate);
    if (LoudnessMeter::servesAtRate(rate)) {
        analyser_->addFramesAtRate(rate, frames, count);
        return;
    }
    for (int32_t i = 0; i < 2 * count; ++i) analyser_->addSample(rate, i & 1, frames[i]);
}

int64_t R128Normaliser::temporaryByteCount(int64_t temporarySize, int32_t bytesPerSample) const
{
    if (sourceHeader_.isWave) return sourceHeader_.bytesToProcess;
    return temporarySize * bytesPerSample / kTemporaryBytesPerSample;
}

float R128Normaliser::searchGain(const LoudnessMeter& analyser, float targetLufs, int64_t* gatedCount)
{
    const float target = std::pow(10.0f, (targetLufs - LoudnessMeter::kLevelToLufs) / 20.0f);
    float g = 4.0f;
    float step = 2.0f;
    for (int32_t round = 0; round < 24; ++round) {
        const float level = analyser.gatedLevel(g);
        if (level > target)
            g -= step;
        else if (level < target)
            g += step;
        step *= 0.5f;
    }
    if (gatedCount) analyser.gatedLevel(g, gatedCount);
    return g;
}

R128Outcome R128Normaliser::levelSearch()
{
    const float tolerance = std::pow(10.0f, options_.precision / 20.0f);
    const bool modeOne = runMode() == 1;
    if (!quiet_) fprintf(stderr, "R128 ");
    int64_t gated = 0;
    float g = searchGain(*analyser_, options_.target, &gated);
    R128Outcome outcome;
    if (gated == 0) {
        // Silence, or an input shorter than the first 400 ms block: no gain
        // can be derived from that, so the output keeps the level the
        // processor gave it: the final pass undoes this pass's own gain.
        g = 1.0f / outputGain();
        if (!quiet_)
            fprintf(stderr, "nothing to measure (silence or less than 400 ms of audio), keeping unity gain, "
                            "writing output...\n\n");
        final_ = true;
        outcome = R128Outcome::NothingMeasured;
    } else if (1.0f / tolerance < g && g < tolerance) {
        if (!quiet_) fprintf(stderr, "target level reached, writing output...\n\n");
        final_ = true;
        outcome = R128Outcome::TargetReached;
    } else if (g < 1.0f) {
        if (!quiet_)
            fprintf(stderr, "output is too loud, needs to be %s to %.1f %%.\n\n",
                    modeOne ? "changed" : "reduced", modeOne ? g * 12800.0 : g * 100.0);
        final_ = !modeOne;
        outcome = R128Outcome::TooLoud;
    } else {
        if (!quiet_)
            fprintf(stderr, "output is too soft, needs to be increased to %.1fx %%.\n\n",
                    modeOne ? g * 100.0 * 128.0 : g * 100.0);
        final_ = false;
        outcome = R128Outcome::TooSoft;
    }
    // The next processing pass would apply g and clip what then exceeds the
    // ceiling; with nothing above it, the final pass applies g instead.
    passLeftOut_ = false;
    if (!final_ && (outcome == R128Outcome::TooSoft || outcome == R128Outcome::TooLoud) &&
        passPeak_ * g <= peakCeiling()) {
        if (!quiet_)
            fprintf(stderr,
                    "R128 peaks stay below the true-peak ceiling at that gain, writing output...\n\n");
        final_ = true;
        passLeftOut_ = true;
    }
    gain_ = g;
    runModeGain_ = g / truePeakFactor_;
    if (passCounter_ > kMaxPasses - 1) {
        fprintf(stderr, "More than 32 passes, aborting (writing current result to file).\n");
        final_ = true;
    }
    ++passCounter_;
    return outcome;
}

void R128Normaliser::finish()
{
    if (temporary_) {
        fclose(temporary_);
        temporary_ = nullptr;
    }
    if (!name_.empty()) {
        unlink(name_.c_str());
        name_.clear();
    }
}

}  // namespace velorin
