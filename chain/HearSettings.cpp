#include "chain/HearSettings.h"

namespace velorin {

const char* const kHearStageNames[kHearStageCount] = {
    "Dehummer",                  // 0
    "Declipper",
    "Dequantizer",
    "Delossifier",
    "Delossifier Hole Filler",
    "PhoneBooster",              // 5
    "repair phase issues",
    "Noise Gate",
    "Stereo Boost",
    "Stereo Image",
    "Stereo Phase",              // 10
    "Stereo Delay",
    "Stereo Reverb",
    "Fake Stereo",
    "(unknown)",
    "Natural Dynamics",          // 15
    "Immersive Bass",
    "Immersive Bass",
    "Phase Rotation",
    "Phase Delay",
    "Auto EQ",                   // 20
    "Immersive Bass",
    "Low Level Boost",
    "Pre-AGC",
    "AGC",
    "AGC",                       // 25
    "Post AGC Compressor",
    "Equalizer",
    "Bass EQ",
    "Bass EQ",
    "Immersive Bass",            // 30
    "True Bass",
    "True Bass",
    "Sub Bass Boost",
    "Sub Bass Boost",
    "Zivodiva Ridid",            // 35
    "Highs Exciter",
    "Highs Exciter",
    "(unknown)",
    "AM Brightness",
    "Immersive Bass",            // 40
    "Multiband Compressor 1",
    "Old Multiband Compressor",
    "(unknown)",
    "Bass EQ",
    "Immersive Bass",            // 45
    "True Bass",
    "Sub Bass Boost",
    "Highs Exciter",
    "Bass Boost",
    "Bass Boost",                // 50
    "(unknown)",
    "Multiband Compressor 2",
    "Immersive Bass",
    "True Bass",
    "Sub Bass Boost",            // 55
    "Highs Exciter",
    "Bass Boost",
    "Bass Exciter",
    "Bandpass filter",
    "Bass Clipper",              // 60
    "Bass Clipper",
    "Wideband Compressor",
    "(unknown)",
    "cleanup stage",
    "Bass Clipper",              // 65
    "Advanced Clipper",
};

const char* hearStageName(int32_t index)
{
    if (index < 0 || index >= kHearStageCount)
        return "(unknown)";
    return kHearStageNames[index];
}

}  // namespace velorin
