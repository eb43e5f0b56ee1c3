// The options that tell one design-B band gain loop from another: the
// dispatcher half (exponential release, attack limit), the release limit,
// the detection cell and the member flags. A KeyB names one specialisation
// of BandGainKernelB; the dispatch table (KernelSlotTable.h) maps every slot
// of every cell to one.
#pragma once

#include <cstdint>

namespace velorin {

class AgcEngine;

enum class ExpMode : uint8_t { ExpOff, ExpOn };            // "Exponential Release" 0 (or NaN) / other
enum class AttackMode : uint8_t { AtkFree, AtkLimited };   // "Max attack speed" 49 and above / below
enum class ReleaseMode : uint8_t { RelFree, RelLimited };  // "Max release speed" 49 and above / below
enum class DetectionCell : uint8_t { Peak, SymPeak, RealRms, SymRms, Default };

inline constexpr int32_t kDetectionCells = 5;

struct KeyB {
    ExpMode e = ExpMode::ExpOff;
    AttackMode a = AttackMode::AtkFree;
    ReleaseMode r = ReleaseMode::RelFree;
    DetectionCell d = DetectionCell::Default;
    bool shaping = false;     // the step-shaping terms (peak mode, start speed-up, hold blend) run
    bool gate = false;        // the release gate (and, when the engine asks, the gate pull) runs
    bool levelCap = false;    // the weighted level is capped at the limit level
    bool unitSpeed = false;   // the speed argument is 1.0 and is not applied (symmetrical cells, ExpOff)
    bool rmsWindow = false;   // the RMS window is on (RMS cells)
    bool gainWindow = false;  // the output window of the RMS cells moves (window rate above 0)

    constexpr bool operator==(const KeyB&) const = default;
};

// Every member and selector of design B takes these arguments, in this
// order: band levels (4224 floats per channel), channel, side input (read at
// the decimated position, no channel offset), positions [a, b), speed, the
// band whose state and gains it writes and the band whose values it reads.
using BandKernelB = void (*)(AgcEngine& engine, const float* levels, int32_t channel, const float* side,
                             int32_t a, int32_t b, float speed, int32_t band, int32_t index);

// The same for both channels at once (channel 0 and 1 of the levels and the
// gain buffer), with the results of two single-channel calls.
using BandKernelBPair = void (*)(AgcEngine& engine, const float* levels, const float* side, int32_t a,
                                 int32_t b, float speed, int32_t band, int32_t index);
// The same member on two to four engines' stereo bands at once (each
// engine its own levels and side input); false when the member cannot run
// them together.
using BandKernelBEngines = bool (*)(AgcEngine* const* engines, const float* const* levels,
                                    const float* const* sides, int32_t count, int32_t a, int32_t b,
                                    float speed, int32_t band, int32_t index);

}  // namespace velorin
