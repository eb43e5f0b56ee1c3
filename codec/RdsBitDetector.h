// The RDS bits of the codec stream: per block and RDS stream, a bit clock
// locked to the biphase symbols at 1187.5 bit/s decides the half bits,
// pairs them into bits, judges whether the band carries RDS at all and
// writes a small packet section: carried flag, boundary flag, 6-bit count,
// the bit phase at the block's end (16 bits, or 10 in short-phase mode) and
// the bits, oldest first.
#pragma once

#include <cstddef>
#include <cstdint>

namespace velorin {

class CodecReports;

class RdsBitDetector {
public:
    static constexpr int kFrameChannels = 9;
    static constexpr size_t kMaxSection = 11;

    void init(CodecReports* reports);

    // frames: count frames of nine floats; stream k reads channel 5 + k.
    // Writes the section into out (kMaxSection bytes) and the valid flag.
    size_t detect(const float* frames, uint64_t count, int stream, uint8_t* out, uint8_t* validOut,
                  bool shortPhase);

    // Cycles per frame at the bit rate; set before every call.
    void setPhaseIncrement(float increment)
    {
        phaseIncrement = increment;
        phaseIncrementCopy = increment;
    }

    CodecReports* reports = nullptr;
    float bitRate = 1187.5f;
    float power = 0;
    float sineSums[2] = {};
    float cosineSums[2] = {};
    bool dump[2] = {};
    float phases[2] = {};
    float phaseIncrement = 0;
    float smoothed[4] = {};  // bit-rate sine, double-rate sine, bit-rate cosine, double-rate cosine
    float dumpHistory[4][64] = {};
    int32_t ringPosition[2] = {};
    float previousWeight = 0;
    int32_t decisions[4096] = {};
    int32_t decisionCount = 0;
    int32_t alignment = 0;
    int32_t shiftCount = 0;
    float integrator = 0;
    float phaseIncrementCopy = 0;
    int32_t score = 0;
    bool valid = true;
    float amplitudes[32] = {};
    int32_t amplitudePosition = 0;
    int32_t warningCredit = 0;
    bool suppressed = false;

private:
    void detectSamples(const float* frames, uint64_t count, int channel, float threshold, float inc);
    void detectSamplesSse(const float* frames, uint64_t count, int channel, float threshold, float inc);
    void detectSamplesAvx2(const float* frames, uint64_t count, int channel, float threshold, float inc);
    void dumpCorrelator(int which);
    static float bitPhase(float phase0, float phase1);
    void warn(const char* text);
};

}  // namespace velorin
