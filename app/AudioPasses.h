// The processing passes of the console driver: each pass opens the input
// and the output, copies or skips the WAV header, measures the processing
// delay, pushes every sample through the processor and writes the result in
// line with the input (the delay is cut from the start and a tail of zeros
// fed at the end, so the output has as many samples as the input), then
// copies what follows the audio. R128 mode runs several passes over a
// temporary file until the output reaches its loudness target.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <optional>

#include "app/AudioFileReader.h"
#include "app/AudioFileWriter.h"
#include "app/CommandLine.h"
#include "app/R128Normaliser.h"
#include "app/SampleFormat.h"
#include "app/SampleProcessor.h"

namespace velorin {

// Exit codes of the program (and 128 + the signal number after a stop
// signal, see StopSignals.h).
constexpr int kExitSuccess = 0;
// What the program was given is refused or unusable: the command line,
// presets, the settings file, an input that cannot be opened or read as
// audio (a folder, a cut header, a WAV that is not two-channel PCM of 16, 24
// or 32 bits or 32-bit float, has a rate of 0 or another format than -b
// gives), an output that names the same file as an input or another output,
// no temporary file.
constexpr int kExitUsage = 1;
// A failure while processing: the output cannot be opened or written, or
// the input cannot be read to its end.
constexpr int kExitOutput = 2;

// Frames fed to the processor to measure its delay.
constexpr int32_t kDelayMeasureFrames = 32768;
// Frames read, processed and written as one block (at most; a block also
// ends before a frame that forces the per-frame update).
constexpr int32_t kPassBlockFrames = 4096;

class AudioPasses {
public:
    AudioPasses(SampleProcessor& processor, const ConsoleOptions& options);
    ~AudioPasses();
    AudioPasses(const AudioPasses&) = delete;
    AudioPasses& operator=(const AudioPasses&) = delete;

    // Runs the pass (or the R128 passes). Returns the exit code: 0 after the
    // last pass, 1 when the input cannot be opened or is refused or cut
    // short, or the temporary file cannot be created, 2 when the output
    // cannot be opened or written or the input not read, 128 + the signal
    // when a stop signal ended the pass (the output then ends with what was
    // written, its WAV sizes patched to that where the file can seek).
    int run();

    // Closes and deletes the R128 temporary file (also done by the
    // destructor).
    void finishTemporaryFile();

    int32_t processingDelay() const { return processingDelay_; }
    int32_t passCount() const { return passCount_; }
    // The sample rate of the last pass: -r, else the rate of the WAV
    // file's format chunk, else 44,100 Hz.
    float sampleRate() const { return rate_; }
    // The run ended as after a last pass (also after a write failure), not
    // at an input or output that could not be opened.
    bool reachedEnd() const { return reachedEnd_; }
    // Input bytes (in the input format) that the last pass processed.
    int64_t bytesProcessed() const { return bytesProcessed_; }
    // Stereo frames of the output file that the last pass wrote (whole
    // frames only: a last frame cut short is dropped).
    int64_t framesProcessed() const
    {
        const int64_t bytes = 2 * static_cast<int64_t>(format_.bytesPerSample());
        return bytes > 0 ? (bytesProcessed_ + bytes - 1) / bytes : 0;
    }

private:
    enum class PassResult { Done, InputError, BadInput, OutputError, WriteError, ReadError, Interrupted };

    struct Pass;

    // One pass, in its steps: the input opened, the header read (and the
    // output opened), the sample counts, rate and delay set up, the samples
    // processed, the input ended, the delay's tail brought out, the pass's
    // results kept and what follows the audio copied, the files closed.
    PassResult runPass();
    std::optional<PassResult> openPassInput(Pass& pass);
    std::optional<PassResult> readPassHeader(Pass& pass);
    void setUpPassSamples(Pass& pass);
    void processPassSamples(Pass& pass);
    void endPassInput(Pass& pass);
    void processPassTail(Pass& pass);
    void completePass(Pass& pass);
    PassResult closePass(Pass& pass);
    void closePassInput(Pass& pass);
    bool closePassOutput(Pass& pass);
    // The frames of the next block (from a frame start).
    int32_t passBlockFrames(const Pass& pass) const;
    bool runPassBlock(Pass& pass, int32_t frames);
    // The samples read (whole frames), the input gains applied.
    int32_t readPassBlock(Pass& pass, int32_t frames);
    // True when the progress step of the block's first frame was taken.
    bool processPassBlock(Pass& pass, int32_t got);
    void writePassBlock(Pass& pass, int32_t got);
    void stepBlockProgress(Pass& pass, int32_t got, int32_t first);
    void stepProgress(Pass& pass, int64_t position);
    bool putSample(Pass& pass, float value, int32_t channel);
    static int32_t channelAt(const Pass& pass, int64_t position);
    static bool atOutputFrame(const Pass& pass);
    static bool progressAt(const Pass& pass, int32_t i);
    bool measureDelay(int64_t byteCount);
    // The reader's wait hook: the output held so far is written out.
    static void writeOutBeforeWait(void* passes);
    bool writeValue(float value);
    bool writeValues(const float* values, int32_t n);
    // The rate of the pass for the header just read (a message for a rate
    // the file gives that cannot be used).
    float passRate(const AudioHeader& header, bool sourceInput) const;
    bool sameFile(const char* input, const char* output) const;
    // The pass's output (opened and truncated, unless it is the input
    // itself); null, with the message printed, when it cannot be opened.
    FILE* openOutput();
    // The RIFF size and the data chunk's size of a file output set to what
    // it holds (audioEnd: the output's bytes up to the end of the audio, -1
    // for all); nothing on a stream that cannot seek.
    void patchHeader(const AudioHeader& header, int64_t audioEnd);

    SampleProcessor& processor_;
    const ConsoleOptions& options_;
    std::unique_ptr<AudioFileReader> reader_;
    std::unique_ptr<AudioFileWriter> writer_;
    std::unique_ptr<R128Normaliser> r128_;
    SampleFormat format_;
    bool writesTemporary_ = false;
    bool analysisPass_ = false;
    float rate_ = 44100.0f;
    std::unique_ptr<float[]> block_;  // 2 x kPassBlockFrames samples
    int32_t processingDelay_ = 0;
    int32_t passCount_ = 0;
    int64_t bytesProcessed_ = 0;
    bool reachedEnd_ = false;
    bool cutFrameSaid_ = false;  // the cut last frame was reported
};

// True when the stream is a folder (which opens, but cannot be read).
bool isFolder(FILE* file);

// True for the name "-": standard input or output.
bool isStandardStream(const char* name);

}  // namespace velorin
