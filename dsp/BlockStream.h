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

class BlockStream {
public:
    // Hop, latency, ring and block sizes for frames of fftSize pairs that
    // overlap by overlapLength pairs; the positions start again.
    void resize(int32_t fftSize, int32_t overlapLength);
    // Clears the activity: the next full hop activates the stream again.
    void reset() { active = false; }

    // Appends one sample pair to outputRing at outputWritePosition; a pair
    // that meets the ring's end continues at its start.
    void appendOutputPair(float a, float b)
    {
        int32_t pos = outputWritePosition;
        outputRing[pos] = a;
        if (pos + 1 < outputRingSize) {
            outputRing[pos + 1] = b;
            pos += 2;
        } else {
            outputRing[0] = b;
            pos = 1;
        }
        if (pos >= outputRingSize) pos = 0;
        outputWritePosition = pos;
    }

    // The plain hop: passes inputBlock to outputRing unchanged.
    void passThrough();

    // The per-float feed: stores the input at fillPosition, passes it
    // through with `latency` while the stream is not active, activates the
    // stream or runs hop() at a full hop (clearing the buffers before the
    // first hop) and returns the next output float. Needs inputBlock and
    // outputRing of 2 * fftSize floats at least (and auxBuffer of
    // 4 * fftSize when set).
    template <class Hop>
    float streamSample(float input, int32_t fftSize, Hop&& hop)
    {
        const int32_t oldFill = fillPosition;
        inputBlock[oldFill] = input;
        fillPosition = oldFill + 1;
        if (!active) {
            outputRing[outputWritePosition] = inputBlock[(oldFill + latency) % hopLength];
            if (++outputWritePosition >= outputRingSize) outputWritePosition = 0;
        }
        if (fillPosition >= hopLength) {
            if (!active) {
                active = true;
                outputReadStep = 1;
            } else {
                if (!started) {
                    started = true;
                    clearBuffers(fftSize);
                }
                hop();
            }
            fillPosition = 0;
        }
        const float out = outputRing[outputReadPosition];
        outputReadPosition += outputReadStep;
        if (outputReadPosition >= outputRingSize) outputReadPosition = 0;
        return out;
    }

    int32_t blockLength = 14272;
    int32_t latency = 12288;
    int32_t hopLength = 14336;
    int32_t fillPosition = 0;
    float meanLeft = 0;
    float meanRight = 0;
    bool started = false;
    bool fadeMode = false;
    int32_t outputRingSize = 14338;
    bool active = false;
    float* inputBlock = nullptr;
    float* outputRing = nullptr;
    float* auxBuffer = nullptr;
    float* fadeWindow = nullptr;
    int32_t outputWritePosition = 0;
    int32_t outputReadPosition = 14337;
    int32_t outputReadStep = 0;

private:
    void clearBuffers(int32_t fftSize);
};

}  // namespace velorin
