#include "pages/SettingsSections.h"

#include <iterator>

namespace velorin {

LabelRecord settingsSections[kSettingsSectionCount];

namespace {

struct SectionRow {
    SettingsSection section;
    const char* name;
    const char* alternative;  // null when the row has none
};

constexpr SectionRow kSectionRows[] = {
    {SettingsSection::UserRights, "User rights", nullptr},
    {SettingsSection::QuickAdjust, "Quick adjust", nullptr},
    {SettingsSection::Presets, "Presets", nullptr},
    {SettingsSection::MultipleInstances, "Multiple instances", nullptr},
    {SettingsSection::WebInterface, "Web interface", nullptr},
    {SettingsSection::SoundcardInput, "Soundcard - Input", nullptr},
    {SettingsSection::SoundcardInput2, "Soundcard - Input 2", nullptr},
    {SettingsSection::SoundcardNormalOutput, "Soundcard - Normal output", nullptr},
    {SettingsSection::LowLatencyOutput, "Low latency output", nullptr},
    {SettingsSection::InputSoundCard, "Input sound card", nullptr},
    {SettingsSection::DemodulatedOutputSoundCard, "Demodulated output sound card", nullptr},
    {SettingsSection::FmOutputSoundCard, "FM output sound card", nullptr},
    {SettingsSection::Asio, "ASIO", nullptr},
    {SettingsSection::Corvex, "Quandor Corvex", nullptr},
    {SettingsSection::CorvexDecoder, "Quandor Corvex Decoder", nullptr},
    {SettingsSection::AmReprocessor, "AM Reprocessor", nullptr},
    {SettingsSection::CorvexRdsOverride, "Corvex RDS override", nullptr},
    {SettingsSection::IoSelfTest, "I/O self test", nullptr},
    {SettingsSection::OutputStream, "Output stream", nullptr},
    {SettingsSection::StreamingDabHd, "Streaming/DAB/HD", "Lossy compression output optimization"},
    {SettingsSection::Configuration, "TreskVNQ Configuration", "Velorin Configuration"},
    {SettingsSection::SkinAndSizes, "Skin and sizes", nullptr},
    {SettingsSection::GlobalProcessing, "Global processing settings", "Common"},
    {SettingsSection::Watermarking, "Watermarking", nullptr},
    {SettingsSection::Polling, "Polling", "Velorin Dynamic Settings"},
    {SettingsSection::DirectSoundcardAccessFm, "Direct soundcard access", "FM Transmitter"},
    {SettingsSection::DirectSoundcardAccess, "Direct soundcard access", nullptr},
    {SettingsSection::FmSca, "FM SCA", "Side Channels"},
    {SettingsSection::FmTransmitter, "FM Transmitter", nullptr},
    {SettingsSection::FmTransmitterCommon, "FM Transmitter", "Common"},
    {SettingsSection::AmTransmitter, "AM Transmitter", nullptr},
    {SettingsSection::Hd, "HD", nullptr},
    {SettingsSection::Bs412, "BS412", nullptr},
    {SettingsSection::FmTransmitterBs412, "FM Transmitter", "BS412"},
    {SettingsSection::Bs412Singleband, "BS412", "Singleband Compressor"},
    {SettingsSection::CompositeClipper, "Composite Clipper", "BS412"},
    {SettingsSection::FmAnalyzer, "FM Analyzer", nullptr},
    {SettingsSection::SpeechDetection, "Speech Detection", nullptr},
    {SettingsSection::NaturalDynamics2, "Natural Dynamics 2", nullptr},
    {SettingsSection::Agc, "AGC", "Pre Compressor"},
    {SettingsSection::AgcBass, "AGC Bass (DEPRECATED)", "Pre Compressor Bass"},
    {SettingsSection::PostAgcCompressor, "Post Agc Compressor", nullptr},
    {SettingsSection::PhaseRotator, "Phase Rotator", nullptr},
    {SettingsSection::PhaseEqualizer, "Phase Equalizer", nullptr},
    {SettingsSection::SpectrumCorrection, "Spectrum Correction", nullptr},
    {SettingsSection::SpectrumBassCorrection, "Spectrum Bass Correction", nullptr},
    {SettingsSection::LowLevelBoost, "Low Level Boost", nullptr},
    {SettingsSection::Stereo, "Stereo", nullptr},
    {SettingsSection::StereoDelay, "Stereo Delay", nullptr},
    {SettingsSection::StereoReverb, "Stereo L-R Reverb", nullptr},
    {SettingsSection::ChannelDelay, "Channel Delay", nullptr},
    {SettingsSection::Equalizer, "Equalizer", nullptr},
    {SettingsSection::MultibandCompressor, "Multiband Compressor", nullptr},
    {SettingsSection::MultibandCompressor1, "Multiband Compressor 1", "Multiband Compressor 3"},
    {SettingsSection::MultibandCompressor2, "Multiband Compressor 2", "Multiband Compressor 5"},
    {SettingsSection::ZivodivaRidid, "Zivodiva Ridid", nullptr},
    {SettingsSection::HighsExciter, "Highs Exciter", nullptr},
    {SettingsSection::Brightness, "Brightness", nullptr},
    {SettingsSection::SinglebandCompressor2, "Singleband Compressor 2", nullptr},
    {SettingsSection::SinglebandCompressor, "Singleband Compressor", nullptr},
    {SettingsSection::TrueBass, "True Bass", nullptr},
    {SettingsSection::BassBoost, "Bass Boost", nullptr},
    {SettingsSection::BassClipper, "Bass Clipper", nullptr},
    {SettingsSection::BassExciter, "Bass Exciter", nullptr},
    {SettingsSection::Basstardizer, "Basstardizer", nullptr},
    {SettingsSection::Basspeltozer, "Basspeltozer", nullptr},
    {SettingsSection::BandpassFilter, "Bandpass Filter", "Output Filter"},
    {SettingsSection::FinalLimiter, "Final Limiter", nullptr},
    {SettingsSection::ClipperCommon, "Clipper", "Common"},
    {SettingsSection::ClipperLossy, "Clipper", "Lossy compression output optimization"},
    {SettingsSection::Delossifier, "Delossifier", nullptr},
    {SettingsSection::PhoneBooster, "PhoneBooster", nullptr},
    {SettingsSection::DeReverb, "DeReverb", nullptr},
    {SettingsSection::NoiseGate, "Noise Gate", nullptr},
    {SettingsSection::FmHiss, "FM Hiss", nullptr},
    {SettingsSection::Pnr, "PNR", nullptr},
    {SettingsSection::Declipper, "Declipper", nullptr},
    {SettingsSection::Dequantizer, "Dequantizer", nullptr},
    {SettingsSection::Microphone, "Microphone", nullptr},
    {SettingsSection::MicrophoneDehummer, "Microphone - Dehummer", nullptr},
    {SettingsSection::MicrophoneDeReverb, "Microphone - DeReverb", nullptr},
    {SettingsSection::MicrophoneNoiseGate, "Microphone - Noise gate", nullptr},
    {SettingsSection::MicrophoneAgc, "Microphone - AGC", nullptr},
    {SettingsSection::MicrophoneMultibandCompressor, "Microphone - Multiband compressor", nullptr},
    {SettingsSection::MicrophoneSinglebandCompressor, "Microphone - Singleband Compressor", nullptr},
    {SettingsSection::Relay, "Relay", nullptr},
    {SettingsSection::PresetInfo, "Preset info", nullptr},
    {SettingsSection::RecentPresets, "Recent presets", nullptr},
};

static_assert(std::size(kSectionRows) == kSettingsSectionCount, "one row per section");

constexpr bool rowsInSectionOrder()
{
    for (size_t i = 0; i < std::size(kSectionRows); ++i) {
        if (static_cast<size_t>(kSectionRows[i].section) != i) return false;
    }
    return true;
}
static_assert(rowsInSectionOrder(), "the rows follow the order of SettingsSection");

}  // namespace

void initSectionNames(LabelRecord* table)
{
    for (const SectionRow& row : kSectionRows) {
        makeLabelRecord(table[static_cast<int>(row.section)], row.name, row.alternative);
    }
}

}  // namespace velorin
