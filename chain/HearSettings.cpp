#include "chain/HearSettings.h"

#include <initializer_list>

namespace velorin {

const char* const kHearStageNames[kHearStageCount] = {
    "Dehummer",  // 0
    "Declipper",
    "Dequantizer",
    "Delossifier",
    "Delossifier Hole Filler",
    "PhoneBooster",  // 5
    "repair phase issues",
    "Noise Gate",
    "Stereo Boost",
    "Stereo Image",
    "Stereo Phase",  // 10
    "Stereo Delay",
    "Stereo Reverb",
    "Fake Stereo",
    "(unknown)",
    "Natural Dynamics",  // 15
    "Immersive Bass",
    "Immersive Bass",
    "Phase Rotation",
    "Phase Delay",
    "Auto EQ",  // 20
    "Immersive Bass",
    "Low Level Boost",
    "Pre-AGC",
    "AGC",
    "AGC",  // 25
    "Post AGC Compressor",
    "Equalizer",
    "Bass EQ",
    "Bass EQ",
    "Immersive Bass",  // 30
    "True Bass",
    "True Bass",
    "Sub Bass Boost",
    "Sub Bass Boost",
    "Zivodiva Ridid",  // 35
    "Highs Exciter",
    "Highs Exciter",
    "(unknown)",
    "AM Brightness",
    "Immersive Bass",  // 40
    "Multiband Compressor 1",
    "Old Multiband Compressor",
    "(unknown)",
    "Bass EQ",
    "Immersive Bass",  // 45
    "True Bass",
    "Sub Bass Boost",
    "Highs Exciter",
    "Bass Boost",
    "Bass Boost",  // 50
    "(unknown)",
    "Multiband Compressor 2",
    "Immersive Bass",
    "True Bass",
    "Sub Bass Boost",  // 55
    "Highs Exciter",
    "Bass Boost",
    "Bass Exciter",
    "Bandpass filter",
    "Bass Clipper",  // 60
    "Bass Clipper",
    "Wideband Compressor",
    "(unknown)",
    "cleanup stage",
    "Bass Clipper",  // 65
    "Advanced Clipper",
};

const char* hearStageName(int32_t index)
{
    if (index < 0 || index >= kHearStageCount) return "(unknown)";
    return kHearStageNames[index];
}

namespace {

int32_t pick(int32_t position, std::initializer_list<int32_t> values, int32_t otherwise)
{
    if (position < 0 || position >= static_cast<int32_t>(values.size())) return otherwise;
    return values.begin()[position];
}

}  // namespace

int32_t immersiveBassHearIndex(int32_t position)
{
    return pick(position, {17, 21, 30, 40, 45, 53}, 16);
}

int32_t trueBassHearIndex(int32_t position)
{
    return pick(position, {32, 46, 54}, 31);
}

int32_t subBassBoostHearIndex(int32_t position)
{
    return pick(position, {34, 47, 55}, 33);
}

int32_t bassEqHearIndex(int32_t position)
{
    return pick(position, {29, 44}, 28);
}

int32_t bassBoostHearIndex(int32_t position)
{
    return pick(position, {49, 50, 57}, 49);
}

int32_t bassClipperHearIndex(int32_t position)
{
    return pick(position, {65, 61}, 60);
}

int32_t mainEqualizerHearIndex(int32_t placement)
{
    return pick(placement - 1, {27, 43, 51, 63}, 27);
}

int32_t highsCrossoverHearIndex(int32_t placement)
{
    return pick(placement, {37, 48, 56}, 37);
}

}  // namespace velorin
