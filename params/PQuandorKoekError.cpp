#include "params/PQuandorKoekError.h"

#include <cstdio>
#include <ctime>

#include "model/ParameterKinds.h"
#include "params/JsonText.h"

namespace velorin {

namespace {

int capped(int value, int limit)
{
    return value > limit ? limit : value;
}

}  // namespace

void formatPostingTime(int64_t nanoseconds, char* text, size_t size)
{
    const time_t seconds = static_cast<time_t>(nanoseconds / 1000000000);
    struct tm local = {};
    localtime_r(&seconds, &local);
    snprintf(text, size, "%04d/%02d/%02d %2d:%02d:%02d", capped(local.tm_year + 1900, 9999),
             capped(local.tm_mon + 1, 12), capped(local.tm_mday, 31), capped(local.tm_hour, 24),
             capped(local.tm_min, 60), capped(local.tm_sec, 60));
}

PQuandorKoekError::PQuandorKoekError(ParameterOwner* owner, uint64_t viewMask, int32_t id)
    : Parameter(owner, viewMask, id, TYPE_QUANDORKOEKERROR, "")
    , clearAllText("Clear all messages")
    , countFormat("%d messages")
    , noMessagesText("No messages")
    , oneMessageText("1 message")
{
    for (Slot& slot : slots)
        slot.text.reserve(kTextReserve);
}

int PQuandorKoekError::post(const char* text, int32_t code, int64_t now)
{
    if (text == nullptr || text[0] == 0)
        return -1;
    auto stamp = [now](Slot& slot) {
        slot.postedAt = now;
        formatPostingTime(now, slot.postedAtText, sizeof slot.postedAtText);
    };
    int used = -1;
    // The same code: the slot takes the new text and counts once.
    for (int i = 0; i < kSlots && used < 0; ++i) {
        if (slots[i].code == code) {
            slots[i].count = 1;
            slots[i].text = text;
            stamp(slots[i]);
            used = i;
        }
    }
    // The same text: counted again (its code stays).
    for (int i = 0; i < kSlots && used < 0; ++i) {
        if (slots[i].text == text) {
            if (slots[i].count != 65535)
                ++slots[i].count;
            stamp(slots[i]);
            used = i;
        }
    }
    if (used < 0) {
        int free = -1;
        for (int i = 0; i < kOverflowSlot; ++i) {
            if (slots[i].count == 0 && slots[i].text.empty()) {
                free = i;
                break;
            }
        }
        if (free < 0) {
            for (int i = kOverflowSlot - 1; i >= 0; --i) {
                if (slots[i].count == 0) {
                    free = i;
                    break;
                }
            }
        }
        if (free < 0) {
            Slot& overflow = slots[kOverflowSlot];
            overflow.code = -1;
            overflow.count = 1;
            overflow.text = "Cannot display any more errors";
            stamp(overflow);
            return kOverflowSlot;
        }
        Slot& slot = slots[free];
        slot.code = code;
        slot.count = 1;
        slot.text = text;
        stamp(slot);
        used = free;
    }
    markAllChanged(0);
    valueChanged[kSummaryIndex] = 1;
    lastChangeKind = kChangeKindValueSet;
    return used;
}

void PQuandorKoekError::writeJson(JsonReply& reply)
{
    for (int i = 0; i < kSlots; ++i) {
        const Slot& slot = slots[i];
        if (slot.count == 0)
            continue;
        char head[96];
        snprintf(head, sizeof head, ", \"%d\": { \"count\": %d, \"text\": \"", i, slot.count);
        jsonAppend(reply, head);
        std::string copy;
        for (char c : slot.text) {
            if (copy.size() > kJsonTextLimit)
                break;
            if (c == '\r' || c == '\n')
                copy += "\\n";
            else
                copy += c;
        }
        jsonAppend(reply, copy.c_str());
        jsonAppend(reply, "\", \"timestamp\": \"");
        jsonAppend(reply, slot.postedAtText);
        jsonAppend(reply, "\" }");
    }
}

}  // namespace velorin
