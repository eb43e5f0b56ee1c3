// The streaming state of a module that works on overlapping hops of a
// sample stream fed one float at a time: the input hop being filled, the
// output ring it is read from, the overlap fade window and the frame's
// channel means. A streaming module owns one as a private member and
// passes its hop step to streamSample.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace velorin {

template <class Module>
struct ModuleStateAccess;

class BlockStream {
public:
    // Hop, latency, ring and block sizes for frames of fftSize pairs that
    // overlap by overlapLength pairs; the positions start again.
    void resize(int32_t fftSize, int32_t overlapLength);
    // The sizes in floats as the owner works them out (hop, latency, block
    // length, output ring size and the first read position); the fill,
    // write position and read step start again.
    void setLayout(int32_t hopLength, int32_t latency, int32_t blockLength, int32_t outputRingSize,
                   int32_t outputReadPosition);
    // Clears the activity: the next full hop activates the stream again.
    void reset() { active_ = false; }

    // The owner's buffers: the input hop and output ring of 2 * fftSize
    // floats at least, the auxiliary buffer of 4 * fftSize (or null) and
    // the overlap fade window.
    void attachBuffers(float* inputBlock, float* outputRing, float* auxBuffer, float* fadeWindow);
    // Frees the four buffers (allocated with malloc) and forgets them.
    void releaseBuffers();

    // The frame's channel means, taken away before the transform and added
    // back by the overlap-add.
    void setMeans(float left, float right)
    {
        meanLeft_ = left;
        meanRight_ = right;
    }
    // The short fade of the overlap (with the longer crossfade window).
    void setFadeMode(bool on) { fadeMode_ = on; }

    // Appends one sample pair to the output ring at the write position; a
    // pair that meets the ring's end continues at its start.
    void appendOutputPair(float a, float b)
    {
        int32_t pos = outputWritePosition_;
        outputRing_[pos] = a;
        if (pos + 1 < outputRingSize_) {
            outputRing_[pos + 1] = b;
            pos += 2;
        } else {
            outputRing_[0] = b;
            pos = 1;
        }
        if (pos >= outputRingSize_) pos = 0;
        outputWritePosition_ = pos;
    }
    // Appends count floats (frame[j] + tail[j] for j < tailFloats, frame[j]
    // after that, each times scale) to the output ring. Appending pairs with
    // the ring's split at its end is the same as writing the floats in order
    // with the index wrapping at the ring size; count <= the ring size.
    void appendOverlapAdded(const float* frame, const float* tail, int32_t tailFloats, int32_t count,
                            float scale);

    // The next output pair goes to the output ring's start.
    void rewindOutput() { outputWritePosition_ = 0; }

    // The plain hop: passes the input hop to the output ring unchanged.
    void passThrough();

    // The per-float feed: stores the input at the fill position, passes it
    // through with `latency` while the stream is not active, activates the
    // stream or runs hop() at a full hop (clearing the buffers before the
    // first hop) and returns the next output float. Needs the input hop and
    // output ring of 2 * fftSize floats at least (and the auxiliary buffer
    // of 4 * fftSize when set).
    template <class Hop>
    float streamSample(float input, int32_t fftSize, Hop&& hop)
    {
        const int32_t oldFill = fillPosition_;
        inputBlock_[oldFill] = input;
        fillPosition_ = oldFill + 1;
        if (!active_) {
            outputRing_[outputWritePosition_] = inputBlock_[(oldFill + latency_) % hopLength_];
            if (++outputWritePosition_ >= outputRingSize_) outputWritePosition_ = 0;
        }
        if (fillPosition_ >= hopLength_) {
            if (!active_) {
                active_ = true;
                outputReadStep_ = 1;
            } else {
                if (!started_) {
                    started_ = true;
                    clearBuffers(fftSize);
                }
                hop();
            }
            fillPosition_ = 0;
        }
        const float out = outputRing_[outputReadPosition_];
        outputReadPosition_ += outputReadStep_;
        if (outputReadPosition_ >= outputRingSize_) outputReadPosition_ = 0;
        return out;
    }

    int32_t blockLength() const { return blockLength_; }
    int32_t latency() const { return latency_; }
    int32_t hopLength() const { return hopLength_; }
    int32_t fillPosition() const { return fillPosition_; }
    float meanLeft() const { return meanLeft_; }
    float meanRight() const { return meanRight_; }
    bool started() const { return started_; }
    bool fadeMode() const { return fadeMode_; }
    int32_t outputRingSize() const { return outputRingSize_; }
    bool active() const { return active_; }
    // The attached buffers (their contents are the owner's to read and write).
    float* inputBlock() const { return inputBlock_; }
    float* outputRing() const { return outputRing_; }
    float* auxBuffer() const { return auxBuffer_; }
    float* fadeWindow() const { return fadeWindow_; }
    int32_t outputWritePosition() const { return outputWritePosition_; }
    int32_t outputReadPosition() const { return outputReadPosition_; }
    int32_t outputReadStep() const { return outputReadStep_; }

private:
    friend struct ModuleStateAccess<BlockStream>;

    void clearBuffers(int32_t fftSize);

    int32_t blockLength_ = 14272;
    int32_t latency_ = 12288;
    int32_t hopLength_ = 14336;
    int32_t fillPosition_ = 0;
    float meanLeft_ = 0;
    float meanRight_ = 0;
    bool started_ = false;
    bool fadeMode_ = false;
    int32_t outputRingSize_ = 14338;
    bool active_ = false;
    float* inputBlock_ = nullptr;
    float* outputRing_ = nullptr;
    float* auxBuffer_ = nullptr;
    float* fadeWindow_ = nullptr;
    int32_t outputWritePosition_ = 0;
    int32_t outputReadPosition_ = 14337;
    int32_t outputReadStep_ = 0;
};

}  // namespace velorin
