#include "app/AudioFileWriter.h"

#include <algorithm>

#include "app/SampleCodec.h"

namespace velorin {

AudioFileWriter::AudioFileWriter(int32_t windowSize, bool flushEachWindow)
    : windowSize_(std::clamp(windowSize, kMinWindowSize, kMaxWindowSize))
    , flushEachWindow_(flushEachWindow)
{
}

void AudioFileWriter::start(FILE* file)
{
    file_ = file;
    seekable_ = file && fseeko(file, 0, SEEK_CUR) == 0;
    position_ = 0;
    writeOffset_ = 0;
    written_ = 0;
    held_.clear();
}

bool AudioFileWriter::attach(FILE* file)
{
    file_ = file;
    seekable_ = file && fseeko(file, 0, SEEK_CUR) == 0;
    if (held_.empty())
        return file_ != nullptr;
    bool ok = file_ && (!seekable_ || fseeko(file_, 0, SEEK_SET) == 0)
        && fwrite(held_.data(), 1, held_.size(), file_) == held_.size() && !ferror(file_);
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
    if (seekable_)
        fseeko(file_, writeOffset_, SEEK_SET);
    // A short write lost bytes: that is a failure as much as writing none.
    bool ok = fwrite(window_, 1, static_cast<size_t>(count), file_) == static_cast<size_t>(count)
        && !ferror(file_);
    if (flushEachWindow_ && fflush(file_) != 0)
        ok = false;
    writeOffset_ += count;
    return ok;
}

bool AudioFileWriter::writeByte(uint8_t b)
{
    window_[position_++] = b;
    ++written_;
    if (position_ < windowSize_)
        return true;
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
    for (int32_t i = 0; i < n; ++i)
        ok &= writeByte(bytes[i]);
    return ok;
}

bool AudioFileWriter::writeSample(float sample, const SampleFormat& format)
{
    uint8_t b[4];
    encodeSample(sample, format, b);
    return writeBytes(b, format.bytesPerSample());
}

bool AudioFileWriter::writeTemporarySample(float sample)
{
    uint8_t b[4];
    encodeTemporarySample(sample, b);
    return writeBytes(b, kTemporaryBytesPerSample);
}

bool AudioFileWriter::finish()
{
    bool ok = true;
    if (position_ > 0)
        ok = writeWindow(position_);
    position_ = 0;
    if (file_ && fflush(file_) != 0)
        ok = false;
    return ok && (file_ != nullptr || held_.empty());
}

bool AudioFileWriter::patchLe32(int64_t offset, uint32_t value)
{
    if (!file_ || !seekable_ || fseeko(file_, offset, SEEK_SET) != 0)
        return false;
    const uint8_t b[4] = {static_cast<uint8_t>(value), static_cast<uint8_t>(value >> 8),
                          static_cast<uint8_t>(value >> 16), static_cast<uint8_t>(value >> 24)};
    return fwrite(b, 1, 4, file_) == 4 && fflush(file_) == 0;
}

}  // namespace velorin
