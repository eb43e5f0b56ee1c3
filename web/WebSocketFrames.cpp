#include "web/WebSocketFrames.h"

#include <cryptopp/base64.h>
#include <cryptopp/sha.h>

#include <cstdio>
#include <cstring>

namespace velorin {

size_t webSocketAccept(const char* key, char* out, size_t capacity)
{
    char joined[128];
    std::snprintf(joined, sizeof joined, "%s%s", key, kWebSocketGuid);
    CryptoPP::byte digest[CryptoPP::SHA1::DIGESTSIZE];
    CryptoPP::SHA1().CalculateDigest(digest, reinterpret_cast<const CryptoPP::byte*>(joined),
                                     std::strlen(joined));
    // The encoder (with its default line breaks) ends its text with a line
    // feed, which is dropped.
    CryptoPP::Base64Encoder encoder;
    encoder.Put(digest, sizeof digest);
    encoder.MessageEnd();
    char encoded[96];
    const size_t n = encoder.Get(reinterpret_cast<CryptoPP::byte*>(encoded), sizeof encoded);
    if (n < 2 || n - 1 > 63 || n > capacity) return 0;
    std::memcpy(out, encoded, n - 1);
    out[n - 1] = 0;
    return n - 1;
}

void writeFrameHeader(uint8_t* out, bool final, uint8_t opcode, uint64_t payloadLength)
{
    out[0] = static_cast<uint8_t>((final ? 0x80 : 0x00) | (opcode & 0x0F));
    if (payloadLength <= 125) {
        out[1] = static_cast<uint8_t>(payloadLength);
    } else if (payloadLength <= 0xFFFF) {
        out[1] = 126;
        out[2] = static_cast<uint8_t>(payloadLength >> 8);
        out[3] = static_cast<uint8_t>(payloadLength);
    } else {
        out[1] = 127;
        for (int i = 0; i < 8; ++i) out[2 + i] = static_cast<uint8_t>(payloadLength >> (56 - 8 * i));
    }
}

}  // namespace velorin
