// Run state of the R128 normalisation passes: the analyser, the temporary
// file that holds the processed audio between passes, the pass counter and
// the gain found by the level search.
//
// Pass 1 reads the source input (run mode 1) and writes the temporary file;
// later non-final passes read the temporary file and write it again in
// place (run mode 2); the final pass writes the temporary file times the
// found gain to the real output without calling the processor. Non-final
// passes feed every written value to the analyser (measure) and end with the
// level search, which decides what the next pass is.
//
// A further processing pass is left out where its result can be told in
// advance: when the gain it would apply keeps every written value of the
// last pass below the true-peak ceiling (full scale times the true-peak
// factor), its clipper has nothing to hold, and the final pass applies that
// gain itself. The meter scales with the gain, so the output lands where the
// level search put it.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

#include "app/WaveHeader.h"

namespace velorin {

class LoudnessMeter;

struct R128Options {
    float target = -23.0f;   // LUFS
    float truePeak = -1.0f;  // dB
    float precision = 0.1f;  // dB
};

enum class R128Outcome {
    TargetReached,  // within the precision: the next pass is final
    TooLoud,        // gain below 1
    TooSoft,        // gain above 1
    // No block passed the gate: the next pass is final and writes the audio
    // at the level the processor gave it (the gain undoes the pass gain).
    NothingMeasured,
};

class R128Normaliser {
public:
    static constexpr int32_t kMaxPasses = 32;
    static constexpr float kRunModeOneGain = 128.0f;
    // Full scale of the written values.
    static constexpr float kFullScale = 32768.0f;

    explicit R128Normaliser(const R128Options& options);
    ~R128Normaliser();
    R128Normaliser(const R128Normaliser&) = delete;
    R128Normaliser& operator=(const R128Normaliser&) = delete;

    // Creates the analyser and the temporary file "_vn_XXXXXX" in the folder
    // TMPDIR names, else in /tmp (mkstemp, used through its descriptor). On
    // failure prints "Cannot create temporary file - sorry!\n" and returns
    // false.
    bool setUp(bool quiet);

    // Start of a pass: prints "R128 pass %d\n", or for the final pass
    // "R128 final pass: Writing output to %s\n" (unless quiet), and resets
    // the analyser.
    void beginPass(bool quiet, const char* outputName);

    int32_t passCounter() const { return passCounter_; }
    bool finalPass() const { return final_; }
    // Pass 1 reads the source input, every later pass the temporary file.
    bool readsSource() const { return passCounter_ == 1 && !final_; }
    // The processor's run mode for this pass: 1 reading the source, else 2.
    int32_t runMode() const { return readsSource() ? 1 : 2; }
    // Gain applied to every value the pass writes: 128 in run mode 1, else
    // 1; times the true-peak factor in non-final passes, times the found
    // gain in the final pass.
    float outputGain() const;
    float gain() const { return gain_; }
    float truePeakFactor() const { return truePeakFactor_; }
    // The processor's run-mode gain after the last level search.
    float runModeGain() const { return runModeGain_; }
    // The largest magnitude among the values measured in this pass.
    float passPeak() const { return passPeak_; }
    // The largest output value the final pass may write without a clipping
    // pass before it.
    float peakCeiling() const { return kFullScale * truePeakFactor_; }
    // The last level search left out the processing pass the verdict asked
    // for (its gain keeps the peaks below the ceiling).
    bool passLeftOut() const { return passLeftOut_; }

    // Feeds one written value of a non-final pass to the analyser.
    // Rates up to 48 kHz are measured at their own rate, higher ones
    // converted to 48 kHz.
    void measure(float sampleRate, int32_t channel, float value);
    // count interleaved frames (channel 0 first) at once.
    void measureFrames(float sampleRate, const float* frames, int32_t count);

    // The header of the source input, as pass 1 found it.
    void noteSourceHeader(const AudioHeader& header) { sourceHeader_ = header; }
    // Bytes (of the input format) that a pass over the temporary file
    // processes: for WAV input what pass 1 processed (the data chunk size,
    // or the rest of a huge file), for raw input the temporary file's size
    // times bytesPerSample / 4.
    int64_t temporaryByteCount(int64_t temporarySize, int32_t bytesPerSample) const;

    // The level search after the tail of a non-final pass: prints its
    // verdict (also when quiet), sets the gain, the run-mode gain and the
    // kind of the next pass, and counts the pass. Where the verdict asks for
    // another processing pass and the found gain keeps the pass's peak at or
    // below peakCeiling(), it says so and the next pass is the final one.
    R128Outcome levelSearch();

    // Gain (0 to 8) that brings the analyser's gated level to the target,
    // by 24 rounds of bisection; the count of blocks above the absolute gate
    // at that gain goes to gatedCount.
    static float searchGain(const LoudnessMeter& analyser, float targetLufs, int64_t* gatedCount);

    LoudnessMeter* analyser() { return analyser_; }
    FILE* temporaryFile() { return temporary_; }
    const char* temporaryName() const { return name_.c_str(); }

    // Closes and deletes the temporary file.
    void finish();

private:
    R128Options options_;
    LoudnessMeter* analyser_ = nullptr;
    FILE* temporary_ = nullptr;
    std::string name_;
    int32_t passCounter_ = 1;
    bool final_ = false;
    float gain_ = 1.0f;
    float runModeGain_ = 1.0f;
    float passPeak_ = 0.0f;
    bool passLeftOut_ = false;
    bool quiet_ = false;  // setUp's: the level search's lines are left out
    float truePeakFactor_;
    AudioHeader sourceHeader_;
};

}  // namespace velorin
