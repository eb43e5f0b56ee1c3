// Settings block of the FM output: FM processing, output emphasis, the
// stereo encoder switches, BS.412, the levels of the RDS and the pilot, and
// what the multiplex encoder reads besides: RDS2, the single sideband, the
// RDS carriers' quadrature mode and the periodic control message.
#pragma once

#include <cstdint>
#include <span>

#include "dsp/SettingsFieldRows.h"

namespace velorin {

struct alignas(64) FmOutputSettings {
    uint8_t enabled = 0;        // FmEnab
    uint8_t preemphasisOn = 1;  // FmPreOn
    uint8_t deemphasisOn = 0;
    // The FM output without stereo or RDS leaves pre-emphasised (for a
    // transmitter without pre-emphasis of its own); otherwise it is taken
    // back to flat at the end of the chain (FmPreOut).
    uint8_t preemphasizedOutput = 0;
    uint8_t stereoEncoder = 0;  // FmEncSte
    uint8_t stereoPilot = 0;    // FmEncStP
    uint8_t rdsEncoder = 0;     // FmEncRds
    uint8_t bs412On = 0;        // B412On
    float rdsLevel = 4.5f;      // per cent of full deviation
    float pilotLevel = 9.0f;    // per cent of full deviation

    // Multiplex encoder.
    uint8_t rds2Encoder = 0;    // RDS2 on 66.5, 71.25 and 76 kHz (with RDS)
    float rds2Level = 4.5f;     // per cent of full deviation, per stream
    uint8_t rdsQuadrature = 0;  // RDS carriers +90 degrees from the pilot's third harmonic
    uint8_t ssbOn = 0;          // single-sideband stereo subcarrier
    int32_t ssbMode = 1;        // 1..4: odd modes the lower, even modes the upper sideband
    float ssbValue = 1.0f;      // share of the quadrature term, 0..1
    uint8_t multipathClipperOn = 0;
    uint8_t encoderOption = 0;
    // The periodic control message: its switch and eight switch bytes.
    uint8_t controlMessageOn = 0;
    uint8_t controlSwitches[8] = {};

    void setDefaults() { *this = FmOutputSettings(); }
};

// The fields of the FM output that its pages set. The encoders and the run
// flags read the block as it is (each by its own rules), so the table holds
// the keys and the controls' ranges; no read cleans the block through it.
inline constexpr FieldRow<FmOutputSettings> kFmOutputFields[] = {
    switchRow<&FmOutputSettings::enabled>("FmEnab"),
    switchRow<&FmOutputSettings::preemphasisOn>("FmPreOn"),
    switchRow<&FmOutputSettings::deemphasisOn>("FmDeNPL"),
    switchRow<&FmOutputSettings::preemphasizedOutput>("FmPreOut"),
    switchRow<&FmOutputSettings::stereoEncoder>("FmEncSte"),
    switchRow<&FmOutputSettings::stereoPilot>("FmEncStP"),
    switchRow<&FmOutputSettings::rdsEncoder>("FmEncRds"),
    switchRow<&FmOutputSettings::bs412On>("B412On"),
    plainRow<&FmOutputSettings::rdsLevel>("FmRdsVol", 0.0, 9.0),
    plainRow<&FmOutputSettings::pilotLevel>("FmPilVol", 0.0, 18.0),
    switchRow<&FmOutputSettings::rds2Encoder>("FmEncRd2"),
    plainRow<&FmOutputSettings::rds2Level>("FmRd2Vol", 0.0, 9.0),
    switchRow<&FmOutputSettings::rdsQuadrature>("FmEncRQm"),
    switchRow<&FmOutputSettings::ssbOn>("COMPOSSB"),
    plainRow<&FmOutputSettings::ssbMode>("COMPSSBT"),
};
template <>
inline constexpr std::span<const FieldRow<FmOutputSettings>> kFieldRows<FmOutputSettings> = kFmOutputFields;

}  // namespace velorin
