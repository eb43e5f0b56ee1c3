// What the codec output reports of its last settings pass for the codec
// page: the total bit rate the rate limit is shown against, whether stream
// protection can be given (a stream key is set) and whether RIST
// destinations can be offered. The values before the first pass are the
// construction values below.
#pragma once

#include <cstdint>

namespace velorin {

struct CodecOutputStatus {
    int32_t totalBitrate = 0;        // kbit/s, recovery packets included
    uint8_t protectionPossible = 0;  // a stream key is active or pending
    uint8_t ristAvailable = 1;       // 1 until a RIST slot found librist missing
};

}  // namespace velorin
