// The message list that web clients show: 64 slots of a text with a poster's
// code, a posting count and a time stamp. Slot 63 is the overflow slot.
#pragma once

#include <cstdint>
#include <string>

#include "model/Parameter.h"

namespace velorin {

struct GuiStream;

class PQuandorKoekError : public Parameter {
public:
    static constexpr int kSlots = 64;
    static constexpr int kOverflowSlot = 63;
    static constexpr int kTimeTextSize = 21;
    static constexpr size_t kTextReserve = 256;
    // A copied text stops once it has passed this many characters.
    static constexpr size_t kJsonTextLimit = 255;

    struct Slot {
        int32_t code = 0;
        std::string text;
        uint16_t count = 0;    // postings; 0 = empty; saturates at 65535
        int64_t postedAt = 0;  // wall clock, nanoseconds
        char postedAtText[kTimeTextSize] = {};
    };

    PQuandorKoekError(ParameterOwner* owner, uint64_t viewMask, int32_t id);

    // Adds or counts a message at time now (nanoseconds of the wall clock).
    // An empty text changes nothing. Returns the slot used, -1 for none.
    int post(const char* text, int32_t code, int64_t now);

    // One member per used slot; the message text escaped, cut after 255
    // characters of the original.
    void writeJson(JsonReply& reply) override;
    // Removes messages: each number after the widget word is -1 (all), a
    // slot 0..63 or ignored. True when something was removed.
    int handleClientCommand(const uint16_t* words, int wordCount, int view,
                            ClientInputResult* result) override;
    // Only when the view's value-changed flag is set (taken): per used slot
    // its index, count, text and time stamp; the word 64 for an empty list.
    void writeGuiUpdate(GuiStream& stream) override;
    // A JSON "new_value": a decimal number handled as one removal number; a
    // text that is not a whole number is refused.
    void setFromClientText(int view, const char* text) override;
    void translateCaptions() override;
    void writeCaptionTemplate(CaptionTemplate& tmpl) override;

    // One removal number; true when it changed something.
    bool removeMessages(int number);

    Slot slots[kSlots];
    // The client's texts for the summary and the button (English; the
    // translated copies below).
    std::string clearAllText;
    std::string countFormat;
    std::string noMessagesText;
    std::string oneMessageText;
    char clearAllShown[kCaptionSize] = {};
    char countShown[64] = {};
    char oneShown[64] = {};
};

// "%04d/%02d/%02d %2d:%02d:%02d" of a wall-clock time in local time, each
// field capped (year 9999, month 12, day 31, hour 24, minute and second 60).
void formatPostingTime(int64_t nanoseconds, char* text, size_t size);

}  // namespace velorin
