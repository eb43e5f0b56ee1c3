// The FM multiplex (composite) signal of a run, written to a file beside the
// programme output (--mpx): a mono 32-bit float WAV at the composite rate,
// 1.0 being 75 kHz deviation (the internal 32,768). The collect step hands
// every collected composite block to the tap, which copies it into a ring;
// a writer thread of its own empties the ring into the file, so the audio
// path never waits for the disk. A ring that overflows loses samples, which
// finish() reports. Once the run says which programme frames its output file
// holds (keepProgrammeSpan), finish() keeps exactly the multiplex of those
// frames: their count times the composite rate over the I/O rate, whatever
// the collect step still took in before it stopped.
#pragma once

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <thread>

namespace velorin {

class CompositeFileOutput {
public:
    // 2^23 samples: about 44 seconds of composite at 192 kHz.
    static constexpr int64_t kRingSamples = int64_t{1} << 23;

    CompositeFileOutput() = default;
    ~CompositeFileOutput();
    CompositeFileOutput(const CompositeFileOutput&) = delete;
    CompositeFileOutput& operator=(const CompositeFileOutput&) = delete;

    // Why a run cannot form the multiplex, empty when it can: it needs the
    // FM output on (without the stereo and RDS encoders the multiplex is the
    // programme alone), at an input rate (Hz; 0 when not known before the
    // run) at which the composite reaches four times the internal rate.
    static std::string multiplexRefusal(const char* path, bool fmOn, float rate);
    // The sample rate a WAV file's format chunk gives; 0 for another file,
    // one that cannot be read, or one without a format chunk near its start.
    static int64_t waveFileRate(const char* path);

    // Creates the file (its header patched at the end), installs the tap and
    // starts the writer. A pipe, FIFO or other file that cannot seek gets
    // the streaming form instead: the header, with the real rate and every
    // size 0xFFFFFFFF, before the first samples, and nothing patched or cut
    // at the end (it holds every composite sample the run collected). False,
    // with the message printed, when the file cannot be created, names one
    // of the `others` (the run's input and output; null entries and "-" are
    // passed over) or another output is open, or with a `refusal` (printed
    // after the check of the run's files).
    bool open(const char* path, const char* const* others = nullptr, int otherCount = 0,
              const std::string& refusal = {});
    bool streaming() const { return streaming_; }
    // Removes the tap, writes what is left and patches the header; called
    // once the collect step has stopped. False, with the message printed,
    // when a write failed, samples were lost or no multiplex was formed (a
    // file then removed).
    bool finish();
    // The programme frames [first, end) of the run's output file, counted as
    // the framework's programme read position; called on the frame loop's
    // thread after the last pass.
    void keepProgrammeSpan(int64_t first, int64_t end);

    int64_t samplesWritten() const { return written_; }
    float rate() const { return rate_.load(std::memory_order_relaxed); }

private:
    static void tap(int32_t ring, const float* frames, int32_t count, float rate);
    void push(const float* frames, int32_t count, float rate);
    void writerLoop();
    bool drain();
    // Moves the samples of the kept span to the start of the file's body
    // and cuts the rest; false when a read or write failed.
    bool cutToSpan();

    // Streaming form: the header written once the rate is known.
    bool writeStreamHeader();

    FILE* file_ = nullptr;
    bool streaming_ = false;
    bool headerWritten_ = false;
    const char* path_ = nullptr;
    std::unique_ptr<float[]> ring_;
    std::atomic<int64_t> head_{0};  // samples pushed (collect step)
    std::atomic<int64_t> tail_{0};  // samples taken (writer)
    std::atomic<int64_t> lost_{0};
    std::atomic<float> rate_{0.0f};
    std::atomic<bool> stop_{false};
    std::thread writer_;
    int64_t written_ = 0;
    bool writeFailed_ = false;
    std::unique_ptr<float[]> chunk_;
    // The composite position of the file's first sample (the place of the
    // first piece pushed: programme frame x hop / programme hop + offset),
    // and the hops of the latest piece; collect step only, read by finish().
    bool placed_ = false;
    int64_t base_ = 0;
    int32_t hop_ = 0;
    int32_t programmeHop_ = 0;
    bool spanKept_ = false;
    int64_t spanFirst_ = 0;
    int64_t spanEnd_ = 0;
};

}  // namespace velorin
