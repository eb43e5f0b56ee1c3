// The settings sections: the table of 88 section records under which groups
// of settings are written to and read from settings and preset texts. A row
// is stored under its effective name: the alternative name when it has one,
// else its name; so several rows can share one file section. Rows are
// addressed by the constants below, never by number or by name.
#pragma once

#include "model/Parameter.h"

namespace velorin {

enum class SettingsSection : int {
    UserRights,
    QuickAdjust,
    Presets,
    MultipleInstances,
    WebInterface,
    SoundcardInput,
    SoundcardInput2,
    SoundcardNormalOutput,
    LowLatencyOutput,
    InputSoundCard,
    DemodulatedOutputSoundCard,
    FmOutputSoundCard,
    Asio,
    Corvex,
    CorvexDecoder,
    AmReprocessor,
    CorvexRdsOverride,
    IoSelfTest,
    OutputStream,
    StreamingDabHd,  // written as "Lossy compression output optimization"
    Configuration,   // written as "Velorin Configuration"
    SkinAndSizes,
    GlobalProcessing,  // written as "Common"
    Watermarking,
    Polling,                  // written as "Velorin Dynamic Settings"
    DirectSoundcardAccessFm,  // written as "FM Transmitter"
    DirectSoundcardAccess,
    FmSca,  // written as "Side Channels"
    FmTransmitter,
    FmTransmitterCommon,  // written as "Common"
    AmTransmitter,
    Hd,
    Bs412,
    FmTransmitterBs412,  // written as "BS412"
    Bs412Singleband,     // written as "Singleband Compressor"
    CompositeClipper,    // written as "BS412"
    FmAnalyzer,
    SpeechDetection,
    NaturalDynamics2,
    Agc,      // written as "Pre Compressor"
    AgcBass,  // written as "Pre Compressor Bass"
    PostAgcCompressor,
    PhaseRotator,
    PhaseEqualizer,
    SpectrumCorrection,
    SpectrumBassCorrection,
    LowLevelBoost,
    Stereo,
    StereoDelay,
    StereoReverb,
    ChannelDelay,
    Equalizer,
    MultibandCompressor,
    MultibandCompressor1,  // written as "Multiband Compressor 3"
    MultibandCompressor2,  // written as "Multiband Compressor 5"
    ZivodivaRidid,
    HighsExciter,
    Brightness,
    SinglebandCompressor2,
    SinglebandCompressor,
    TrueBass,
    BassBoost,
    BassClipper,
    BassExciter,
    Basstardizer,
    Basspeltozer,
    BandpassFilter,  // written as "Output Filter"
    FinalLimiter,
    ClipperCommon,  // written as "Common"
    ClipperLossy,   // written as "Lossy compression output optimization"
    Delossifier,
    PhoneBooster,
    DeReverb,
    NoiseGate,
    FmHiss,
    Pnr,
    Declipper,
    Dequantizer,
    Microphone,
    MicrophoneDehummer,
    MicrophoneDeReverb,
    MicrophoneNoiseGate,
    MicrophoneAgc,
    MicrophoneMultibandCompressor,
    MicrophoneSinglebandCompressor,
    Relay,
    PresetInfo,
    RecentPresets,
};

constexpr int kSettingsSectionCount = 88;

// Filled once at start-up (the last step of initOptionLists); constant
// afterwards.
extern LabelRecord settingsSections[kSettingsSectionCount];

inline const LabelRecord& settingsSection(SettingsSection section)
{
    return settingsSections[static_cast<int>(section)];
}

// Fills the table in row order through makeLabelRecord.
void initSectionNames(LabelRecord* table);

}  // namespace velorin
