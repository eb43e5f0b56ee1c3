#include "params/PBandpassMini.h"

#include <cstdio>

namespace velorin {

PBandpassMini::PBandpassMini(ParameterOwner* owner, uint64_t mask, int32_t ident)
    : Parameter(owner, mask, ident, TYPE_BANDPASSMINI, "") {}

void PBandpassMini::setFrequencies(int32_t low, int32_t high, int32_t txLowpass) {
    if (low == lowHz && high == highHz && txLowpass == transmitterLowpassHz) return;
    lowHz = low;
    highHz = high;
    transmitterLowpassHz = txLowpass;
    markChanged(-1, 0);
}

void PBandpassMini::setTransmitterNote(bool shown, int32_t kindOfTransmitter) {
    uint8_t s = shown ? 1 : 0;
    if (s == noteShown && kindOfTransmitter == transmitterKind) return;
    noteShown = s;
    transmitterKind = kindOfTransmitter;
    markChanged(-1, 0);
    if (ownerParSet) ownerParSet->markUpdatePending();
}

const char* PBandpassMini::noteText() {
    if (noteShown) {
        if (transmitterKind == 0) {
            std::snprintf(note_, sizeof note_, "Error: the lowpass frequency comes from an unknown transmitter");
        } else {
            std::snprintf(note_, sizeof note_, "%s transmitter is removing audio above %d Hz",
                          transmitterKind == 1 ? "AM" : "FM", transmitterLowpassHz);
        }
    }
    return note_;
}

}  // namespace velorin
