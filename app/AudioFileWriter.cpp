#include "app/AudioFileWriter.h"

#include <fcntl.h>

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstring>

#include "app/SampleCodec.h"

namespace velorin {

namespace {

static_assert(std::endian::native == std::endian::little,
              "the sample words are stored as they lie in memory");

// n integer samples to little-endian words of `bytes` bytes each (each
// value within that width's range): one fixed-width loop per width.
void packWords(const int32_t* words, int32_t n, int32_t bytes, uint8_t* out)
{
    switch (bytes) {
    case 2:
        for (int32_t i = 0; i < n; ++i) {
            const auto v = static_cast<int16_t>(words[i]);
            std::memcpy(out + 2 * i, &v, 2);
        }
        return;
    case 3: {
        // Four samples make three 32-bit words.
        int32_t i = 0;
        for (; i + 4 <= n; i += 4) {
            const auto a = static_cast<uint32_t>(words[i]) & 0xffffffu;
            const auto b = static_cast<uint32_t>(words[i + 1]) & 0xffffffu;
            const auto c = static_cast<uint32_t>(words[i + 2]) & 0xffffffu;
            const auto d = static_cast<uint32_t>(words[i + 3]);
            const uint32_t packed[3] = {a | b << 24, b >> 8 | c << 16, c >> 16 | d << 8};
            std::memcpy(out + 3 * i, packed, 12);
        }
        for (; i < n; ++i) {
            const auto w = static_cast<uint32_t>(words[i]);
            out[3 * i] = static_cast<uint8_t>(w);
            out[3 * i + 1] = static_cast<uint8_t>(w >> 8);
            out[3 * i + 2] = static_cast<uint8_t>(w >> 16);
        }
        return;
    }
    case 4: std::memcpy(out, words, static_cast<size_t>(n) * 4); return;
    default:
        for (int32_t i = 0; i < n; ++i) {
            const auto w = static_cast<uint32_t>(words[i]);
            for (int32_t k = 0; k < bytes; ++k) out[bytes * i + k] = static_cast<uint8_t>(w >> (8 * k));
        }
        return;
    }
}

}  // namespace

AudioFileWriter::AudioFileWriter(int32_t windowSize, bool flushEachWindow)
    : windowSize_(std::clamp(windowSize, kMinWindowSize, kMaxWindowSize))
    , flushEachWindow_(flushEachWindow)
{}

void AudioFileWriter::start(FILE* file)
{
    file_ = file;
    seekable_ = file && fseeko(file, 0, SEEK_CUR) == 0;
    position_ = 0;
    writeOffset_ = 0;
    written_ = 0;
    failed_ = false;
    held_.clear();
    dither_.restart(DitherNoise().next());
}

bool AudioFileWriter::attach(FILE* file)
{
    file_ = file;
    seekable_ = file && fseeko(file, 0, SEEK_CUR) == 0;
    if (held_.empty()) return file_ != nullptr;
    bool ok = file_ && (!seekable_ || fseeko(file_, 0, SEEK_SET) == 0) &&
              fwrite(held_.data(), 1, held_.size(), file_) == held_.size() && !ferror(file_);
    writeOffset_ = static_cast<int64_t>(held_.size());
    held_.clear();
    return ok;
}

bool AudioFileWriter::writeWindow(int32_t count)
{
    if (!file_) {
        held_.insert(held_.end(), window_, window_ + count);
        return true;
    }
    if (seekable_) fseeko(file_, writeOffset_, SEEK_SET);
    // A short write lost bytes: that is a failure as much as writing none.
    bool ok = fwrite(window_, 1, static_cast<size_t>(count), file_) == static_cast<size_t>(count) &&
              !ferror(file_);
    if (flushEachWindow_ && fflush(file_) != 0) ok = false;
    writeOffset_ += count;
    return ok;
}

bool AudioFileWriter::writeByte(uint8_t b)
{
    window_[position_++] = b;
    ++written_;
    if (position_ < windowSize_) return true;
    position_ = 0;
    return writeWindow(windowSize_);
}

bool AudioFileWriter::writeOutputByte(const uint8_t pair[2])
{
    const bool a = writeByte(pair[0]);
    const bool b = writeByte(pair[1]);
    return a && b;
}

bool AudioFileWriter::writeBytes(const uint8_t* bytes, int32_t n)
{
    bool ok = true;
    for (int32_t i = 0; i < n; ++i) ok &= writeByte(bytes[i]);
    return ok;
}

bool AudioFileWriter::writeSample(float sample, const SampleFormat& format)
{
    uint8_t b[4];
    encodeSample(sample, format, format.isFloat ? 0u : dither_.next(), b);
    return writeBytes(b, format.bytesPerSample());
}

template <typename Encode>
bool AudioFileWriter::writeBulk(int32_t bytesPerSample, const float* samples, int32_t n, Encode encode)
{
    bool ok = true;
    int32_t done = 0;
    while (done < n) {
        const int32_t room = (windowSize_ - position_) / bytesPerSample;
        const int32_t count = std::min(room, n - done);
        if (count == 0) {
            // A sample across the window's end goes byte by byte.
            ok &= encode(samples + done, 1, nullptr);
            ++done;
            continue;
        }
        encode(samples + done, count, window_ + position_);
        position_ += count * bytesPerSample;
        written_ += static_cast<int64_t>(count) * bytesPerSample;
        done += count;
        if (position_ == windowSize_) {
            position_ = 0;
            ok &= writeWindow(windowSize_);
        }
    }
    return ok;
}

bool AudioFileWriter::writeSamples(const float* samples, int32_t n, const SampleFormat& format)
{
    const int32_t bytes = format.bytesPerSample();
    if (format.isFloat) {
        return writeBulk(bytes, samples, n, [&](const float* x, int32_t count, uint8_t* b) {
            if (!b) return writeSample(*x, format);
            for (int32_t i = 0; i < count; ++i) {
                const float v = x[i] * (1.0f / 32768.0f);
                std::memcpy(b + 4 * i, &v, 4);
            }
            return true;
        });
    }
    constexpr int32_t kDitherRun = 256;
    return writeBulk(bytes, samples, n, [&](const float* x, int32_t count, uint8_t* b) {
        if (!b) return writeSample(*x, format);
        uint32_t r[kDitherRun];
        int32_t words[kDitherRun];
        const bool runForm = format.bits <= 24;
        const bool wide = runForm && ditherWideAvailable();
        for (int32_t start = 0; start < count; start += kDitherRun) {
            const int32_t run = std::min(kDitherRun, count - start);
            if (wide) {
                dither_.fillWide(r, run);
                ditherRunWide(x + start, r, run, format.bits, words);
            } else if (runForm) {
                dither_.fill(r, run);
                ditherRun(x + start, r, run, format.bits, words);
            } else {
                dither_.fill(r, run);
                for (int32_t i = 0; i < run; ++i) words[i] = ditherToInteger(x[start + i], format.bits, r[i]);
            }
            packWords(words, run, bytes, b + static_cast<ptrdiff_t>(start) * bytes);
        }
        return true;
    });
}

bool AudioFileWriter::writeTemporarySamples(const float* samples, int32_t n)
{
    return writeBulk(kTemporaryBytesPerSample, samples, n, [&](const float* x, int32_t count, uint8_t* b) {
        if (!b) return writeTemporarySample(*x);
        for (int32_t i = 0; i < count; ++i) encodeTemporarySample(x[i], b + 4 * i);
        return true;
    });
}

bool AudioFileWriter::writeTemporarySample(float sample)
{
    uint8_t b[4];
    encodeTemporarySample(sample, b);
    return writeBytes(b, kTemporaryBytesPerSample);
}

void AudioFileWriter::writeOutHeld()
{
    if (!file_ || position_ == 0) return;
    const int32_t count = position_;
    position_ = 0;
    if (!writeWindow(count) || fflush(file_) != 0) failed_ = true;
}

bool AudioFileWriter::finish()
{
    bool ok = true;
    if (position_ > 0) ok = writeWindow(position_);
    position_ = 0;
    if (file_ && fflush(file_) != 0) ok = false;
    return ok && !failed_ && (file_ != nullptr || held_.empty());
}

bool AudioFileWriter::patchLe32(int64_t offset, uint32_t value)
{
    // A stream opened for appending writes at its end whatever the seek.
    if (!file_ || !seekable_ || (fcntl(fileno(file_), F_GETFL) & O_APPEND) != 0 ||
        fseeko(file_, offset, SEEK_SET) != 0)
        return false;
    const uint8_t b[4] = {static_cast<uint8_t>(value), static_cast<uint8_t>(value >> 8),
                          static_cast<uint8_t>(value >> 16), static_cast<uint8_t>(value >> 24)};
    return fwrite(b, 1, 4, file_) == 4 && fflush(file_) == 0;
}

}  // namespace velorin
