// A minimal HTTP/1.1 client that fetches one small text document with a GET
// request: split the URL, resolve the host, connect, fetch, and strip a
// chunked wrapper. The settings model's message check would use it; nothing
// in the console program calls it.
#pragma once

#include <cstddef>

namespace velorin {

struct HttpConnection {
    static constexpr size_t kAddressSize = 64;
    int socket = 0;
    char address[kAddressSize] = {};  // dotted IPv4 text, empty when unresolved
    int port = 80;
};

// True when url starts with exactly "http://" and has a "/" at position 8 or
// later: host = the text between "http://" and that slash, path = the slash
// and the rest. False, with both outputs unchanged, otherwise or when either
// part does not fit its buffer (capacities include the terminator).
bool splitUrl(const char* url, char* host, size_t hostCapacity, char* path, size_t pathCapacity);

// Socket 0, port 80, and the last IPv4 address that resolving host over TCP
// gives, as dotted text; the text stays empty when resolution fails.
void resolveHost(HttpConnection& connection, const char* host);

// Sends the GET request for path on host over the connected socket and
// stores at most size bytes of the reply's body in buffer (no terminator):
// with a numeric Content-Length above 0 that many (at most size); otherwise
// everything until the peer closes or the buffer is full (with the header
// when its end was not in the first 4,096 bytes). The bytes stored, or -1 on
// a socket error or a request that does not fit 1,023 characters.
long httpGet(int socket, const char* host, const char* path, char* buffer, size_t size);

// Removes a first chunk-size line (1 to 5 hexadecimal digits and CR LF), a
// closing "0\r\n\r\n" and trailing CR and LF characters. text must have room
// for length + 1 bytes; it is NUL-terminated at the new length.
void stripChunkedEncoding(char* text, size_t& length);

// The whole sequence for url: split, resolve, connect to port, fetch into
// text (capacity including the terminator), strip and terminate. The text's
// length, or -1 (text empty) when any step failed.
long fetchUrlText(const char* url, char* text, size_t capacity, int port = 80);

}  // namespace velorin
