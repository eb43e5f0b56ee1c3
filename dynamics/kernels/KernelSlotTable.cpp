#include "dynamics/kernels/KernelSlotTable.h"

#include <algorithm>

namespace velorin {

namespace {

using E = ExpMode;
using A = AttackMode;
using R = ReleaseMode;
using D = DetectionCell;

// Recurring slot layouts.
constexpr std::string_view kFourIdle = "k1 k2 k3 k4 idle idle idle idle";
constexpr std::string_view kEight = "k1 k2 k3 k4 k5 k6 k7 k8";
constexpr std::string_view kNineTo16 = "k9 k10 k11 k12 k13 k14 k15 k16";
constexpr std::string_view kSixteen = "k1 k2 k3 k4 k5 k6 k7 k8 k9 k10 k11 k12 k13 k14 k15 k16";
constexpr std::string_view kSelectors =
    "selectPos selectPos selectPos selectPos selectPos selectPos selectPos selectPos "
    "selectZero selectZero selectZero selectZero selectZero selectZero selectZero selectZero";

struct CellNames {
    E e;
    A a;
    R r;
    D d;
    std::string_view slots;
    std::string_view unitSpeedSlots = {};  // empty: the same as slots
    std::string_view windowSlots = {};     // "-": the slot keeps its name
    std::string_view unitWindowSlots = {};
};

constexpr CellNames kCellNames[] = {
    {E::ExpOff, A::AtkFree, R::RelFree, D::Peak, kFourIdle},
    {E::ExpOff, A::AtkFree, R::RelFree, D::SymPeak, kEight, kNineTo16},
    {E::ExpOff,
     A::AtkFree,
     R::RelFree,
     D::RealRms,
     "k4 k5 k7 k8 idlePos idlePos idlePos idlePos k9 k10 k11 k12 idleZero idleZero idleZero idleZero",
     {},
     "- k3 - k6 - - - - - k1 - k2",
     "- k3 - k6 - - - - - k1 - k2"},
    {E::ExpOff,
     A::AtkFree,
     R::RelFree,
     D::SymRms,
     "k3 k4 k5 k6 k7 k8 k9 k10 k11 k12 k13 k14 k15 k16 k17 k18",
     "selectPos selectPos selectPos selectPos selectPos selectPos selectPos selectPos "
     "k19 k20 k21 k22 idle idle idle idle",
     {},
     "- - - - - - - - - k1 - k2"},
    {E::ExpOff, A::AtkFree, R::RelFree, D::Default, kFourIdle},
    {E::ExpOff, A::AtkFree, R::RelLimited, D::Peak, kEight},
    {E::ExpOff, A::AtkFree, R::RelLimited, D::SymPeak, kEight, "k9 k10 k11 k12 k13 k14 k15 inlineB1"},
    {E::ExpOff, A::AtkFree, R::RelLimited, D::RealRms, kSelectors},
    {E::ExpOff, A::AtkFree, R::RelLimited, D::SymRms, kSixteen, kSelectors},
    {E::ExpOff, A::AtkFree, R::RelLimited, D::Default, kEight},
    {E::ExpOff, A::AtkLimited, R::RelFree, D::Peak, kFourIdle},
    {E::ExpOff, A::AtkLimited, R::RelFree, D::SymPeak, kEight, kNineTo16},
    {E::ExpOff, A::AtkLimited, R::RelFree, D::RealRms, kSelectors},
    {E::ExpOff, A::AtkLimited, R::RelFree, D::SymRms, kSixteen, kSelectors},
    {E::ExpOff, A::AtkLimited, R::RelFree, D::Default, kFourIdle},
    {E::ExpOff, A::AtkLimited, R::RelLimited, D::Peak, kEight},
    {E::ExpOff, A::AtkLimited, R::RelLimited, D::SymPeak, kEight, "k9 k10 k11 k12 k13 inlineB2 k14 inlineB3"},
    {E::ExpOff, A::AtkLimited, R::RelLimited, D::RealRms, kSelectors},
    {E::ExpOff, A::AtkLimited, R::RelLimited, D::SymRms, kSixteen, kSelectors},
    {E::ExpOff, A::AtkLimited, R::RelLimited, D::Default, kEight},
    {E::ExpOn, A::AtkFree, R::RelFree, D::Peak, kFourIdle},
    {E::ExpOn, A::AtkFree, R::RelFree, D::SymPeak, kEight},
    {E::ExpOn, A::AtkFree, R::RelFree, D::RealRms, kSixteen},
    {E::ExpOn, A::AtkFree, R::RelFree, D::SymRms, kSixteen},
    {E::ExpOn, A::AtkFree, R::RelFree, D::Default, kFourIdle},
    {E::ExpOn, A::AtkFree, R::RelLimited, D::Peak, kEight},
    {E::ExpOn, A::AtkFree, R::RelLimited, D::SymPeak, kEight},
    {E::ExpOn, A::AtkFree, R::RelLimited, D::RealRms, kSixteen},
    {E::ExpOn, A::AtkFree, R::RelLimited, D::SymRms, kSixteen},
    {E::ExpOn, A::AtkFree, R::RelLimited, D::Default, "k1 k2 k3 k4 k5 k6 k7 inlineB4"},
    {E::ExpOn, A::AtkLimited, R::RelFree, D::Peak, kEight},
    {E::ExpOn, A::AtkLimited, R::RelFree, D::SymPeak, kEight},
    {E::ExpOn, A::AtkLimited, R::RelFree, D::RealRms, kSixteen},
    {E::ExpOn, A::AtkLimited, R::RelFree, D::SymRms, kSixteen},
    {E::ExpOn, A::AtkLimited, R::RelFree, D::Default, kEight},
    {E::ExpOn, A::AtkLimited, R::RelLimited, D::Peak, kEight},
    {E::ExpOn, A::AtkLimited, R::RelLimited, D::SymPeak, kEight},
    {E::ExpOn, A::AtkLimited, R::RelLimited, D::RealRms, kSixteen},
    {E::ExpOn, A::AtkLimited, R::RelLimited, D::SymRms, kSixteen},
    {E::ExpOn, A::AtkLimited, R::RelLimited, D::Default, "k1 k2 k3 k4 k5 k6 k7 inlineB5"},
};

// Word `index` (0-based) of a space-separated list; empty when the list is
// shorter.
std::string_view word(std::string_view list, int32_t index)
{
    size_t pos = 0;
    for (int32_t i = 0; i <= index; ++i) {
        while (pos < list.size() && list[pos] == ' ') ++pos;
        const size_t end = list.find(' ', pos);
        const std::string_view w = list.substr(pos,
                                               end == std::string_view::npos ? list.size() - pos : end - pos);
        if (i == index) return w;
        if (end == std::string_view::npos) return {};
        pos = end;
    }
    return {};
}

}  // namespace

std::string_view slotLabel(const SlotEntry& entry)
{
    for (const CellNames& c : kCellNames) {
        if (c.e != entry.e || c.a != entry.a || c.r != entry.r || c.d != entry.d) continue;
        const bool unit = entry.unitSpeed && !c.unitSpeedSlots.empty();
        const int32_t i = entry.slot - 1;
        if (entry.windowMoving) {
            const std::string_view over = word(unit ? c.unitWindowSlots : c.windowSlots, i);
            if (!over.empty() && over != "-") return over;
        }
        const std::string_view name = word(unit ? c.unitSpeedSlots : c.slots, i);
        return name.empty() ? std::string_view("-") : name;
    }
    return "-";
}

}  // namespace velorin
