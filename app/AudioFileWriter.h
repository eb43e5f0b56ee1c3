// Output side of the console's audio traffic: bytes are collected in one
// window buffer that is written to the file at its write offset whenever it
// is full (seeking first on a seekable file, so that a file that is also
// being read is written in place), and flushed after every window when
// asked. Sample writes convert from the internal scale of +-32768, with
// dither for integer formats.
#pragma once

#include <cstdint>
#include <cstdio>
#include <vector>

#include "app/Dither.h"
#include "app/SampleFormat.h"

namespace velorin {

class AudioFileWriter {
public:
    static constexpr int32_t kMaxWindowSize = 32768;
    static constexpr int32_t kMinWindowSize = 32;

    // Window size 32 to 32768 bytes; flushEachWindow flushes the stream
    // after every window write (low-latency piping).
    explicit AudioFileWriter(int32_t windowSize = kMaxWindowSize, bool flushEachWindow = false);

    // Starts a pass over the file: positions and offsets 0. A null file
    // holds every byte until attach gives the file (so that nothing is
    // opened for an input that is refused).
    void start(FILE* file);
    // The file for a pass started without one: the bytes held so far are
    // written to it first. False when that write failed.
    bool attach(FILE* file);
    FILE* file() const { return file_; }

    // Appends bytes; false when a window write failed (the bytes are kept
    // in the window until finish).
    bool writeByte(uint8_t b);
    bool writeOutputByte(const uint8_t pair[2]);
    bool writeBytes(const uint8_t* bytes, int32_t n);

    bool writeSample(float sample, const SampleFormat& format);
    bool writeTemporarySample(float sample);
    // n samples at once, converted straight into the window (one loop per
    // format); the same bytes as n calls of writeSample /
    // writeTemporarySample. False when a window write failed.
    bool writeSamples(const float* samples, int32_t n, const SampleFormat& format);
    bool writeTemporarySamples(const float* samples, int32_t n);

    // Writes the partly filled window at its offset and flushes the stream.
    bool finish();
    // The same in the middle of a pass (the window starts again empty), for
    // output that must not wait for a full window: the pass calls it before
    // it waits for a live input. A failed write is kept for the next write
    // call to report (failedSinceStart). Without a file it does nothing.
    void writeOutHeld();
    bool failedSinceStart() const { return failed_; }

    // Overwrites 4 bytes at offset of a seekable file with value, little-
    // endian, after finish (a header patched to what was written). False
    // for a stream that cannot seek or a failed write.
    bool patchLe32(int64_t offset, uint32_t value);

    // Bytes appended so far.
    int64_t bytesWritten() const { return written_; }

private:
    bool writeWindow(int32_t count);
    template <typename Encode>
    bool writeBulk(int32_t bytesPerSample, const float* samples, int32_t n, Encode encode);

    FILE* file_ = nullptr;
    bool seekable_ = false;
    int32_t windowSize_;
    bool flushEachWindow_;
    int32_t position_ = 0;
    int64_t writeOffset_ = 0;
    int64_t written_ = 0;
    bool failed_ = false;        // a window write of writeOutHeld failed
    DitherNoise dither_;         // restarted with every pass
    std::vector<uint8_t> held_;  // full windows while no file is attached
    uint8_t window_[kMaxWindowSize];
};

}  // namespace velorin
