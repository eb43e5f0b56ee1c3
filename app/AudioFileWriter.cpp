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
}

bool AudioFileWriter::writeWindow(int32_t count)
{
    if (!file_)
        return false;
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
    return ok;
}

}  // namespace velorin
