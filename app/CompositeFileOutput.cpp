#include "app/CompositeFileOutput.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>

#include <sys/stat.h>
#include <unistd.h>

#include "app/Processor.h"
#include "engine/FrameWork.h"

namespace velorin {

namespace {

// The one open output the static tap writes to.
std::atomic<CompositeFileOutput*> activeOutput{nullptr};

constexpr float kInternalFullScale = 32768.0f;
constexpr int64_t kChunkSamples = 65536;
constexpr uint32_t kHeaderBytes = 58;  // RIFF, fmt (18 bytes), fact, data

void putU16(unsigned char* p, uint32_t v)
{
    p[0] = static_cast<unsigned char>(v);
    p[1] = static_cast<unsigned char>(v >> 8);
}

void putU32(unsigned char* p, uint32_t v)
{
    putU16(p, v & 0xFFFF);
    putU16(p + 2, v >> 16);
}

// A WAVE_FORMAT_IEEE_FLOAT mono header for `samples` samples at `rate`.
void header(unsigned char* h, int64_t samples, uint32_t rate)
{
    const uint64_t bytes = static_cast<uint64_t>(samples) * 4;
    const uint32_t data = bytes > 0xFFFFFFFFull - kHeaderBytes ? 0xFFFFFFFFu - kHeaderBytes
                                                               : static_cast<uint32_t>(bytes);
    std::memcpy(h, "RIFF", 4);
    putU32(h + 4, kHeaderBytes - 8 + data);
    std::memcpy(h + 8, "WAVEfmt ", 8);
    putU32(h + 16, 18);
    putU16(h + 20, 3);  // IEEE float
    putU16(h + 22, 1);
    putU32(h + 24, rate);
    putU32(h + 28, rate * 4);
    putU16(h + 32, 4);
    putU16(h + 34, 32);
    putU16(h + 36, 0);
    std::memcpy(h + 38, "fact", 4);
    putU32(h + 42, 4);
    putU32(h + 46, static_cast<uint32_t>(samples > 0xFFFFFFFFll ? 0xFFFFFFFFll : samples));
    std::memcpy(h + 50, "data", 4);
    putU32(h + 54, data);
}

// The streaming form of the header: the rate, every size 0xFFFFFFFF (the
// length is not known while the samples go out).
void streamHeader(unsigned char* h, uint32_t rate)
{
    header(h, 0, rate);
    putU32(h + 4, 0xFFFFFFFFu);
    putU32(h + 46, 0xFFFFFFFFu);
    putU32(h + 54, 0xFFFFFFFFu);
}

uint32_t getU32(const unsigned char* p)
{
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
           static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
}

// A file the header cannot be patched in: a pipe, a FIFO, a terminal, a
// socket.
bool cannotSeek(FILE* file)
{
    struct stat st;
    if (fstat(fileno(file), &st) != 0) return true;
    if (!S_ISREG(st.st_mode) && !S_ISBLK(st.st_mode)) return true;
    return lseek(fileno(file), 0, SEEK_CUR) < 0;
}

// Removes the file the name is when it is a regular file (never a link,
// a device or a FIFO); true when it was removed.
bool removeRegularFile(const char* path)
{
    struct stat st;
    return lstat(path, &st) == 0 && S_ISREG(st.st_mode) && unlink(path) == 0;
}

}  // namespace

std::string CompositeFileOutput::multiplexRefusal(const char* path, bool fmOn, float rate)
{
    char text[512];
    if (!fmOn) {
        snprintf(text, sizeof text,
                 "Error: No MPX signal can be formed for %s: it needs the FM output on ([FM Transmitter] "
                 "Enabled=1).\n",
                 path);
        return text;
    }
    if (rate > 0.0f && multiplexOversamplingAt(rate) != 4) {
        snprintf(text, sizeof text,
                 "Error: No MPX signal can be formed for %s at an input rate of %d Hz: the composite needs "
                 "four times the internal rate (30,000 to 59,999 Hz, 63,000 to 119,999 Hz or 126,000 Hz "
                 "and above).\n",
                 path, static_cast<int>(rate));
        return text;
    }
    return {};
}

int64_t CompositeFileOutput::waveFileRate(const char* path)
{
    FILE* f = fopen(path, "rb");
    if (!f) return 0;
    unsigned char head[12];
    int64_t rate = 0;
    if (fread(head, 1, sizeof head, f) == sizeof head && std::memcmp(head, "RIFF", 4) == 0 &&
        std::memcmp(head + 8, "WAVE", 4) == 0) {
        // The chunks up to the format chunk, a few at most.
        for (int chunk = 0; chunk < 64; ++chunk) {
            unsigned char c[8];
            if (fread(c, 1, sizeof c, f) != sizeof c) break;
            const uint32_t size = getU32(c + 4);
            if (std::memcmp(c, "fmt ", 4) == 0) {
                unsigned char body[8];
                if (size >= 8 && fread(body, 1, sizeof body, f) == sizeof body) rate = getU32(body + 4);
                break;
            }
            if (std::memcmp(c, "data", 4) == 0) break;
            if (fseek(f, static_cast<long>(size) + (size & 1), SEEK_CUR) != 0) break;
        }
    }
    fclose(f);
    return rate;
}

CompositeFileOutput::~CompositeFileOutput()
{
    if (file_) finish();
}

bool CompositeFileOutput::open(const char* path, const char* const* others, int otherCount,
                               const std::string& refusal)
{
    // Never over the run's own files: the input would be lost before it is read.
    struct stat mine;
    if (stat(path, &mine) == 0) {
        for (int i = 0; i < otherCount; ++i) {
            struct stat other;
            if (others[i] != nullptr && std::strcmp(others[i], "-") != 0 && stat(others[i], &other) == 0 &&
                other.st_dev == mine.st_dev && other.st_ino == mine.st_ino) {
                fprintf(stderr, "Error: The MPX output %s is also the input or the output.\n", path);
                return false;
            }
        }
    }
    if (!refusal.empty()) {
        fputs(refusal.c_str(), stderr);
        return false;
    }
    CompositeFileOutput* expected = nullptr;
    if (file_ || !activeOutput.compare_exchange_strong(expected, this)) {
        fputs("Error: Only one MPX output can be written.\n", stderr);
        return false;
    }
    // A FIFO is opened for writing only: its reader is the other end.
    struct stat st;
    const bool special = stat(path, &st) == 0 && !S_ISREG(st.st_mode);
    file_ = fopen(path, special ? "wb" : "wb+");  // read back when the span is cut
    streaming_ = file_ && cannotSeek(file_);
    headerWritten_ = false;
    unsigned char h[kHeaderBytes];
    header(h, 0, 0);
    // The streaming form's header waits for the rate of the first samples.
    if (!file_ || (!streaming_ && fwrite(h, 1, sizeof h, file_) != sizeof h)) {
        fprintf(stderr, "Error: Unable to write the MPX output %s\n", path);
        if (file_) fclose(file_);
        file_ = nullptr;
        activeOutput.store(nullptr);
        return false;
    }
    path_ = path;
    ring_.reset(new float[kRingSamples]);
    chunk_.reset(new float[kChunkSamples]);
    stop_.store(false);
    writer_ = std::thread([this] { writerLoop(); });
    FrameWork::compositeTap.store(&CompositeFileOutput::tap);
    return true;
}

void CompositeFileOutput::tap(int32_t ring, const float* frames, int32_t count, float rate)
{
    if (ring != 0) return;
    if (CompositeFileOutput* out = activeOutput.load(std::memory_order_acquire))
        out->push(frames, count, rate);
}

void CompositeFileOutput::push(const float* frames, int32_t count, float rate)
{
    if (count <= 0) return;
    if (rate_.load(std::memory_order_relaxed) == 0.0f) rate_.store(rate, std::memory_order_relaxed);
    int64_t head = head_.load(std::memory_order_relaxed);
    // The piece's place in the composite: a block that built no composite
    // leaves a gap of silence, a piece that comes again is taken once.
    const FrameWork::CompositePlace& place = FrameWork::compositePlace;
    int32_t skip = 0;
    int64_t gap = 0;
    if (place.hop > 0 && place.programmeHop > 0) {
        const int64_t at = place.programmeFrame * place.hop / place.programmeHop + place.offset;
        if (!placed_) {
            placed_ = true;
            base_ = at;
        }
        hop_ = place.hop;
        programmeHop_ = place.programmeHop;
        const int64_t expected = base_ + head;
        if (at < expected)
            skip = static_cast<int32_t>(std::min<int64_t>(expected - at, count));
        else
            gap = at - expected;
    }
    const int64_t tail = tail_.load(std::memory_order_acquire);
    if (head - tail + gap + (count - skip) > kRingSamples) {
        lost_.fetch_add(gap + count - skip, std::memory_order_relaxed);
        return;
    }
    for (int64_t i = 0; i < gap; ++i) ring_[static_cast<size_t>((head + i) & (kRingSamples - 1))] = 0.0f;
    head += gap;
    // Channel 0 of the interleaved composite frames.
    for (int32_t i = skip; i < count; ++i)
        ring_[static_cast<size_t>((head + i - skip) & (kRingSamples - 1))] = frames[2 * i];
    head_.store(head + count - skip, std::memory_order_release);
}

void CompositeFileOutput::keepProgrammeSpan(int64_t first, int64_t end)
{
    spanKept_ = end >= first;
    spanFirst_ = first;
    spanEnd_ = end;
}

bool CompositeFileOutput::cutToSpan()
{
    if (!spanKept_ || !placed_ || programmeHop_ <= 0) return true;
    const int64_t from = spanFirst_ * hop_ / programmeHop_ - base_;
    const int64_t count = spanEnd_ * hop_ / programmeHop_ - spanFirst_ * hop_ / programmeHop_;
    if (fflush(file_) != 0) return false;
    const int fd = fileno(file_);
    // Sample i of the span is body sample from + i, silence outside the
    // body. Copied front to back where it moves towards the start, back to
    // front otherwise, so no sample is overwritten before it is read.
    const bool forward = from >= 0;
    for (int64_t done = 0; done < count;) {
        const int64_t n = std::min(count - done, kChunkSamples);
        const int64_t at = forward ? done : count - done - n;
        for (int64_t i = 0; i < n; ++i) chunk_[static_cast<size_t>(i)] = 0.0f;
        const int64_t readFirst = std::max<int64_t>(from + at, 0);
        const int64_t readEnd = std::min(from + at + n, written_);
        if (readEnd > readFirst) {
            const auto bytes = static_cast<size_t>(4 * (readEnd - readFirst));
            const off_t offset = static_cast<off_t>(kHeaderBytes + 4 * readFirst);
            if (pread(fd, chunk_.get() + (readFirst - from - at), bytes, offset) !=
                static_cast<ssize_t>(bytes))
                return false;
        }
        const auto bytes = static_cast<size_t>(4 * n);
        if (pwrite(fd, chunk_.get(), bytes, static_cast<off_t>(kHeaderBytes + 4 * at)) !=
            static_cast<ssize_t>(bytes))
            return false;
        done += n;
    }
    if (ftruncate(fd, static_cast<off_t>(kHeaderBytes + 4 * count)) != 0) return false;
    written_ = count;
    return true;
}

bool CompositeFileOutput::writeStreamHeader()
{
    headerWritten_ = true;
    unsigned char h[kHeaderBytes];
    streamHeader(h, static_cast<uint32_t>(std::lround(rate_.load())));
    return fwrite(h, 1, sizeof h, file_) == sizeof h && fflush(file_) == 0;
}

bool CompositeFileOutput::drain()
{
    const int64_t head = head_.load(std::memory_order_acquire);
    int64_t tail = tail_.load(std::memory_order_relaxed);
    bool any = false;
    if (streaming_ && !headerWritten_ && tail < head && !writeStreamHeader()) writeFailed_ = true;
    while (tail < head) {
        const int64_t n = std::min(head - tail, kChunkSamples);
        for (int64_t i = 0; i < n; ++i) {
            const float v = ring_[static_cast<size_t>((tail + i) & (kRingSamples - 1))];
            chunk_[static_cast<size_t>(i)] = std::isfinite(v) ? v / kInternalFullScale : 0.0f;
        }
        tail += n;
        tail_.store(tail, std::memory_order_release);
        if (!writeFailed_ && fwrite(chunk_.get(), 4, static_cast<size_t>(n), file_) != static_cast<size_t>(n))
            writeFailed_ = true;
        written_ += n;
        any = true;
    }
    return any;
}

void CompositeFileOutput::writerLoop()
{
    while (!stop_.load(std::memory_order_acquire)) {
        if (!drain()) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

bool CompositeFileOutput::finish()
{
    if (!file_) return true;
    FrameWork::CompositeTap mine = &CompositeFileOutput::tap;
    FrameWork::compositeTap.compare_exchange_strong(mine, nullptr);
    activeOutput.store(nullptr, std::memory_order_release);
    stop_.store(true, std::memory_order_release);
    if (writer_.joinable()) writer_.join();
    drain();
    bool ok = false;
    if (streaming_) {
        // Nothing to patch or cut: the stream holds what was collected.
        if (!headerWritten_ && !writeStreamHeader()) writeFailed_ = true;
        ok = !writeFailed_ && fflush(file_) == 0;
    } else {
        if (!writeFailed_ && !cutToSpan()) writeFailed_ = true;
        const auto rate = static_cast<uint32_t>(std::lround(rate_.load()));
        unsigned char h[kHeaderBytes];
        header(h, written_, rate);
        ok = !writeFailed_ && fseek(file_, 0, SEEK_SET) == 0 && fwrite(h, 1, sizeof h, file_) == sizeof h;
    }
    ok = fclose(file_) == 0 && ok;
    file_ = nullptr;
    if (!ok) {
        fprintf(stderr, "Error: Unable to write the MPX output %s\n", path_);
        // Not left half written (a full disk, a file size limit).
        if (!streaming_ && removeRegularFile(path_))
            fprintf(stderr, "Error: The MPX output %s could not be written whole; it is removed.\n", path_);
        return false;
    }
    if (lost_.load() > 0) {
        fprintf(stderr, "Error: The MPX output %s lost %lld samples\n", path_,
                static_cast<long long>(lost_.load()));
        return false;
    }
    if (written_ == 0) {
        // No multiplex came although the run could form one (its input's
        // rate was not known before the run): no empty file is left behind.
        fprintf(stderr, "Error: No MPX signal was produced for %s; the file is removed.\n", path_);
        if (!streaming_) removeRegularFile(path_);
        return false;
    }
    return true;
}

}  // namespace velorin
