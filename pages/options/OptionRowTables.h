// The hand tables of the static option lists: one (value, key, text) row per
// option, grouped by the settings that use them. Read by OptionTables.cpp
// only (its items and the list of every static list); quirks are kept as
// they are: keys that are not the value, texts that are not the key, lists
// not in value order, and the spelling of some keys and texts.
#pragma once

#include "pages/options/OptionTables.h"

namespace velorin::optionrows {

// ---- codec ----

constexpr OptionRow kCrvxBitrateV1[] = {
    {320, "320", "320 kbit/s (standard)"},
    {340, "340", "340 kbit/s"},
    {360, "360", "360 kbit/s"},
    {384, "384", "384 kbit/s"},
    {400, "400", "400 kbit/s"},
};

constexpr OptionRow kCrvxBitrateV2[] = {
    {320, "320", "320 kbit/s (standard)"},
    {340, "340", "340 kbit/s"},
    {360, "360", "360 kbit/s"},
    {384, "384", "384 kbit/s"},
    {400, "400", "400 kbit/s"},
    {448, "448", "448 kbit/s"},
    {512, "512", "512 kbit/s"},
    {576, "576", "576 kbit/s"},
    {640, "640", "640 kbit/s (Version 4+)"},
    {704, "704", "704 kbit/s (Version 4+)"},
    {768, "768", "768 kbit/s (Version 4+)"},
    {800, "800", "800 kbit/s (Version 4+)"},
};

constexpr OptionRow kCrvxPlusBitrate[] = {
    {176, "176", "176 kbit/s (low quality, may exceed ITU-R.1268)"},
    {192, "192", "192 kbit/s (medium quality, may exceed ITU-R.1268)"},
    {224, "224", "224 kbit/s (medium quality, may exceed ITU-R.1268)"},
    {256, "256", "256 kbit/s (may exceed ITU-R.1268)"},
    {288, "288", "288 kbit/s (may exceed ITU-R.1268)"},
    {320, "320", "320 kbit/s (may exceed ITU-R.1268), compatible with non-Corvex+ decoders"},
    {384, "384", "384 kbit/s, compatible with non-Corvex+ decoders"},
    {448, "448", "448 kbit/s, compatible with non-Corvex+ decoders"},
    {512, "512", "512 kbit/s, compatible with non-Corvex+ decoders"},
    {576, "576", "576 kbit/s, compatible with non-Corvex+ decoders"},
    {640, "640", "640 kbit/s, compatible with non-Corvex+ decoders"},
    {704, "704", "704 kbit/s, compatible with non-Corvex+ decoders"},
    {768, "768", "768 kbit/s, compatible with non-Corvex+ decoders"},
    {800, "800", "800 kbit/s, compatible with non-Corvex+ decoders"},
};

constexpr OptionRow kCrvxVbrMaxBitrate[] = {
    {0, "0", "Follow main"},
    {176, "176", "176 kbit/s (low quality)"},
    {192, "192", "192 kbit/s (medium quality)"},
    {224, "224", "224 kbit/s (medium quality)"},
    {256, "256", "256 kbit/s"},
    {288, "288", "288 kbit/s"},
    {320, "320", "320 kbit/s"},
    {384, "384", "384 kbit/s"},
    {448, "448", "448 kbit/s"},
    {512, "512", "512 kbit/s"},
    {576, "576", "576 kbit/s"},
    {640, "640", "640 kbit/s"},
    {704, "704", "704 kbit/s"},
    {768, "768", "768 kbit/s"},
    {800, "800", "800 kbit/s"},
};

// From the loudest level to the quietest: the values fall.
constexpr OptionRow kCrvxVbrNoiseThreshold[] = {
    {256, "-48 dB", "-48 dB (8 bits, cassette tape without noise reduction)"},
    {192, "-51 dB", "-51 dB"},
    {128, "-54 dB", "-54 dB (9 bits)"},
    {96, "-57 dB", "-57 dB"},
    {80, "-58 dB", "-58 dB (cassette tape with Dolby B noise reduction)"},
    {64, "-60 dB", "-60 dB (10 bits, LP)"},
    {48, "-63 dB", "-63 dB (cassette tape with Dolby C noise reduction)"},
    {32, "-66 dB", "-66 dB (11 bits)"},
    {24, "-69 dB", "-69 dB"},
    {16, "-72 dB", "-72 dB (12 bits)"},
    {12, "-75 dB", "-75 dB"},
    {8, "-78 dB", "-78 dB (13 bits)"},
    {6, "-81 dB", "-81 dB"},
    {4, "-84 dB", "-84 dB (14 bits)"},
    {3, "-86 dB", "-86 dB"},
    {2, "-90 dB", "-90 dB (15 bits)"},
    {1, "-96 dB", "-96 dB (16 bits, CD)"},
};

// The value is the version minus 1.
constexpr OptionRow kCrvxVersion[] = {
    {0, "1", "1"},
    {1, "2", "2"},
    {2, "3", "3"},
    {3, "4", "4"},
};

constexpr OptionRow kCrvxRistMode[] = {
    {21, "Static IPs", "Main profile - Encoder sends to decoders with static IPs"},
    {22, "Dynamic IPs", "Main profile - Decoders pull from encoder with static IP"},
    {23, "Expert", "Expert mode: Specify RIST URL"},
};

constexpr OptionRow kGpsDevice[] = {
    {-1, "Other input", "Custom device name"}, {100, "/dev/ttyACM0", "/dev/ttyACM0"},
    {0, "/dev/ttyUSB0", "/dev/ttyUSB0"},       {1, "/dev/ttyUSB1", "/dev/ttyUSB1"},
    {2, "/dev/ttyUSB2", "/dev/ttyUSB2"},       {3, "/dev/ttyUSB3", "/dev/ttyUSB3"},
    {4, "/dev/ttyUSB4", "/dev/ttyUSB4"},       {-2, "System clock", "Use system clock (enable NTP)"},
};

constexpr OptionRow kGpsBaudrate[] = {
    {2400, "2400", "2400"},       {4800, "4800", "4800"},       {9600, "9600", "9600"},
    {14400, "14400", "14400"},    {19200, "19200", "19200"},    {38400, "38400", "38400"},
    {56000, "56000", "56000"},    {57600, "57600", "57600"},    {115200, "115200", "115200"},
    {128000, "128000", "128000"}, {256000, "256000", "256000"},
};

constexpr OptionRow kCrvxPort[] = {
    {8854, "8854", "8854"},
    {8855, "8855", "8855"},
};

// ---- RDS and processing threads ----

constexpr OptionRow kRdsAfMethod[] = {
    {0, "A", "A"},
    {2, "B multiple", "B"},
};

// ---- RDS and UECP ----

constexpr OptionRow kRdsPty[] = {
    {0, "0", "None"},
    {1, "1", "News"},
    {2, "2", "Current Affairs (Affairs)"},
    {3, "3", "Information (Info)"},
    {4, "4", "Sport"},
    {5, "5", "Education (Educate)"},
    {6, "6", "Drama"},
    {7, "7", "Cultures (Culture)"},
    {8, "8", "Science"},
    {9, "9", "Varied Speech (Varied)"},
    {10, "10", "Pop Music (Pop M)"},
    {11, "11", "Rock Music (Rock M)"},
    {12, "12", "Easy Listening (Easy M)"},
    {13, "13", "Light Classics M (Light M)"},
    {14, "14", "Serious Classical (Classics)"},
    {15, "15", "Other Music (Other M)"},
    {16, "16", "Weather & Metr (Weather)"},
    {17, "17", "Finance"},
    {18, "18", "Children's Progs (Children)"},
    {19, "19", "Social Affairs (Social)"},
    {20, "20", "Religion"},
    {21, "21", "Phone In"},
    {22, "22", "Travel & Touring (Travel)"},
    {23, "23", "Leasure & Hobby (Leasure)"},
    {24, "24", "Jazz Music (Jazz)"},
    {25, "25", "Country Music (Country)"},
    {26, "26", "National Music (Nation M)"},
    {27, "27", "Oldies Music (Oldies)"},
    {28, "28", "Folk Music (Folk M)"},
    {29, "29", "Documentary (Document)"},
    {30, "30", "Alarm Test (TEST)"},
    {31, "31", "Alarm - Alarm ! (Alarm !)"},
};

constexpr OptionRow kRbdsPty[] = {
    {0, "0", "None"},
    {1, "1", "News"},
    {2, "2", "Information"},
    {3, "3", "Sports"},
    {4, "4", "Talk"},
    {5, "5", "Rock"},
    {6, "6", "Classic Rock"},
    {7, "7", "Adult Hits"},
    {8, "8", "Soft rock"},
    {9, "9", "Top 40"},
    {10, "10", "Country"},
    {11, "11", "Oldies"},
    {12, "12", "Soft"},
    {13, "13", "Nostalgia"},
    {14, "14", "Jazz"},
    {15, "15", "Classical"},
    {16, "16", "Rhythm and blues"},
    {17, "17", "Soft rhythm and blues"},
    {18, "18", "Language"},
    {19, "19", "Religious music"},
    {20, "20", "Religious talk"},
    {21, "21", "Personality"},
    {22, "22", "Public"},
    {23, "23", "College"},
    {24, "24", "Spanish Talk"},
    {25, "25", "Spanish Music"},
    {26, "26", "Hip Hop"},
    {27, "27", "Unassigned (27)"},
    {28, "28", "Unassigned (28)"},
    {29, "29", "Weather"},
    {30, "30", "Emergency test"},
    {31, "31", "Emergency"},
};

// The value 2 stands between 0 and 1.
constexpr OptionRow kRdsTextEncoding[] = {
    {0, "0", "UTF-8"},
    {2, "2", "Raw RDS characters"},
    {1, "1", "Windows-1252"},
};

constexpr OptionRow kUecpMode[] = {
    {0, "UECP", "UECP"},
    {1, "ASCII", "ASCII"},
};

constexpr OptionRow kUecpTransport[] = {
    {0, "TCP", "TCP/IP"},
    {1, "UDP", "UDP/IP"},
};

// ---- FM and output ----

constexpr OptionRow kPreemphasisTime[] = {
    {0, "50", "50 \u00B5s"},
    {1, "75", "75 \u00B5s"},
};

constexpr OptionRow kMpxOversampling[] = {
    {0, "Never", "Never oversample (Non-compliant FM)"},
    {1, "Follow main Quality setting", "Depending on main Quality setting (Non-compliant FM)"},
    {2, "Always", "Always use oversampling"},
};

constexpr OptionRow kCompositeSsbType[] = {
    {1, "Standard", "Normal steepness"},
    {2, "Optimal", "Probably optimal"},
    {3, "Steep Optimal", "Steep optimal"},
    {4, "Hilbert", "Extreme (pure Hilbert) - bad!"},
};

constexpr OptionRow kRds2LogoType[] = {
    {0, "0", "Ratio 1:1, at most 3000 bytes"},
    {1, "1", "Ratio 4:3, at most 3000 bytes"},
    {2, "2", "Ratio 1:1, above 3000 bytes"},
    {3, "3", "Ratio 4:3, above 3000 bytes"},
    {255, "Random", "No logo, send random bits for modulation testing"},
};

constexpr OptionRow kAmAsymmetryDirection[] = {
    {0, "Top", "Top"},
    {1, "Bottom", "Bottom"},
};

constexpr OptionRow kWatchcatOutputTarget[] = {
    {1, "Nothing", "Nothing (causes problems in SAM)"},
    {0, "Silence", "Silence"},
    {3, "Normal", "De-emphasized version of FM output"},
    {6, "Streaming", "Separately processed streaming / HD / DAB+ output"},
    {4, "FM_Preemp", "Separately processed pre-emphasized left/right FM output"},
    {5, "FM_Deemp", "Separately processed de-emphasized left/right FM output"},
    {2, "Unprocessed input", "Input without processing"},
};

// ---- system and restoration ----

// The value is the base-2 logarithm of the block size; the key the size.
constexpr OptionRow kLatencyBlockSize[] = {
    {7, "128", "128 samples"},    {8, "256", "256 samples"},    {9, "512", "512 samples"},
    {10, "1024", "1024 samples"}, {11, "2048", "2048 samples"}, {12, "4096", "4096 samples"},
};

// "Medium " ends in a blank; "1" and "0" key the values 5 and 1.
constexpr OptionRow kHeavyProcessingLimit[] = {
    {5, "1", "Very low (Pi 3)"}, {4, "Pi 4", "Low (Pi 4)"}, {3, "Pi 5", "Low (Pi 5)"},
    {2, "Medium", "Medium "},    {1, "0", "Sane maximum"},  {0, "Limitless", "Limitless, follow preset"},
};

constexpr OptionRow kCpuPreference[] = {
    {1, "Throughput", "Optimize for throughput"},
    {2, "Latency", "Optimize for latency"},
    {3, "Manual", "Set CPU preferences manually"},
    {0, "None", "Only use one thread"},
};

// The values are the save-kind ids of the three whole-set resets.
constexpr OptionRow kWebResetCommand[] = {
    {10384, "Reset all audio settings", "Reset all audio settings"},
    {10385, "Reset all audio and FM settings", "Reset all audio and FM settings"},
    {10386, "Reset all settings (factory reset)", "Reset all settings (factory reset)"},
};

constexpr OptionRow kDehummerPlace[] = {
    {0, "0", "Before Declipper"},
    {1, "1", "After Declipper"},
};

constexpr OptionRow kDeclipIf[] = {
    {1, "1", "Short term"},
    {2, "2", "Long term"},
    {3, "3", "Either"},
    {4, "4", "Both"},
};

constexpr OptionRow kDequantizerBlockSize[] = {
    {0, "Big only", "Big only (worst quality)"},
    {1, "Big and intermediate", "Big and intermediate"},
    {2, "All", "All (best quality)"},
};

constexpr OptionRow kTopEndGeneration[] = {
    {1, "Smart", "Smart, based on audio"},
    {0, "Never", "Never generate top end"},
    {2, "Always", "Always generate top end"},
};

// ---- compressors and AGC ----

// Both detection lists share values and keys; the texts differ. Positions 3
// to 6 of the analog texts begin with two blanks; the digital texts pad their
// first word to twelve characters.
constexpr OptionRow kDetectionType[] = {
    {0, "Peak", "Peak"},
    {9, "Symmetrical RMS", "Symmetric RMS"},
    {10, "Symmetrical peak", "Symmetric Peak"},
    {5, "RMS (real RMS)", "  RMS (deprecated)"},
    {6, "RMS (real RMS white noise compensated)",
     "  RMS (deprecated, +1.75 dB, white noise matches Averaging)"},
    {4, "RMS (improved)", "  Averaging (deprecated, compatibility)"},
    {1, "RMS", "  Averaging (deprecated, compatibility +2.3 dB)"},
};

constexpr OptionRow kDigitalDetectionType[] = {
    {0, "Peak", "Peak"},
    {9, "Symmetrical RMS", "RMS         (Symmetrical RMS in Analog mode)"},
    {10, "Symmetrical peak", "Peak        (Symmetric Peak in Analog mode)"},
    {5, "RMS (real RMS)", "Peak        (RMS in Analog mode)"},
    {6, "RMS (real RMS white noise compensated)",
     "Peak        (RMS +1.75 dB, white noise matches Averaging in Analog mode)"},
    {4, "RMS (improved)", "RMS         (Averaging in Analog mode)"},
    {1, "RMS", "RMS (compatibility +2.3 dB) (Averaging +2.3 dB in Analog mode)"},
};

constexpr OptionRow kCompressorType[] = {
    {1, "Old", "Digital"},
    {2, "New", "Analog"},
};

constexpr OptionRow kCompressorTypeAdaptive[] = {
    {1, "Old", "Digital"},
    {2, "New", "Analog"},
    {3, "Dynamic", "Adaptive"},
};

constexpr OptionRow kMultiband2Type[] = {
    {2, "New", "Analog"},
    {3, "Dynamic", "Adaptive - but with adaptive part disabled for final stage"},
    {7, "Dynamic (Full)", "Adaptive (fully) - for parallel compression"},
};

constexpr OptionRow kAgcType[] = {
    {1, "AGC 1", "Legacy AGC"},
    {2, "AGC 2", "Current AGC"},
    {3, "Adaptive", "Adaptive AGC"},
};

constexpr OptionRow kAgcBlockSize[] = {
    {512, "512", "512"},
    {1024, "1024", "1024"},
    {2048, "2048", "2048"},
    {16384, "Follow latency", "Follow latency"},
};

constexpr OptionRow kAdaptivePeakMode[] = {
    {0, "0", "RMS"},
    {1, "1", "Peak"},
};

constexpr OptionRow kWindowShape[] = {
    {0, "0", "V shape"},
    {1, "1", "U shape"},
    {2, "V for release only", "V shape for release, no window for attack"},
    {3, "U for release only", "U shape for release, no window for attack"},
    {5, "V for attack, U for release", "U shape for release, V shape for attack"},
};

constexpr OptionRow kReleaseType[] = {
    {0, "Standard", "Standard release"},
    {3, "Progressive", "Progressive release"},
    {2, "Progressive only for max speed", "Progressive release, but only for maximum speed"},
    {1, "Progressive only for variable speed", "Progressive release, but not for maximum speed"},
};

constexpr OptionRow kSoftLinking[] = {
    {0, "0", "Off"},
    {1, "1", "Full"},
    {2, "Upwards", "Upwards only"},
};

constexpr OptionRow kLimitType[] = {
    {2, "2", "Follow RMS/Ratio of Compressor"},
    {0, "0", "Normal (infinite ratio)"},
    {1, "1", "Legacy"},
    {3, "3", "Traditional limiter"},
};

// ---- filters, equalizers, phase and reverb ----

constexpr OptionRow kHighpassLinearity[] = {
    {0, "Auto", "Automatic selection - phase linear if it does not cause artifacts"},
    {1, "Yes", "Always phase linear - causes artifacts at lower latency values"},
    {2, "No", "Never phase linear"},
};

constexpr OptionRow kHighpassOrder[] = {
    {2, "2", "2"},
    {4, "4", "4"},
    {6, "6", "6"},
    {8, "8", "8"},
};

constexpr OptionRow kPhaseRotatorPlace[] = {
    {1, "1", "Before all processing"},
    {0, "0", "Before the final clipper"},
};

// The value 1 keeps its key but shows the text of the value 0.
constexpr OptionRow kEqualizerPlace[] = {
    {0, "Before Multibands", "Before Multibands"},
    {1, "Between Multibands", "Before Multibands"},
    {2, "Between Multibands new", "Between Multibands"},
    {3, "Before Multiband 2", "Before 2nd Multiband"},
    {4, "Before Clipper", "Before Clipper"},
};

constexpr OptionRow kParametricEq[] = {
    {0, "0", "Draw by hand"},
    {1, "1", "Use parametric settings"},
};

constexpr OptionRow kReverbType[] = {
    {0, "Room", "Room (3D)"},
    {1, "Plate", "Plate (2D)"},
};

// ---- bass, highs and clippers ----

constexpr OptionRow kBassEqPlace[] = {
    {0, "Before Multibands", "Before Multibands"},
    {1, "Between Multibands", "Between Multibands"},
};

constexpr OptionRow kBassEqMode[] = {
    {0, "0", "Adjust bass bands relative to each other (ignore top band levels)"},
    {1, "1", "Adjust bass bands relative to top band"},
};

// The values 0, 2 and 3 show texts other than their keys.
constexpr OptionRow kImmersiveBassPlace[] = {
    {0, "Before Phase Delay", "Before Auto EQ"},
    {1, "Before AGC", "Before AGC"},
    {2, "After AGC", "Before Multibands"},
    {3, "Before Multibands", "Before Multibands, after True Bass if set to Before Multibands (bad)"},
    {4, "Between Multibands", "Between Multibands"},
    {5, "After Multibands", "After Multibands"},
};

constexpr OptionRow kMultibandPlace[] = {
    {0, "Before Multibands", "Before Multibands"},
    {1, "Between Multibands", "Between Multibands"},
    {2, "After Multibands", "After Multibands"},
};

constexpr OptionRow kHighsExciterOversampling[] = {
    {0, "No", "Not oversampled"},
    {1, "2", "2x oversampled"},
    {2, "4", "4x oversampled"},
};

// There is no value 0.
constexpr OptionRow kBasstardizerPlace[] = {
    {1, "Between Multibands", "Between Multibands"},
    {2, "After Multibands", "After Multibands"},
};

constexpr OptionRow kBassExciterQuality[] = {
    {1, "High", "High (100%)"},
    {2, "Medium", "Medium (50%)"},
    {3, "Low", "Low (33%)"},
    {4, "Very low", "Very low (25%)"},
};

constexpr OptionRow kBs412Place[] = {
    {0, "Legacy", "Before bass clipper; also affects HD output (bad, for compatibility)"},
    {1, "New", "Before final clipper (optimal)"},
};

constexpr OptionRow kBassClipperPlace[] = {
    {0, "Before clipper", "Before clipper"},
    {1, "Before singleband compressor", "Before singleband compressor"},
};

constexpr OptionRow kBassClipperShape[] = {
    {0, "Hard", "Hard"},
    {1, "Soft", "Cubic (soft)"},
    {2, "Ultrasoft", "Sine (ultrasoft)"},
    {3, "Configurable", "Asymptotic (configurable)"},
};

// The first key is spelled "thesholds".
constexpr OptionRow kHarmonicsRemoval[] = {
    {1, "Limit below thesholds", "Limit harmonics below thresholds"},
    {0, "Reduce by specified amount", "Reduce all harmonics by a specified amount"},
};

constexpr OptionRow kLegacyLoudnessMode[] = {
    {0, "0",
     "\"Rules Are Meant To Be Broken\" mode, may change sound of existing presets (louder, punchier, "
     "cleaner)"},
    {2, "Safe", "Improved legacy mode, changes that don't fundamentally change the sound of presets"},
    {1, "1", "Legacy mode, don't use this"},
};

constexpr OptionRow kHighsGapProtectionMethod[] = {
    {0, "Legacy", "Legacy (bad, for compatibility)"},
    {1, "Moving slopes", "Improved protection"},
    {2, "Moving slopes Composite",
     "Improved protection (slightly better, higher CPU when using Composite Clipper)"},
};

}  // namespace velorin::optionrows
