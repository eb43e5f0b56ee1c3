#include "app/AudioPasses.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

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
    if (out == nullptr && stopSignal() == 0) fprintf(stderr, "Error writing file %s\n", options_.outputName);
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

AudioPasses::PassResult AudioPasses::runPass()
{
    const bool quiet = options_.quiet;
    const bool r128 = r128_ != nullptr;
    const bool finalPass = r128 && r128_->finalPass();
    const bool readsSource = !r128 || r128_->readsSource();
    writesTemporary_ = r128 && !finalPass;
    analysisPass_ = writesTemporary_;
    ++passCount_;
    if (stopSignal() != 0) return PassResult::Interrupted;

    // Input.
    FILE* in = nullptr;
    if (!readsSource) {
        in = r128_->temporaryFile();
        if (in == nullptr) {
            fprintf(stderr, "Error reading file %s\n", options_.inputName);
            return PassResult::InputError;
        }
    } else if (isStandardStream(options_.inputName)) {
        in = stdin;
    } else {
        in = openFileUnlessStopped(options_.inputName, false);
        if (in != nullptr && isFolder(in)) {
            fclose(in);
            in = nullptr;
        }
        if (in == nullptr && stopSignal() != 0) {
            fprintf(stderr, "\nInterrupted by signal %d while %s was opened.\n", stopSignal(),
                    options_.inputName);
            return PassResult::Interrupted;
        }
        if (in == nullptr) {
            fprintf(stderr, "Error reading file %s\n", options_.inputName);
            return PassResult::InputError;
        }
    }
    auto closeInput = [&] {
        if (in != stdin && (!r128 || in != r128_->temporaryFile())) fclose(in);
    };

    // Output: opened once the input is known to be usable, so that a
    // refused input leaves an existing output file as it is.
    FILE* out = nullptr;
    bool openFailed = false;
    bool writeFailed = false;
    auto closeOutput = [&]() -> bool {
        if (out == nullptr) return true;
        if (out == stdout) return fflush(stdout) == 0 && !ferror(stdout);
        if (r128 && out == r128_->temporaryFile()) return fflush(out) == 0;
        return fclose(out) == 0;
    };

    // Header.
    const int64_t inputSize = in == stdin ? 0 : AudioFileReader::inputSize(in);
    reader_->start(in);
    writer_->start(nullptr);
    // A live input: what the output holds goes out before every wait for
    // more input, so that the audio is delayed by the processing delay
    // alone, not by the I/O windows as well.
    reader_->setWaitHook(reader_->streaming() ? &AudioPasses::writeOutBeforeWait : nullptr, this);
    format_ = options_.format;
    AudioHeaderOptions headerOptions;
    headerOptions.inputSize = inputSize;
    headerOptions.formatForced = options_.formatForced;
    headerOptions.rateForced = options_.rateForced;
    headerOptions.quiet = quiet;
    headerOptions.sourceInput = readsSource;
    headerOptions.outputNeeded = [&] {
        out = openOutput();
        openFailed = out == nullptr;
        if (out != nullptr && !writer_->attach(out)) writeFailed = true;
        return out != nullptr;
    };
    const AudioHeader header = readAudioHeader(*reader_, *writer_, format_, headerOptions);
    if (out == nullptr) {
        // Refused, cut before it could be judged, or no output: nothing was
        // opened for writing.
        closeInput();
        if (openFailed && stopSignal() != 0) {
            fprintf(stderr, "\nInterrupted by signal %d while %s was opened.\n", stopSignal(),
                    options_.outputName);
            return PassResult::Interrupted;
        }
        return openFailed ? PassResult::OutputError : PassResult::BadInput;
    }
    const int32_t bytesPerSample = format_.bytesPerSample();
    int64_t byteCount = header.bytesToProcess;
    bool limited = !header.untilEnd;
    if (!readsSource) {
        byteCount = r128_->temporaryByteCount(inputSize, bytesPerSample);
        limited = true;
    }
    // Only whole stereo frames are processed: the bytes of a last frame
    // cut short are read past (they are no audio of the output) and said.
    const int64_t frameBytes = 2 * static_cast<int64_t>(bytesPerSample);
    const int64_t declaredBytes = byteCount;
    int64_t cutFrameBytes = limited ? byteCount % frameBytes : 0;
    if (limited) byteCount -= cutFrameBytes;

    rate_ = passRate(header, readsSource);
    if (options_.verbose && readsSource && !quiet)
        fprintf(stderr, "Sample rate: %d Hz\n", static_cast<int>(rate_));

    // Delay.
    processingDelay_ = 0;
    if (!finalPass && !header.truncated) measureDelay(byteCount);

    // Samples.
    const float rate = rate_;
    const float gain = r128 ? r128_->outputGain() : 1.0f;
    const int64_t delayBytes = static_cast<int64_t>(processingDelay_) * bytesPerSample;
    float& accumulator = processor_.progressAccumulator();
    const float increment = processor_.progressIncrement();
    auto channelAt = [bytesPerSample](int64_t position) {
        return static_cast<int32_t>((position / bytesPerSample) & 1);
    };

    int64_t p = 0;
    bool readFailed = false;
    bool interrupted = false;
    auto put = [&](float value, int32_t channel) {
        if (!writeValue(value)) {
            writeFailed = true;
            return false;
        }
        if (analysisPass_) r128_->measure(rate, channel, value);
        return true;
    };

    // A stop signal is taken between frames of the output, which then ends
    // with whole frames.
    auto atOutputFrame = [&] {
        const int64_t written = p >= delayBytes ? p - delayBytes : p;
        return (written / bytesPerSample) % 2 == 0;
    };
    float* block = block_.get();
    // One block: whole frames from a frame start, ending before the next
    // frame whose position forces the per-frame update. Returns false when
    // the pass ends with it.
    auto runBlock = [&](int32_t frames) {
        const int32_t want = 2 * frames;
        int32_t got = readsSource ? reader_->readSamples(format_, block, want)
                                  : reader_->readTemporarySamples(block, want);
        if (got < want) {
            readFailed = true;
            // The input ended inside the block's last frame.
            if (got % 2 == 1) {
                --got;
                cutFrameBytes += bytesPerSample;
            }
        }
        if (readsSource) {
            // The block starts at a frame: even samples are the left channel.
            const float left = processor_.inputChannelGain(0);
            const float right = processor_.inputChannelGain(1);
            for (int32_t f = 0; f < got / 2; ++f) {
                block[2 * f] *= left;
                block[2 * f + 1] *= right;
            }
        }
        // Positions that take a progress step (frame starts only, so the
        // block's first frame at most, and a lone last sample).
        auto progressAt = [&](int32_t i) {
            return (p + static_cast<int64_t>(i) * bytesPerSample) % kProgressBytes == 0;
        };
        const int32_t whole = got / 2;
        bool firstProgressDone = false;
        if (!finalPass) {
            int32_t first = 0;
            if (whole > 0 && progressAt(0)) {
                // The progress step falls between the two samples of the
                // first frame, as in the per-sample loop.
                block[0] = processor_.processSampleForcing(block[0], p % kForceBytes == 0, 0, rate);
                progressStep(p, accumulator, increment, processor_.consoleLevels(), quiet);
                processor_.storeConsoleLevels();
                firstProgressDone = true;
                block[1] = processor_.processSample(block[1], 1, rate);
                first = 1;
            }
            if (whole > first)
                processor_.processFrames(block + 2 * first, whole - first, first == 0 && p % kForceBytes == 0,
                                         rate);
        }
        if (gain != 1.0f) {
            for (int32_t i = 0; i < got; ++i) block[i] *= gain;
        }
        // Written from the first position at or past the delay.
        int32_t from = 0;
        if (p < delayBytes)
            from = static_cast<int32_t>(
                std::min<int64_t>(got, (delayBytes - p + bytesPerSample - 1) / bytesPerSample));
        if (from < got) {
            if (!writeValues(block + from, got - from)) writeFailed = true;
            if (analysisPass_) {
                int32_t i = from;
                if (channelAt(p + static_cast<int64_t>(i) * bytesPerSample) == 0) {
                    const int32_t frames = (got - from) / 2;
                    r128_->measureFrames(rate, block + from, frames);
                    i += 2 * frames;
                }
                for (; i < got; ++i)
                    r128_->measure(rate, channelAt(p + static_cast<int64_t>(i) * bytesPerSample), block[i]);
            }
        }
        // The samples at a progress step: where the byte position is a
        // multiple of 4096 (p, a multiple of the sample size, is one when
        // the sample size divides 4096; the others look at every sample).
        const int32_t first = firstProgressDone ? 1 : 0;
        const bool stepsEvenly = kProgressBytes % bytesPerSample == 0;
        const auto stride = static_cast<int32_t>(stepsEvenly ? kProgressBytes / bytesPerSample : 1);
        int32_t at = first;
        if (stepsEvenly) {
            const auto ahead = static_cast<int32_t>((kProgressBytes - p % kProgressBytes) % kProgressBytes);
            at = ahead / bytesPerSample;
            while (at < first) at += stride;
        }
        for (int32_t i = at; i < got; i += stride) {
            if (progressAt(i)) {
                progressStep(p + static_cast<int64_t>(i) * bytesPerSample, accumulator, increment,
                             processor_.consoleLevels(), quiet);
                processor_.storeConsoleLevels();
            }
        }
        p += static_cast<int64_t>(got) * bytesPerSample;
        return !readFailed && !writeFailed;
    };

    while (!header.truncated && !writeFailed && (!limited || p < byteCount)) {
        if (stopSignal() != 0 && atOutputFrame()) {
            interrupted = true;
            break;
        }
        if (p % frameBytes == 0 && (!limited || byteCount - p >= frameBytes)) {
            int32_t frames = kPassBlockFrames;
            if (limited)
                frames = static_cast<int32_t>(std::min<int64_t>(frames, (byteCount - p) / frameBytes));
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
                frames = std::min(
                    frames, std::max<int32_t>(1, static_cast<int32_t>(reader_->heldBytes() / frameBytes)));
            if (!runBlock(frames)) break;
            if (writer_->failedSinceStart()) {
                writeFailed = true;
                break;
            }
            continue;
        }
        float x = 0.0f;
        const bool ok = readsSource ? reader_->readSample(format_, x) : reader_->readTemporarySample(x);
        if (!ok) {
            readFailed = true;
            break;
        }
        const int32_t channel = channelAt(p);
        if (readsSource) x *= processor_.inputChannelGain(channel);
        if (!finalPass) x = processor_.processSampleForcing(x, p % kForceBytes == 0, channel, rate);
        x *= gain;
        if (p >= delayBytes && !put(x, channel)) break;
        if (p % 4096 == 0) {
            progressStep(p, accumulator, increment, processor_.consoleLevels(), quiet);
            processor_.storeConsoleLevels();
        }
        p += bytesPerSample;
    }

    const int64_t processed = p;
    int64_t audioEnd = -1;  // output bytes up to the end of the audio; -1: all of them
    // The bytes of a last frame cut short: a sample cut by the end of the
    // input, or what the byte count holds beyond its last whole frame
    // (read past here, so that what follows the audio is copied from its
    // own start).
    if (readFailed) cutFrameBytes += reader_->partialCount();
    const bool endsNormally = !readFailed && !writeFailed && !interrupted && !header.truncated;
    if (endsNormally && limited && byteCount < declaredBytes) {
        uint8_t skipped = 0;
        for (int64_t k = byteCount; k < declaredBytes; ++k) {
            if (!reader_->readByte(skipped)) {
                readFailed = true;
                break;
            }
        }
    }
    // The pad byte after a data chunk of odd size: the output's data chunk,
    // whole frames, is of even size and has none.
    if (endsNormally && !readFailed && readsSource && header.foundData && header.dataChunkSize % 2 == 1 &&
        header.bytesToProcess == header.dataChunkSize) {
        uint8_t pad = 0;
        reader_->readByte(pad);
    }
    const bool readError = reader_->readError();
    if (readError)
        fprintf(stderr, "Error reading file %s\n", readsSource ? options_.inputName : "(temporary file)");
    else if (readFailed && limited && in != stdin && processed + cutFrameBytes < declaredBytes)
        fprintf(stderr, "Unexpected end of file encountered, c=%lld\n", static_cast<long long>(p));
    if (cutFrameBytes > 0 && readsSource && !cutFrameSaid_ && !header.truncated) {
        fprintf(stderr,
                "Warning: The input's audio ends inside a stereo frame; the %lld byte(s) of that frame "
                "are dropped.\n",
                static_cast<long long>(cutFrameBytes));
        cutFrameSaid_ = true;
    }

    if (!writeFailed && !finalPass && !interrupted && !header.truncated) {
        // Catch up with the delay, then the tail that brings out the last
        // input samples.
        const int64_t tail = std::min(delayBytes, processed);
        if (!r128) {
            // The only pass: the processor is stopped after these samples
            // (and the odd one that completes the last frame), and whatever
            // it would put out after them is never read. At most one frame
            // per two samples, rounded up.
            const int64_t catchUp = std::max<int64_t>(delayBytes - p, 0) / bytesPerSample;
            const int64_t samples = catchUp + tail / bytesPerSample + 1;
            processor_.endAfterFrames((samples + 1) / 2);
        }
        while (p < delayBytes) {
            processor_.processSample(0.0f, channelAt(p), rate);
            p += bytesPerSample;
        }
        for (int64_t t = 0; t < tail; t += bytesPerSample) {
            if (stopSignal() != 0 && atOutputFrame()) {
                interrupted = true;
                break;
            }
            const int32_t channel = channelAt(p);
            const float y = processor_.processSample(0.0f, channel, rate) * gain;
            if (!put(y, channel)) break;
            p += bytesPerSample;
        }
        if (!writeFailed && (p / bytesPerSample) % 2 == 1) processor_.processSample(0.0f, 1, rate);
    }

    if (!writeFailed && !interrupted && !header.truncated) {
        printFinalProgress(processed, accumulator, processor_.consoleLevels(), quiet);
        processor_.storeConsoleLevels();
        bytesProcessed_ = processed;
        if (analysisPass_) {
            r128_->levelSearch();
            processor_.setRunModeGain(r128_->runModeGain());
        }
        if (r128 && readsSource) {
            // Later passes read what this pass wrote: exactly the samples it
            // processed.
            AudioHeader written = header;
            written.bytesToProcess = processed;
            r128_->noteSourceHeader(written);
        }
        audioEnd = writer_->bytesWritten();
        if (!readFailed && !copyTrailingBytes(*reader_, *writer_)) writeFailed = true;
    }
    if (!writer_->finish()) writeFailed = true;
    // A file output's header tells what it holds, however the pass ended.
    if (!writesTemporary_ && !writeFailed && !header.truncated) patchHeader(header, audioEnd);
    closeInput();
    const bool namedOutput = out != stdout && !(r128 && out == r128_->temporaryFile());
    if (!closeOutput()) writeFailed = true;
    if (header.truncated && namedOutput) {
        // A header cut after the output had to take it (a header of many
        // megabytes): the refused input leaves no output file.
        std::remove(options_.outputName);
        return PassResult::BadInput;
    }
    if (interrupted) {
        if (writesTemporary_)
            fprintf(stderr, "\nInterrupted by signal %d.\n", stopSignal());
        else
            fprintf(stderr, "\nInterrupted by signal %d; the output ends after %lld bytes.\n", stopSignal(),
                    static_cast<long long>(writer_->bytesWritten()));
        return PassResult::Interrupted;
    }
    if (writeFailed) {
        fprintf(stderr, "Unable to write to output, c=%lld\n", static_cast<long long>(p));
        return PassResult::WriteError;
    }
    if (header.truncated) return PassResult::BadInput;
    return readError ? PassResult::ReadError : PassResult::Done;
}

}  // namespace velorin
