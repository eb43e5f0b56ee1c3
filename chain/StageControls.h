// Per-block values of the stages that the chain control record does not
// carry: the bytes of the late low-pass passes, the module low-cut
// correction, the block selectors of the output stages (processing mode,
// broadcast paths, end selection), the clipper-lane and hard-limiter values
// and the end gain. Published and read like the control record (publishField
// and readField); the stages write amStereoGain.
//
// The processor publishes after every per-frame update (app/ChainControlRows.cpp):
// the module low-cut correction's flags and values (the output filter's
// side-chain high-pass), processingMode, drive, the second and third low-pass flags (the FM and the
// AM transmitter low-pass), the exact and brick-wall bytes (those of the
// bandpass block's band-limit record), runHardLimit (the hard limit
// switch), the output level values A and B (the AM asymmetry gains 1 and
// 2), hardLimiterMode ("Oversample limiters"), fmPath (MPX on), runMultipathStereo, runStreamingStereo,
// compositeOn, and keepLevel and compositeGate (both: MPX on with composite clipping). The stages derive
// modeThreeClean (processing mode 3 with endSelect1 clear) at the start of the main chain; it is no field of
// its own.
//
// Fields without a source yet keep their construction values, each of
// which leaves its step idle (or, for gains and levels, neutral):
// - latePassEnable, deferLatePass, lateLowPass, lateHighPassEnable and
//   transitionInverted: the late pass's switches live on the bandpass page
//   ("post filter"), whose settings are not part of the record yet;
// - laneLowPassOverride, usePreGain, amPath, endSelect1,
//   endSelect2, outputRequests[0] and [1]: processor bytes whose rules are
//   still open (outputRequests[2] is always 0);
// - stftLimiterBypass, hardLimiterLevel, clipEmphasisOn,
//   clipEmphasisTau, outputDeemphasisCustom, outputDeemphasisTau,
//   inverseOutputLevel, clipperLevel, clipperScale, endGain: values the
//   clipper, hard limiter and STFT limiter settings will carry; those
//   blocks hold only their switches so far.
#pragma once

#include <cstdint>

namespace velorin {

struct StageControls {
    // The snapshot's second and third low-pass flags.
    uint8_t secondLowPass = 0;
    uint8_t thirdLowPass = 0;

    // Low-pass passes of LP ETC and LP2 ETC.
    uint8_t latePassEnable[2] = {0, 0};
    uint8_t exactHighPass = 0;
    uint8_t transitionInverted = 0;  // stored inverted
    uint8_t brickWall = 0;
    uint8_t deferLatePass = 0;
    uint8_t lateLowPass = 0;
    uint8_t lateHighPassEnable = 0;
    uint8_t stftLimiterBypass = 0;  // the STFT limiter module's bypass flag

    // Module low-cut correction (end of DL).
    uint8_t lowCutCorrection[4] = {0, 0, 0, 0};
    float lowCutA = 0.0f;
    float lowCutB = 0.0f;

    // Block selectors of the output stages.
    int32_t processingMode = 1;  // 1..6; the snapshot's CPU mode
    uint8_t laneLowPassOverride = 0;
    uint8_t keepLevel = 0;
    uint8_t usePreGain = 0;
    float drive = 1.0f;  // the snapshot's MPX audio share
    uint8_t fmPath = 0;
    uint8_t amPath = 0;
    uint8_t endSelect1 = 0;
    uint8_t endSelect2 = 0;
    uint8_t outputRequests[3] = {0, 0, 0};

    // 412-2, the clipper lanes and END.
    uint8_t runHardLimit = 0;
    uint8_t hardLimiterMode = 0;
    float hardLimiterLevel = 0.0f;
    float outputLevels[2] = {1.0f, 1.0f};  // A and B
    uint8_t clipEmphasisOn = 0;
    float clipEmphasisTau = 0.0f;
    uint8_t outputDeemphasisCustom[2] = {0, 0};
    float outputDeemphasisTau[2] = {0.0f, 0.0f};
    uint8_t runMultipathStereo = 0;  // the multipath stereo record's switch
    uint8_t runStreamingStereo = 0;  // the streaming stereo record's switch
    float inverseOutputLevel = 1.0f;
    float clipperLevel = 1.0f;
    float clipperScale = 1.0f;
    uint8_t compositeOn = 0;  // FM pre-emphasis active or the RF mask limiter on
    uint8_t compositeGate = 0;
    float endGain = 1.0f;

    // Written by stage 412-2.
    float amStereoGain = 1.0f;
};

}  // namespace velorin
