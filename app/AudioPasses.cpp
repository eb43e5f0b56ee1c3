#include "app/AudioPasses.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <optional>

#include "app/CommandLine.h"
#include "app/ConsoleDriverPaths.h"
#include "app/ProgressLine.h"
#include "app/StaticSetup.h"
#include "app/StopSignals.h"
#include "app/WaveHeader.h"

namespace velorin {

namespace {

// Bytes of input between two progress steps, and between two positions
// that force the processor's per-frame update.
constexpr int64_t kProgressBytes = 4096;
constexpr int64_t kForceBytes = 2048;

// What a named output is, for an end that must not leave it half written:
// the regular file the name itself is, a regular file the name reaches
// through a link, or anything else (a device, a FIFO), which is left alone.
enum class OutputKind { RegularFile, LinkedRegularFile, Other };

OutputKind outputKind(const char* name, FILE* file)
{
    struct stat opened;
    struct stat named;
    if (fstat(fileno(file), &opened) != 0 || !S_ISREG(opened.st_mode) || stat(name, &named) != 0 ||
        named.st_dev != opened.st_dev || named.st_ino != opened.st_ino)
        return OutputKind::Other;
    return lstat(name, &named) == 0 && S_ISREG(named.st_mode) ? OutputKind::RegularFile
                                                              : OutputKind::LinkedRegularFile;
}

// Removes the output file the name is, or empties the file a link names
// (the link stays); true when the output is gone or empty.
bool discardOutput(const char* name, OutputKind kind)
{
    if (kind == OutputKind::RegularFile) return unlink(name) == 0;
    if (kind == OutputKind::LinkedRegularFile) return truncate(name, 0) == 0;
    return false;
}

}  // namespace

AudioPasses::AudioPasses(SampleProcessor& processor, const ConsoleOptions& options)
    : processor_(processor)
    , options_(options)
    , reader_(std::make_unique<AudioFileReader>(options.ioWindowSize))
    , writer_(std::make_unique<AudioFileWriter>(options.ioWindowSize, options.flushEachWindow))
    , format_(options.format)
    , rate_(options.sampleRate)
    , block_(std::make_unique<float[]>(2 * kPassBlockFrames))
{}

AudioPasses::~AudioPasses()
{
    finishTemporaryFile();
}

void AudioPasses::finishTemporaryFile()
{
    if (r128_) r128_->finish();
}

int AudioPasses::run()
{
    auto exitCode = [this](PassResult result) {
        reachedEnd_ = result == PassResult::Done || result == PassResult::WriteError;
        switch (result) {
        case PassResult::Done: return kExitSuccess;
        case PassResult::InputError:
        case PassResult::BadInput: return kExitUsage;
        case PassResult::OutputError:
        case PassResult::WriteError:
        case PassResult::ReadError: return kExitOutput;
        case PassResult::Interrupted: return stopExitCode(stopSignal());
        }
        return kExitSuccess;
    };

    if (!options_.r128) return exitCode(runPass());

    R128Options r128Options;
    r128Options.target = options_.r128Target;
    r128Options.truePeak = options_.r128TruePeak;
    r128Options.precision = options_.r128Precision;
    r128_ = std::make_unique<R128Normaliser>(r128Options);
    if (!r128_->setUp(options_.quiet)) return kExitUsage;
    // The temporary file is made new (never an existing file); it must not
    // be what the run reads or writes either.
    if (FILE* temporary = r128_->temporaryFile()) {
        const FileIdentity made = identifyOpenFile(fileno(temporary));
        const NamedFile named[] = {{"the input file", options_.inputName, false, STDIN_FILENO},
                                   {"the output file", options_.outputName, true, STDOUT_FILENO}};
        for (const NamedFile& file : named) {
            if (sameFileIdentity(made, identifyFile(file.name, file.standardFd))) {
                fprintf(stderr, "Error: %s (%s) is the R128 temporary file %s. Nothing was written.\n",
                        file.what, file.name, r128_->temporaryName());
                return kExitUsage;
            }
        }
    }
    for (;;) {
        const bool finalPass = r128_->finalPass();
        r128_->beginPass(options_.quiet, options_.outputName);
        if (!finalPass) processor_.setRunMode(r128_->runMode());
        const PassResult result = runPass();
        if (result != PassResult::Done || finalPass) {
            processor_.setRunMode(3);
            return exitCode(result);
        }
    }
}

bool isStandardStream(const char* name)
{
    return std::strcmp(name, "-") == 0;
}

bool isFolder(FILE* file)
{
    struct stat st;
    return fstat(fileno(file), &st) == 0 && S_ISDIR(st.st_mode);
}

bool AudioPasses::sameFile(const char* input, const char* output) const
{
    return sameFileIdentity(identifyFile(input, STDIN_FILENO), identifyFile(output, STDOUT_FILENO));
}

FILE* AudioPasses::openOutput()
{
    if (writesTemporary_) return r128_->temporaryFile();
    if (isStandardStream(options_.outputName)) return stdout;
    const bool readsSource = !r128_ || r128_->readsSource();
    if (readsSource && !isStandardStream(options_.inputName) &&
        sameFile(options_.inputName, options_.outputName)) {
        // Opening the output would empty the input before it is read.
        fprintf(stderr, "Error: %s is both the input and the output file; the input would be lost.\n",
                options_.outputName);
        return nullptr;
    }
    FILE* out = openFileUnlessStopped(options_.outputName, true);
    if (out == nullptr && stopSignal() == 0) {
        const int reason = errno;
        fprintf(stderr, "Error writing file %s\n", options_.outputName);
        fprintf(stderr, "Error: %s cannot be opened for writing: %s.\n", options_.outputName,
                strerror(reason));
    }
    return out;
}

void AudioPasses::patchHeader(const AudioHeader& header, int64_t audioEnd)
{
    const int64_t written = writer_->bytesWritten();
    if (audioEnd < 0) audioEnd = written;
    auto size32 = [](int64_t n) { return static_cast<uint32_t>(std::clamp<int64_t>(n, 0, 0xFFFFFFFF)); };
    if (!header.isWave || written < 12 || !writer_->patchLe32(4, size32(written - 8))) return;
    if (header.dataSizeOffset >= 0 && audioEnd >= header.audioOffset)
        writer_->patchLe32(header.dataSizeOffset, size32(audioEnd - header.audioOffset));
}

bool AudioPasses::writeValue(float value)
{
    return writesTemporary_ ? writer_->writeTemporarySample(value) : writer_->writeSample(value, format_);
}

bool AudioPasses::writeValues(const float* values, int32_t n)
{
    return writesTemporary_ ? writer_->writeTemporarySamples(values, n)
                            : writer_->writeSamples(values, n, format_);
}

float AudioPasses::passRate(const AudioHeader& header, bool sourceInput) const
{
    if (options_.rateForced || header.sampleRate == 0) return options_.sampleRate;
    if (header.sampleRate < kMinSampleRate || header.sampleRate > kMaxSampleRate) {
        if (sourceInput)
            fprintf(
                stderr,
                "Warning: File indicates a sample rate of %lld Hz, which is not supported; using %d Hz.\n",
                static_cast<long long>(header.sampleRate), static_cast<int>(options_.sampleRate));
        return options_.sampleRate;
    }
    return static_cast<float>(header.sampleRate);
}

void AudioPasses::writeOutBeforeWait(void* passes)
{
    static_cast<AudioPasses*>(passes)->writer_->writeOutHeld();
}

bool AudioPasses::measureDelay(int64_t byteCount)
{
    const bool quiet = options_.quiet;
    const float rate = rate_;
    if (!quiet) fputs("Determining delay...", stderr);
    // Every call is fed silence. Feeding each call the previous call's
    // output would put the processor's own output back into its input at
    // the output delay, which grows with the lane count: the chain would
    // then start the programme with a state that depends on the lane layout.
    // Through the block entry (the per-sample entry's output, the update
    // forced at the first frame), a pass block of silence at a time.
    float* block = block_.get();
    for (int32_t frame = 0; frame < kDelayMeasureFrames; frame += kPassBlockFrames) {
        const int32_t frames = std::min(kPassBlockFrames, kDelayMeasureFrames - frame);
        std::fill(block, block + 2 * frames, 0.0f);
        processor_.processFrames(block, frames, frame == 0, rate);
    }
    processor_.updateProcessingState(rate);
    processingDelay_ = std::max(processor_.totalLatency(), 0);
    if (!quiet) {
        fputs("\b\b\b\b\b\b\b\b\b\b\b\b\b\b\b\b\b\b\b\b", stderr);
        fputs("                    ", stderr);
        fputs("\b\b\b\b\b\b\b\b\b\b\b\b\b\b\b\b\b\b\b\b", stderr);
        fprintf(stderr, "DELAY: %d samples (%d stereo samples)", processingDelay_, processingDelay_ / 2);
        if (r128_ && r128_->readsSource())
            fprintf(stderr, "; level reduced to %.1f%% for TruePeak\n",
                    static_cast<double>(r128_->truePeakFactor()) * 100.0);
        else
            fputc('\n', stderr);
        if (options_.verbose && rate > 0.0f) {
            // What a live pipe delays the audio by: the processing delay
            // alone (the output is written out whenever the input is waited
            // for).
            const int32_t frames = processingDelay_ / 2;
            fprintf(stderr, "Latency: %d stereo samples = %.1f ms at %d Hz\n", frames,
                    1000.0 * frames / static_cast<double>(rate), static_cast<int>(rate));
        }
        fprintf(stderr, "%10lldK input                    output\n",
                static_cast<long long>(byteCount / 1024));
    }
    return true;
}

// The rows one pass shares between its steps.
struct AudioPasses::Pass {
    bool quiet = false;
    bool r128 = false;
    bool finalPass = false;
    bool readsSource = true;
    FILE* in = nullptr;
    FILE* out = nullptr;
    bool openFailed = false;
    bool writeFailed = false;
    bool readFailed = false;
    bool interrupted = false;
    bool readError = false;
    int64_t inputSize = 0;
    AudioHeader header;
    int32_t bytesPerSample = 0;
    int64_t byteCount = 0;
    bool limited = false;
    int64_t frameBytes = 0;
    int64_t declaredBytes = 0;
    int64_t cutFrameBytes = 0;
    float rate = 0.0f;
    float gain = 1.0f;
    int64_t delayBytes = 0;
    float* accumulator = nullptr;
    float increment = 0.0f;
    int64_t p = 0;          // input bytes taken so far (the tail goes on counting)
    int64_t processed = 0;  // input bytes of the audio
    int64_t audioEnd = -1;  // output bytes up to the end of the audio; -1: all of them
};

AudioPasses::PassResult AudioPasses::runPass()
{
    Pass pass;
    pass.quiet = options_.quiet;
    pass.r128 = r128_ != nullptr;
    pass.finalPass = pass.r128 && r128_->finalPass();
    pass.readsSource = !pass.r128 || r128_->readsSource();
    writesTemporary_ = pass.r128 && !pass.finalPass;
    analysisPass_ = writesTemporary_;
    ++passCount_;
    if (stopSignal() != 0) return PassResult::Interrupted;

    if (const std::optional<PassResult> failed = openPassInput(pass)) return *failed;
    if (const std::optional<PassResult> failed = readPassHeader(pass)) return *failed;
    setUpPassSamples(pass);
    processPassSamples(pass);
    endPassInput(pass);
    if (!pass.writeFailed && !pass.finalPass && !pass.interrupted && !pass.header.truncated)
        processPassTail(pass);
    if (!pass.writeFailed && !pass.interrupted && !pass.header.truncated) completePass(pass);
    return closePass(pass);
}

std::optional<AudioPasses::PassResult> AudioPasses::openPassInput(Pass& pass)
{
    if (!pass.readsSource) {
        pass.in = r128_->temporaryFile();
        if (pass.in == nullptr) {
            fprintf(stderr, "Error reading file %s\n", options_.inputName);
            return PassResult::InputError;
        }
    } else if (isStandardStream(options_.inputName)) {
        pass.in = stdin;
    } else {
        pass.in = openFileUnlessStopped(options_.inputName, false);
        int reason = errno;
        if (pass.in != nullptr && isFolder(pass.in)) {
            fclose(pass.in);
            pass.in = nullptr;
            reason = EISDIR;
        }
        if (pass.in == nullptr && stopSignal() != 0) {
            fprintf(stderr, "\nInterrupted by signal %d while %s was opened.\n", stopSignal(),
                    options_.inputName);
            return PassResult::Interrupted;
        }
        if (pass.in == nullptr) {
            fprintf(stderr, "Error reading file %s\n", options_.inputName);
            fprintf(stderr, "Error: %s cannot be opened for reading: %s.\n", options_.inputName,
                    strerror(reason));
            return PassResult::InputError;
        }
    }
    return std::nullopt;
}

void AudioPasses::closePassInput(Pass& pass)
{
    if (pass.in != stdin && (!pass.r128 || pass.in != r128_->temporaryFile())) fclose(pass.in);
}

bool AudioPasses::closePassOutput(Pass& pass)
{
    FILE* out = pass.out;
    if (out == nullptr) return true;
    if (out == stdout) return fflush(stdout) == 0 && !ferror(stdout);
    if (pass.r128 && out == r128_->temporaryFile()) return fflush(out) == 0;
    return fclose(out) == 0;
}

std::optional<AudioPasses::PassResult> AudioPasses::readPassHeader(Pass& pass)
{
    pass.inputSize = pass.in == stdin ? 0 : AudioFileReader::inputSize(pass.in);
    reader_->start(pass.in);
    writer_->start(nullptr);
    // A live input: what the output holds goes out before every wait for
    // more input, so that the audio is delayed by the processing delay
    // alone, not by the I/O windows as well.
    reader_->setWaitHook(reader_->streaming() ? &AudioPasses::writeOutBeforeWait : nullptr, this);
    format_ = options_.format;
    AudioHeaderOptions headerOptions;
    headerOptions.inputSize = pass.inputSize;
    headerOptions.formatForced = options_.formatForced;
    headerOptions.rateForced = options_.rateForced;
    headerOptions.quiet = pass.quiet;
    headerOptions.sourceInput = pass.readsSource;
    // The output is opened once the input is known to be usable, so that a
    // refused input leaves an existing output file as it is.
    headerOptions.outputNeeded = [this, &pass] {
        pass.out = openOutput();
        pass.openFailed = pass.out == nullptr;
        if (pass.out != nullptr && !writer_->attach(pass.out)) pass.writeFailed = true;
        return pass.out != nullptr;
    };
    pass.header = readAudioHeader(*reader_, *writer_, format_, headerOptions);
    if (pass.out == nullptr) {
        // Refused, cut before it could be judged, or no output: nothing was
        // opened for writing.
        closePassInput(pass);
        if (pass.openFailed && stopSignal() != 0) {
            fprintf(stderr, "\nInterrupted by signal %d while %s was opened.\n", stopSignal(),
                    options_.outputName);
            return PassResult::Interrupted;
        }
        return pass.openFailed ? PassResult::OutputError : PassResult::BadInput;
    }
    return std::nullopt;
}

void AudioPasses::setUpPassSamples(Pass& pass)
{
    const AudioHeader& header = pass.header;
    pass.bytesPerSample = format_.bytesPerSample();
    pass.byteCount = header.bytesToProcess;
    pass.limited = !header.untilEnd;
    if (!pass.readsSource) {
        pass.byteCount = r128_->temporaryByteCount(pass.inputSize, pass.bytesPerSample);
        pass.limited = true;
    }
    // Only whole stereo frames are processed: the bytes of a last frame
    // cut short are read past (they are no audio of the output) and said.
    pass.frameBytes = 2 * static_cast<int64_t>(pass.bytesPerSample);
    pass.declaredBytes = pass.byteCount;
    pass.cutFrameBytes = pass.limited ? pass.byteCount % pass.frameBytes : 0;
    if (pass.limited) pass.byteCount -= pass.cutFrameBytes;

    rate_ = passRate(header, pass.readsSource);
    if (options_.verbose && pass.readsSource && !pass.quiet)
        fprintf(stderr, "Sample rate: %d Hz\n", static_cast<int>(rate_));

    // Delay.
    processingDelay_ = 0;
    if (!pass.finalPass && !header.truncated) measureDelay(pass.byteCount);

    pass.rate = rate_;
    pass.gain = pass.r128 ? r128_->outputGain() : 1.0f;
    pass.delayBytes = static_cast<int64_t>(processingDelay_) * pass.bytesPerSample;
    processor_.dropLeadingOutput(processingDelay_ / 2);
    pass.accumulator = &processor_.progressAccumulator();
    pass.increment = processor_.progressIncrement();
}

int32_t AudioPasses::channelAt(const Pass& pass, int64_t position)
{
    return static_cast<int32_t>((position / pass.bytesPerSample) & 1);
}

bool AudioPasses::atOutputFrame(const Pass& pass)
{
    // A stop signal is taken between frames of the output, which then ends
    // with whole frames.
    const int64_t written = pass.p >= pass.delayBytes ? pass.p - pass.delayBytes : pass.p;
    return (written / pass.bytesPerSample) % 2 == 0;
}

bool AudioPasses::putSample(Pass& pass, float value, int32_t channel)
{
    if (!writeValue(value)) {
        pass.writeFailed = true;
        return false;
    }
    if (analysisPass_) r128_->measure(pass.rate, channel, value);
    return true;
}

void AudioPasses::stepProgress(Pass& pass, int64_t position)
{
    progressStep(position, *pass.accumulator, pass.increment, processor_.consoleLevels(), pass.quiet);
    processor_.storeConsoleLevels();
}

void AudioPasses::processPassSamples(Pass& pass)
{
    const int64_t byteCount = pass.byteCount;
    const int64_t frameBytes = pass.frameBytes;
    const bool limited = pass.limited;
    int64_t& p = pass.p;
    while (!pass.header.truncated && !pass.writeFailed && (!limited || p < byteCount)) {
        if (stopSignal() != 0 && atOutputFrame(pass)) {
            pass.interrupted = true;
            break;
        }
        if (p % frameBytes == 0 && (!limited || byteCount - p >= frameBytes)) {
            if (!runPassBlock(pass, passBlockFrames(pass))) break;
            if (writer_->failedSinceStart()) {
                pass.writeFailed = true;
                break;
            }
            continue;
        }
        float x = 0.0f;
        const bool ok = pass.readsSource ? reader_->readSample(format_, x) : reader_->readTemporarySample(x);
        if (!ok) {
            pass.readFailed = true;
            break;
        }
        const int32_t channel = channelAt(pass, p);
        if (pass.readsSource) x *= processor_.inputChannelGain(channel);
        if (!pass.finalPass) x = processor_.processSampleForcing(x, p % kForceBytes == 0, channel, pass.rate);
        x *= pass.gain;
        if (p >= pass.delayBytes && !putSample(pass, x, channel)) break;
        if (p % 4096 == 0) stepProgress(pass, p);
        p += pass.bytesPerSample;
    }
}

int32_t AudioPasses::passBlockFrames(const Pass& pass) const
{
    const int64_t p = pass.p;
    const int64_t frameBytes = pass.frameBytes;
    int32_t frames = kPassBlockFrames;
    if (pass.limited)
        frames = static_cast<int32_t>(std::min<int64_t>(frames, (pass.byteCount - p) / frameBytes));
    // The block ends before the next frame (after its first) at a
    // position that forces the update. With a frame size that
    // divides it, that frame is found from p; others look frame by
    // frame.
    if (kForceBytes % frameBytes == 0) {
        const int64_t ahead = kForceBytes - p % kForceBytes;  // whole frames, at least one
        frames = static_cast<int32_t>(std::min<int64_t>(frames, ahead / frameBytes));
    } else {
        for (int32_t k = 1; k < frames; ++k) {
            if ((p + k * frameBytes) % kForceBytes == 0) {
                frames = k;
                break;
            }
        }
    }
    // A live input's block is what has come: a frame that has come
    // is not held back for the ones after it.
    if (reader_->streaming())
        frames = std::min(frames,
                          std::max<int32_t>(1, static_cast<int32_t>(reader_->heldBytes() / frameBytes)));
    return frames;
}

// One block: whole frames from a frame start, ending before the next frame
// whose position forces the per-frame update. Returns false when the pass
// ends with it.
bool AudioPasses::runPassBlock(Pass& pass, int32_t frames)
{
    float* block = block_.get();
    const int32_t got = readPassBlock(pass, frames);
    const bool firstProgressDone = pass.finalPass ? false : processPassBlock(pass, got);
    if (pass.gain != 1.0f) {
        for (int32_t i = 0; i < got; ++i) block[i] *= pass.gain;
    }
    writePassBlock(pass, got);
    stepBlockProgress(pass, got, firstProgressDone ? 1 : 0);
    pass.p += static_cast<int64_t>(got) * pass.bytesPerSample;
    return !pass.readFailed && !pass.writeFailed;
}

int32_t AudioPasses::readPassBlock(Pass& pass, int32_t frames)
{
    float* block = block_.get();
    const int32_t want = 2 * frames;
    int32_t got = pass.readsSource ? reader_->readSamples(format_, block, want)
                                   : reader_->readTemporarySamples(block, want);
    if (got < want) {
        pass.readFailed = true;
        // The input ended inside the block's last frame.
        if (got % 2 == 1) {
            --got;
            pass.cutFrameBytes += pass.bytesPerSample;
        }
    }
    if (pass.readsSource) {
        // The block starts at a frame: even samples are the left channel.
        const float left = processor_.inputChannelGain(0);
        const float right = processor_.inputChannelGain(1);
        for (int32_t f = 0; f < got / 2; ++f) {
            block[2 * f] *= left;
            block[2 * f + 1] *= right;
        }
    }
    return got;
}

// Positions that take a progress step (frame starts only, so the block's
// first frame at most, and a lone last sample).
bool AudioPasses::progressAt(const Pass& pass, int32_t i)
{
    return (pass.p + static_cast<int64_t>(i) * pass.bytesPerSample) % kProgressBytes == 0;
}

bool AudioPasses::processPassBlock(Pass& pass, int32_t got)
{
    float* block = block_.get();
    const int64_t p = pass.p;
    const float rate = pass.rate;
    const int32_t whole = got / 2;
    bool firstProgressDone = false;
    int32_t first = 0;
    if (whole > 0 && progressAt(pass, 0)) {
        // The progress step falls between the two samples of the first
        // frame, as in the per-sample loop.
        block[0] = processor_.processSampleForcing(block[0], p % kForceBytes == 0, 0, rate);
        stepProgress(pass, p);
        firstProgressDone = true;
        block[1] = processor_.processSample(block[1], 1, rate);
        first = 1;
    }
    if (whole > first)
        processor_.processFrames(block + 2 * first, whole - first, first == 0 && p % kForceBytes == 0, rate);
    return firstProgressDone;
}

void AudioPasses::writePassBlock(Pass& pass, int32_t got)
{
    float* block = block_.get();
    const int64_t p = pass.p;
    const int32_t bytesPerSample = pass.bytesPerSample;
    // Written from the first position at or past the delay.
    int32_t from = 0;
    if (p < pass.delayBytes)
        from = static_cast<int32_t>(
            std::min<int64_t>(got, (pass.delayBytes - p + bytesPerSample - 1) / bytesPerSample));
    if (from >= got) return;
    if (!writeValues(block + from, got - from)) pass.writeFailed = true;
    if (!analysisPass_) return;
    int32_t i = from;
    if (channelAt(pass, p + static_cast<int64_t>(i) * bytesPerSample) == 0) {
        const int32_t frames = (got - from) / 2;
        r128_->measureFrames(pass.rate, block + from, frames);
        i += 2 * frames;
    }
    for (; i < got; ++i)
        r128_->measure(pass.rate, channelAt(pass, p + static_cast<int64_t>(i) * bytesPerSample), block[i]);
}

void AudioPasses::stepBlockProgress(Pass& pass, int32_t got, int32_t first)
{
    // The samples at a progress step: where the byte position is a
    // multiple of 4096 (p, a multiple of the sample size, is one when
    // the sample size divides 4096; the others look at every sample).
    const int64_t p = pass.p;
    const int32_t bytesPerSample = pass.bytesPerSample;
    const bool stepsEvenly = kProgressBytes % bytesPerSample == 0;
    const auto stride = static_cast<int32_t>(stepsEvenly ? kProgressBytes / bytesPerSample : 1);
    int32_t at = first;
    if (stepsEvenly) {
        const auto ahead = static_cast<int32_t>((kProgressBytes - p % kProgressBytes) % kProgressBytes);
        at = ahead / bytesPerSample;
        while (at < first) at += stride;
    }
    for (int32_t i = at; i < got; i += stride) {
        if (progressAt(pass, i)) stepProgress(pass, p + static_cast<int64_t>(i) * bytesPerSample);
    }
}

void AudioPasses::endPassInput(Pass& pass)
{
    const AudioHeader& header = pass.header;
    pass.processed = pass.p;
    // The bytes of a last frame cut short: a sample cut by the end of the
    // input, or what the byte count holds beyond its last whole frame
    // (read past here, so that what follows the audio is copied from its
    // own start).
    if (pass.readFailed) pass.cutFrameBytes += reader_->partialCount();
    const bool endsNormally = !pass.readFailed && !pass.writeFailed && !pass.interrupted && !header.truncated;
    if (endsNormally && pass.limited && pass.byteCount < pass.declaredBytes) {
        uint8_t skipped = 0;
        for (int64_t k = pass.byteCount; k < pass.declaredBytes; ++k) {
            if (!reader_->readByte(skipped)) {
                pass.readFailed = true;
                break;
            }
        }
    }
    // The pad byte after a data chunk of odd size: the output's data chunk,
    // whole frames, is of even size and has none.
    if (endsNormally && !pass.readFailed && pass.readsSource && header.foundData &&
        header.dataChunkSize % 2 == 1 && header.bytesToProcess == header.dataChunkSize) {
        uint8_t pad = 0;
        reader_->readByte(pad);
    }
    pass.readError = reader_->readError();
    if (pass.readError)
        fprintf(stderr, "Error reading file %s\n",
                pass.readsSource ? options_.inputName : "(temporary file)");
    else if (pass.readFailed && pass.limited && pass.in != stdin &&
             pass.processed + pass.cutFrameBytes < pass.declaredBytes)
        fprintf(stderr, "Unexpected end of file encountered, c=%lld\n", static_cast<long long>(pass.p));
    if (pass.cutFrameBytes > 0 && pass.readsSource && !cutFrameSaid_ && !header.truncated) {
        fprintf(stderr,
                "Warning: The input's audio ends inside a stereo frame; the %lld byte(s) of that frame "
                "are dropped.\n",
                static_cast<long long>(pass.cutFrameBytes));
        cutFrameSaid_ = true;
    }
}

void AudioPasses::processPassTail(Pass& pass)
{
    const int64_t delayBytes = pass.delayBytes;
    const int32_t bytesPerSample = pass.bytesPerSample;
    const float rate = pass.rate;
    int64_t& p = pass.p;
    // Catch up with the delay, then the tail that brings out the last
    // input samples.
    const int64_t tail = std::min(delayBytes, pass.processed);
    if (!pass.r128) {
        // The only pass: the processor is stopped after these samples
        // (and the odd one that completes the last frame), and whatever
        // it would put out after them is never read. At most one frame
        // per two samples, rounded up.
        const int64_t catchUp = std::max<int64_t>(delayBytes - p, 0) / bytesPerSample;
        const int64_t samples = catchUp + tail / bytesPerSample + 1;
        processor_.endAfterFrames((samples + 1) / 2);
    }
    while (p < delayBytes) {
        processor_.processSample(0.0f, channelAt(pass, p), rate);
        p += bytesPerSample;
    }
    // The tail's output is the last kept: what would follow it is silence.
    processor_.keepOutputFrames(tail / bytesPerSample / 2);
    for (int64_t t = 0; t < tail; t += bytesPerSample) {
        if (stopSignal() != 0 && atOutputFrame(pass)) {
            pass.interrupted = true;
            break;
        }
        const int32_t channel = channelAt(pass, p);
        const float y = processor_.processSample(0.0f, channel, rate) * pass.gain;
        if (!putSample(pass, y, channel)) break;
        p += bytesPerSample;
    }
    if (!pass.writeFailed && (p / bytesPerSample) % 2 == 1) processor_.processSample(0.0f, 1, rate);
}

void AudioPasses::completePass(Pass& pass)
{
    printFinalProgress(pass.processed, *pass.accumulator, processor_.consoleLevels(), pass.quiet);
    processor_.storeConsoleLevels();
    bytesProcessed_ = pass.processed;
    if (analysisPass_) {
        r128_->levelSearch();
        processor_.setRunModeGain(r128_->runModeGain());
    }
    if (pass.r128 && pass.readsSource) {
        // Later passes read what this pass wrote: exactly the samples it
        // processed.
        AudioHeader written = pass.header;
        written.bytesToProcess = pass.processed;
        r128_->noteSourceHeader(written);
    }
    pass.audioEnd = writer_->bytesWritten();
    if (!pass.readFailed && !copyTrailingBytes(*reader_, *writer_)) pass.writeFailed = true;
}

AudioPasses::PassResult AudioPasses::closePass(Pass& pass)
{
    const AudioHeader& header = pass.header;
    if (!writer_->finish()) pass.writeFailed = true;
    // A file output's header tells what it holds, however the pass ended.
    if (!writesTemporary_ && !pass.writeFailed && !header.truncated) patchHeader(header, pass.audioEnd);
    closePassInput(pass);
    const bool namedOutput = pass.out != stdout && !(pass.r128 && pass.out == r128_->temporaryFile());
    const OutputKind kind = namedOutput ? outputKind(options_.outputName, pass.out) : OutputKind::Other;
    if (!closePassOutput(pass)) pass.writeFailed = true;
    if (header.truncated && namedOutput) {
        // A header cut after the output had to take it (a header of many
        // megabytes): the refused input leaves no output file (a device or
        // a FIFO is never removed).
        discardOutput(options_.outputName, kind);
        return PassResult::BadInput;
    }
    if (pass.interrupted) {
        if (writesTemporary_)
            fprintf(stderr, "\nInterrupted by signal %d.\n", stopSignal());
        else
            fprintf(stderr, "\nInterrupted by signal %d; the output ends after %lld bytes.\n", stopSignal(),
                    static_cast<long long>(writer_->bytesWritten()));
        return PassResult::Interrupted;
    }
    if (pass.writeFailed) {
        fprintf(stderr, "Unable to write to output, c=%lld\n", static_cast<long long>(pass.p));
        // A file that could not take the whole output (a full disk, a file
        // size limit) is not left half written.
        if (namedOutput && discardOutput(options_.outputName, kind))
            fprintf(stderr, "Error: The output file %s could not be written whole; it is %s.\n",
                    options_.outputName, kind == OutputKind::RegularFile ? "removed" : "emptied");
        return PassResult::WriteError;
    }
    if (header.truncated) return PassResult::BadInput;
    return pass.readError ? PassResult::ReadError : PassResult::Done;
}

}  // namespace velorin
