// The design-B dispatch table. Each of the four dispatchers (exponential
// release off/on x attack free/limited) takes the release half by "Max
// release speed", the cell by the detection type and then one slot of the
// cell by the member flags:
//
//   slot = 1 + (shaping ? 0 : 4) + (gateless ? 2 : 0) + (level cap ? 0 : 1)
//            + (RMS cell and no RMS window ? 8 : 0)
//
// in the slot set of the speed argument (1.0 or other) and of the window
// rate (above 0 or not). kSlotTable holds the member key of every
// (dispatcher, release, cell, speed set, slot, window) combination,
// generated from the flag meaning of the slot; kSlotCells holds the member
// names by cell, as labels only. The dispatchers jump through pointer
// tables generated from kSlotTable per group (KernelGroup.h): every slot
// runs the BandGainKernelB instance of its key.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "dynamics/kernels/KernelKeys.h"

namespace velorin {

inline constexpr int32_t kSlotsPerSet = 16;
inline constexpr int32_t kSlotsPerHalf = kDetectionCells * 2 * kSlotsPerSet * 2;
inline constexpr int32_t kSlotsPerDispatcher = 2 * kSlotsPerHalf;
inline constexpr int32_t kSlotTableSize = 4 * kSlotsPerDispatcher;

constexpr int32_t dispatcherIndex(ExpMode e, AttackMode a)
{
    return static_cast<int32_t>(e) * 2 + static_cast<int32_t>(a);
}

// Position of a slot in the dispatcher's part of the table; slot0 = slot - 1.
constexpr int32_t slotIndex(ReleaseMode r, DetectionCell d, bool unitSpeed, int32_t slot0, bool windowMoving)
{
    return (((static_cast<int32_t>(r) * kDetectionCells + static_cast<int32_t>(d)) * 2 +
             (unitSpeed ? 1 : 0)) *
                kSlotsPerSet +
            slot0) *
               2 +
           (windowMoving ? 1 : 0);
}

constexpr bool rmsCell(DetectionCell d)
{
    return d == DetectionCell::RealRms || d == DetectionCell::SymRms;
}

// The cell of a detection type: 0 and 7 peak, 5 and 6 real RMS, 9 symmetrical
// RMS while the symmetrical release is on (else real RMS), 10 symmetrical
// peak, every other type the default cell.
constexpr DetectionCell cellForMode(int32_t mode, bool symmetricRelease)
{
    switch (mode) {
    case 0:
    case 7: return DetectionCell::Peak;
    case 5:
    case 6: return DetectionCell::RealRms;
    case 9: return symmetricRelease ? DetectionCell::SymRms : DetectionCell::RealRms;
    case 10: return DetectionCell::SymPeak;
    default: return DetectionCell::Default;
    }
}

// The member of one slot, from what the slot's flags mean: the speed set
// matters only in the symmetrical cells of the two ExpOff dispatchers, the
// RMS window only in the RMS cells. The gain window runs in the RMS cells
// without exponential release while the level cap is off (and, in the
// symmetrical-RMS cell, for the unit speed only); it has no step shaping, so
// its keys leave the shaping flag clear.
constexpr KeyB slotKey(ExpMode e, AttackMode a, ReleaseMode r, DetectionCell d, bool unitSpeed, int32_t slot0,
                       bool windowMoving)
{
    KeyB k;
    k.e = e;
    k.a = a;
    k.r = r;
    k.d = d;
    const int32_t flags = slot0 & 7;
    k.shaping = (flags & 4) == 0;
    k.gate = (flags & 2) == 0;
    k.levelCap = (flags & 1) == 0;
    const bool symmetrical = d == DetectionCell::SymPeak || d == DetectionCell::SymRms;
    k.unitSpeed = unitSpeed && e == ExpMode::ExpOff && symmetrical;
    k.rmsWindow = rmsCell(d) && slot0 < 8;
    k.gainWindow = windowMoving && e == ExpMode::ExpOff && rmsCell(d) && !k.levelCap &&
                   (d == DetectionCell::RealRms || k.unitSpeed);
    if (k.gainWindow) k.shaping = false;
    return k;
}

struct SlotEntry {
    ExpMode e;
    AttackMode a;
    ReleaseMode r;
    DetectionCell d;
    bool unitSpeed;
    int32_t slot;  // 1..16
    bool windowMoving;
    KeyB key;
};

inline constexpr std::array<SlotEntry, kSlotTableSize> kSlotTable = [] {
    std::array<SlotEntry, kSlotTableSize> t{};
    for (int32_t e = 0; e < 2; ++e)
        for (int32_t a = 0; a < 2; ++a)
            for (int32_t r = 0; r < 2; ++r)
                for (int32_t d = 0; d < kDetectionCells; ++d)
                    for (int32_t u = 0; u < 2; ++u)
                        for (int32_t s = 0; s < kSlotsPerSet; ++s)
                            for (int32_t w = 0; w < 2; ++w) {
                                const auto em = static_cast<ExpMode>(e);
                                const auto am = static_cast<AttackMode>(a);
                                const auto rm = static_cast<ReleaseMode>(r);
                                const auto dc = static_cast<DetectionCell>(d);
                                const int32_t i = dispatcherIndex(em, am) * kSlotsPerDispatcher +
                                                  slotIndex(rm, dc, u != 0, s, w != 0);
                                t[i] = {em,     am,    rm,     dc,
                                        u != 0, s + 1, w != 0, slotKey(em, am, rm, dc, u != 0, s, w != 0)};
                            }
    return t;
}();

// The name of the member in a slot of kSlotTable ("-" when the slot does
// not occur): a label for diagnostics and tests.
std::string_view slotLabel(const SlotEntry& entry);

}  // namespace velorin
