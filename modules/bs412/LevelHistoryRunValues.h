// The values the processor derives for the level history at each settings
// update: the power budget of the target (from the target level, the
// headroom, the allowed dynamics and the carriers of the multiplex) and the
// rate of the output the history meters. The processor keeps them in a
// record of its own and hands them to the history, which keeps its copy.
// The values before the first update are the construction values below:
// 0 dBr without carriers, and no output rate (the history limits nothing).
#pragma once

namespace velorin {

struct LevelHistoryRunValues {
    float referenceLevel = 1.0f;
    float dynamicsLimit = 1.0f;
    float autoGainFactor = 1.0f;
    float outputLimit = 1.0f;
    float hfLimitRatio = 1.0f;
    float lfLimitRatio = 1.0f;
    // The 60-second power limit: the RMS the programme's share of the
    // multiplex may have (internal scale, 32768 = 75 kHz deviation) so that
    // the multiplex, pilot and RDS included, holds the target against
    // BS.412's 0 dBr (a sine of 19 kHz deviation); and the power of the
    // pilot and RDS carriers, which the meter takes off a metered multiplex
    // sample.
    float programmePowerLimit = 5869.854f;
    float carrierPower = 0.0f;
    float outputRate = -1.0f;  // Hz
};

}  // namespace velorin
