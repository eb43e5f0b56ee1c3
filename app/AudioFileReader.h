// Input side of the console's audio traffic: every byte of the input passes
// through one window buffer that is refilled from the file (seeking to the
// refill offset first, so that a file that is also being written can be
// read), and sample reads convert to the internal scale of +-32768.
//
// A stream that cannot seek (a pipe, a terminal) is read as its bytes come:
// a refill takes what the stream holds, at least one byte, and appends it
// to the window until the window is full; before each such read the owner's
// wait hook runs (the pass writes out the output it holds, so that a live
// pipe's output does not wait for a full window).
//
// Reads stop at the end of the input: once a byte could not be read, that
// and every later byte read as 0 and the reads report failure.
#pragma once

#include <cstdint>
#include <cstdio>

#include "app/SampleFormat.h"

namespace velorin {

class AudioFileReader {
public:
    static constexpr int32_t kMaxWindowSize = 32768;
    static constexpr int32_t kMinWindowSize = 32;

    // Window size 32 to 32768 bytes.
    explicit AudioFileReader(int32_t windowSize = kMaxWindowSize);

    // Starts a pass over the file: positions and offsets 0.
    void start(FILE* file);
    FILE* file() const { return file_; }

    // Takes n bytes into destination; true when every one was data read
    // from the file.
    bool readInputBytes(uint8_t* destination, int32_t n);
    bool readByte(uint8_t& b);
    // True when the next byte would not be data (refills to find out).
    bool atEnd();

    // One sample in the file's format, or one float of the temporary file.
    // A read that fails keeps the bytes it did get (an input that ends
    // inside a sample) for partialBytes.
    bool readSample(const SampleFormat& format, float& sample);
    bool readTemporarySample(float& sample);
    // Up to n samples at once, converted straight out of the window (one
    // loop per format); the same values and end handling as n calls of
    // readSample / readTemporarySample. Returns the samples read: fewer
    // than n only at the end of the input (or on an error).
    int32_t readSamples(const SampleFormat& format, float* samples, int32_t n);
    int32_t readTemporarySamples(float* samples, int32_t n);
    const uint8_t* partialBytes() const { return partial_; }
    int32_t partialCount() const { return partialCount_; }

    // The input reported an error (not its end) on a read.
    bool readError() const { return readError_; }

    // Goes back to the first byte of the input so that probed bytes are
    // taken again. Only valid while the first window is loaded (the header
    // probe reads 12 bytes); the window's bytes are reused, so this works
    // on a pipe as well.
    void rewind();

    // Bytes taken so far.
    int64_t bytesTaken() const { return taken_; }

    // The input is a stream read as its bytes come (see the file head).
    bool streaming() const { return file_ != nullptr && !seekable_; }
    // Bytes loaded and not yet taken: what the next reads take without
    // waiting for the input.
    int32_t heldBytes() const { return loaded_ ? loadedCount_ - position_ : 0; }
    // Runs before every read of a stream (null: none); context is passed.
    void setWaitHook(void (*hook)(void*), void* context)
    {
        waitHook_ = hook;
        waitContext_ = context;
    }

    // Size of a seekable file (the position is restored to the start); 0
    // for a stream that cannot seek, where the size is not known.
    static int64_t inputSize(FILE* file);

private:
    bool refill();
    bool refillStream();
    // At the end of the loaded bytes: true when more came (a stream's
    // window is appended to), false at the end of the input.
    bool loadMore();
    bool readWord(uint8_t* b, int32_t n);
    // Whole samples of bytesPerSample bytes that the loaded window still
    // holds (refilling it first when it is used up); 0 at the end of the
    // input or when a sample straddles the window's end.
    int32_t wholeSamplesInWindow(int32_t bytesPerSample);
    template <typename Decode>
    int32_t readBulk(int32_t bytesPerSample, float* samples, int32_t n, Decode decode);

    FILE* file_ = nullptr;
    bool seekable_ = false;
    int32_t windowSize_;
    int32_t position_ = 0;
    bool loaded_ = false;  // the window holds the bytes of the last refill
    int32_t loadedCount_ = 0;
    int64_t refillOffset_ = 0;
    int64_t taken_ = 0;
    bool ended_ = false;
    bool readError_ = false;
    bool firstWindow_ = true;  // the window holds the input's first bytes
    void (*waitHook_)(void*) = nullptr;
    void* waitContext_ = nullptr;
    uint8_t partial_[4] = {};
    int32_t partialCount_ = 0;
    uint8_t window_[kMaxWindowSize];
};

}  // namespace velorin
