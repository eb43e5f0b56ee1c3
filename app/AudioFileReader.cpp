#include "app/AudioFileReader.h"

#include <algorithm>

#include "app/SampleCodec.h"

namespace velorin {

AudioFileReader::AudioFileReader(int32_t windowSize)
    : windowSize_(std::clamp(windowSize, kMinWindowSize, kMaxWindowSize))
{
}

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
}

bool AudioFileReader::refill()
{
    if (seekable_)
        fseeko(file_, refillOffset_, SEEK_SET);
    const size_t got = file_ ? fread(window_, 1, static_cast<size_t>(windowSize_), file_) : 0;
    if (file_ && got < static_cast<size_t>(windowSize_) && ferror(file_))
        readError_ = true;
    loadedCount_ = static_cast<int32_t>(got);
    refillOffset_ += windowSize_;
    position_ = 0;
    loaded_ = true;
    return got > 0;
}

bool AudioFileReader::readByte(uint8_t& b)
{
    if (ended_) {
        b = 0;
        return false;
    }
    if (!loaded_)
        refill();
    if (position_ >= loadedCount_) {
        // A short window is the end of the input.
        ended_ = true;
        b = 0;
        return false;
    }
    b = window_[position_++];
    ++taken_;
    if (position_ == windowSize_)
        loaded_ = false;
    return true;
}

bool AudioFileReader::atEnd()
{
    if (ended_)
        return true;
    if (!loaded_)
        refill();
    if (position_ >= loadedCount_) {
        ended_ = true;
        return true;
    }
    return false;
}

bool AudioFileReader::readInputBytes(uint8_t* destination, int32_t n)
{
    bool ok = true;
    for (int32_t i = 0; i < n; ++i)
        ok &= readByte(destination[i]);
    return ok;
}

bool AudioFileReader::readWord(uint8_t* b, int32_t n)
{
    int32_t got = 0;
    while (got < n && readByte(b[got]))
        ++got;
    if (got == n)
        return true;
    std::copy(b, b + got, partial_);
    partialCount_ = got;
    return false;
}

bool AudioFileReader::readSample(const SampleFormat& format, float& sample)
{
    uint8_t b[4] = {};
    if (!readWord(b, format.bytesPerSample()))
        return false;
    sample = decodeSample(b, format);
    return true;
}

bool AudioFileReader::readTemporarySample(float& sample)
{
    uint8_t b[4] = {};
    if (!readWord(b, kTemporaryBytesPerSample))
        return false;
    sample = decodeTemporarySample(b);
    return true;
}

void AudioFileReader::rewind()
{
    position_ = 0;
    taken_ = 0;
    ended_ = false;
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
    if (fseeko(file, 0, SEEK_END) != 0)
        return 0;
    const int64_t size = ftello(file);
    fseeko(file, 0, SEEK_SET);
    return size < 0 ? 0 : size;
}

}  // namespace velorin
