#include "params/PBs412.h"

#include <algorithm>
#include <cmath>

#include "modules/bs412/LevelHistory.h"
#include "params/GuiStream.h"

namespace velorin {

namespace {

// Hundredths of a dB of an amplitude ratio, kNoLevel for none.
uint16_t levelWord(float ratio)
{
    if (!(ratio > 1e-6f)) return static_cast<uint16_t>(PBs412::kNoLevel);
    const double centi = std::clamp(2000.0 * std::log10(static_cast<double>(ratio)), -32000.0, 32000.0);
    return static_cast<uint16_t>(static_cast<int16_t>(std::lround(centi)));
}

}  // namespace

PBs412::PBs412(ParameterOwner* owner, uint64_t mask, int32_t ident, const void* src, PBs412* linked,
               float initialValue, bool isMaster, const char* key, const LabelRecord* section,
               const LabelRecord* label)
    : PFloatBase(owner, mask, ident, TYPE_BS412, "", key, section, label)
    , source(src)
    , linkedFirst(linked)
    , master(isMaster ? 1 : 0)
{
    setAllValues(initialValue);
    bool named = label && label->count > 0 && label->name[0] != 0;
    saved = named ? 1 : 0;
    optionalInSave = named ? 1 : 0;
    std::fill(sentSlot_, sentSlot_ + kViewCount, -1);
}

float PBs412::shownSeconds() const
{
    const float s = linkedFirst != nullptr ? linkedFirst->valueAsFloat() : valueAsFloat();
    // A quarter second per slot, at most the whole history.
    return std::isfinite(s) ? std::clamp(s, 10.0f, LevelHistory::kHistorySlots * 0.25f) : 300.0f;
}

bool PBs412::hasListChange(int view) const
{
    const auto* history = static_cast<const LevelHistory*>(source);
    if (history == nullptr || view < 0 || view >= kViewCount || !history->historyReady()) return false;
    return history->historyPos() != sentSlot_[view];
}

void PBs412::writeGuiUpdate(GuiStream& stream)
{
    const auto* history = static_cast<const LevelHistory*>(source);
    const int view = stream.view;
    if (history == nullptr || view < 0 || view >= kViewCount || !history->historyReady()) {
        stream.writeWord(0);
        return;
    }
    // Slots before the current one are finished: the position is published
    // after them.
    const int32_t pos = history->historyPos();
    const float seconds = shownSeconds();
    const int32_t slots = static_cast<int32_t>(std::lround(seconds * 4.0f));
    const int32_t columns = std::min(kMaxColumns, slots);
    const int32_t perColumn = (slots + columns - 1) / columns;
    const float* level = history->displayArray(LevelHistory::HistLevel60);
    const float* gain = history->displayArray(LevelHistory::HistPowerGain);
    uint16_t levels[kMaxColumns];
    uint16_t gains[kMaxColumns];
    for (int32_t c = 0; c < columns; ++c) {
        // Column c ends perColumn x (columns - c - 1) slots before the newest finished slot.
        const int32_t last = pos - 1 - perColumn * (columns - 1 - c);
        float top = 0.0f;
        float lowGain = 2.0f;
        for (int32_t k = 0; k < perColumn; ++k) {
            int32_t at = last - k;
            at %= LevelHistory::kHistorySlots;
            if (at < 0) at += LevelHistory::kHistorySlots;
            top = std::max(top, level[at]);
            if (level[at] > 0.0f) lowGain = std::min(lowGain, gain[at]);
        }
        levels[c] = levelWord(top);
        gains[c] = top > 0.0f ? levelWord(lowGain) : static_cast<uint16_t>(kNoLevel);
    }
    stream.writeWord(static_cast<uint16_t>(columns));
    stream.writeWord(
        static_cast<uint16_t>(std::min<int32_t>(static_cast<int32_t>(std::lround(seconds)), 65535)));
    for (int32_t c = 0; c < columns; ++c) stream.writeWord(levels[c]);
    for (int32_t c = 0; c < columns; ++c) stream.writeWord(gains[c]);
    sentSlot_[view] = pos;
}

}  // namespace velorin
