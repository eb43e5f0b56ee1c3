// WebSocket (RFC 6455) pieces that need no connection: the accept value of
// the handshake and the server's frame header.
#pragma once

#include <cstddef>
#include <cstdint>

namespace velorin {

constexpr const char* kWebSocketGuid = "258EAFA5-E914-47DA-95CA-C5AB0DC85B11";

enum WebSocketOpcode : uint8_t {
    kOpContinuation = 0,
    kOpText = 1,
    kOpBinary = 2,
    kOpClose = 8,
    kOpPing = 9,
    kOpPong = 10,
};

// The Sec-WebSocket-Accept value of a key: Base64 of the SHA-1 of the key and
// the GUID (at most 127 characters of both). Writes it NUL-terminated into
// out; its length, or 0 when it does not fit or is not 1 to 63 characters.
size_t webSocketAccept(const char* key, char* out, size_t capacity);

// Size of the header the server writes before a payload: 2, 4 or 10 bytes
// (the shortest length form).
inline size_t frameHeaderSize(uint64_t payloadLength)
{
    return payloadLength <= 125 ? 2 : payloadLength <= 0xFFFF ? 4 : 10;
}

// Writes the unmasked header of a frame into out (frameHeaderSize bytes).
void writeFrameHeader(uint8_t* out, bool final, uint8_t opcode, uint64_t payloadLength);

}  // namespace velorin
