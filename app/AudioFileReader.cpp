#include "app/AudioFileReader.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "app/SampleCodec.h"

namespace velorin {

AudioFileReader::AudioFileReader(int32_t windowSize)
    : windowSize_(std::clamp(windowSize, kMinWindowSize, kMaxWindowSize))
{}

void AudioFileReader::start(FILE* file)
{
    file_ = file;
    seekable_ = file && fseeko(file, 0, SEEK_CUR) == 0;
    position_ = 0;
    loaded_ = false;
    loadedCount_ = 0;
    refillOffset_ = 0;
    taken_ = 0;
    ended_ = false;
    readError_ = false;
    partialCount_ = 0;
    firstWindow_ = true;
}

bool AudioFileReader::refill()
{
    if (file_ && !seekable_) return refillStream();
    if (seekable_) fseeko(file_, refillOffset_, SEEK_SET);
    const size_t got = file_ ? fread(window_, 1, static_cast<size_t>(windowSize_), file_) : 0;
    if (file_ && got < static_cast<size_t>(windowSize_) && ferror(file_)) readError_ = true;
    loadedCount_ = static_cast<int32_t>(got);
    refillOffset_ += windowSize_;
    position_ = 0;
    loaded_ = true;
    return got > 0;
}

bool AudioFileReader::refillStream()
{
    if (!loaded_ || loadedCount_ >= windowSize_) {
        // A new window: the first one's bytes are gone (once it had any).
        if (loadedCount_ > 0) firstWindow_ = false;
        loadedCount_ = 0;
        position_ = 0;
    }
    loaded_ = true;
    if (waitHook_) waitHook_(waitContext_);
    ssize_t got = 0;
    do {
        got = ::read(fileno(file_), window_ + loadedCount_, static_cast<size_t>(windowSize_ - loadedCount_));
    } while (got < 0 && errno == EINTR);
    if (got < 0) {
        readError_ = true;
        return false;
    }
    loadedCount_ += static_cast<int32_t>(got);
    refillOffset_ += got;
    return got > 0;
}

bool AudioFileReader::loadMore()
{
    if (ended_) return false;
    if (!loaded_) return refill() && position_ < loadedCount_;
    // A stream's window that is not full yet takes what came meanwhile.
    if (streaming() && loadedCount_ < windowSize_ && !readError_) return refill();
    return false;
}

bool AudioFileReader::readByte(uint8_t& b)
{
    if (ended_) {
        b = 0;
        return false;
    }
    if (!loaded_) refill();
    if (position_ >= loadedCount_ && !loadMore()) {
        // A short window is the end of the input (of a stream: a read
        // that found its end).
        ended_ = true;
        b = 0;
        return false;
    }
    b = window_[position_++];
    ++taken_;
    if (position_ == windowSize_) loaded_ = false;
    return true;
}

bool AudioFileReader::atEnd()
{
    if (ended_) return true;
    if (!loaded_) refill();
    if (position_ >= loadedCount_ && !loadMore()) {
        ended_ = true;
        return true;
    }
    return false;
}

bool AudioFileReader::readInputBytes(uint8_t* destination, int32_t n)
{
    bool ok = true;
    for (int32_t i = 0; i < n; ++i) ok &= readByte(destination[i]);
    return ok;
}

bool AudioFileReader::readWord(uint8_t* b, int32_t n)
{
    int32_t got = 0;
    while (got < n && readByte(b[got])) ++got;
    if (got == n) return true;
    std::copy(b, b + got, partial_);
    partialCount_ = got;
    return false;
}

bool AudioFileReader::readSample(const SampleFormat& format, float& sample)
{
    uint8_t b[4] = {};
    if (!readWord(b, format.bytesPerSample())) return false;
    sample = decodeSample(b, format);
    return true;
}

bool AudioFileReader::readTemporarySample(float& sample)
{
    uint8_t b[4] = {};
    if (!readWord(b, kTemporaryBytesPerSample)) return false;
    sample = decodeTemporarySample(b);
    return true;
}

int32_t AudioFileReader::wholeSamplesInWindow(int32_t bytesPerSample)
{
    if (ended_) return 0;
    if (!loaded_) refill();
    return (loadedCount_ - position_) / bytesPerSample;
}

template <typename Decode>
int32_t AudioFileReader::readBulk(int32_t bytesPerSample, float* samples, int32_t n, Decode decode)
{
    int32_t got = 0;
    while (got < n) {
        const int32_t whole = std::min(wholeSamplesInWindow(bytesPerSample), n - got);
        if (whole == 0) {
            // The end of the input, or a sample across the window's end:
            // the byte-wise read settles it.
            float x;
            if (!decode(nullptr, 0, &x)) return got;
            samples[got++] = x;
            continue;
        }
        decode(window_ + position_, whole, samples + got);
        position_ += whole * bytesPerSample;
        taken_ += static_cast<int64_t>(whole) * bytesPerSample;
        got += whole;
        if (position_ == windowSize_) loaded_ = false;
    }
    return got;
}

int32_t AudioFileReader::readSamples(const SampleFormat& format, float* samples, int32_t n)
{
    const int32_t bytes = format.bytesPerSample();
    // bytes == nullptr: one sample through the byte-wise path.
    auto one = [&](float* x) { return readSample(format, *x); };
    if (format.isFloat) {
        return readBulk(bytes, samples, n, [&](const uint8_t* b, int32_t count, float* out) {
            if (!b) return one(out);
            for (int32_t i = 0; i < count; ++i) {
                float v;
                std::memcpy(&v, b + 4 * i, 4);
                out[i] = v * 32768.0f;
            }
            return true;
        });
    }
    switch (format.bits) {
    case 16:
        return readBulk(bytes, samples, n, [&](const uint8_t* b, int32_t count, float* out) {
            if (!b) return one(out);
            for (int32_t i = 0; i < count; ++i) {
                int16_t v;
                std::memcpy(&v, b + 2 * i, 2);
                out[i] = static_cast<float>(v) * (32768.0f / 32768.0f);
            }
            return true;
        });
    case 24:
        return readBulk(bytes, samples, n, [&](const uint8_t* b, int32_t count, float* out) {
            if (!b) return one(out);
            constexpr float kScale = 32768.0f / 8388608.0f;
            int32_t i = 0;
            // Four samples from three little-endian 32-bit words, each
            // sign-extended through the top byte of a word.
            for (; i + 4 <= count; i += 4) {
                uint32_t w[3];
                std::memcpy(w, b + 3 * i, 12);
                const int32_t v[4] = {
                    static_cast<int32_t>(w[0] << 8) >> 8, static_cast<int32_t>(w[0] >> 16 | w[1] << 16) >> 8,
                    static_cast<int32_t>(w[1] >> 8 | w[2] << 24) >> 8, static_cast<int32_t>(w[2]) >> 8};
                for (int32_t k = 0; k < 4; ++k) out[i + k] = static_cast<float>(v[k]) * kScale;
            }
            for (; i < count; ++i) {
                const uint8_t* s = b + 3 * i;
                const int32_t v = static_cast<int32_t>(static_cast<uint32_t>(s[0]) << 8 |
                                                       static_cast<uint32_t>(s[1]) << 16 |
                                                       static_cast<uint32_t>(s[2]) << 24) >>
                                  8;
                out[i] = static_cast<float>(v) * kScale;
            }
            return true;
        });
    case 32:
        return readBulk(bytes, samples, n, [&](const uint8_t* b, int32_t count, float* out) {
            if (!b) return one(out);
            for (int32_t i = 0; i < count; ++i) {
                int32_t v;
                std::memcpy(&v, b + 4 * i, 4);
                out[i] = static_cast<float>(v) * (32768.0f / 2147483648.0f);
            }
            return true;
        });
    default: {
        int32_t got = 0;
        while (got < n && readSample(format, samples[got])) ++got;
        return got;
    }
    }
}

int32_t AudioFileReader::readTemporarySamples(float* samples, int32_t n)
{
    return readBulk(kTemporaryBytesPerSample, samples, n, [&](const uint8_t* b, int32_t count, float* out) {
        if (!b) return readTemporarySample(*out);
        for (int32_t i = 0; i < count; ++i) out[i] = decodeTemporarySample(b + 4 * i);
        return true;
    });
}

void AudioFileReader::rewind()
{
    position_ = 0;
    taken_ = 0;
    ended_ = false;
    if (streaming()) {
        // The first window of a stream stays until it is full and taken.
        loaded_ = firstWindow_;
        return;
    }
    if (refillOffset_ != windowSize_) {
        // Not within the first window: read it again from the start.
        loaded_ = false;
        refillOffset_ = 0;
        return;
    }
    loaded_ = true;
}

int64_t AudioFileReader::inputSize(FILE* file)
{
    if (fseeko(file, 0, SEEK_END) != 0) return 0;
    const int64_t size = ftello(file);
    fseeko(file, 0, SEEK_SET);
    return size < 0 ? 0 : size;
}

}  // namespace velorin
