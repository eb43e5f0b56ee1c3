#include "chain/Stft4096Bank.h"

#include <cstring>

#include "dsp/Stft4096.h"

namespace velorin {

Stft4096Bank::Stft4096Bank(const FftWorkMemory& first, const FftWorkMemory& second)
{
    attachWorkMemory(first);
    secondFftBuffer = second.fftBuffer;
    Stft4096Bank::reset();

    markerA = -1.0f;
    markerB = -1;
    markerC = -1;
    markerD = -1.0f;
    markerE = -1;
    markerF = -1;
    markerG = -1.0f;
    marker64 = -1;

    for (AlignedPtr<Stft4096>& filter : filters) {
        filter = makeAligned<Stft4096>("CLASS", second);
        if (filter)
            filter->upperHz = kFilterUpperHz;
    }

    outputBlockRecord = nullptr;
    outputBlockRecord2 = nullptr;
    for (float& g : gainTable)
        g = 1.0f;
    for (float& g : halfGainTable)
        g = 1.0f;
    endValue = 0;
    endInt = 0;
}

Stft4096Bank::~Stft4096Bank() = default;

void Stft4096Bank::reset()
{
    DspModule::reset();
    controlFlags[0] = controlFlags[1] = 0;
    controlGain = 1.0f;
    controlMode = 3;
    // Switches 1, 2 and 5 keep their values.
    switches[0] = 0;
    switches[3] = 0;
    switches[4] = 0;
    switches[6] = 0;
    switches[7] = 0;
    switches[8] = 1;
    cutoffHz = 16000.0f;
    modeValue = kResetMode;
    memset(stateFloats, 0, sizeof(stateFloats));
    for (int32_t a = 0; a < kSampleArraysReset; ++a)
        memset(sampleArrays[a], 0, kArrayUsed * sizeof(float));
    for (int32_t a = 0; a < kLaterArrays; ++a)
        memset(laterArrays[a], 0, kArrayUsed * sizeof(float));
    sharedByte = 0;
    stateCounter = 0;
    stateInts[0] = stateInts[1] = stateInts[2] = -1;
    stateValue = 0;
    stateInt = 0;
    memset(stateFlags, 0, sizeof(stateFlags));
}

}  // namespace velorin
