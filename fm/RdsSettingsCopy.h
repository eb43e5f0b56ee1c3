// The RDS generator's copy of the RDS settings: what the settings pages
// last handed to the encoder. The getters of RdsGenerator read it and the
// controls-to-settings walk compares the page values with it, so that only
// a changed value reaches the encoder. Written and read under the model's
// lock (walkers, web requests), never by the bit clock.
#pragma once

#include <cstdint>

namespace velorin {

constexpr int32_t kRdsCopyTemplateSize = 8192;
constexpr int32_t kRdsCopyLongPsSize = 32;
constexpr int32_t kRdsCopySequenceSize = 1024;
constexpr int32_t kRdsCopyEonAfSize = 3072;
constexpr int32_t kRdsCopyAfBListSize = 1440;

struct RdsEonItemCopy {
    uint8_t enabled = 0;
    uint8_t tp = 0;
    uint8_t ta = 0;
    uint8_t pinOn = 0;
    uint8_t linkageOn = 0;
    uint8_t burst14b = 0;
    int32_t psn = -1;
    int32_t pi = -1;
    int32_t pty = -1;
    int32_t pin = 0;
    int32_t linkage = 0;
    char ps[8 + 1] = {};
    char af[kRdsCopyEonAfSize + 1] = {};
};

struct RdsSettingsCopy {
    int32_t pi = 0xFFFF;
    char psTemplate[kRdsCopyTemplateSize + 1] = {};
    uint8_t longPsOn = 0;
    char longPsText[kRdsCopyLongPsSize + 1] = {};
    uint8_t radioTextOn = 0;
    char radioTextTemplate[kRdsCopyTemplateSize + 1] = {};
    int32_t pty = 0;
    uint8_t dynamicPty = 0;
    uint8_t ptynOn = 0;
    char ptynTemplate[kRdsCopyTemplateSize + 1] = {};
    uint8_t tp = 0;
    uint8_t ta = 0;
    uint8_t taTimeoutOn = 0;
    float taTimeout = 0.0f;
    uint8_t music = 0;
    uint8_t artificialHead = 0;
    uint8_t compressed = 0;
    uint8_t clockTimeOn = 0;
    uint8_t groupSequenceOn = 0;
    char groupSequence[kRdsCopySequenceSize + 1] = {};
    char extendedGroupSequence[kRdsCopySequenceSize + 1] = {};
    int32_t afMethod = 0;
    int32_t afA[25] = {-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1,
                       -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1};
    int32_t afBTuning = -1;
    uint8_t afBFlags[2][205] = {};
    char afBMultiple[5][3][kRdsCopyAfBListSize + 1] = {};
    int32_t pin = -1;
    uint8_t eonOn = 0;
    uint8_t eonFilterPsn = 0;
    RdsEonItemCopy eon[10];
};

}  // namespace velorin
