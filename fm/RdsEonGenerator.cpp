#include <algorithm>

#include "fm/RdsGroupGenerators.h"

namespace velorin {

namespace {

constexpr int32_t kBurstGroups = 8;
constexpr int32_t kMaxSteps = 4 + 14 + kRdsEonMapped + 3;

// The slot's AF list as method A bytes: 224 + n, the FM codes, then each
// LF/MF code after the filler 250 in a pair of its own; 205 fills.
int32_t slotAfBytes(const RdsEonSlot& slot, uint8_t* out)
{
    int32_t n = 0;
    int32_t fm = 0;
    int32_t lfmf = 0;
    for (int32_t k = 0; k < slot.afCount && k < kRdsEonAfCodes; ++k) {
        if (slot.af[k] >= 1 && slot.af[k] < kRdsAfFmCodes)
            ++fm;
        else if (slot.af[k] >= kRdsAfFmCodes && slot.af[k] <= kRdsAfMaxCode)
            ++lfmf;
    }
    if (fm + lfmf == 0) return 0;
    out[n++] = static_cast<uint8_t>(224 + fm + lfmf);
    for (int32_t k = 0; k < slot.afCount && k < kRdsEonAfCodes; ++k) {
        if (slot.af[k] >= 1 && slot.af[k] < kRdsAfFmCodes) out[n++] = static_cast<uint8_t>(slot.af[k]);
    }
    for (int32_t k = 0; k < slot.afCount && k < kRdsEonAfCodes; ++k) {
        if (slot.af[k] >= kRdsAfFmCodes && slot.af[k] <= kRdsAfMaxCode) {
            if (n & 1) out[n++] = 205;
            out[n++] = 250;
            out[n++] = static_cast<uint8_t>(slot.af[k] - 204);
        }
    }
    if (n & 1) out[n++] = 205;
    return n;
}

}  // namespace

bool RdsEonGenerator::slotSent(const RdsEncoderConfig& c, int32_t slot)
{
    if (c.slots[slot].pi < 0) return false;
    if (!c.eonFilterPsn) return true;
    for (const RdsEonItem& item : c.items) {
        if (item.enabled && item.slot == slot) return true;
    }
    return false;
}

bool RdsEonGenerator::pinWithheld(int32_t slot) const
{
    for (const RdsEonItem& item : s.config->items) {
        if (item.slot == slot && !item.pinOn) return true;
    }
    return false;
}

bool RdsEonGenerator::hasGroup(int32_t code) const
{
    const RdsEncoderConfig& c = *s.config;
    if (!c.eonOn) return false;
    if (code == rdsGroupCode(14, true)) return burstsLeft > 0;
    for (int32_t k = 0; k < kRdsEonSlots; ++k) {
        if (slotSent(c, k)) return true;
    }
    return false;
}

int32_t RdsEonGenerator::stepsOf(int32_t at, uint8_t* variants, uint8_t* arguments) const
{
    const RdsEonSlot& e = s.config->slots[at];
    int32_t n = 0;
    auto add = [&](int32_t variant, int32_t argument) {
        if (n < kMaxSteps) {
            variants[n] = static_cast<uint8_t>(variant);
            arguments[n] = static_cast<uint8_t>(argument);
            ++n;
        }
    };
    for (int32_t v = 0; v < 4; ++v) add(v, 0);
    uint8_t af[2 * kRdsEonAfCodes + 4];
    const int32_t afBytes = slotAfBytes(e, af);
    for (int32_t p = 0; p < afBytes / 2; ++p) add(4, p);
    for (int32_t k = 0; k < e.mappedCount && k < kRdsEonMapped; ++k) {
        const RdsMappedFrequency& m = e.mapped[k];
        if (m.mapped > kRdsAfFmCodes - 1) {
            add(9, k);
            continue;
        }
        // 5 for a tuning frequency with one mapped frequency, else 6, 7, 8.
        int32_t same = 0;
        int32_t rank = 0;
        for (int32_t j = 0; j < e.mappedCount && j < kRdsEonMapped; ++j) {
            if (e.mapped[j].tuning == m.tuning && e.mapped[j].mapped < kRdsAfFmCodes) {
                if (j < k) ++rank;
                ++same;
            }
        }
        add(same == 1 ? 5 : std::min(6 + rank, 8), k);
    }
    if (e.linkageOn) add(12, 0);
    add(13, 0);
    if (e.pin != 0 && !pinWithheld(at)) add(14, 0);
    return n;
}

void RdsEonGenerator::build(int32_t code, RdsGroup& group)
{
    const RdsEncoderConfig& c = *s.config;
    start(code, group);
    if (code == rdsGroupCode(14, true)) {
        for (int32_t k = 0; k < kRdsEonSlots; ++k) {
            if (bursts[k] == 0) continue;
            const RdsEonSlot& e = c.slots[k];
            group.blocks[1] |= static_cast<uint16_t>(((e.tp & 1) << 4) | ((e.ta & 1) << 3));
            group.blocks[3] = static_cast<uint16_t>(e.pi);
            --bursts[k];
            --burstsLeft;
            return;
        }
        burstsLeft = 0;
        return;
    }
    uint8_t variants[kMaxSteps];
    uint8_t arguments[kMaxSteps];
    int32_t steps = slot >= 0 && slotSent(c, slot) ? stepsOf(slot, variants, arguments) : 0;
    if (step >= steps) {
        // The next slot that is sent, after the current one.
        for (int32_t k = 1; k <= kRdsEonSlots; ++k) {
            const int32_t candidate = (std::max(slot, -1) + k + kRdsEonSlots) % kRdsEonSlots;
            if (slotSent(c, candidate)) {
                slot = candidate;
                break;
            }
        }
        step = 0;
        steps = slot >= 0 && slotSent(c, slot) ? stepsOf(slot, variants, arguments) : 0;
        if (steps == 0) return;
    }
    const RdsEonSlot& e = c.slots[slot];
    const int32_t variant = variants[step];
    const int32_t argument = arguments[step];
    ++step;
    group.blocks[1] |= static_cast<uint16_t>(((e.tp & 1) << 4) | variant);
    switch (variant) {
    case 0:
    case 1:
    case 2:
    case 3: group.blocks[2] = static_cast<uint16_t>((e.ps[2 * variant] << 8) | e.ps[2 * variant + 1]); break;
    case 4: {
        uint8_t af[2 * kRdsEonAfCodes + 4];
        slotAfBytes(e, af);
        group.blocks[2] = static_cast<uint16_t>((af[2 * argument] << 8) | af[2 * argument + 1]);
        break;
    }
    case 12: group.blocks[2] = static_cast<uint16_t>(e.linkage); break;
    case 13: group.blocks[2] = static_cast<uint16_t>(((std::max(e.pty, 0) & 31) << 11) | (e.ta & 1)); break;
    case 14: group.blocks[2] = static_cast<uint16_t>(e.pin); break;
    default: {
        const RdsMappedFrequency& m = e.mapped[argument];
        const int32_t mapped = m.mapped > kRdsAfFmCodes - 1 ? m.mapped - 204 : m.mapped;
        group.blocks[2] = static_cast<uint16_t>((m.tuning << 8) | (mapped & 0xFF));
        break;
    }
    }
    group.blocks[3] = static_cast<uint16_t>(e.pi);
}

void RdsEonGenerator::settingsChanged(const RdsEncoderConfig& old)
{
    const RdsEncoderConfig& c = *s.config;
    burstsLeft = 0;
    for (int32_t k = 0; k < kRdsEonSlots; ++k) {
        const RdsEonSlot& e = c.slots[k];
        if (e.ta && !old.slots[k].ta && e.burst14b && slotSent(c, k)) bursts[k] = kBurstGroups;
        if (e.pi < 0) bursts[k] = 0;
        burstsLeft += bursts[k];
    }
}

}  // namespace velorin
