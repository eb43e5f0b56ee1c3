#include "params/PBandpassMini.h"

#include <cmath>
#include <cstdio>

#include "model/ParSet.h"
#include "params/GuiStream.h"

namespace velorin {

PBandpassMini::PBandpassMini(ParameterOwner* owner, uint64_t mask, int32_t ident)
    : Parameter(owner, mask, ident, TYPE_BANDPASSMINI, "")
{}

void PBandpassMini::setFrequencies(int32_t low, int32_t high, int32_t txLowpass)
{
    if (low == lowHz && high == highHz && txLowpass == transmitterLowpassHz) return;
    lowHz = low;
    highHz = high;
    transmitterLowpassHz = txLowpass;
    markChanged(-1, 0);
}

void PBandpassMini::setTransmitterNote(bool shown, int32_t kindOfTransmitter)
{
    uint8_t s = shown ? 1 : 0;
    if (s == noteShown && kindOfTransmitter == transmitterKind) return;
    noteShown = s;
    transmitterKind = kindOfTransmitter;
    markChanged(-1, 0);
    if (ownerParSet) ownerParSet->markUpdatePending();
}

const char* PBandpassMini::noteText()
{
    if (noteShown) {
        if (transmitterKind == 0) {
            std::snprintf(note_, sizeof note_,
                          "Error: the lowpass frequency comes from an unknown transmitter");
        } else {
            std::snprintf(note_, sizeof note_, "%s transmitter is removing audio above %d Hz",
                          transmitterKind == 1 ? "AM" : "FM", transmitterLowpassHz);
        }
    }
    return note_;
}

void PBandpassMini::writeGuiUpdate(GuiStream& stream)
{
    stream.writeInt32(lowHz);
    stream.writeInt32(highHz);
    stream.writeInt32(transmitterLowpassHz);
    stream.writeWord(noteShown);
    stream.writeWord(static_cast<uint16_t>(transmitterKind));
    stream.writeText(noteShown ? noteText() : "");
}

namespace {

// A frequency slider's value rounded to whole hertz (x + 0.5, truncated); 0
// for a missing parameter or a value no int holds.
int32_t roundedHz(const ParSet& parSet, int32_t id)
{
    const Parameter* p = parSet.parameterById(id);
    const double x = p != nullptr ? p->numericValue() + 0.5 : 0.0;
    return std::isfinite(x) && std::fabs(x) < 2147483647.0 ? static_cast<int32_t>(x) : 0;
}

bool shownAndOn(const ParSet& parSet, int32_t id)
{
    const Parameter* p = parSet.parameterById(id);
    return p != nullptr && p->enabled != 0 && p->numericValue() != 0.0;
}

}  // namespace

void ParSet::updateBandpassMiniDisplays(int mode)
{
    if (mode == 0) return;
    const int32_t highPass = roundedHz(*this, PARAM_HighpassFilterFrequency);
    const int32_t lowPass = roundedHz(*this, PARAM_LowpassFilterFrequency);
    int32_t transmitter = 0;
    int32_t transmitterLowPass = lowPass;
    if (shownAndOn(*this, PARAM_AM_LowpassFilterFrequency_Enabled)) {
        transmitter = 1;
        transmitterLowPass = roundedHz(*this, PARAM_AM_LowpassFilterFrequency);
    } else if (shownAndOn(*this, PARAM_FM_LowpassFilterFrequency_Enabled)) {
        transmitter = 2;
        transmitterLowPass = roundedHz(*this, PARAM_FM_LowpassFilterFrequency);
    }
    const bool noteShown = transmitter != 0 && !isOutputtingHdSignal(mode);
    for (int32_t id : {ID_BANDPASSMINI_HPF, ID_BANDPASSMINI_MiniInfo}) {
        auto* display = dynamic_cast<PBandpassMini*>(parameterById(id));
        if (display == nullptr) continue;
        display->setFrequencies(highPass, lowPass, transmitterLowPass);
        display->setTransmitterNote(noteShown, transmitter);
    }
}

}  // namespace velorin
