#include "params/PQuandorKoekError.h"

#include <cstdio>
#include <cstdlib>
#include <ctime>

#include "model/ParameterKinds.h"
#include "params/GuiStream.h"
#include "params/JsonText.h"

namespace velorin {

namespace {

// Every field of the stamp holds its own digits (a localtime field is never
// negative; the floor tells the compiler so).
int capped(int value, int limit)
{
    return value > limit ? limit : (value < 0 ? 0 : value);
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
    for (Slot& slot : slots) slot.text.reserve(kTextReserve);
    snprintf(clearAllShown, sizeof clearAllShown, "%s", clearAllText.c_str());
    snprintf(countShown, sizeof countShown, "%s", countFormat.c_str());
    snprintf(oneShown, sizeof oneShown, "%s", oneMessageText.c_str());
}

int PQuandorKoekError::post(const char* text, int32_t code, int64_t now)
{
    if (text == nullptr || text[0] == 0) return -1;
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
            if (slots[i].count != 65535) ++slots[i].count;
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
        if (slot.count == 0) continue;
        char head[96];
        snprintf(head, sizeof head, ", \"%d\": { \"count\": %d, \"text\": \"", i, slot.count);
        jsonAppend(reply, head);
        // A carriage return is written as a line break; the rest escaped.
        std::string cut = slot.text.substr(0, kJsonTextLimit + 1);
        for (char& c : cut) {
            if (c == '\r') c = '\n';
        }
        jsonAppendEscaped(reply, cut.c_str());
        jsonAppend(reply, "\", \"timestamp\": \"");
        jsonAppendEscaped(reply, slot.postedAtText);
        jsonAppend(reply, "\" }");
    }
}

bool PQuandorKoekError::removeMessages(int number)
{
    bool changed = false;
    if (number == -1) {
        for (Slot& slot : slots) {
            if (slot.count != 0) {
                slot.count = 0;
                changed = true;
            }
        }
    } else if (number >= 0 && number < kSlots && slots[number].count != 0) {
        slots[number].count = 0;
        changed = true;
    }
    if (!changed) return false;
    slots[kOverflowSlot].count = 0;
    markAllChanged(0);
    valueChanged[kSummaryIndex] = 1;
    lastChangeKind = kChangeKindValueSet;
    return true;
}

int PQuandorKoekError::handleClientCommand(const uint16_t* words, int wordCount, int view,
                                           ClientInputResult* result)
{
    (void)view;
    (void)result;
    bool changed = false;
    for (int i = 1; i < wordCount; ++i) changed = removeMessages(static_cast<int16_t>(words[i])) || changed;
    return changed ? 1 : 0;
}

void PQuandorKoekError::writeGuiUpdate(GuiStream& stream)
{
    const int view = stream.view;
    if (view < 0 || view >= kViewCount || takeViewFlag(valueChanged, view) == 0) return;
    bool any = false;
    for (int i = 0; i < kSlots; ++i) {
        const Slot& slot = slots[i];
        if (slot.count == 0) continue;
        any = true;
        stream.writeWord(static_cast<uint16_t>(i));
        stream.writeWord(slot.count);
        stream.writeText(slot.text.c_str());
        stream.writeText(slot.postedAtText, kTimeTextSize);
    }
    if (!any) stream.writeWord(kSlots);
}

void PQuandorKoekError::setFromClientText(int view, const char* text)
{
    (void)view;
    if (text == nullptr) return;
    char* end = nullptr;
    const long number = std::strtol(text, &end, 10);
    if (end == text || *end != '\0') return;
    if (number < -1 || number >= kSlots) return;
    removeMessages(static_cast<int>(number));
}

void PQuandorKoekError::translateCaptions()
{
    Parameter::translateCaptions();
    if (ownerParSet == nullptr) return;
    bool changed = ownerParSet->translateText(clearAllShown, sizeof clearAllShown, clearAllText.c_str(),
                                              true);
    changed = ownerParSet->translateText(countShown, sizeof countShown, countFormat.c_str(), true) || changed;
    changed = ownerParSet->translateText(oneShown, sizeof oneShown, oneMessageText.c_str(), true) || changed;
    if (changed) {
        for (uint8_t& flag : captionChanged) flag = 1;
    }
}

void PQuandorKoekError::writeCaptionTemplate(CaptionTemplate& tmpl)
{
    Parameter::writeCaptionTemplate(tmpl);
    if (ownerParSet == nullptr) return;
    for (const std::string* text : {&clearAllText, &countFormat, &oneMessageText})
        ownerParSet->writeTranslationLine(tmpl, text->c_str());
}

}  // namespace velorin
