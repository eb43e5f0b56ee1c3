// The multiplex encoder's data block that every lane (and the framework's
// output stage) holds: per-block control fields, the sample arrays of the
// encoder, pointers to the chain's three shared sample arrays, gain tables,
// state and four band-pass short-time filters for the data symbols. The
// encoding itself is done by the code that processes the bank.
#pragma once

#include <cstdint>

#include "framework/base/AlignedAlloc.h"
#include "dsp/DspModule.h"
#include "dsp/FftWorkMemory.h"

namespace velorin {

class Stft4096;
struct AnalysisTableSpec;
struct AnalysisTables;

class Stft4096Bank : public DspModule {
public:
    static constexpr int32_t kArrayFloats = 16416;    // 16,384 used plus 32 spare
    static constexpr int32_t kArrayUsed = 16384;
    static constexpr int32_t kSampleArrays = 15;
    static constexpr int32_t kSampleArraysReset = 13;  // reset clears the first 13
    static constexpr int32_t kLaterArrays = 4;
    static constexpr int32_t kFilters = 4;
    static constexpr float kFilterUpperHz = 2430.0f;
    static constexpr int32_t kResetMode = 22;

    // Binds the first record as the bank's work memory, keeps the second
    // record's FFT work buffer and builds the four filters on the second
    // record. A filter whose storage can't be had stays null.
    Stft4096Bank(const FftWorkMemory& first, const FftWorkMemory& second);
    ~Stft4096Bank() override;

    // Control fields, mode value, state and sample arrays to their starting
    // values; the gain tables and filters stay as they are.
    void reset() override;

    // Control fields written before the bank is processed.
    float blockControl = 0.0f;       // cleared every block
    float control1 = 0.0f;
    uint8_t controlByte = 0;
    float control2 = 0.0f;
    uint8_t controlFlags[2] = {0, 0};
    float controlGain = 1.0f;
    int32_t controlMode = 3;
    uint8_t switches[9] = {0, 0, 0, 0, 0, 0, 0, 0, 1};
    float cutoffHz = 16000.0f;

    alignas(64) float sampleArrays[kSampleArrays][kArrayFloats];

    float* sharedArrays[3] = {nullptr, nullptr, nullptr};  // the chain's encoder tables
    uint8_t sharedByte = 0;
    const AnalysisTableSpec* outputBlockRecord = nullptr;  // set every block
    int32_t modeValue = kResetMode;                         // rewritten by the composite clipper
    const AnalysisTableSpec* outputBlockRecord2 = nullptr;  // set every block

    alignas(64) float laterArrays[kLaterArrays][kArrayFloats];

    // State cleared by reset.
    int64_t stateCounter = 0;
    int32_t stateInts[3] = {-1, -1, -1};
    int64_t stateValue = 0;
    int32_t stateInt = 0;
    uint8_t stateFlags[8] = {};

    // Gain tables, 1.0 from construction on; reset leaves them.
    alignas(64) float gainTable[16384];
    alignas(64) float halfGainTable[8192];

    // Markers of the constructor; the last float follows the processing.
    float markerA = -1.0f;
    int32_t markerB = -1;
    int32_t markerC = -1;
    float markerD = -1.0f;
    int32_t markerE = -1;
    int32_t markerF = -1;
    float markerG = -1.0f;

    float stateFloats[12] = {};

    AlignedPtr<Stft4096> filters[kFilters];

    uint8_t* secondFftBuffer = nullptr;           // the second record's FFT work buffer
    const AnalysisTables* analysisTables = nullptr;  // set by the processing

    int64_t marker64 = -1;
    int64_t endValue = 0;
    int32_t endInt = 0;
};

}  // namespace velorin
